// The rasters dialog over a map file of a few rasters made in the test: the
// list and its selection, the grid of reference points with the fit's
// residuals and coefficients, the key filter, the questions with their
// captions, placing, moving, rectifying and deleting rasters, and the points
// handed to the map window.
#include "shell/ui/rastersdlg.h"

#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/numtext.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/ui/readfile.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/raster/bit.h"
#include "mapdoc/raster/rasterlist.h"
#include "mapdoc/raster/tiles.h"
#include "shell/ui/edittranspoint.h"
#include "shell/ui/saveas.h"
#include "tests/support/tempdir.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

// Decodes a literal of this source, which holds Bulgarian text as UTF-8.
QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// Makes an owned string of a literal, so that it can be joined with + to a file name and listed in
// a vector for comparison with the recorded messages.
std::string w(std::string_view text)
{
    return std::string(text);
}

// A missing name is recorded as a failure, yet null is still returned. The helpers below
// dereference the result at once, so a name given here has to exist in the dialog.
template <class T> T *child(QWidget &parent, const char *name)
{
    T *found = parent.findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// The text as the dialog writes numbers: printf, then the decimal separator.
QString shown(const char *format, double value)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, format, value);
    QString text = QString::fromLatin1(buf);
    // The separator is put in after printf has formatted the number, so the expected texts follow
    // the program's own setting: 12.5 becomes "12,5" when the separator is a comma.
    text.replace(u'.', QChar::fromLatin1(formatsettings.decimalseparator));
    return text;
}

// Answers from a list and notes, for every message, whether a progress
// window was on the screen while it was shown.
class trecordingasker : public tasker
{
  public:
    // Takes the scripted answers in order, one for each request, plain messages included. With
    // none left, a question that has a No button is refused and anything else is acknowledged, so
    // a question the test did not foresee changes nothing.
    int ask(const tmsgrequest &request) override
    {
        asked.push_back(request);
        bool progress = false;
        // The state is noted while the message is being shown, since afterwards the window may be
        // gone. The entry has the same index as its request in asked, as long as neither list is
        // cleared alone.
        for (QWidget *w : QApplication::topLevelWidgets())
            progress = progress || (dynamic_cast<Tformprogressbar *>(w) && w->isVisible());
        progressshown.push_back(progress);
        if (answers.empty())
            return request.buttons & mbNo ? mrNo : mrOk;
        const int a = answers.front();
        answers.erase(answers.begin());
        return a;
    }
    std::vector<int> answers;
    std::vector<tmsgrequest> asked;
    std::vector<bool> progressshown;
};

// A reference point for the helpers: x and y are the pixel, with row 0 at the north edge, and east
// and north are relative to the map's origin. East 12 is thus shown in the grid as 8500012.
struct tpointdef {
    int32_t x, y;
    float east, north;
};

// Cells of 32 x 32 pixels, each of its own colour, none white.
QRgb cellcolour(int x, int y)
{
    // Each component falls in 30..229, which keeps the cells away from black and white. Pixel (40,
    // 200) is in cell (1, 6) and gets red 30 + 47 = 77, green 30 + 426 % 200 = 56 and blue 30 +
    // 551 % 200 = 181.
    const int cx = x / 32, cy = y / 32;
    return qRgb(30 + (cx * 47) % 200, 30 + (cy * 71) % 200, 30 + ((cx + 3 * cy) * 29) % 200);
}

