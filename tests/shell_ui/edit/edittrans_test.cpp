// The transformation dialog and its point editors: the editors on their own,
// and the dialog through the main window's "трансформации" menu over a map
// window, transforming the map by point pairs typed in, by the page fields
// and into another coordinate system (against PROJ's cs2cs).
#include "shell/ui/edittrans.h"

#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/numtext.h"
#include "foundation/pointstore.h"
#include "foundation/strutil.h"
#include "foundation/ui/codepageqt.h"
#include "geodesy/affine.h"
#include "geodesy/csystem.h"
#include "geodesy/transtable.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/edit/maptrans.h"
#include "mapdoc/elements/lines.h"
#include "mapdoc/elements/signs.h"
#include "mapdoc/file/afileformat.h"
#include "shell/ui/childtools.h"
#include "shell/ui/edittranspoint.h"
#include "shell/ui/projpage.h"
#include "tests/shell_ui/editwindow.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// Makes a std::string of a _w literal, for joining with other text and for keeping in the case
// tables.
std::string w(std::string_view text)
{
    return std::string(text);
}

// When the folder KV_SHOTS names is set, the widget's picture is saved there.
void shoot(QWidget &widget, const QString &name)
{
    const char *folder = std::getenv("KV_SHOTS");
    if (!folder || !*folder)
        return;
    QApplication::processEvents();
    widget.grab().save(QString::fromUtf8(folder) + "/" + name + ".png");
}

// Runs the action on the modal dialog of type D once it is up.
template <class D> void whendialog(std::function<void(D &)> action, int tries = 2000)
{
    // Must be called before the step that opens the dialog, since that step blocks. The zero timer
    // fires in whichever event loop is running, the modal dialog's own included.
    QTimer::singleShot(0, qApp, [action, tries] {
        if (auto *dialog = dynamic_cast<D *>(QApplication::activeModalWidget()))
            return action(*dialog);
        // Not up yet, or a dialog of another type is on top: a new zero timer looks again, with
        // one try less, until the tries run out and a failure is recorded.
        if (tries > 0)
            return whendialog<D>(action, tries - 1);
        ADD_FAILURE() << "no dialog came up";
    });
}

