// The thematic class editors: one form over the fields of either kind of
// class, the sample of the fill, and the immediate edits.
#include "shell/ui/editmap.h"

#include "foundation/cp1251.h"
#include "foundation/fill.h"
#include "foundation/helpers.h"
#include "foundation/numtext.h"
#include "foundation/qpaintcanvas.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/ui/listhelpers.h"
#include "layers/themelayers.h"
#include "shell/ui/editcolor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

// The position is the value: ComboBox2 lists the names in this order and paintclassfill casts the
// same number to tbrushstyle, so the order must match that enum. A stored 2 means bsHorizontal.
const std::array<std::string_view, 8> brushstylenames = {"bsSolid",    "bsClear",     "bsHorizontal",
                                                         "bsVertical", "bsFDiagonal", "bsBDiagonal",
                                                         "bsCross",    "bsDiagCross"};

// Paints the background first, since a hatched or clear brush leaves it showing, then the fill
// over it: as a polygon with the outline, as a plain rectangle without.
void paintclassfill(QPainter &painter, const QRect &rect, tcolor colour, uint8_t brushstyle,
                    const QColor &background, bool outline)
{
    painter.fillRect(rect, background);
    tqpaintcanvas canvas(&painter);
    canvas.setbrushcolor(colour);
    // A style past the list, 8 or more, is drawn solid.
    canvas.setbrushstyle(brushstyle < brushstylenames.size() ? tbrushstyle(brushstyle) : bsSolid);
    if (outline) {
        const tdevicepoint corners[] = {{rect.left(), rect.top()},
                                        {rect.left(), rect.bottom()},
                                        {rect.right(), rect.bottom()},
                                        {rect.right(), rect.top()}};
        canvas.polygon(corners, nullptr);
    } else {
        // QRect's right and bottom are the last pixels inside, while fillrect is given the edges
        // one past them: a rectangle 120 wide from 0 has right 119 and passes 120.
        canvas.fillrect({rect.left(), rect.top(), rect.right() + 1, rect.bottom() + 1});
    }
    canvas.flush();
}

namespace
{

QString w(std::string_view text)
{
    return fromwin(text);
}

// "%3.2f" in the regional decimal separator, which the fields are read back in.
QString realtext(float value)
{
    // fixedchars gives the length it wrote, so the buffer needs no terminator. With a comma as the
    // separator 2.5 becomes 2,50.
    char buf[fixedcharsmax];
    std::string text(buf, fixedchars(buf, double(value), 2));
    std::replace(text.begin(), text.end(), '.', formatsettings.decimalseparator);
    return QString::fromLatin1(text.c_str());
}

// A widget painted by a function its owner supplies. The painter lives for one paint event only,
// so the function must not keep it.
class tpaintbox : public QWidget
{
  public:
    tpaintbox(QWidget *parent, std::function<void(QPainter &)> paint)
        : QWidget(parent), paint_(std::move(paint))
    {
    }

  protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paint_(painter);
    }

  private:
    std::function<void(QPainter &)> paint_;
};

QLineEdit *field(QWidget *parent, const char *name, int width)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMaximumWidth(width);
    return edit;
}

// With fit the drop-down is fitted at every opening, before the base class shows it, so it suits
// the items present at that moment.
QComboBox *combo(QWidget *parent, const char *name, bool fit)
{
    class tfitcombo : public QComboBox
    {
      public:
        tfitcombo(QWidget *parent, bool fit) : QComboBox(parent), fit_(fit) {}
        void showPopup() override
        {
            if (fit_)
                fitcombodropdown(*this);
            QComboBox::showPopup();
        }

      private:
        bool fit_;
    };
    auto *box = new tfitcombo(parent, fit);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

// The percent is kept to what the track bar shows.
int32_t heldpercent(int32_t percent)
{
    // 150 gives 100 and -5 gives 0.
    return std::clamp(percent, 0, 100);
}

} // namespace