// Holds the map file, the scripted asker and the dialog for one test. The rasters are added first
// and open() then builds the dialog over them; the helpers that read the list, the grid or the
// labels need that dialog. Zoom requests are collected in zooms_ instead of reaching a map window.
class RastersDialog : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        dir_ = kvtest::uniquetempdir("kv_rastersdlg");
        fs::create_directories(dir_);
        // Coordinates of rasters and points are floats relative to this origin. A float near
        // 8500000 has steps of a whole unit, so 8500123.5 could not be held, while 123.5 can.
        map_.originx = 8500000;
        map_.originy = 4600000;
        // Starts as saved, so that a test can tell a command that changed the map (0) from one
        // that left it alone (1).
        map_.saved = 1;
    }
    void TearDown() override
    {
        // The dialog goes first, while the map it was built over is still whole.
        dialog_.reset();
        // The hook is shared by the whole program and may hold references to locals of the
        // finished test, so it must not outlive it.
        setsavefiledialoghook(nullptr);
        // The tile cache is shared between tests as well. Tiles left in it could serve a later
        // test whose own files are missing.
        tilecache().flush();
        fs::remove_all(dir_);
    }

    // Makes a raster without any image behind it: the size is simply set, and the default bounds
    // give one map unit for each pixel. The map's list owns the raster, so the returned reference
    // dies with disposeall() or with the raster's deletion.
    tbit &addraster(const char *name, std::vector<tpointdef> points = {}, int32_t width = 400,
                    int32_t height = 300, tfloatrect bounds = floatrect(0, 0, 400, 300))
    {
        auto raster = std::make_unique<tbit>(bounds, &map_, (dir_ / name).string());
        raster->width = width;
        raster->height = height;
        // The size has to be set before this, as the mapping between pixels and map depends on it.
        raster->calcmapping();
        // The points go in before the raster is handed to the list, after which the local pointer
        // is empty.
        for (const tpointdef &p : points)
            raster->refpoints.add(trefpoint(p.x, p.y, p.east, p.north, raster.get()));
        tbit *stored = map_.rasters().add(std::move(raster));
        EXPECT_NE(stored, nullptr);
        return *stored;
    }

    // A 256 x 256 raster of coloured cells on (0, 0)-(1000, 1000), read from
    // its tile cache file as the loader would.
    tbit &addcachedraster(const char *name, std::vector<tpointdef> points)
    {
        // For "orto.tif" this is orto.BMPJORB in the test's own folder, the name that a test
        // removes when it wants the pixels gone.
        const std::string cache = (dir_ / (fs::path(name).stem().string() + ".BMPJORB")).string();
        {
            // A separate raster, never added to the map, does the writing. It is destroyed at the
            // end of this block, before the raster under test reads the file.
            tbit maker(floatrect(0, 0, 1000, 1000), &map_, name);
            maker.width = maker.height = 256;
            maker.calcmapping();
            maker.tiles.kind = tilebmp;
            for (const ttileplace &p : tilelayout(256, 256, maker.bounds))
                maker.tiles.add(std::make_unique<tbitrect>(p.rect, &maker, "")).kind = tilebmp;
            maker.tiles.calcmaxlevel();
            // The callback ignores which tile it is asked for and returns the whole 256 x 256
            // picture, so this helper suits just a raster that one tile covers. Another size would
            // need the tile's own part of the picture.
            EXPECT_TRUE(maker.writecache(cache, [](const tbitrect &) {
                QImage tile(256, 256, QImage::Format_RGB32);
                for (int y = 0; y < 256; ++y)
                    for (int x = 0; x < 256; ++x)
                        tile.setPixel(x, y, cellcolour(x, y));
                return tile;
            }));
        }
        // No points are given here, because reading the cache file replaces the raster's points.
        // They are added after readcache() instead.
        tbit &raster = addraster(name, {}, 256, 256, floatrect(0, 0, 1000, 1000));
        EXPECT_TRUE(raster.readcache(cache));
        raster.calcmapping();
        // The cache file brings the points it was written with: none.
        for (const tpointdef &p : points)
            raster.refpoints.add(trefpoint(p.x, p.y, p.east, p.north, &raster));
        return raster;
    }

    // Builds a new dialog over the rasters as they are now. An earlier dialog lives until the
    // assignment below, so in the looped tests a reference from the previous open() must not be
    // used after the next one.
    TrastersDlg &open()
    {
        trastershost host;
        host.zoomrect = [this](const tfloatrect &r) { zooms_.push_back(r); };
        // The fixture's function is looked up at the time of the call, so a test may set
        // addrasters_ after the dialog is open. Unset, it reports that no raster was added.
        host.addrasters = [this] { return addrasters_ ? addrasters_() : false; };
        dialog_ = std::make_unique<TrastersDlg>(map_, host);
        dialog_->show();
        // Lets the show event and the layout run, so that cells have their places before a test
        // clicks on them.
        QApplication::processEvents();
        return *dialog_;
    }

    // The widgets are looked up by object name on every call, so nothing stale is kept when open()
    // replaces the dialog.
    QListWidget &list() { return *child<QListWidget>(*dialog_, "CheckListBox1"); }
    QTableWidget &grid() { return *child<QTableWidget>(*dialog_, "StringGrid1"); }
    QString label(int n) { return child<QLabel>(*dialog_, ("Label" + std::to_string(n)).c_str())->text(); }
    QLineEdit &edit(int n)
    {
        return *child<QLineEdit>(*dialog_, ("LabeledEdit" + std::to_string(n)).c_str());
    }
    // A cell without an item reads as an empty text, so a check for an empty cell holds whether
    // the dialog clears the item or leaves it out.
    QString cell(int row, int column)
    {
        QTableWidgetItem *item = grid().item(row, column);
        return item ? item->text() : QString();
    }
    // Sends a real mouse click to the middle of the cell, through the viewport, where a table
    // takes its mouse events. The cell needs an item.
    void clickcell(int row, int column)
    {
        const QRect r = grid().visualItemRect(grid().item(row, column));
        QTest::mouseClick(grid().viewport(), Qt::LeftButton, {}, r.center());
        QApplication::processEvents();
    }
    // The editor of the cell, opened as a double click would.
    QLineEdit *openeditor(int row, int column)
    {
        grid().setCurrentCell(row, column);
        grid().editItem(grid().item(row, column));
        // An editor that was closed may remain as a hidden child until its deferred deletion runs,
        // so the visible one is the one just opened. Null means that the cell did not open.
        for (QLineEdit *e : grid().viewport()->findChildren<QLineEdit *>())
            if (e->isVisible())
                return e;
        return nullptr;
    }
    // Neither trigger() nor click() does anything on a disabled action or button. A test of a
    // refused command therefore holds whether the dialog disables it or ignores it.
    void trigger(const char *name) { child<QAction>(*dialog_, name)->trigger(); }
    void click(const char *name) { child<QPushButton>(*dialog_, name)->click(); }
    // The six coefficient labels.
    std::vector<QString> coefficients()
    {
        // Labels 2 to 7 hold a1, a2, b1, b2, c1 and c2 in this order, each as its name, an equals
        // sign and the number, if there is one.
        std::vector<QString> texts;
        for (int n = 2; n <= 7; ++n)
            texts.push_back(label(n));
        return texts;
    }
    std::vector<std::string> texts() const
    {
        std::vector<std::string> t;
        for (const tmsgrequest &r : asker_.asked)
            t.push_back(r.text);
        return t;
    }

    fs::path dir_;
    tafile map_;
    trecordingasker asker_;
    // Makes asker_ the program's asker for the life of the fixture. It keeps a pointer to asker_,
    // so it must be declared after it and is destroyed before it.
    taskerscope scope_{&asker_};
    std::vector<tfloatrect> zooms_;
    std::function<bool()> addrasters_;
    std::unique_ptr<TrastersDlg> dialog_;
};

// Four points of a raster that is not quite a similarity: the residuals are
// not zero.
const std::vector<tpointdef> fourpoints = {
    {0, 299, 10, 20}, {0, 0, 12, 318}, {399, 0, 405, 322}, {399, 299, 409, 17}};

TEST_F(RastersDialog, AMapFileWithoutRastersShowsNothingAndMakesNoPoint)
{
    TrastersDlg &d = open();
    EXPECT_EQ(d.windowTitle(), u("Растери"));
    EXPECT_EQ(list().count(), 0);
    EXPECT_EQ(grid().rowCount(), 0);
    trigger("NewPoint");
    // With no raster selected, none of these may ask a question, zoom the map or mark it as
    // changed.
    for (const char *command : {"Transform", "Position", "Move", "Rotate", "Show", "Reved"})
        click(command);
    trigger("DeleteRaster");
    EXPECT_EQ(grid().rowCount(), 0);
    EXPECT_TRUE(asker_.asked.empty());
    EXPECT_TRUE(zooms_.empty());
    EXPECT_EQ(map_.saved, 1);
}