template <class T> T *child(QWidget &parent, const char *name)
{
    T *found = parent.findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Expected numbers are written with a point and get the separator in force: with a comma,
// "4600000.000" becomes "4600000,000". This fixture sets no separator of its own.
QString shownnumber(const char *text)
{
    QString s = u(text);
    return s.replace(QLatin1Char('.'), QChar(QLatin1Char(formatsettings.decimalseparator)));
}

// ---- the point editors on their own

class EditTransPoint : public ::testing::Test
{
  protected:
    tscriptedasker asker;
    // Declared after asker, whose address it holds, so it is built later and destroyed first.
    taskerscope scope{&asker};
};

TEST_F(EditTransPoint, ShowsThePairInFullWithTheFocusOnTheNewNorth)
{
    double on = 4600000, oe = 8500000, nn = 4600000, ne = 8500000;
    // The texts are only collected while the dialog is open and compared after editpair has
    // returned.
    std::array<QString, 4> shown;
    QString focused;
    whendialog<TfEditTransPoint>([&](TfEditTransPoint &d) {
        int i = 0;
        for (const char *name : {"Edit1", "Edit2", "Edit3", "Edit4"})
            shown[size_t(i++)] = child<QLineEdit>(d, name)->text();
        focused = d.focusWidget() ? d.focusWidget()->objectName() : QString();
        EXPECT_EQ(d.windowTitle(), u("Редакция на параметри на точка"));
        shoot(d, "edittranspoint");
        // Closes the dialog with no pair taken, which editpair reports as false.
        d.reject();
    });
    EXPECT_FALSE(TfEditTransPoint::editpair(on, oe, nn, ne));
    EXPECT_EQ(shown[0], shownnumber("4600000.000"));
    EXPECT_EQ(shown[1], shownnumber("8500000.000"));
    EXPECT_EQ(shown[2], shownnumber("4600000.000"));
    EXPECT_EQ(shown[3], shownnumber("8500000.000"));
    EXPECT_EQ(focused, "Edit3");
}

// What is typed, what the user is told, and whether the pair takes it.
TEST_F(EditTransPoint, EveryFieldIsCheckedBeforeThePairTakesAny)
{
    const std::string emptymessage = w("Моля попълнете всички полета или натиснете бутона \"ОТКАЗ\"."_w);
    // One row for each outcome. kind and focus mean nothing in the row that is taken, as nothing
    // is asked there. That row also mixes a comma, a point and surrounding blanks, which are all
    // read; three blanks alone count as an empty field.
    struct {
        std::array<const char *, 4> typed; // Edit1..Edit4: old N, old E, new N, new E
        bool taken;
        std::string message;
        tmsgrequest::tkind kind;
        const char *focus;
    } cases[] = {
        {{"4600010,5", "8500020", "4600030.25", " 8500040 "}, true, "", tmsgrequest::dialog, ""},
        {{"4600010", "", "4600030", "8500040"}, false, emptymessage, tmsgrequest::notice, "Edit2"},
        {{"4600010", "8500020", "   ", "8500040"}, false, emptymessage, tmsgrequest::notice, "Edit3"},
        {{"4600010", "8500020", ",", "8500040"},
         false,
         w("',' не е правилно число."_w),
         tmsgrequest::dialog,
         "Edit3"},
        {{"4600010", "85000,2,0", "4600030", "8500040"},
         false,
         w("'85000,2,0' не е правилно число."_w),
         tmsgrequest::dialog,
         "Edit2"},
    };
    for (const auto &c : cases) {
        asker.clear();
        // Four different values no row types, so a field that was stored in spite of a refusal, or
        // stored in the wrong place, shows up below.
        double on = 1, oe = 2, nn = 3, ne = 4;
        bool open = false;
        QString focused;
        whendialog<TfEditTransPoint>([&](TfEditTransPoint &d) {
            int i = 0;
            for (const char *name : {"Edit1", "Edit2", "Edit3", "Edit4"})
                child<QLineEdit>(d, name)->setText(u(c.typed[size_t(i++)]));
            child<QPushButton>(d, "Button1")->click();
            // Read right after the click: an accepted pair has closed the dialog by now, a refused
            // one leaves it open with the focus on the field at fault.
            open = d.isVisible();
            focused = d.focusWidget() ? d.focusWidget()->objectName() : QString();
            // A refused dialog has to be closed here, or editpair would never return.
            if (open)
                child<QPushButton>(d, "BitBtn1")->click();
        });
        EXPECT_EQ(TfEditTransPoint::editpair(on, oe, nn, ne), c.taken) << c.typed[1];
        if (c.taken) {
            EXPECT_TRUE(asker.asked().empty());
            EXPECT_EQ(on, 4600010.5);
            EXPECT_EQ(oe, 8500020);
            EXPECT_EQ(nn, 4600030.25);
            EXPECT_EQ(ne, 8500040);
            // The accepted row ends here; the checks below are for refusals, where all four
            // numbers keep their first values.
            continue;
        }
        EXPECT_TRUE(open) << "the dialog stays open";
        EXPECT_EQ(focused, c.focus);
        EXPECT_EQ(on, 1);
        EXPECT_EQ(oe, 2);
        EXPECT_EQ(nn, 3);
        EXPECT_EQ(ne, 4);
        // Stops the test unless there was exactly one message, because the next lines read the
        // first entry.
        ASSERT_EQ(asker.asked().size(), 1u);
        EXPECT_EQ(asker.asked()[0].text, c.message);
        EXPECT_EQ(asker.asked()[0].kind, c.kind);
    }
}

TEST_F(EditTransPoint, TheReferencePointTakesItsMapPositionAndKeepsItsPixel)
{
    // East and north are held relative to the origin given to editref, and the editor shows them
    // in full: 8500000 + 100.5 is shown as 8500100.50.
    trefpointfields point;
    point.number = 7;
    point.column = 12;
    point.row = 345;
    point.east = 100.5f;
    point.north = 200.25f;
    whendialog<Tfeditref>([&](Tfeditref &d) {
        EXPECT_EQ(d.windowTitle(), u("Точка за трансформация"));
        EXPECT_EQ(child<QLabel>(d, "Label1")->text(), u("точка 7"));
        // The pixel's column and row are padded to twelve places and cannot be edited.
        EXPECT_EQ(child<QLineEdit>(d, "LabeledEdit1")->text(), u("          12"));
        EXPECT_EQ(child<QLineEdit>(d, "LabeledEdit2")->text(), u("         345"));
        EXPECT_FALSE(child<QLineEdit>(d, "LabeledEdit1")->isEnabled());
        EXPECT_FALSE(child<QLineEdit>(d, "LabeledEdit2")->isEnabled());
        EXPECT_FALSE(child<QPushButton>(d, "BitBtn3")->isEnabled()) << "no help to open";
        EXPECT_EQ(child<QLineEdit>(d, "LabeledEdit3")->text(), u("  8500100.50"));
        EXPECT_EQ(child<QLineEdit>(d, "LabeledEdit4")->text(), u("  4600200.25"));
        shoot(d, "editref");
        // A North that is not a number is refused; nothing is stored.
        child<QLineEdit>(d, "LabeledEdit3")->setText(u("8500150"));
        child<QLineEdit>(d, "LabeledEdit4")->setText(u("abc"));
        child<QPushButton>(d, "BitBtn1")->click();
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.focusWidget(), child<QLineEdit>(d, "LabeledEdit4"));
        EXPECT_EQ(point.east, 100.5f);
        // The field shows a point, yet a decimal comma is read as well.
        child<QLineEdit>(d, "LabeledEdit4")->setText(u("4600180,75"));
        child<QPushButton>(d, "BitBtn1")->click();
    });
    EXPECT_TRUE(Tfeditref::editref(point, 8500000, 4600000));
    // The origin is taken off again: 8500150 - 8500000 gives 150, and 4600180.75 - 4600000 gives
    // 180.75.
    EXPECT_EQ(point.east, 150);
    EXPECT_EQ(point.north, 180.75f);
    EXPECT_EQ(point.column, 12);
    EXPECT_EQ(point.row, 345);
    ASSERT_EQ(asker.asked().size(), 1u);
    EXPECT_EQ(asker.asked()[0].text, w("'abc' не е правилно число."_w));

    // Escape leaves the point alone.
    whendialog<Tfeditref>([&](Tfeditref &d) {
        // A valid number this time, so that only the cancel can be what keeps it out of the point.
        child<QLineEdit>(d, "LabeledEdit3")->setText(u("1"));
        child<QPushButton>(d, "BitBtn2")->click();
    });
    EXPECT_FALSE(Tfeditref::editref(point, 8500000, 4600000));
    EXPECT_EQ(point.east, 150);
}