// Gives the form pointers into the item, so the item is edited in place and must outlive the form.
// The values are matched by position, so the order must be that of tfields; thickness, spacing and
// slant share a type, and a swap among them would still compile.
tthemeclassform::tfields fieldsof(tthemeitem &item)
{
    return {&item.name,    &item.color,     &item.percent, &item.fillkind, &item.brushstyle,
            &item.penmode, &item.thickness, &item.spacing, &item.slant,    &item.visible};
}

// The same order for the other kind of class, so that one form serves both.
tthemeclassform::tfields fieldsof(tcadthemeclass &item)
{
    return {&item.name,    &item.colour,    &item.percent, &item.fillkind, &item.brushstyle,
            &item.penmode, &item.thickness, &item.spacing, &item.slant,    &item.visible};
}

// Builds the controls, lays them out and only then connects them. The class's values are not
// loaded here but in showEvent.
tthemeclassform::tthemeclassform(QWidget *owner, int32_t row, const tfields &fields)
    : QDialog(owner), fields_(fields), row_(row)
{
    setObjectName("feditmap");
    setWindowTitle(w("Редакция на тематична карта"_w));

    LabeledEdit1 = field(this, "LabeledEdit1", 60);
    LabeledEdit1->setReadOnly(true);
    LabeledEdit4 = field(this, "LabeledEdit4", 16777215);
    LabeledEdit6 = field(this, "LabeledEdit6", 90);
    LabeledEdit6->setReadOnly(true);
    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName("SpeedButton1");
    SpeedButton1->setText("...");
    LabeledEdit5 = field(this, "LabeledEdit5", 50);
    LabeledEdit5->setAlignment(Qt::AlignRight);
    UpDown1Up = new QToolButton(this);
    UpDown1Up->setObjectName("UpDown1Up");
    UpDown1Up->setArrowType(Qt::UpArrow);
    UpDown1Down = new QToolButton(this);
    UpDown1Down->setObjectName("UpDown1Down");
    UpDown1Down->setArrowType(Qt::DownArrow);
    // With auto-repeat a held arrow keeps emitting clicked, so UpDown1Click runs again until it is
    // released.
    for (QToolButton *b : {UpDown1Up, UpDown1Down}) {
        b->setAutoRepeat(true);
        b->setFixedSize(18, 11);
    }
    TrackBar1 = new QSlider(Qt::Horizontal, this);
    TrackBar1->setObjectName("TrackBar1");
    TrackBar1->setRange(0, 100);
    TrackBar1->setPageStep(10);
    TrackBar1->setTickInterval(10);
    TrackBar1->setTickPosition(QSlider::TicksBelow);

    ComboBox1 = combo(this, "ComboBox1", false);
    for (std::string_view name : fillkindnames)
        ComboBox1->addItem(w(name));
    ComboBox2 = combo(this, "ComboBox2", true);
    for (std::string_view name : brushstylenames)
        ComboBox2->addItem(w(name));
    ComboBox3 = combo(this, "ComboBox3", true);
    for (std::string_view name : penmodenames)
        ComboBox3->addItem(w(name));

    LabeledEdit7 = field(this, "LabeledEdit7", 80);
    LabeledEdit2 = field(this, "LabeledEdit2", 80);
    LabeledEdit3 = field(this, "LabeledEdit3", 80);
    for (QLineEdit *e : {LabeledEdit7, LabeledEdit2, LabeledEdit3})
        e->setAlignment(Qt::AlignRight);
    CheckBox1 = new QCheckBox(w("Видим"_w), this);
    CheckBox1->setObjectName("CheckBox1");
    // The sample reads the fields at each painting, so after a change of colour, percent or brush
    // style update() is enough.
    PaintBox1 = new tpaintbox(this, [this](QPainter &painter) {
        paintclassfill(painter, PaintBox1->rect(), tintcolor(*fields_.colour, *fields_.percent),
                       *fields_.brushstyle, palette().color(QPalette::Window), true);
    });
    PaintBox1->setObjectName("PaintBox1");
    PaintBox1->setMinimumSize(120, 60);
    LabeledEdit8 = field(this, "LabeledEdit8", 80);
    LabeledEdit9 = field(this, "LabeledEdit9", 80);
    Label8 = new QLabel(w("от"_w), this);
    Label9 = new QLabel(w("до"_w), this);

    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName("Button1");
    Button1->setDefault(true);
    Button2 = new QPushButton(w("Отказ"_w), this);
    Button2->setObjectName("Button2");
    // No help file comes with the program.
    Button3 = new QPushButton(QStringLiteral("Help"), this);
    Button3->setObjectName("Button3");
    Button3->setEnabled(false);

    auto label = [this](std::string_view text) { return new QLabel(w(text), this); };
    auto *grid = new QGridLayout;
    // r advances with the last widget of each row, so the order of these calls is the order of the
    // rows.
    int r = 0;
    grid->addWidget(label("Код"_w), r, 0);
    grid->addWidget(LabeledEdit1, r++, 1);
    grid->addWidget(label("Наименование"_w), r, 0);
    grid->addWidget(LabeledEdit4, r++, 1, 1, 3);
    grid->addWidget(label("Цвят"_w), r, 0);
    auto *colourrow = new QHBoxLayout;
    colourrow->addWidget(LabeledEdit6);
    colourrow->addWidget(SpeedButton1);
    colourrow->addStretch();
    grid->addLayout(colourrow, r++, 1, 1, 3);
    grid->addWidget(label("%"), r, 0);
    auto *updown = new QVBoxLayout;
    updown->setSpacing(0);
    updown->addWidget(UpDown1Up);
    updown->addWidget(UpDown1Down);
    auto *percentrow = new QHBoxLayout;
    percentrow->addWidget(LabeledEdit5);
    percentrow->addLayout(updown);
    percentrow->addWidget(TrackBar1, 1);
    grid->addLayout(percentrow, r++, 1, 1, 3);
    grid->addWidget(label("Тип"_w), r, 0);
    grid->addWidget(ComboBox1, r++, 1, 1, 3);
    grid->addWidget(label("Вид на запълването"_w), r, 0);
    grid->addWidget(ComboBox2, r++, 1, 1, 3);
    grid->addWidget(label("Режим на писеца"_w), r, 0);
    grid->addWidget(ComboBox3, r++, 1, 1, 3);
    // These literals are UTF-8 and go through fromUtf8; w() expects Windows-1251.
    const std::pair<const char *, QLineEdit *> reals[] = {
        {"Дебелина", LabeledEdit7}, {"Растояние", LabeledEdit2}, {"Наклон", LabeledEdit3}};
    const char *units[] = {"mm", "mm", "градуса"};
    for (size_t i = 0; i < std::size(reals); ++i) {
        grid->addWidget(new QLabel(QString::fromUtf8(reals[i].first), this), r, 0);
        grid->addWidget(reals[i].second, r, 1);
        grid->addWidget(new QLabel(QString::fromUtf8(units[i]), this), r++, 2);
    }
    grid->addWidget(Label8, r, 0);
    grid->addWidget(LabeledEdit8, r++, 1);
    grid->addWidget(Label9, r, 0);
    grid->addWidget(LabeledEdit9, r++, 1);
    grid->addWidget(CheckBox1, r++, 1, 1, 3);
    grid->setColumnStretch(3, 1);

    auto *buttons = new QVBoxLayout;
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    buttons->addWidget(Button3);
    buttons->addStretch();
    buttons->addWidget(PaintBox1);
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(grid, 1);
    layout->addLayout(buttons);
    showrange(false, 0, 0);

    // Connected after the combo boxes are filled: the first item added to an empty box becomes
    // current and emits currentIndexChanged, which could otherwise write 0 into the class.
    connect(TrackBar1, &QSlider::valueChanged, this, [this](int position) { TrackBar1Change(position); });
    connect(LabeledEdit5, &QLineEdit::editingFinished, this, [this] { LabeledEdit5Exit(); });
    connect(UpDown1Up, &QToolButton::clicked, this, [this] { UpDown1Click(1); });
    connect(UpDown1Down, &QToolButton::clicked, this, [this] { UpDown1Click(-1); });
    connect(LabeledEdit7, &QLineEdit::editingFinished, this, [this] { LabeledEdit7Exit(); });
    connect(LabeledEdit2, &QLineEdit::editingFinished, this, [this] { LabeledEdit2Exit(); });
    connect(LabeledEdit3, &QLineEdit::editingFinished, this, [this] { LabeledEdit3Exit(); });
    connect(LabeledEdit4, &QLineEdit::editingFinished, this, [this] { LabeledEdit4Exit(); });
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!showing_)
            ComboBox1Change(index);
    });
    connect(ComboBox2, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!showing_)
            ComboBox2Change(index);
    });
    connect(ComboBox3, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!showing_)
            ComboBox3Change(index);
    });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { reject(); });
}