TEST_F(RastersDialog, TheListSelectsThePreferredThenTheFirstVisibleRaster)
{
    struct tcase {
        std::vector<uint8_t> visible;
        int selected;
    };
    // With all visible the first is selected; with just the third visible the choice is index 2;
    // with none visible it falls back to index 0.
    for (const tcase &c : std::vector<tcase>{{{1, 1, 1}, 0}, {{0, 0, 1}, 2}, {{0, 0, 0}, 0}}) {
        map_.rasters().disposeall();
        addraster("a.tif").visible = c.visible[0];
        addraster("b.tif").visible = c.visible[1];
        addraster("c.tif", fourpoints).visible = c.visible[2];
        open();
        ASSERT_EQ(list().count(), 3);
        EXPECT_EQ(list().currentRow(), c.selected);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(list().item(i)->checkState() == Qt::Checked, c.visible[size_t(i)] != 0);
            EXPECT_EQ(list().item(i)->text(), QString(QChar(u'a' + i)) + u(".tif"));
        }
        // Only c.tif has points, so four rows show that the grid was filled from the selected
        // raster and not from another one.
        EXPECT_EQ(grid().rowCount(), c.selected == 2 ? 4 : 0);
    }
}

TEST_F(RastersDialog, TheGridShowsThePointsResidualsAndCoefficientsOfTheFit)
{
    tbit &raster = addraster("orto.tif", fourpoints);
    TrastersDlg &d = open();
    ASSERT_EQ(grid().rowCount(), 4);

    // The same points fitted apart from the dialog.
    tbit apart(raster.bounds, &map_, "apart.tif");
    apart.width = 400;
    apart.height = 300;
    for (const tpointdef &p : fourpoints)
        apart.refpoints.add(trefpoint(p.x, p.y, p.east, p.north, &apart));
    // The expected numbers come from this second raster, so the test checks what the dialog
    // displays and how it starts the fit, without fixed figures that would need care when the fit
    // changes.
    ASSERT_EQ(apart.fit(false), tfitresult::fitted);

    QStringList headers;
    for (int c = 0; c < 8; ++c)
        headers << grid().horizontalHeaderItem(c)->text();
    // The spaces around some headers are part of the text and are compared too.
    EXPECT_EQ(headers,
              (QStringList{u("№"), u("Участие"), u("    Yr   "), u("    Xr   "), u("      Изток    "),
                           u("      Север    "), u("Грешка по Y"), u("Грешка по X")}));
    for (int c = 0; c < 8; ++c)
        EXPECT_GE(grid().horizontalHeader()->sectionSize(c),
                  grid().horizontalHeader()->fontMetrics().horizontalAdvance(headers[c] + ' '))
            << c;
    for (int row = 0; row < 4; ++row) {
        const trefpoint &p = apart.refpoints.at(row);
        EXPECT_EQ(cell(row, 0), shown("%2.0f", row + 1));
        EXPECT_EQ(cell(row, 1), u("Да"));
        // In these headers Y goes with east and X with north, so Yr holds the pixel's column and
        // Xr its row. The first point, pixel (0, 299), shows 0 under Yr and 299 under Xr.
        EXPECT_EQ(cell(row, 2), shown("%6.0f", p.pixelx));
        EXPECT_EQ(cell(row, 3), shown("%6.0f", p.pixely));
        // The origin is added as a double; a float sum would lose the decimals that the cell
        // shows.
        EXPECT_EQ(cell(row, 4), shown("%9.2f", p.east + 8500000.0));
        EXPECT_EQ(cell(row, 5), shown("%9.2f", p.north + 4600000.0));
        EXPECT_EQ(cell(row, 6), shown("%9.2f", p.residualeast));
        EXPECT_EQ(cell(row, 7), shown("%9.2f", p.residualnorth));
        // The number and participation columns are aligned left, the figures from column 2 on to
        // the right.
        for (int c = 0; c < 8; ++c)
            EXPECT_EQ(grid().item(row, c)->textAlignment() & Qt::AlignHorizontal_Mask,
                      c >= 2 ? Qt::AlignRight : Qt::AlignLeft)
                << c;
    }
    EXPECT_NE(cell(0, 6), shown("%9.2f", 0)) << "the points are chosen to leave residuals";
    EXPECT_EQ(coefficients(),
              (std::vector<QString>{"a1=" + shown("%.4f", apart.a1), "a2=" + shown("%.4f", apart.a2),
                                    "b1=" + shown("%.4f", apart.b1), "b2=" + shown("%.4f", apart.b2),
                                    "c1=" + shown("%.4f", apart.c1), "c2=" + shown("%.4f", apart.c2)}));
    EXPECT_EQ(label(1), u("Размер: 400x300"));
    // The four boxes hold west, south, east and north in absolute coordinates. Top of the bounds
    // is the smaller north, so it belongs to the second box and Bottom to the fourth.
    EXPECT_EQ(edit(1).text(), shown("%9.2f", 8500000));
    EXPECT_EQ(edit(2).text(), shown("%9.2f", 4600000));
    EXPECT_EQ(edit(3).text(), shown("%9.2f", 8500400));
    EXPECT_EQ(edit(4).text(), shown("%9.2f", 4600300));

    // The Helmert box refits as a similarity.
    child<QCheckBox>(d, "Helmert")->setChecked(true);
    // The raster fitted apart must switch to a similarity as well, or its coefficients would not
    // be comparable with those on the screen.
    apart.helmert = 1;
    ASSERT_EQ(apart.fit(false), tfitresult::fitted);
    EXPECT_EQ(raster.helmert, 1);
    EXPECT_EQ(label(2), "a1=" + shown("%.4f", apart.a1));
    EXPECT_EQ(label(4), "b1=" + shown("%.4f", apart.b1));
    EXPECT_EQ(cell(1, 7), shown("%9.2f", apart.refpoints.at(1).residualnorth));
}