// ---- the dialog through the main window and a map window

constexpr double origineast = 8500000, originnorth = 4600000;

// Opens the dialog as the user does, from the main window's menu over a map window, with the
// questions answered by a scripted asker.
class EditTransWindow : public kvtest::teditwindow
{
  protected:
    void SetUp() override
    {
        // The base goes first: the main window form_ used below comes from it.
        kvtest::teditwindow::SetUp();
        // Tells the main window which function opens the dialog; the menu items are brought up to
        // date after it.
        setedittransdialog(Tfedittrans::transform);
        form_->UpdateMenuItems();
        // The remembered target system and the options are shared by the whole process, so they
        // are reset before and after each test.
        lastdstsys() = 0;
        maptransoptions().reset();
    }
    void TearDown() override
    {
        setedittransdialog(nullptr);
        lastdstsys() = 0;
        maptransoptions().reset();
        // The base goes last, once this fixture has taken back what it set.
        kvtest::teditwindow::TearDown();
    }

    // A map of one line of three points and a sign, about the origin given.
    TMDIChild &openlinemap(double east0, double north0, int32_t csystem, const char *name = "trans.a")
    {
        // The points are held relative to the origin. The map has two lines, from 100, 50 to 900,
        // 650 and from 400, 800 to 700, 120, and a sign at 300, 500; their east and north differ,
        // so swapped axes would show.
        tafile map;
        map.originx = east0;
        map.originy = north0;
        map.csystem = csystem;
        tline *line = newtwopointline(&map.points(), 1, 100, 50, 900, 650);
        map.insertline(line, 1);
        map.insertline(newtwopointline(&map.points(), 1, 400, 800, 700, 120), 1);
        tsign *sign = nullptr;
        newsignat(sign, visiblesign(), 300, 500, 0);
        EXPECT_TRUE(map.insertsign(sign, sign->number()));
        // The extents are worked out after everything is inserted and before the map is handed
        // over to be opened.
        map.calcextents();
        return openmapfile(map, name);
    }
    // Full coordinates of the map's points and of its sign.
    static std::vector<std::pair<double, double>> fullpoints(const tafile &map)
    {
        // Points come first in their stored order, then the signs by number, so lists taken before
        // and after a transformation can be compared index by index. With the origin added in, the
        // comparison holds even if a transformation moves the origin.
        std::vector<std::pair<double, double>> out;
        for (int32_t i = 0; i < map.points().count(); ++i) {
            float x = 0, y = 0;
            map.points().getxy(i, x, y);
            out.emplace_back(x + map.originx, y + map.originy);
        }
        for (int32_t n = 0; n < tafile::signnumbers; ++n)
            for (const tsign &s : map.signs(n))
                out.emplace_back(s.x() + map.originx, s.y() + map.originy);
        return out;
    }
    // The pair typed into the pair editor that "Нова" opens.
    static void typepair(Tfedittrans &dialog, const std::array<double, 4> &full)
    {
        // Queued before the action is triggered, since the action blocks in the pair editor until
        // its OK is clicked. The values go in the editor's order: old north, old east, new north,
        // new east.
        whendialog<TfEditTransPoint>([full](TfEditTransPoint &d) {
            int i = 0;
            for (const char *name : {"Edit1", "Edit2", "Edit3", "Edit4"}) {
                // Three decimals, with the point turned into a comma, as a user might type it.
                std::string text = doubletostr(full[size_t(i++)], 0, 3);
                std::replace(text.begin(), text.end(), '.', ',');
                child<QLineEdit>(d, name)->setText(QString::fromStdString(text));
            }
            child<QPushButton>(d, "Button1")->click();
        });
        child<QAction>(dialog, "N3")->trigger();
    }

    tscriptedasker asker;
    taskerscope scope{&asker};
};

// Least squares of East' = a E + b N + c and North' = d E + e N + f over the
// pairs by the normal equations in plain sums, solved by Cramer's rule.
struct tfit {
    double a, b, c, d, e, f;
};
// An independent answer to hold the dialog's fit against. The pairs must not all lie on one line,
// or the determinant is zero. Map-relative coordinates keep the squared sums small enough for
// plain doubles.
tfit normalfit(const std::vector<std::array<double, 4>> &pairs) // E, N, E', N'
{
    double see = 0, snn = 0, sen = 0, se = 0, sn = 0, n = 0;
    std::array<double, 3> rx{}, ry{};
    for (const auto &p : pairs) {
        // For the corners 0 and 1000 used below, see and snn are 2000000, sen is 1000000, se and
        // sn are 2000 and n is 4, so the determinant is 4e12.
        see += p[0] * p[0], snn += p[1] * p[1], sen += p[0] * p[1], se += p[0], sn += p[1], n += 1;
        // The right-hand sides: rx for the new East, ry for the new North. Both are solved with
        // the same matrix, since it depends on the old coordinates only.
        rx = {rx[0] + p[0] * p[2], rx[1] + p[1] * p[2], rx[2] + p[2]};
        ry = {ry[0] + p[0] * p[3], ry[1] + p[1] * p[3], ry[2] + p[3]};
    }
    const double m[3][3] = {{see, sen, se}, {sen, snn, sn}, {se, sn, n}};
    // Expanded along the first row.
    auto det = [](const double a[3][3]) {
        return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
               a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
               a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    };
    // Cramer's rule: unknown k is the determinant with column k replaced by the right-hand side,
    // divided by that of m.
    auto solve = [&](const std::array<double, 3> &r) {
        std::array<double, 3> x{};
        for (int k = 0; k < 3; ++k) {
            double t[3][3];
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    t[i][j] = j == k ? r[size_t(i)] : m[i][j];
            x[size_t(k)] = det(t) / det(m);
        }
        return x;
    };
    const auto x = solve(rx), y = solve(ry);
    return {x[0], x[1], x[2], y[0], y[1], y[2]};
}