void tthemeclassform::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    showclass();
}

// Shows or hides the two range boxes together with their labels. The base constructor hides them;
// Tfeditmapc calls this again with its own range.
void tthemeclassform::showrange(bool shown, int32_t from, int32_t to)
{
    for (QWidget *w : {static_cast<QWidget *>(LabeledEdit8), static_cast<QWidget *>(LabeledEdit9),
                       static_cast<QWidget *>(Label8), static_cast<QWidget *>(Label9)})
        w->setVisible(shown);
    // Nothing reads them back.
    LabeledEdit8->setReadOnly(true);
    LabeledEdit9->setReadOnly(true);
    LabeledEdit8->setText(QString::number(from));
    LabeledEdit9->setText(QString::number(to));
}

// Loads the controls from the fields. Handlers that change a field call it afterwards where the
// form has to show what was really stored; the range boxes are left to showrange.
void tthemeclassform::showclass()
{
    // setValue and setCurrentIndex emit their signals here just as for a user's action, and the
    // flag makes the handlers ignore them. setText needs no such guard, as it does not emit
    // editingFinished.
    showing_ = true;
    // The code shown is one below the row: row 1 shows 0.
    LabeledEdit1->setText(QString::number(row_ - 1));
    LabeledEdit4->setText(fromwin(*fields_.name));
    // Base is the palette role a line edit fills its background with, so the box itself serves as
    // the colour swatch.
    QPalette colour = LabeledEdit6->palette();
    colour.setColor(QPalette::Base, qcolor(*fields_.colour));
    LabeledEdit6->setPalette(colour);
    LabeledEdit6->setAutoFillBackground(true);
    LabeledEdit7->setText(realtext(*fields_.thickness));
    LabeledEdit2->setText(realtext(*fields_.spacing));
    LabeledEdit3->setText(realtext(*fields_.slant));
    LabeledEdit5->setText(QString::asprintf("%3d", *fields_.percent));
    TrackBar1->setValue(*fields_.percent);
    // A stored value past the end of the list leaves the box without a choice, and the class keeps
    // that value until the user picks an entry.
    ComboBox1->setCurrentIndex(*fields_.fillkind < ComboBox1->count() ? *fields_.fillkind : -1);
    ComboBox2->setCurrentIndex(*fields_.brushstyle < ComboBox2->count() ? *fields_.brushstyle : -1);
    ComboBox3->setCurrentIndex(*fields_.penmode < ComboBox3->count() ? *fields_.penmode : -1);
    CheckBox1->setChecked(*fields_.visible != 0);
    PaintBox1->update();
    showing_ = false;
}