TEST_F(RastersDialog, ClickingParticipationTwiceFlipsItOffAndOnRefittingEachTime)
{
    tbit &raster = addraster("orto.tif", fourpoints);
    open();
    // Both texts are kept as shown. If a click changed the participation without refitting, they
    // would stay the same and the checks after the first click would fail.
    const std::vector<QString> before = coefficients();
    const QString residual = cell(0, 6);

    clickcell(1, 1);
    EXPECT_EQ(cell(1, 1), u("Не"));
    EXPECT_EQ(raster.refpoints.at(1).participates, 0);
    EXPECT_EQ(raster.participating, 3);
    EXPECT_NE(coefficients(), before);
    EXPECT_NE(cell(0, 6), residual);

    clickcell(1, 1);
    EXPECT_EQ(cell(1, 1), u("Да"));
    EXPECT_EQ(raster.participating, 4);
    // Back to the same four points, the fit must give the same figures. The state may not depend
    // on the fit made in between.
    EXPECT_EQ(coefficients(), before);
    EXPECT_EQ(cell(0, 6), residual);
    EXPECT_TRUE(asker_.asked.empty());
}

// A refused fit would leave the coefficients and residuals of the last one
// on the screen as if they belonged to the points shown.
TEST_F(RastersDialog, ARefusedFitIsToldAndShowsNoCoefficients)
{
    struct tcase {
        const char *name;
        std::vector<tpointdef> points;
        int flip; // the row whose participation is clicked off
        const char *message;
    };
    // Each case fits when opened and fails after one click. In "too few" one point is taken out
    // beforehand, so the click leaves two. In "one line" the fourth point is the one off the
    // diagonal, so clicking it off leaves three points on a line. A null message stands for the
    // too few text.
    const std::vector<tcase> cases = {
        {"too few", fourpoints, 3, nullptr},
        {"one line",
         {{0, 0, 0, 0}, {100, 100, 100, 100}, {200, 200, 200, 200}, {0, 299, 10, 20}},
         3,
         "Точките са на една линия. Коефициентите не са изчислени."},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.name);
        map_.rasters().disposeall();
        asker_.asked.clear();
        tbit &raster = addraster("orto.tif", c.points);
        // Done before open(), so that the dialog starts with three participating points and a
        // valid fit.
        if (!c.message)
            raster.refpoints.at(2).participates = 0;
        open();
        // Shows that there was a number to remove. Without this, the empty labels below could come
        // from a dialog that had never fitted.
        ASSERT_EQ(label(2).left(3), u("a1=")) << "fitted at first";
        ASSERT_GT(label(2).size(), 3);
        clickcell(c.flip, 1);
        ASSERT_EQ(asker_.asked.size(), 1u);
        const std::string expected =
            c.message ? w(cp1251::fromutf8(c.message))
                      : w("Участващите точки са по-малко от 3. Коефициентите не са изчислени."_w);
        EXPECT_EQ(asker_.asked[0].text, expected);
        // Three characters are the bare name, such as "a1=", with no number after it.
        for (const QString &text : coefficients())
            EXPECT_EQ(text.size(), 3) << text.toStdString();
        EXPECT_EQ(cell(0, 6), QString());
        // The message's text also stays in the dialog. The asker receives it in the Windows code
        // page, so it is converted before the comparison with the label.
        EXPECT_EQ(child<QLabel>(*dialog_, "fitstate")->text(), fromwin(expected));
    }
}

TEST_F(RastersDialog, TransformingWithTwoPointsIsRefused)
{
    tbit &raster = addraster("orto.tif", fourpoints);
    raster.refpoints.at(0).participates = 0;
    raster.refpoints.at(3).participates = 0;
    open();
    // Drops whatever opening the dialog may have said about the two remaining points, leaving just
    // the answer to Transform.
    asker_.asked.clear();
    click("Transform");
    EXPECT_EQ(texts(), std::vector<std::string>{w("Точките са по-малко от 3"_w)});
    EXPECT_TRUE(zooms_.empty());
    EXPECT_EQ(map_.saved, 1);
}