TEST_F(EditTransWindow, AffinePairsTypedInMoveTheMapByTheirLeastSquaresFit)
{
    TMDIChild &window = openlinemap(origineast, originnorth, csundefined);
    tafile &map = *window.curmapfile();
    const std::vector<std::pair<double, double>> before = fullpoints(map);
    // Four pairs (map-relative East, North -> East', North'), not quite one affine map.
    const std::vector<std::array<double, 4>> pairs = {
        {0, 0, 120, -40}, {1000, 0, 1105.5, 210}, {0, 1000, -130, 955}, {1000, 1000, 850, 1203.25}};
    QString caption;
    std::array<QString, 6> labels;
    int rows = 0;
    // Everything in the action runs while the menu command further down is still waiting for the
    // dialog to close.
    whendialog<Tfedittrans>([&](Tfedittrans &d) {
        EXPECT_EQ(d.page(), transpageaffine);
        for (const auto &p : pairs)
            typepair(d, {p[1] + originnorth, p[0] + origineast, p[3] + originnorth, p[2] + origineast});
        rows = child<QTableWidget>(d, "drawgrid")->rowCount();
        caption = d.windowTitle();
        // The six coefficients are on Label2 to Label7, hence i + 2.
        for (int i = 0; i < 6; ++i)
            labels[size_t(i)] =
                child<QLabel>(d, QStringLiteral("Label%1").arg(i + 2).toLatin1().constData())->text();
        shoot(d, "edittrans-affine");
        // The answer has to be ready before the click, because the question is put during it.
        asker.answer(mrYes);
        child<QPushButton>(d, "Button3")->click();
        EXPECT_FALSE(d.isVisible());
    });
    run("Обекти/трансформации/Афинна");
    EXPECT_EQ(rows, 4);
    EXPECT_EQ(caption, u("афинна трансформация по 4 точки"));
    const tfit fit = normalfit(pairs);
    EXPECT_EQ(labels[0], QStringLiteral("a1=%1").arg(fit.a, 0, 'f', 4));
    // For these pairs f is 582.0625 - 124.5625 - 497.0625, so the label has to read c2=-39.5625.
    EXPECT_EQ(labels[5], QStringLiteral("c2=%1").arg(fit.f, 0, 'f', 4));
    ASSERT_EQ(asker.asked().size(), 1u);
    EXPECT_EQ(asker.asked()[0].text, w("Действително ли желаете да направите трансформацията  на файла?"_w));

    const std::vector<std::pair<double, double>> after = fullpoints(map);
    ASSERT_EQ(after.size(), before.size());
    // Each point is checked against the fit in map-relative coordinates, the ones the fit was made
    // in.
    for (size_t i = 0; i < before.size(); ++i) {
        const double e = before[i].first - origineast, n = before[i].second - originnorth;
        EXPECT_NEAR(after[i].first - origineast, fit.a * e + fit.b * n + fit.c, 1e-3) << i;
        EXPECT_NEAR(after[i].second - originnorth, fit.d * e + fit.e * n + fit.f, 1e-3) << i;
    }
    EXPECT_EQ(map.saved, 0);
    EXPECT_TRUE(fileexist(changeext(map.name, ".af"))) << "the residual report";
}