// Stores the bar's position and rewrites the number box. Moves made by showclass and
// LabeledEdit5Exit are skipped, as the field already holds their value.
void tthemeclassform::TrackBar1Change(int position)
{
    if (showing_)
        return;
    *fields_.percent = heldpercent(position);
    PaintBox1->update();
    LabeledEdit5->setText(QString::asprintf("%3d", *fields_.percent));
}

// Takes the typed percent into the field and moves the bar to it. The present percent is the
// fallback, and the result is held to the bar's range: 250 is stored as 100.
void tthemeclassform::LabeledEdit5Exit()
{
    *fields_.percent = heldpercent(safestrtoint(towin(LabeledEdit5->text()), *fields_.percent));
    showing_ = true;
    TrackBar1->setValue(*fields_.percent);
    showing_ = false;
    PaintBox1->update();
}

// Starts from the text in the box rather than the field: a click on a tool button does not take
// the focus, so a typed number may not be stored yet. From 44 a step of 1 gives 45, while 100
// stays 100. LabeledEdit5Exit then stores the number and moves the bar.
void tthemeclassform::UpDown1Click(int step)
{
    const int32_t at = heldpercent(safestrtoint(towin(LabeledEdit5->text()), *fields_.percent));
    LabeledEdit5->setText(QString::asprintf("%3d", heldpercent(at + step)));
    LabeledEdit5Exit();
}