TEST_F(RastersDialog, ACoordinateCellTakesDigitsOnlyAndCommitsTheAbsoluteValue)
{
    tbit &raster = addraster("orto.tif", fourpoints);
    open();
    grid().setCurrentCell(1, 4);
    grid().setFocus();
    // The key goes to the grid itself, with no editor open. A letter must be refused here already,
    // before the grid would start editing with it.
    QTest::keyClick(&grid(), Qt::Key_A);
    ASSERT_EQ(texts(),
              std::vector<std::string>{w("Това поле може да съдържа само цифри и симовла \".\" "_w)});
    EXPECT_EQ(cell(1, 4), shown("%9.2f", 8500012));
    EXPECT_EQ(grid().findChild<QLineEdit *>(), nullptr) << "the refused key opened no editor";

    // Each character typed into an open cell: taken or refused with the message.
    const std::vector<std::pair<QChar, bool>> keys = {
        {u'7', true},  {u'.', true},  {QChar::fromLatin1(formatsettings.decimalseparator), true},
        {u'-', false}, {u'e', false}, {u'Ж', false},
        {u' ', false}};
    // Both the point and the program's decimal separator are taken, the minus sign is not. The
    // coordinates are typed as absolute values.
    for (const auto &[key, taken] : keys) {
        SCOPED_TRACE(QString(key).toStdString());
        asker_.asked.clear();
        QLineEdit *editor = openeditor(1, 4);
        ASSERT_NE(editor, nullptr);
        editor->clear();
        // The character is carried in the event's text with an unknown key code, so the filter has
        // to judge by the text. This also lets a Cyrillic letter be sent.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(key));
        QApplication::sendEvent(editor, &press);
        EXPECT_EQ(editor->text(), taken ? QString(key) : QString());
        EXPECT_EQ(asker_.asked.size(), taken ? 0u : 1u);
        // Closes the editor without a commit, so that the next round opens a fresh one over an
        // unchanged point.
        QTest::keyClick(editor, Qt::Key_Escape);
    }
    EXPECT_FLOAT_EQ(raster.refpoints.at(1).east, 12) << "Esc leaves the point";
    asker_.asked.clear();

    // Two separators make no number: nothing changes and nothing is said.
    QLineEdit *twice = openeditor(1, 4);
    ASSERT_NE(twice, nullptr);
    // Setting the text directly goes past the key filter, so here the commit itself has to turn
    // the text down.
    twice->setText(u("8500.1.5"));
    QTest::keyClick(twice, Qt::Key_Return);
    // The commit may arrive through the event queue, so the events have to run before the point is
    // checked.
    QApplication::processEvents();
    EXPECT_FLOAT_EQ(raster.refpoints.at(1).east, 12);
    EXPECT_EQ(cell(1, 4), shown("%9.2f", 8500012));
    EXPECT_TRUE(asker_.asked.empty());
    EXPECT_EQ(map_.saved, 1);

    QLineEdit *editor = openeditor(1, 4);
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    const QString sep = QString(QChar::fromLatin1(formatsettings.decimalseparator));
    // The x costs one message and is left out, which makes 8500123.5. Less the origin of 8500000
    // this is 123.5, which a float holds exactly.
    QTest::keyClicks(editor, "85001x23" + sep + "5");
    EXPECT_EQ(asker_.asked.size(), 1u);
    EXPECT_EQ(editor->text(), "8500123" + sep + "5");
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_FLOAT_EQ(raster.refpoints.at(1).east, 123.5f);
    EXPECT_EQ(cell(1, 4), shown("%9.2f", 8500123.5));
    EXPECT_EQ(map_.saved, 0);
    tbit apart(raster.bounds, &map_, "apart.tif");
    apart.width = 400;
    apart.height = 300;
    for (const tpointdef &p : fourpoints)
        apart.refpoints.add(trefpoint(p.x, p.y, p.east, p.north, &apart));
    // The expected fit uses the edited east. If the dialog stored the value without refitting, c1
    // would still belong to 12.
    apart.refpoints.at(1).east = 123.5f;
    ASSERT_EQ(apart.fit(false), tfitresult::fitted);
    EXPECT_EQ(label(6), "c1=" + shown("%.4f", apart.c1)) << "refitted";

    // An arrow key commits the north as well.
    editor = openeditor(2, 5);
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, "4600333");
    QTest::keyClick(editor, Qt::Key_Down);
    QApplication::processEvents();
    EXPECT_FLOAT_EQ(raster.refpoints.at(2).north, 333);
    EXPECT_EQ(cell(2, 5), shown("%9.2f", 4600333));
}

TEST_F(RastersDialog, AListPanelPushedShutWidensAgain)
{
    addraster("orto.tif", fourpoints);
    TrastersDlg &d = open();
    auto *splitter = child<QSplitter>(d, "Splitter1");
    // Pushes the list panel to zero width. The resize that follows is what makes the dialog give
    // it at least 100 pixels again.
    splitter->setSizes({0, d.width()});
    d.resize(d.width() + 10, d.height());
    QApplication::processEvents();
    EXPECT_GE(splitter->sizes()[0], 100);
}

TEST_F(RastersDialog, NewAndDeletedPointsAreAskedAndRefitted)
{
    tbit &raster = addraster("orto.tif", fourpoints);
    open();
    trigger("NewPoint");
    ASSERT_EQ(raster.refpoints.count(), 5);
    // A new point starts at (1000, 1000) from the map's origin and is appended, so its row is the
    // last one and becomes the current one.
    EXPECT_EQ(raster.refpoints.at(4).east, 1000);
    EXPECT_EQ(raster.refpoints.at(4).north, 1000);
    EXPECT_EQ(grid().rowCount(), 5);
    EXPECT_EQ(grid().currentRow(), 4);
    EXPECT_EQ(cell(4, 4), shown("%9.2f", 8501000));
    EXPECT_EQ(map_.saved, 0);

    grid().setCurrentCell(1, 0);
    // The answers are used in turn: the first DeletePoint is refused and must leave five points,
    // the second one deletes.
    asker_.answers = {mrNo, mrYes};
    trigger("DeletePoint");
    EXPECT_EQ(raster.refpoints.count(), 5);
    trigger("DeletePoint");
    ASSERT_EQ(asker_.asked.size(), 2u);
    // Rows are counted from 1 in the message, so row index 1 is called point 2.
    EXPECT_EQ(asker_.asked[1].text, w("Изтриване на 2 точка"_w));
    EXPECT_EQ(asker_.asked[1].title, w("Изтриване"_w));
    ASSERT_EQ(raster.refpoints.count(), 4);
    // The point that followed has moved up: index 1 now holds the former third point, whose east
    // is 405.
    EXPECT_EQ(raster.refpoints.at(1).east, 405);
    EXPECT_EQ(grid().rowCount(), 4);
}

TEST_F(RastersDialog, DeletingARasterSelectsTheOneAtItsPlace)
{
    struct tcase {
        int deleted, selected;
    };
    // The selection stays at the deleted index, or moves to the new last raster when there is none
    // at that index: deleting 2 of 0..2 selects 1, deleting 0 selects the former 1.
    for (const tcase &c : std::vector<tcase>{{2, 1}, {1, 1}, {0, 0}}) {
        SCOPED_TRACE(c.deleted);
        map_.rasters().disposeall();
        asker_.asked.clear();
        addraster("a.tif");
        addraster("b.tif", fourpoints);
        addraster("c.tif", {{1, 2, 3, 4}});
        open();
        list().setCurrentRow(c.deleted);
        // Copied before the deletion, which frees the raster whose name the message has to show.
        const std::string name = map_.rasters().at(c.deleted)->filename();
        asker_.answers = {mrYes};
        trigger("DeleteRaster");
        ASSERT_EQ(asker_.asked.size(), 1u);
        EXPECT_EQ(asker_.asked[0].text, w("Сигурни ли сте, че искате да изтриете "_w) + name + " ?");
        EXPECT_EQ(asker_.asked[0].title, w("Изтриване"_w));
        ASSERT_EQ(map_.rasters().count(), 2);
        ASSERT_EQ(list().count(), 2);
        EXPECT_EQ(list().currentRow(), c.selected);
        // The rasters have 0, 4 and 1 points, so the row count tells whose points the grid shows.
        // After deleting index 1, for example, c.tif is selected and one row is left.
        EXPECT_EQ(grid().rowCount(), map_.rasters().at(c.selected)->refpoints.count());
    }
    // The last one gone, the grid keeps its header alone.
    for (int i = 0; i < 2; ++i) {
        // Each question uses up its answer, so a new Yes is needed in every round. The last case
        // above left two rasters.
        asker_.answers = {mrYes};
        trigger("DeleteRaster");
    }
    EXPECT_EQ(list().count(), 0);
    EXPECT_EQ(grid().rowCount(), 0);
    EXPECT_EQ(grid().columnCount(), 8);
}