TEST_F(EditTransWindow, TranslationFieldsAreCheckedAndTakenOnlyWhenConfirmed)
{
    TMDIChild &window = openlinemap(origineast, originnorth, csundefined);
    tafile &map = *window.curmapfile();
    const std::vector<std::pair<double, double>> before = fullpoints(map);
    // A view of 10 by 10 is far smaller than the map, so a later change to the map's extents
    // cannot be missed.
    window.canvas()->showrect(floatrect(0, 0, 10, 10));
    const tfloatrect view = window.canvas()->worldwindow();
    // Starts with the closing quote, so the rows put the opening quote and the typed text before
    // it.
    const std::string notanumber = w("' не е правилно число."_w);

    whendialog<Tfedittrans>([&](Tfedittrans &d) {
        EXPECT_EQ(d.windowTitle(), u("Транслация"));
        EXPECT_EQ(child<QPushButton>(d, "Button3")->text(), u("Транслация"));
        auto *north = child<QLineEdit>(d, "LabeledEdit1");
        auto *east = child<QLineEdit>(d, "LabeledEdit2");
        auto *scale = child<QLineEdit>(d, "LabeledEdit9");
        EXPECT_EQ(north->text(), u("0.000"));
        shoot(d, "edittrans-translation");
        // The zero scale is on another page than the one open when the button is clicked. It is
        // refused all the same, and the dialog turns to the page of the field at fault.
        struct {
            QLineEdit *field;
            const char *text;
            std::string message;
            int page;
        } refused[] = {
            {north, "abc", "'abc" + notanumber, transpagetranslation},
            {north, "", "'" + notanumber, transpagetranslation},
            {scale, "0", w("Мащабът трябва да е различен от 0."_w), transpagescaling},
        };
        for (const auto &c : refused) {
            // Each row starts from good values and from the translation page, so the one bad field
            // is the only reason for a refusal.
            north->setText(u("-12,5"));
            scale->setText(u("1"));
            d.setpage(transpagetranslation);
            asker.clear();
            c.field->setText(u(c.text));
            child<QPushButton>(d, "Button3")->click();
            EXPECT_TRUE(d.isVisible()) << c.text;
            ASSERT_EQ(asker.asked().size(), 1u) << c.text;
            EXPECT_EQ(asker.asked()[0].text, c.message);
            EXPECT_EQ(asker.asked()[0].type, mtError);
            EXPECT_EQ(d.page(), c.page) << "the field's page is shown";
            EXPECT_EQ(d.focusWidget(), c.field);
        }
        north->setText(u("-12,5"));
        scale->setText(u("1"));
        east->setText(u("40"));
        d.setpage(transpagetranslation);
        // Declined: the dialog stays, nothing moves.
        asker.clear();
        // The fields are good now, and only the answer No stops the step: neither the map nor the
        // window's transformation may have taken anything.
        asker.answer(mrNo);
        child<QPushButton>(d, "Button3")->click();
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(fullpoints(map), before);
        EXPECT_EQ(window.transformation().shiftnorth, 0) << "nothing taken";
        // Forgets the declined question, so that exactly one is counted after the dialog has
        // closed.
        asker.clear();
        asker.answer(mrYes);
        child<QPushButton>(d, "Button3")->click();
    });
    run("Обекти/трансформации/Транслация");
    ASSERT_EQ(asker.asked().size(), 1u);
    EXPECT_EQ(asker.asked()[0].text, w("Действително ли желаете да направите транслация  на файла?"_w));
    const std::vector<std::pair<double, double>> after = fullpoints(map);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        // LabeledEdit2 is the shift to the east, 40, and LabeledEdit1 the shift to the north,
        // -12.5.
        EXPECT_NEAR(after[i].first, before[i].first + 40, 1e-3);
        EXPECT_NEAR(after[i].second, before[i].second - 12.5, 1e-3);
    }
    EXPECT_FALSE(window.canvas()->worldwindow().equals(view)) << "the map's extents are shown";

    // The values taken show again; what is typed and closed is not kept.
    whendialog<Tfedittrans>([&](Tfedittrans &d) {
        EXPECT_EQ(child<QLineEdit>(d, "LabeledEdit1")->text(), u("-12.500"));
        EXPECT_EQ(child<QLineEdit>(d, "LabeledEdit2")->text(), u("40.000"));
        EXPECT_EQ(d.windowTitle(), u("Въртене"));
        shoot(d, "edittrans-rotation");
        // One good number and one that is not a number: closing checks neither, so no message
        // holds the dialog open.
        child<QLineEdit>(d, "LabeledEdit5")->setText(u("45"));
        child<QLineEdit>(d, "LabeledEdit3")->setText(u("xyz"));
        child<QPushButton>(d, "Button2")->click();
    });
    run("Обекти/трансформации/Въртене");
    EXPECT_EQ(window.transformation().angle, 0);
    EXPECT_EQ(window.transformation().centrenorth, 0);
    EXPECT_EQ(fullpoints(map), after);
}

TEST_F(EditTransWindow, ScalingTurnsAboutTheCentreBothPagesShow)
{
    TMDIChild &window = openlinemap(origineast, originnorth, csundefined);
    tafile &map = *window.curmapfile();
    const std::vector<std::pair<double, double>> before = fullpoints(map);
    whendialog<Tfedittrans>([&](Tfedittrans &d) {
        EXPECT_EQ(d.windowTitle(), u("Мащабиране"));
        EXPECT_FALSE(child<QCheckBox>(d, "CheckBox2")->isEnabled()) << "the centre is always in full";
        EXPECT_FALSE(child<QCheckBox>(d, "CheckBox1")->isEnabled()) << "a choice of page 5 only";
        shoot(d, "edittrans-scaling");
        // The centre typed on the scaling page is the rotation page's too.
        QTest::keyClicks(child<QLineEdit>(d, "LabeledEdit6"), QStringLiteral("1"));
        EXPECT_EQ(child<QLineEdit>(d, "LabeledEdit3")->text(), child<QLineEdit>(d, "LabeledEdit6")->text());
        // The centre in full, north then east, and a different scale for each axis: 2 for the
        // north, 0.5 for the east.
        child<QLineEdit>(d, "LabeledEdit6")->setText(u("4600100"));
        child<QLineEdit>(d, "LabeledEdit7")->setText(u("8500200"));
        child<QLineEdit>(d, "LabeledEdit8")->setText(u("2"));
        child<QLineEdit>(d, "LabeledEdit9")->setText(u("0,5"));
        asker.answer(mrYes);
        child<QPushButton>(d, "Button3")->click();
    });
    run("Обекти/трансформации/Мащабиране");
    const std::vector<std::pair<double, double>> after = fullpoints(map);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        // The centre stays and distances from it are scaled. The point 100, 50 goes to east 200 +
        // 0.5 * (100 - 200) = 150 and north 100 + 2 * (50 - 100) = 0.
        EXPECT_NEAR(after[i].first, origineast + 200 + 0.5 * (before[i].first - origineast - 200), 1e-3);
        EXPECT_NEAR(after[i].second, originnorth + 100 + 2 * (before[i].second - originnorth - 100), 1e-3);
    }
    EXPECT_EQ(window.transformation().scaleeast, 0.5);
    // The centre is stored relative to the map's origin: 8500200 - 8500000.
    EXPECT_EQ(window.transformation().centreeast, 200);
}