// The shared end of the three real-number boxes. The old value is the fallback for text that
// cannot be read, and showclass rewrites the box with two decimals.
void tthemeclassform::leavereal(QLineEdit *edit, float *value)
{
    *value = float(safestrtodouble(towin(edit->text()), double(*value)));
    showclass();
}

void tthemeclassform::LabeledEdit7Exit()
{
    leavereal(LabeledEdit7, fields_.thickness);
}

void tthemeclassform::LabeledEdit2Exit()
{
    leavereal(LabeledEdit2, fields_.spacing);
}

void tthemeclassform::LabeledEdit3Exit()
{
    leavereal(LabeledEdit3, fields_.slant);
}

void tthemeclassform::ComboBox1Change(int index)
{
    // An index of -1 means no choice and must not be stored: the cast to uint8_t would turn it
    // into 255.
    if (index < 0)
        return;
    *fields_.fillkind = uint8_t(index);
    showclass();
}

void tthemeclassform::ComboBox2Change(int index)
{
    if (index < 0)
        return;
    *fields_.brushstyle = uint8_t(index);
    showclass();
}

// Unlike the other two boxes this one needs no reload, as the pen mode plays no part in the
// sample.
void tthemeclassform::ComboBox3Change(int index)
{
    if (index >= 0)
        *fields_.penmode = uint8_t(index);
}

void tthemeclassform::SpeedButton1Click()
{
    // The dialog works on a copy, and the field is written only after a confirmation.
    tcolor colour = *fields_.colour;
    if (!editcolor(this, colour))
        return;
    *fields_.colour = colour;
    showclass();
}

void tthemeclassform::Button1Click()
{
    *fields_.name = towin(LabeledEdit4->text());
    *fields_.visible = CheckBox1->isChecked() ? 1 : 0;
    // Must follow the two stores above, because it refills the name box and the check box from the
    // fields.
    showclass();
    accept();
}

Tfeditmap::Tfeditmap(QWidget *owner, int32_t row, tthemeitem &item)
    : tthemeclassform(owner, row, fieldsof(item))
{
}

// The item is kept beside the fields because its ranged flag is not among them. The base
// constructor has already named the form and hidden the range, so both are set again here.
Tfeditmapc::Tfeditmapc(QWidget *owner, int32_t row, tcadthemeclass &item)
    : tthemeclassform(owner, row, fieldsof(item)), item_(item)
{
    setObjectName("feditmapc");
    showrange(item.ranged, item.key, item.second);
}

// A ranged class takes its name as soon as the box is left; for the others this stores nothing and
// the name waits for Button1Click.
void Tfeditmapc::LabeledEdit4Exit()
{
    if (item_.ranged)
        item_.name = towin(LabeledEdit4->text());
}