TEST_F(RastersDialog, ASheetNamedRasterFillsThePositionWithItsSheet)
{
    addraster("A1-001.tif", fourpoints);
    addraster("orto.tif", fourpoints);
    open();
    list().setCurrentRow(0);
    const QString west = edit(1).text();
    // The sheet is taken from the file name and fills the boxes with its absolute edges, 4000
    // units apart, without the map's origin being added to them.
    click("Reved");
    EXPECT_EQ(edit(1).text(), shown("%9.2f", 100000));
    EXPECT_EQ(edit(2).text(), shown("%9.2f", 4616000));
    EXPECT_EQ(edit(3).text(), shown("%9.2f", 104000));
    EXPECT_EQ(edit(4).text(), shown("%9.2f", 4620000));
    EXPECT_EQ(map_.rasters().at(0)->bounds.Left, 0) << "nothing moves until Позиция";

    list().setCurrentRow(1);
    const QString before = edit(1).text();
    // The name "orto" is no sheet, so the boxes keep the raster's own bounds.
    click("Reved");
    EXPECT_EQ(edit(1).text(), before);
    EXPECT_NE(west, shown("%9.2f", 100000));
}

TEST_F(RastersDialog, PositionPlacesTheRasterAndRefusesATextThatIsNoNumber)
{
    tbit &raster = addraster("orto.tif", fourpoints);
    open();
    edit(1).setText(shown("%.2f", 8500100));
    edit(2).setText(shown("%.2f", 4600200));
    edit(3).setText(u("abc"));
    edit(4).setText(shown("%.2f", 4600800));
    // One Yes is for the question; the error message that follows finds the list empty and gets
    // the default answer.
    asker_.answers = {mrYes};
    click("Position");
    ASSERT_EQ(asker_.asked.size(), 2u);
    EXPECT_EQ(asker_.asked[0].text, w("Сигурни ли сте, че искате да изместите растера? "_w));
    EXPECT_EQ(asker_.asked[0].title, w("Позициониране"_w));
    EXPECT_EQ(asker_.asked[1].text, w("'abc' не е правилно число."_w));
    // The first two boxes hold good numbers, yet nothing moves: all four texts must be read before
    // the bounds are changed.
    EXPECT_EQ(raster.bounds.Left, 0);
    EXPECT_EQ(raster.bounds.Right, 400);
    EXPECT_TRUE(zooms_.empty());
    EXPECT_EQ(map_.saved, 1);

    edit(3).setText(shown("%.2f", 8500900));
    asker_.answers = {mrYes};
    click("Position");
    // The boxes are absolute and the bounds relative: 8500100 less the origin 8500000 is 100.
    EXPECT_EQ(raster.bounds.Left, 100);
    EXPECT_EQ(raster.bounds.Top, 200);
    EXPECT_EQ(raster.bounds.Right, 900);
    EXPECT_EQ(raster.bounds.Bottom, 800);
    ASSERT_EQ(zooms_.size(), 1u);
    EXPECT_TRUE(zooms_[0].equals(raster.bounds));
    EXPECT_EQ(map_.saved, 0);
    EXPECT_EQ(edit(3).text(), shown("%9.2f", 8500900));
}

TEST_F(RastersDialog, MoveBringsTheFirstPointsPixelOntoItsCoordinates)
{
    tbit &raster = addraster("orto.tif", {{40, 260, 250, 75}, {0, 0, 12, 318}, {399, 0, 405, 322}});
    open();
    // The refusal comes first, to show that the question is asked before the raster moves.
    asker_.answers = {mrNo};
    click("Move");
    EXPECT_EQ(raster.bounds.Left, 0);
    EXPECT_EQ(asker_.asked[0].title, w("Движение"_w));
    asker_.answers = {mrYes};
    click("Move");
    float east = 0, north = 0;
    // The raster's own mapping gives the place of the first point's pixel, which must now be the
    // point's real position. The tolerance allows for float rounding.
    raster.pixeltomap(40, 260, east, north);
    EXPECT_NEAR(east, 250, 1e-3);
    EXPECT_NEAR(north, 75, 1e-3);
    EXPECT_EQ(raster.refpoints.at(0).east, 250) << "the points' real positions stay";
    EXPECT_EQ(raster.refpoints.at(2).north, 322);
    // The raster is shifted and not stretched, so its width stays 400.
    EXPECT_NEAR(raster.bounds.Right - raster.bounds.Left, 400, 1e-3);
    ASSERT_EQ(zooms_.size(), 1u);
    EXPECT_EQ(map_.saved, 0);
}