// Result 102: the window waits for a point; the point clicked becomes a pair
// and the dialog shows again as it was left.
TEST_F(EditTransWindow, APointIndicatedOnTheMapBecomesANewPair)
{
    TMDIChild &window = openlinemap(origineast, originnorth, csundefined);
    taffinetrans &trans = window.transformation();
    int rows = -1;
    bool helmertkept = false;
    QString caption;
    // Once the window waits, the user clicks the map.
    std::function<void(int)> clickwhenwaiting = [&](int tries) {
        if (window.waitingforpoint())
            return click(window, at(window, 500, 400));
        if (tries > 0)
            QTimer::singleShot(0, qApp, [&, tries] { clickwhenwaiting(tries - 1); });
    };
    whendialog<Tfedittrans>([&](Tfedittrans &d) {
        child<QRadioButton>(d, "RadioGroup1_1")->click();
        // The kind changes as soon as the button is clicked, not when the transformation is made.
        EXPECT_EQ(trans.kind, taffinetrans::helmert);
        QTimer::singleShot(0, qApp, [&] { clickwhenwaiting(2000); });
        // Waits for the same type of dialog that is open now. No events may run between here and
        // the trigger, or this would find the first dialog instead of the one that shows again.
        whendialog<Tfedittrans>([&](Tfedittrans &again) {
            rows = child<QTableWidget>(again, "drawgrid")->rowCount();
            helmertkept = child<QRadioButton>(again, "RadioGroup1_1")->isChecked();
            caption = again.windowTitle();
            child<QPushButton>(again, "Button2")->click();
        });
        child<QAction>(d, "N6")->trigger();
    });
    run("Обекти/трансформации/Афинна");
    EXPECT_EQ(rows, 1);
    EXPECT_TRUE(helmertkept) << "the same dialog shows again";
    EXPECT_EQ(caption, u("хелмертова трансформация по 1 точки"));
    // The pair is read by index next, so the test stops if it is not there.
    ASSERT_EQ(trans.points.count(), 1);
    const ttranspoint &pair = *trans.point(0);
    EXPECT_EQ(pair.name, "1");
    // The click lands on a whole pixel, so the position is only near the 500, 400 aimed at.
    EXPECT_NEAR(pair.oldeast, 500, 2);
    EXPECT_NEAR(pair.oldnorth, 400, 2);
    // A pair indicated on the map starts with its new position equal to the old one.
    EXPECT_EQ(pair.oldeast, pair.neweast);
    EXPECT_EQ(pair.oldnorth, pair.newnorth);
    // Closed without transforming: the kind the transformation had.
    EXPECT_EQ(trans.kind, taffinetrans::affine);
}

// "Затвори" takes nothing of what was chosen or typed on any page.
TEST_F(EditTransWindow, ClosingLeavesTheTransformationAndTheChoicesAsTheyWere)
{
    TMDIChild &window = openlinemap(origineast, originnorth, csutm34);
    taffinetrans &trans = window.transformation();
    const std::vector<std::pair<double, double>> before = fullpoints(*window.curmapfile());
    whendialog<Tfedittrans>([&](Tfedittrans &d) {
        child<QRadioButton>(d, "RadioGroup1_1")->click();
        // 7 is a valid number and differs from the starting values 0 and 1 checked below, so a
        // field that was stored after all would show.
        for (int f = 1; f <= transfieldcount; ++f)
            child<QLineEdit>(d, QStringLiteral("LabeledEdit%1").arg(f).toLatin1().constData())
                ->setText(u("7"));
        d.setpage(transpagesystems);
        child<QCheckBox>(d, "CheckBox1")->setChecked(false);
        // The box has one entry before the systems, so a system's index is its number plus 1.
        d.projpage()->ComboBox2()->setCurrentIndex(csutm35 + 1);
        child<QPushButton>(d, "Button2")->click();
    });
    run("Обекти/трансформации/Въртене");
    EXPECT_EQ(trans.kind, taffinetrans::affine);
    EXPECT_EQ(trans.shiftnorth, 0);
    EXPECT_EQ(trans.angle, 0);
    EXPECT_EQ(trans.scaleeast, 1);
    EXPECT_EQ(trans.centreeast, 0);
    EXPECT_TRUE(maptransoptions().transforestry);
    EXPECT_EQ(lastdstsys(), 0);
    EXPECT_EQ(fullpoints(*window.curmapfile()), before);
    // Closing asks nothing, even with changed fields on several pages.
    EXPECT_TRUE(asker.asked().empty());
}

