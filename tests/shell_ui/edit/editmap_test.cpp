// The thematic class editors and the user layer's field dialog driven as a
// user would: the fields that go into the class at once and stay after
// "Отказ", the name and the visible flag that wait for "OK", texts that are
// not numbers, the fill sample, and the field offered for a user layer.
#include "foundation/cp1251.h"
#include "foundation/fill.h"
#include "foundation/numtext.h"
#include "foundation/qpaintcanvas.h"
#include "foundation/ui/codepageqt.h"
#include "layers/themelayers.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "shell/ui/editcolor.h"
#include "shell/ui/editmap.h"
#include "shell/ui/newmap.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace
{

// Source literals are UTF-8 and become QString here; the _w literals serve where the program's own
// std::string texts, such as a class name, are set or compared.
QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// Saves a picture only when KV_SHOTS names a folder; unset or empty, the call returns at once and
// an ordinary run writes nothing.
void shoot(QWidget &widget, const QString &name)
{
    const char *folder = std::getenv("KV_SHOTS");
    if (!folder || !*folder)
        return;
    // Pending layout and paint events are handled first, so that the picture has the widget as it
    // stands after the last step.
    QApplication::processEvents();
    widget.grab().save(QString::fromLocal8Bit(folder) + "/" + name + ".png");
}

// The class under edit, whichever kind it is, with the editor over it.
struct tedited {
    // The fixture deletes the derived object through this base, so the destructor has to be
    // virtual for the class and its editor to go too.
    virtual ~tedited() = default;
    // The common base of both editors; the tests reach the widgets through it by object name and
    // need not know which kind is open.
    virtual tthemeclassform &form() = 0;
    // This and the readers below take their values from the class itself, not from the editor's
    // widgets, so a test sees what has really been stored.
    virtual std::string name() const = 0;
    virtual int32_t percent() const = 0;
    virtual float spacing() const = 0;
    virtual float thickness() const = 0;
    virtual tcolor colour() const = 0;
    virtual uint8_t fillkind() const = 0;
    virtual uint8_t brushstyle() const = 0;
    virtual uint8_t penmode() const = 0;
    virtual bool visible() const = 0;
};

// The editor works on item directly, which is how an edit can be seen in the class while the
// dialog is still open.
struct tforestclass : tedited {
    tforestclass()
    {
        // Both kinds start from the same thickness, spacing, name and colour, since one set of
        // expected texts serves them both.
        item.thickness = 0.25f;
        item.spacing = 3.5f;
        form_ = std::make_unique<Tfeditmap>(nullptr, 4, item);
    }
    tthemeclassform &form() override { return *form_; }
    std::string name() const override { return item.name; }
    int32_t percent() const override { return item.percent; }
    float spacing() const override { return item.spacing; }
    float thickness() const override { return item.thickness; }
    tcolor colour() const override { return item.color; }
    uint8_t fillkind() const override { return item.fillkind; }
    uint8_t brushstyle() const override { return item.brushstyle; }
    uint8_t penmode() const override { return item.penmode; }
    bool visible() const override { return item.visible; }
    tthemeitem item{"бор"_w, 0x0000FF, 0, 2, 3.5f, 0, 100};
    // Declared after item, so it is destroyed first: the editor never outlives the class it edits.
    std::unique_ptr<Tfeditmap> form_;
};

struct tcadastreclass : tedited {
    tcadastreclass()
    {
        item.name = "бор"_w;
        item.colour = 0x0000FF;
        item.thickness = 0.25f;
        item.spacing = 3.5f;
        // Built only after item has its values, so the editor has them from the start. Row 4 is
        // shown as "3".
        form_ = std::make_unique<Tfeditmapc>(nullptr, 4, item);
    }
    tthemeclassform &form() override { return *form_; }
    std::string name() const override { return item.name; }
    int32_t percent() const override { return item.percent; }
    float spacing() const override { return item.spacing; }
    float thickness() const override { return item.thickness; }
    tcolor colour() const override { return item.colour; }
    uint8_t fillkind() const override { return item.fillkind; }
    uint8_t brushstyle() const override { return item.brushstyle; }
    uint8_t penmode() const override { return item.penmode; }
    bool visible() const override { return item.visible; }
    // What the constructor does not set comes from the type's own defaults; the tests count on 100
    // percent and a set visible flag among them.
    tcadthemeclass item;
    std::unique_ptr<Tfeditmapc> form_;
};

using tmaker = std::function<std::unique_ptr<tedited>()>;

// Each TEST_P below runs once for every kind of class, on a fresh class and editor. The parameter
// is the kind's name.
class ClassEditor : public ::testing::TestWithParam<const char *>
{
  protected:
    void SetUp() override
    {
        // formatsettings is shared by the whole process, so the separator found here is kept and
        // put back in TearDown.
        separator = formatsettings.decimalseparator;
        // Set before the editor is built, because its numbers are formatted and read with it: 0.25
        // has to show as "0,25".
        formatsettings.decimalseparator = ',';
        if (std::string(GetParam()) == "forest")
            edited = std::make_unique<tforestclass>();
        else
            edited = std::make_unique<tcadastreclass>();
        form().show();
        // Keyboard focus goes to the active window only, and typeandleave depends on a field
        // really gaining and losing it.
        QApplication::setActiveWindow(&form());
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // The editor goes first, while the separator it was built with is still in force; the
        // shared settings are restored after it.
        edited.reset();
        // The hook outlives the test that sets it, so it is cleared here before another test can
        // meet its answer.
        setcolordialoghook(nullptr);
        formatsettings.decimalseparator = separator;
    }
    tthemeclassform &form() { return edited->form(); }
    template <class W> W *find(const char *name)
    {
        W *w = form().findChild<W *>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Typed into the field, which is then left for the next one.
    void typeandleave(const char *name, const QString &text)
    {
        // Focus first, then the whole text selected so that insert replaces it, then Tab: losing
        // the focus is what makes the editor read the field.
        auto *e = find<QLineEdit>(name);
        e->setFocus();
        e->selectAll();
        // As typed (the key simulation knows no Cyrillic keys).
        e->insert(text);
        QTest::keyClick(e, Qt::Key_Tab);
    }
    // Reads the middle pixel of the sample, well away from any border. That pixel is the fill
    // colour only while the brush is solid, so the tests using it leave the brush style alone.
    QColor samplecentre()
    {
        QWidget *sample = find<QWidget>("PaintBox1");
        const QImage picture = sample->grab().toImage();
        return picture.pixelColor(picture.width() / 2, picture.height() / 2);
    }

    std::unique_ptr<tedited> edited;
    char separator = ',';
};

TEST_P(ClassEditor, ShowsTheClassFormattedAsItsFieldsAre)
{
    EXPECT_EQ(form().windowTitle(), u("Редакция на тематична карта"));
    EXPECT_EQ(find<QLineEdit>("LabeledEdit1")->text(), "3") << "the row minus 1";
    EXPECT_TRUE(find<QLineEdit>("LabeledEdit1")->isReadOnly());
    EXPECT_EQ(find<QLineEdit>("LabeledEdit4")->text(), u("бор"));
    EXPECT_EQ(find<QLineEdit>("LabeledEdit7")->text(), "0,25");
    EXPECT_EQ(find<QLineEdit>("LabeledEdit2")->text(), "3,50");
    EXPECT_EQ(find<QLineEdit>("LabeledEdit3")->text(), "0,00");
    EXPECT_EQ(find<QLineEdit>("LabeledEdit5")->text(), "100");
    EXPECT_EQ(find<QSlider>("TrackBar1")->value(), 100);
    EXPECT_EQ(find<QComboBox>("ComboBox1")->currentText(), u("Запълване"));
    EXPECT_EQ(find<QComboBox>("ComboBox2")->currentText(), "bsSolid");
    EXPECT_EQ(find<QComboBox>("ComboBox3")->currentText(), u("Цвят на писеца"));
    EXPECT_EQ(find<QComboBox>("ComboBox3")->count(), 16);
    EXPECT_EQ(find<QComboBox>("ComboBox2")->itemText(7), "bsDiagCross");
    EXPECT_TRUE(find<QCheckBox>("CheckBox1")->isChecked());
    EXPECT_FALSE(find<QLineEdit>("LabeledEdit8")->isVisible()) << "no class here carries a range";
    EXPECT_FALSE(find<QPushButton>("Button3")->isEnabled()) << "no help comes with the program";
    // The class colour 0x0000FF shows as pure red: red is in the lowest byte. At 100 percent
    // nothing is paled.
    EXPECT_EQ(samplecentre(), QColor(255, 0, 0));
    // The kind is part of the picture's name, or the second run would overwrite the first one's.
    shoot(form(), QString("editmap_") + GetParam());
}

// The edits that go into the class at once stay after "Отказ"; the name and
// the visible flag do not.
TEST_P(ClassEditor, CancelKeepsWhatWasTakenAtOnceButNotTheNameOrTheFlag)
{
    find<QSlider>("TrackBar1")->setValue(40);
    // The slider's number is padded to three places, hence the blank before 40.
    EXPECT_EQ(find<QLineEdit>("LabeledEdit5")->text(), " 40");
    typeandleave("LabeledEdit7", "0,5");
    find<QComboBox>("ComboBox1")->setCurrentIndex(1);
    find<QComboBox>("ComboBox2")->setCurrentIndex(4);
    find<QComboBox>("ComboBox3")->setCurrentIndex(14);
    // Stands in for the user in the colour dialog: it picks a colour and returns true to accept
    // it.
    setcolordialoghook([](QColorDialog &dialog) {
        dialog.setCurrentColor(QColor(0, 128, 0));
        return true;
    });
    find<QToolButton>("SpeedButton1")->click();
    typeandleave("LabeledEdit4", u("смърч"));
    // The box starts checked, so one click clears it; the flag in the class must still be true
    // after the cancel.
    find<QCheckBox>("CheckBox1")->click();
    find<QPushButton>("Button2")->click();

    EXPECT_EQ(form().result(), QDialog::Rejected);
    EXPECT_EQ(edited->percent(), 40);
    EXPECT_FLOAT_EQ(edited->thickness(), 0.5f);
    // The combo boxes store the chosen index as it is: 1, 4 and 14 come back as fill kind, brush
    // style and pen mode.
    EXPECT_EQ(edited->fillkind(), 1);
    EXPECT_EQ(edited->brushstyle(), 4);
    EXPECT_EQ(edited->penmode(), 14);
    // Green 128 is 0x80 in the middle byte, which gives 0x008000.
    EXPECT_EQ(edited->colour(), 0x008000);
    EXPECT_EQ(edited->name(), "бор"_w);
    EXPECT_TRUE(edited->visible());
}

TEST_P(ClassEditor, OkTakesTheNameAndTheFlag)
{
    // Leaving the name field does not store the name yet; the click on Button1 below does,
    // together with the flag.
    typeandleave("LabeledEdit4", u("смърч"));
    find<QCheckBox>("CheckBox1")->click();
    find<QPushButton>("Button1")->click();
    EXPECT_EQ(form().result(), QDialog::Accepted);
    EXPECT_EQ(edited->name(), "смърч"_w);
    EXPECT_FALSE(edited->visible());
}

// A text that is not a number keeps the old value, shown again formatted.
TEST_P(ClassEditor, TextsThatAreNotNumbersKeepTheOldValues)
{
    // The rows run in order on one open editor, so each starts from what the row before left.
    // "1.5" is refused because the separator is a comma, while the blanks around " 45 " do no
    // harm.
    const struct {
        const char *field;
        const char *typed;
        const char *shown;
    } cases[] = {
        {"LabeledEdit2", "abc", "3,50"},  {"LabeledEdit7", "дебело", "0,25"}, {"LabeledEdit3", "1.5", "0,00"},
        {"LabeledEdit2", "2,25", "2,25"}, {"LabeledEdit3", " 45 ", "45,00"},
    };
    for (const auto &c : cases) {
        typeandleave(c.field, u(c.typed));
        EXPECT_EQ(find<QLineEdit>(c.field)->text(), u(c.shown)) << c.field << " " << c.typed;
    }
    EXPECT_FLOAT_EQ(edited->spacing(), 2.25f);
    EXPECT_FLOAT_EQ(edited->thickness(), 0.25f);

    // "7%" is refused as a whole, not read as 7, and the percent stays at 100.
    typeandleave("LabeledEdit5", "7%");
    EXPECT_EQ(edited->percent(), 100);
    typeandleave("LabeledEdit5", "30");
    EXPECT_EQ(edited->percent(), 30);
    EXPECT_EQ(find<QSlider>("TrackBar1")->value(), 30) << "the track bar follows";
    typeandleave("LabeledEdit5", "250");
    EXPECT_EQ(edited->percent(), 100) << "held at the track bar's end";
    // One step down from the 100 just reached gives 99, in the class and on the slider alike.
    find<QToolButton>("UpDown1Down")->click();
    EXPECT_EQ(edited->percent(), 99);
    EXPECT_EQ(find<QSlider>("TrackBar1")->value(), 99);
}

TEST_P(ClassEditor, TheSampleIsTheColourPaledByThePercent)
{
    find<QSlider>("TrackBar1")->setValue(50);
    // Red is 255 already and stays; green and blue go half the way from 0 to 255, 127.5, rounded
    // to 128.
    EXPECT_EQ(samplecentre(), QColor(255, 128, 128)) << "half-way to white";
    find<QSlider>("TrackBar1")->setValue(0);
    EXPECT_EQ(samplecentre(), QColor(255, 255, 255));
    // Cancel does not bring back the old percent: the 0 set by the slider stays in the class.
    find<QPushButton>("Button2")->click();
    EXPECT_EQ(edited->percent(), 0);
}

INSTANTIATE_TEST_SUITE_P(BothKinds, ClassEditor, ::testing::Values("forest", "cadastre"));

TEST(CadastreClassEditor, TheRangedKindShowsItsNumbersAndTakesTheNameWhenLeft)
{
    // The same steps run for both kinds of class, so that the only difference in the outcome comes
    // from ranged.
    for (const bool ranged : {false, true}) {
        tcadthemeclass item;
        item.name = "А"_w;
        item.ranged = ranged;
        item.key = 3;
        item.second = 9;
        Tfeditmapc form(nullptr, 1, item);
        form.show();
        QApplication::setActiveWindow(&form);
        QApplication::processEvents();
        auto *from = form.findChild<QLineEdit *>("LabeledEdit8");
        EXPECT_EQ(from->isVisible(), ranged);
        EXPECT_EQ(form.findChild<QLineEdit *>("LabeledEdit9")->isVisible(), ranged);
        if (ranged) {
            EXPECT_EQ(from->text(), "3");
            EXPECT_EQ(form.findChild<QLineEdit *>("LabeledEdit9")->text(), "9");
        }
        auto *name = form.findChild<QLineEdit *>("LabeledEdit4");
        name->setFocus();
        name->selectAll();
        name->insert(u("Б"));
        QTest::keyClick(name, Qt::Key_Tab);
        form.findChild<QPushButton *>("Button2")->click();
        // For a ranged class the name is stored as the field is left, so the cancel comes too late
        // to undo it; otherwise it waits for OK and "А" stays.
        EXPECT_EQ(item.name, ranged ? "Б"_w : "А"_w) << ranged;
    }
}

// ---- the user layer's field

TEST(NewMapDialog, ChoosingAFieldProposesItsCaptionAndOkNeedsAField)
{
    Tfnewmap dialog(nullptr);
    dialog.show();
    auto *fields = dialog.findChild<QComboBox *>("ComboBox1");
    auto *name = dialog.findChild<QLineEdit *>("LabeledEdit1");
    auto *ok = dialog.findChild<QPushButton *>("Button1");
    ASSERT_TRUE(fields && name && ok);
    EXPECT_EQ(fields->count(), 58);
    EXPECT_FALSE(ok->isEnabled());
    EXPECT_EQ(dialog.field(), "");

    const int klas = fields->findText(u("стопански клас"));
    // findText gives -1 when the caption is missing, and the steps below need a real index.
    ASSERT_GE(klas, 0);
    fields->setCurrentIndex(klas);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so
    // the test sends it itself.
    emit fields->activated(klas);
    EXPECT_EQ(dialog.field(), "KLAS");
    EXPECT_EQ(name->text(), u("стопански клас"));
    EXPECT_TRUE(ok->isEnabled());
    // The proposed caption is only a start: another name may be typed over it, and OK hands that
    // one back.
    name->setText(u("класове"));
    ok->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.name(), "класове"_w);
}

TEST(NewMapDialog, ChangingOpensOnTheLayersFieldAndName)
{
    const struct {
        const char *field;
        const char *caption;
    } cases[] = {{"VS", "вид собственост"}, {"PRED3", "Предназначение3"}, {"ZEML", "код на землище"}};
    for (const auto &c : cases) {
        std::string field = c.field, name("моят"_w);
        // asknewmap blocks until its dialog closes, so the steps are queued before the call and
        // run inside the dialog's own event loop.
        QTimer::singleShot(0, qApp, [&] {
            auto *d = dynamic_cast<Tfnewmap *>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->findChild<QComboBox *>("ComboBox1")->currentText(), u(c.caption));
            EXPECT_EQ(d->findChild<QLineEdit *>("LabeledEdit1")->text(), u("моят"));
            d->findChild<QPushButton *>("Button1")->click();
        });
        EXPECT_TRUE(asknewmap(field, name, true));
        // OK without a change must give back the same field code, so the caption has to lead back
        // to the code it came from.
        EXPECT_EQ(field, c.field);
        EXPECT_EQ(name, "моят"_w);
    }
    // "Escape" hands nothing back.
    std::string field = "VS", name = "x";
    QTimer::singleShot(0, qApp, [] {
        if (auto *d = QApplication::activeModalWidget())
            d->findChild<QPushButton *>("Button2")->click();
    });
    EXPECT_FALSE(asknewmap(field, name, false));
    EXPECT_EQ(field, "VS");
}

} // namespace