TEST_F(RastersDialog, InitPutsTheRasterBackWhereReadingPlacesIt)
{
    // 400 x 300 pixels of 2 m from (8500100, 4600600) at the north-west.
    std::ofstream(dir_ / "placed.tfw") << "2\n0\n0\n-2\n8500101\n4600599\n";
    struct tcase {
        const char *name;
        std::optional<tfloatrect> expected; // map-relative; none: refused
    };
    // A1-001 is 100000..104000 east, 4616000..4620000 north; 400 x 300 pixels
    // at 300 dpi and 1:10000 print 33.867 x 25.4 m.
    const std::vector<tcase> cases = {
        {"A1-001.tif", floatrect(-8400000, 16000, -8396000, 20000)},
        {"placed.tif", floatrect(100, 0, 900, 600)},
        {"orto.jpg", floatrect(0, 0, 400 / 300.0f * 0.0254f * 10000, 300 / 300.0f * 0.0254f * 10000)},
        {"unplaced.tif", std::nullopt},
    };
    // The expected bounds are relative to the origin. For A1-001, 100000 - 8500000 = -8400000 and
    // 4616000 - 4600000 = 16000. For placed.tif the world file names the centre of the first
    // pixel, so its corner is one metre further out, and 400 x 300 pixels of 2 m reach from 100 to
    // 900 and from 0 to 600. The jpg has no world file and is placed by resolution and scale,
    // 338.67 by 254 units.
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.name);
        map_.rasters().disposeall();
        asker_.asked.clear();
        zooms_.clear();
        // These bounds differ from those of each placed case, so a raster that was not put back is
        // noticed. For the refused case they are the expected result.
        const tfloatrect moved = floatrect(50, 60, 250, 210);
        tbit &raster = addraster(c.name, fourpoints, 400, 300, moved);
        raster.mapscale = 10000;
        open();
        asker_.answers = {mrYes};
        click("Init");
        ASSERT_GE(asker_.asked.size(), 1u);
        EXPECT_EQ(asker_.asked[0].text, w("Сигурни ли сте, че искате да въстановите растера? "_w));
        EXPECT_EQ(asker_.asked[0].title, w("Движение"_w));
        const tfloatrect expected = c.expected.value_or(moved);
        EXPECT_NEAR(raster.bounds.Left, expected.Left, 0.01);
        EXPECT_NEAR(raster.bounds.Top, expected.Top, 0.01);
        EXPECT_NEAR(raster.bounds.Right, expected.Right, 0.01);
        EXPECT_NEAR(raster.bounds.Bottom, expected.Bottom, 0.01);
        EXPECT_EQ(zooms_.size(), c.expected ? 1u : 0u);
        // A placed raster leaves just the question, whose type is then the last one. A refused one
        // adds an error after the question and does not zoom.
        EXPECT_EQ(asker_.asked.size(), c.expected ? 1u : 2u);
        EXPECT_EQ(asker_.asked.back().type, c.expected ? mtConfirmation : mtError);
    }
    // A raster whose image was never read has no size to place.
    map_.rasters().disposeall();
    addraster("empty.tif", {}, 0, 0);
    open();
    EXPECT_FALSE(child<QPushButton>(*dialog_, "Init")->isEnabled());
}

TEST_F(RastersDialog, TransformRectifiesTheRasterAndShowsIt)
{
    // Twice as wide on the map as it is tall: the rectified image keeps its
    // width in pixels and halves its rows.
    tbit &raster = addcachedraster("orto.tif", {{0, 255, 0, 0}, {0, 0, 0, 1000}, {255, 0, 2000, 1000}});
    open();
    asker_.answers = {mrYes};
    click("Transform");
    ASSERT_EQ(asker_.asked.size(), 1u);
    EXPECT_EQ(asker_.asked[0].text, w("Сигурни ли сте, че искате да трансформирате? "_w));
    EXPECT_EQ(asker_.asked[0].title, w("Трансформация"_w));
    EXPECT_EQ(raster.width, 256);
    // Across, 2000 units over 255 pixel steps make 7.84 units for a pixel; down, there are 1000
    // units. With square pixels of 7.84 the 256 columns stay and 1000 / 7.84 = 127.5 gives 128
    // rows.
    EXPECT_EQ(raster.height, 128);
    ASSERT_EQ(zooms_.size(), 1u);
    EXPECT_TRUE(zooms_[0].equals(raster.bounds));
    // The points lie on pixels 0 and 255, while the bounds cover 256 pixels, about 2008 units,
    // hence the wide tolerance.
    EXPECT_NEAR(raster.bounds.Right - raster.bounds.Left, 2000, 10);
    EXPECT_NEAR(raster.bounds.Bottom - raster.bounds.Top, 1000, 10);
    EXPECT_EQ(map_.saved, 0);
    EXPECT_EQ(label(1), u("Размер: %1x%2").arg(raster.width).arg(raster.height));
    // Hidden windows count here too: the progress window has to be destroyed, not just closed.
    for (QWidget *w : QApplication::topLevelWidgets())
        EXPECT_FALSE(dynamic_cast<Tformprogressbar *>(w)) << "the progress window is freed";
}

TEST_F(RastersDialog, ARectificationErrorIsToldAfterTheProgressWindowIsGone)
{
    tbit &raster = addcachedraster("orto.tif", {{0, 255, 0, 0}, {0, 0, 0, 1000}, {255, 0, 2000, 1000}});
    const tfloatrect before = raster.bounds;
    open();
    // The tiles' pixels are gone from under the raster.
    tilecache().flush();
    // Both steps are needed: with the file in place the tiles could be read again, and with the
    // cache full the file would not be missed.
    fs::remove(dir_ / "orto.BMPJORB");
    asker_.answers = {mrYes};
    click("Transform");
    ASSERT_EQ(asker_.asked.size(), 2u);
    EXPECT_EQ(asker_.asked[1].type, mtError);
    // The wording depends on what failed in reading, so it is enough that there is a text.
    EXPECT_FALSE(asker_.asked[1].text.empty());
    // Entry 1 belongs to the error message and was noted while that message was shown.
    EXPECT_FALSE(asker_.progressshown[1]);
    // A failed rectification leaves the raster as it was, with its bounds and size, and the map is
    // not zoomed.
    EXPECT_TRUE(raster.bounds.equals(before));
    EXPECT_EQ(raster.width, 256);
    EXPECT_TRUE(zooms_.empty());
}

TEST_F(RastersDialog, RotationIsAskedUnderItsCaption)
{
    tbit &raster = addcachedraster("orto.tif", {{0, 255, 0, 0}, {0, 0, 0, 1000}, {255, 0, 1000, 1000}});
    open();
    // Refused, so that the test covers the question alone; the raster keeps its size.
    asker_.answers = {mrNo};
    click("Rotate");
    ASSERT_EQ(asker_.asked.size(), 1u);
    EXPECT_EQ(asker_.asked[0].text, w("Сигурни ли сте, че искате да въртите растера? "_w));
    EXPECT_EQ(asker_.asked[0].title, w("Движение"_w));
    EXPECT_EQ(raster.width, 256);
    EXPECT_TRUE(zooms_.empty());
}