// The grid's commands: Delete asks, the check box refits, Enter edits.
TEST_F(EditTransWindow, TheGridsCommandsEditThePairs)
{
    TMDIChild &window = openlinemap(origineast, originnorth, csundefined);
    taffinetrans &trans = window.transformation();
    // Three pairs at 0, 0, at 1000, 0 and at 0, 1000, each shifted by 5 to the east and -3 to the
    // north, so any of them can be left out or deleted with the rest still agreeing.
    for (int i = 0; i < 3; ++i)
        trans.addpoint(new ttranspoint(std::to_string(i + 1), 1000.0 * (i == 1), 1000.0 * (i == 2),
                                       1000.0 * (i == 1) + 5, 1000.0 * (i == 2) - 3));
    whendialog<Tfedittrans>([&](Tfedittrans &d) {
        auto *grid = child<QTableWidget>(d, "drawgrid");
        ASSERT_EQ(grid->rowCount(), 3);
        EXPECT_FALSE(child<QAction>(d, "N7")->isEnabled());
        EXPECT_FALSE(child<QAction>(d, "N2")->isEnabled());
        // A press on the check box leaves the pair out.
        const QRect box = grid->visualRect(grid->model()->index(2, 1));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, box.center());
        EXPECT_FALSE(trans.point(2)->used);
        EXPECT_EQ(grid->item(2, 1)->checkState(), Qt::Unchecked);
        // The title counts the pairs in use, not the rows: three are listed and two are fitted.
        EXPECT_EQ(d.windowTitle(), u("афинна трансформация по 2 точки"));
        // Delete asks; No keeps the pair.
        grid->setCurrentCell(1, 0);
        // Each press of Delete asks anew, so the second press needs an answer of its own.
        asker.answer(mrNo);
        QTest::keyClick(grid, Qt::Key_Delete);
        EXPECT_EQ(trans.points.count(), 3);
        asker.answer(mrYes);
        QTest::keyClick(grid, Qt::Key_Delete);
        EXPECT_EQ(trans.points.count(), 2);
        EXPECT_EQ(grid->rowCount(), 2);
        // "Четене от файл" replaces the pairs by the file's, full coordinates made relative.
        const std::filesystem::path file = dir_ / "pairs.txt";
        // The number of pairs, then for each its name, old north, old east, new north and new
        // east, all in full.
        std::ofstream(file) << "2\n7 4600010.0 8500020.0 4600030.0 8500040.0\n"
                               "8 4600110.0 8500120.0 4600130.0 8500140.0\n";
        // The file the open dialog is to give back, set before the command asks for it.
        chosen_ = {enginepath(file)};
        child<QAction>(d, "N1")->trigger();
        ASSERT_EQ(grid->rowCount(), 2);
        EXPECT_EQ(grid->item(1, 0)->text(), u("8"));
        EXPECT_EQ(grid->item(1, 5)->text(), u("8500140.000"));
        // 8500020 less the map's origin 8500000. The grid shows the coordinates in full, the pair
        // holds them relative.
        EXPECT_EQ(trans.point(0)->oldeast, 20);
        EXPECT_EQ(d.windowTitle(), u("афинна трансформация по 2 точки"));
        // Enter edits the selected pair; Cancel changes nothing.
        grid->setCurrentCell(0, 0);
        // Edit4 is the new East; after the cancel it must still be 40, from the file's 8500040.
        whendialog<TfEditTransPoint>([](TfEditTransPoint &e) {
            child<QLineEdit>(e, "Edit4")->setText(u("1"));
            child<QPushButton>(e, "BitBtn1")->click();
        });
        QTest::keyClick(grid, Qt::Key_Return);
        EXPECT_EQ(trans.point(0)->neweast, 40);
        child<QPushButton>(d, "Button2")->click();
    });
    run("Обекти/трансформации/Афинна");
    // Closing the dialog does not bring back the three pairs: reading the file replaced them for
    // good.
    EXPECT_EQ(trans.points.count(), 2) << "the pair commands act at once";
}

// ---- page 5: the whole map into another coordinate system

const char *const cs2csprogram = "/usr/bin/cs2cs";

// East, North through cs2cs from one EPSG system into another.
std::vector<std::pair<double, double>> cs2cs(const char *from, const char *to,
                                             const std::vector<std::pair<double, double>> &points)
{
    // mkstemp turns the X's into a unique name and creates the file. The descriptor is closed at
    // once, as the stream below opens the file by name.
    char name[] = "/tmp/kv_transcs2cs_XXXXXX";
    const int fd = mkstemp(name);
    // On any failure the list comes back empty or short, which the caller notices by comparing its
    // size with that of the input.
    if (fd < 0)
        return {};
    close(fd);
    {
        std::ofstream out(name);
        out.precision(4);
        for (const auto &[e, n] : points)
            out << std::fixed << e << ' ' << n << '\n';
    }
    const std::string command = std::string(cs2csprogram) + " -f %.4f " + from + " " + to + " < " + name;
    std::vector<std::pair<double, double>> result;
    if (FILE *pipe = popen(command.c_str(), "r")) {
        char line[256];
        double e = 0, n = 0;
        // Takes the first two numbers of a line, east and north, and ignores the rest; the first
        // line that does not start with two numbers ends the reading.
        while (std::fgets(line, sizeof line, pipe) && std::sscanf(line, "%lf %lf", &e, &n) == 2)
            result.emplace_back(e, n);
        // If the program reports an error, the lines read so far are dropped as well.
        if (pclose(pipe) != 0)
            result.clear();
    }
    std::filesystem::remove(name);
    return result;
}