TEST_F(RastersDialog, GridCommandsHandThePointToTheMapWindow)
{
    struct tcase {
        const char *action;
        int result;
    };
    // Both commands hide the dialog in the same way; the result code is what tells them apart.
    for (const tcase &c : std::vector<tcase>{{"MovePoint", 100}, {"RealPoint", 101}}) {
        SCOPED_TRACE(c.action);
        map_.rasters().disposeall();
        addraster("a.tif", fourpoints);
        tbit &raster = addraster("b.tif", fourpoints);
        TrastersDlg &d = open();
        // The second raster and third row are chosen so that a dialog that handed over the first
        // ones would be noticed.
        list().setCurrentRow(1);
        grid().setCurrentCell(2, 0);
        trigger(c.action);
        EXPECT_EQ(d.result(), c.result);
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(d.handedraster(), &raster);
        // The pointer goes into the raster's own list of points, so it is good just while that
        // list stays unchanged.
        EXPECT_EQ(d.handedpoint(), &raster.refpoints.at(2));

        // Shown again after the map window's work: the same raster and row.
        d.show();
        QApplication::processEvents();
        EXPECT_EQ(list().currentRow(), 1);
        EXPECT_EQ(grid().currentRow(), 2);
        d.accept();
        // Closing the dialog in the ordinary way forgets the handed raster and point, so they
        // cannot be taken for a new request.
        EXPECT_EQ(d.handedraster(), nullptr);
        EXPECT_EQ(d.handedpoint(), nullptr);
    }
}

TEST_F(RastersDialog, ReopenedTheDialogTakesVisibilityAndKeepsTheSelection)
{
    addraster("a.tif");
    addraster("b.tif", fourpoints);
    tbit &c = addraster("c.tif", {{1, 2, 3, 4}});
    TrastersDlg &d = open();
    list().setCurrentRow(2);
    list().item(2)->setCheckState(Qt::Unchecked);
    // The check box writes to the raster at once, before the dialog is accepted.
    EXPECT_EQ(c.visible, 0);
    // The same dialog object is hidden and shown again here; open() would build a new one and lose
    // the selection.
    d.accept();
    d.show();
    QApplication::processEvents();
    EXPECT_EQ(list().currentRow(), 2);
    EXPECT_EQ(list().item(2)->checkState(), Qt::Unchecked);
    EXPECT_EQ(grid().rowCount(), 1);
}

TEST_F(RastersDialog, EditingAPointTakesItsNewPosition)
{
    tbit &raster = addraster("orto.tif", fourpoints);
    open();
    grid().setCurrentCell(1, 0);
    // The edit dialog is modal, so trigger() returns after it closes. The timer is set beforehand
    // and fires inside the modal loop, where it fills in the east and presses the button.
    QTimer::singleShot(0, qApp, [] {
        auto *editor = dynamic_cast<Tfeditref *>(QApplication::activeModalWidget());
        ASSERT_NE(editor, nullptr);
        editor->findChild<QLineEdit *>("LabeledEdit3")->setText(u("8500020"));
        editor->findChild<QPushButton *>("BitBtn1")->click();
    });
    trigger("EditPoint");
    // The typed value is absolute: 8500020 less the origin is 20.
    EXPECT_EQ(raster.refpoints.at(1).east, 20);
    EXPECT_EQ(cell(1, 4), shown("%9.2f", 8500020));
    EXPECT_EQ(map_.saved, 0);
}

TEST_F(RastersDialog, NewRasterAndSaveGoThroughTheWindowAndTheSaveDialog)
{
    addcachedraster("orto.tif", fourpoints);
    open();
    // Stands in for the map window's choice of files: it adds a raster to the map and reports
    // success, upon which the dialog must refresh its list and select the newcomer.
    addrasters_ = [this] {
        addraster("zz.tif", {{1, 2, 3, 4}});
        return true;
    };
    trigger("NewRaster");
    ASSERT_EQ(list().count(), 2);
    EXPECT_EQ(list().currentRow(), 1);
    EXPECT_EQ(list().currentItem()->text(), u("zz.tif"));

    list().setCurrentRow(0);
    std::string proposed;
    // The hook takes the place of the save dialog. The name field carries the proposal in and the
    // chosen path out.
    setsavefiledialoghook([&](QWidget &, tsavefiledialog &dialog) {
        proposed = dialog.name;
        dialog.name = (dir_ / "saved.png").string();
        return true;
    });
    trigger("SaveRaster");
    EXPECT_EQ(proposed, map_.rasters().at(0)->filename());
    // The chosen name ended in .png, but the raster is written as a bitmap and the extension is
    // changed to match.
    QImage saved(QString::fromStdString((dir_ / "saved.bmp").string()));
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.size(), QSize(256, 256));
    // The colour is compared exactly, so neither the cache file nor the saved bitmap may alter it.
    // Pixel (40, 200) must come back as (77, 56, 181).
    EXPECT_EQ(saved.pixel(40, 200), cellcolour(40, 200));
    EXPECT_TRUE(asker_.asked.empty());
}

TEST_F(RastersDialog, Screenshot)
{
    addraster("A1-001.tif", fourpoints);
    addraster("orto.tif", fourpoints);
    TrastersDlg &d = open();
    QApplication::processEvents();
    // The picture is written when the variable names a folder. Without it the test still checks
    // the column widths.
    if (const char *folder = std::getenv("KV_SHOTS"); folder && *folder)
        d.grab().save(QString::fromUtf8(folder) + "/rastersdlg.png");
    // Every header fits its column.
    for (int c = 0; c < 8; ++c)
        EXPECT_GE(grid().columnWidth(c), grid().horizontalHeader()->fontMetrics().horizontalAdvance(
                                             grid().horizontalHeaderItem(c)->text()));
}

} // namespace