TEST_F(EditTransWindow, TheMapIsConvertedBetweenTwoSystemsAsCs2csDoes)
{
    if (!std::filesystem::exists(cs2csprogram))
        GTEST_SKIP() << "cs2cs (proj-bin) is not installed";
    // The tables must be filled before a cell is looked up in them further down.
    inittranstables();
    // Near 23.3 degrees East, 42.6 North: UTM zone 34 into zone 35.
    TMDIChild &window = openlinemap(600000, 4716000, csutm34, "utm.a");
    tafile &map = *window.curmapfile();
    const std::vector<std::pair<double, double>> before = fullpoints(map);
    // Worked out from the points as they are before the dialog touches the map.
    const std::vector<std::pair<double, double>> expected = cs2cs("EPSG:32634", "EPSG:32635", before);
    ASSERT_EQ(expected.size(), before.size());

    // Two systems with no way between them. The rest of the test relies on this, so it stops if
    // the tables do offer one.
    const tcstransform *none = transtables().cell(cs1970k7, cs1970k9);
    ASSERT_FALSE(none->canconvert());
    whendialog<Tfedittrans>([&](Tfedittrans &d) {
        EXPECT_EQ(d.windowTitle(), u("Координатни системи"));
        auto *button = child<QPushButton>(d, "Button3");
        EXPECT_EQ(button->text(), u("Трансформация на файла"));
        EXPECT_FALSE(child<QCheckBox>(d, "CheckBox4")->isEnabled()) << "no cadastral files to convert";
        EXPECT_TRUE(child<QCheckBox>(d, "CheckBox1")->isEnabled());
        tprojpage &page = *d.projpage();
        EXPECT_EQ(page.ComboBox1()->currentIndex(), csutm34 + 1) << "the map's own system";
        // A pair of systems with no transformation: the button is off and the dialog says why.
        page.ComboBox1()->setCurrentIndex(cs1970k7 + 1);
        page.ComboBox2()->setCurrentIndex(cs1970k9 + 1);
        EXPECT_FALSE(button->isEnabled());
        // Said once, by the page or by the dialog.
        auto saying = [&d](const QString &text) {
            int n = 0;
            for (const QLabel *label : d.findChildren<QLabel *>())
                n += label->isVisibleTo(&d) && label->text() == text ? 1 : 0;
            return n;
        };
        EXPECT_EQ(saying(fromwin(none->whynot())), 1);
        shoot(d, "edittrans-systems-none");
        // Back to a pair that can be converted: the button has to come on again and the reason has
        // to go.
        page.ComboBox1()->setCurrentIndex(csutm34 + 1);
        page.ComboBox2()->setCurrentIndex(csutm35 + 1);
        EXPECT_TRUE(button->isEnabled());
        EXPECT_EQ(saying(fromwin(none->whynot())), 0);
        EXPECT_TRUE(child<QLabel>(d, "mapwhynot")->text().isEmpty());
        shoot(d, "edittrans-systems");
        // Declined: nothing converted, the target not remembered.
        asker.answer(mrNo);
        button->click();
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(map.csystem, csutm34);
        EXPECT_EQ(lastdstsys(), 0);
        asker.answer(mrYes);
        button->click();
    });
    run("Обекти/трансформации/Координатни системи");
    EXPECT_EQ(map.csystem, csutm35);
    // Remembered as the index in the box, the system's number plus 1, which leaves 0 for nothing
    // remembered.
    EXPECT_EQ(lastdstsys(), csutm35 + 1);
    const std::vector<std::pair<double, double>> after = fullpoints(map);
    ASSERT_EQ(after.size(), expected.size());
    for (size_t i = 0; i < after.size(); ++i) {
        // Agreement within 5 cm, given that the points are stored as map-relative floats and cs2cs
        // prints four decimals.
        EXPECT_NEAR(after[i].first, expected[i].first, 0.05) << i;
        EXPECT_NEAR(after[i].second, expected[i].second, 0.05) << i;
    }

    // The target is kept in the settings file and read back.
    ASSERT_TRUE(form_->close()) << "the settings are written as the program ends";
    // Cleared first, so that the value checked after reading can only have come from the settings
    // file.
    lastdstsys() = 0;
    EXPECT_EQ(form_->readsettings(), "");
    EXPECT_EQ(lastdstsys(), csutm35 + 1);
    // The window was closed to have the settings written and has to be up again for the menu
    // command.
    form_->show();
    int shown = -1;
    whendialog<Tfedittrans>([&](Tfedittrans &d) {
        // The dialog starts on the remembered target; reading it is enough, so it is closed with
        // no transformation made.
        shown = d.projpage()->ComboBox2()->currentIndex();
        d.reject();
    });
    run("Обекти/трансформации/Координатни системи");
    EXPECT_EQ(shown, csutm35 + 1);
}

} // namespace
