// Printing the map page and writing plot files through the real main window
// and map window: the page read back as a picture (pdftoppm) and the plot
// file by hp2xx, each measured against the frame's scale and placement.
#include "foundation/cp1251.h"
#include "foundation/ui/codepageqt.h"
#include "layers/mapframe.h"
#include "layers/themelayers.h"
#include "layers/titleblock.h"
#include "mapdoc/paint/paint.h"
#include "mapdoc/services/layersvc.h"
#include "shell/settings.h"
#include "shell/ui/printmap.h"
#include "shell/ui/printtofile.h"
#include "tests/shell_ui/editwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QPrinter>
#include <QPushButton>
#include <QTimer>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace
{

namespace fs = std::filesystem;

std::string readfile(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool dark(const QImage &page, int x, int y)
{
    return page.valid(x, y) && qGray(page.pixel(x, y)) < 128;
}

// The first dark pixel from (x, y) going by (dx, dy); -1 when there is none.
int firstdark(const QImage &page, int x, int y, int dx, int dy)
{
    for (int i = 0; page.valid(x, y); ++i, x += dx, y += dy)
        if (dark(page, x, y))
            return i;
    return -1;
}

// The centres of the dark runs along a column.
std::vector<double> runsdown(const QImage &page, int x)
{
    std::vector<double> centres;
    for (int y = 0; y < page.height(); ++y) {
        if (!dark(page, x, y))
            continue;
        const int start = y;
        while (dark(page, x, y + 1))
            ++y;
        centres.push_back((start + y) / 2.0);
    }
    return centres;
}

// hp2xx's vectors of a plot file: the HP-GL/2 part of the job, without the
// job's PJL wrapping, turned into its gnuplot listing.
struct tplotread {
    std::string log;
    int vectors = 0;
    double left = 1e30, bottom = 1e30, right = -1e30, top = -1e30;
};

class PrintMap : public kvtest::teditwindow
{
  protected:
    void SetUp() override
    {
        teditwindow::SetUp();
        scale_ = mapscale();
        setprintdialoghook([this](QWidget &, QPrinter &printer) {
            ++printdialogs_;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(QString::fromStdString((dir_ / "page.pdf").string()));
            printer.setPageSize(QPageSize(QPageSize::A4));
            printer.setPageOrientation(QPageLayout::Portrait);
            printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
            return printeranswer_;
        });
        setplotviewerhook([this](const std::string &command, const std::string &file, std::string &error) {
            viewed_.push_back(command + " " + file);
            error = "no such program";
            return viewerstarts_;
        });
        shelloptions().plotviewer = "viewer -x";
        asker_ = std::make_unique<tscriptedasker>();
        setasker(asker_.get());
    }
    void TearDown() override
    {
        setasker(nullptr);
        setprintdialoghook(nullptr);
        setplotviewerhook(nullptr);
        shelloptions().reset();
        layerpainters().themes = nullptr;
        layerpainters().titleblock = nullptr;
        layerobjects().titleblock = nullptr;
        setnomscale(scale_);
        teditwindow::TearDown();
    }

    // A plain border round the two lines of the map: 14 x 15 cm at 1:10000,
    // 2 cm from the paper's left edge and 3 cm from its top.
    static void plainframe(TMDIChild &window)
    {
        tmapframe &f = window.mapframe();
        f.type = 1;
        f.scale = 10000;
        f.paperwidth = 14;
        f.paperheight = 15;
        f.west = -200;
        f.south = -300;
        f.east = 1200;
        f.north = 1200;
        f.marginx = 2;
        f.marginy = 3;
        f.centre = 0;
    }

    // The printed page at the resolution, as a grey picture.
    QImage printedpage(int dpi)
    {
        const fs::path pdf = dir_ / "page.pdf";
        if (!fs::exists(pdf))
            return {};
        const std::string base = (dir_ / "page").string();
        const std::string command = "pdftoppm -gray -singlefile -r " + std::to_string(dpi) + " '" +
                                    pdf.string() + "' '" + base + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0)
            return {};
        return QImage(QString::fromStdString(base + ".pgm"));
    }

    // The plot-file dialog from the menu, driven as the user would: the
    // sizes typed, then OK (or Escape).
    void plotfrommenu(const char *width, const char *length, bool ok = true)
    {
        QTimer::singleShot(0, [=] {
            auto *dialog = dynamic_cast<TFprinttofile *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            dialog->widthedit()->setText(QString::fromLatin1(width));
            dialog->lengthedit()->setText(QString::fromLatin1(length));
            (ok ? dialog->okbutton() : dialog->escapebutton())->click();
        });
        run("&Файл/Принт във файл");
    }

    static bool hashp2xx() { return fs::exists("/usr/bin/hp2xx"); }

    tplotread readplot(const fs::path &file)
    {
        tplotread read;
        const std::string text = readfile(file);
        const std::size_t start = text.find("\x1B%0B\r\n");
        const std::size_t end = text.rfind("\x1B%-12345X");
        if (start == std::string::npos || end == std::string::npos || end < start)
            return read;
        std::ofstream(dir_ / "plot.hpgl", std::ios::binary) << text.substr(start + 6, end - start - 6);
        const std::string gpt = (dir_ / "plot.gpt").string();
        const std::string log = (dir_ / "plot.log").string();
        std::system(("/usr/bin/hp2xx -N -n -m gpt -f '" + gpt + "' '" + (dir_ / "plot.hpgl").string() +
                     "' >'" + log + "' 2>&1")
                        .c_str());
        read.log = readfile(log);
        std::istringstream lines(readfile(gpt));
        std::string line;
        while (std::getline(lines, line)) {
            if (line.find("#PD") != std::string::npos)
                ++read.vectors;
            if (line.empty() || line[0] == '#')
                continue;
            double x = 0, y = 0;
            if (std::sscanf(line.c_str(), "%lf %lf", &x, &y) != 2)
                continue;
            read.left = std::min(read.left, x);
            read.right = std::max(read.right, x);
            read.bottom = std::min(read.bottom, y);
            read.top = std::max(read.top, y);
        }
        return read;
    }

    float scale_ = 10000;
    int printdialogs_ = 0;
    bool printeranswer_ = true;
    bool viewerstarts_ = true;
    std::vector<std::string> viewed_;
    std::unique_ptr<tscriptedasker> asker_;
};

// 100 dots an inch: pixels of a distance on paper.
constexpr double dotspercm = 100 / 2.54;

TEST_F(PrintMap, ThePageIsPrintedAtTheFramesScaleWhereTheFramePlacesItTurnedOrNot)
{
    if (std::system("pdftoppm -v >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed; the page is not measured";
    TMDIChild &window = openmap();
    // The screen's map scale is not the frame's.
    setnomscale(5000);
    shellsettings().starnamesshown = true;
    for (uint8_t turned : {0, 1}) {
        SCOPED_TRACE(int(turned));
        plainframe(window);
        window.mapframe().rotation = turned;
        fs::remove(dir_ / "page.pdf");
        run("&Файл/Печат");
        const QImage page = printedpage(100);
        ASSERT_FALSE(page.isNull());

        // Down the column of map x = 450: the frame's top, the map's lines at
        // y = 1000 and y = 0, the frame's bottom; 3, 5, 15 and 18 cm down.
        const std::vector<double> down = runsdown(page, int(std::lround(8.5 * dotspercm)));
        ASSERT_EQ(down.size(), 4u);
        const double expected[] = {3, 5, 15, 18};
        for (size_t i = 0; i < 4; ++i)
            EXPECT_NEAR(down[i], expected[i] * dotspercm, 1.5) << i;
        // The line of 1000 m is 10 cm at 1:10000.
        EXPECT_NEAR(down[2] - down[1], 10 * dotspercm, 1.5);
        // Across at map y = 600: the frame's sides 2 and 16 cm from the left.
        const int row = int(std::lround(9 * dotspercm));
        EXPECT_NEAR(firstdark(page, 0, row, 1, 0), 2 * dotspercm, 1.5);
        EXPECT_NEAR(page.width() - 1 - firstdark(page, page.width() - 1, row, -1, 0), 16 * dotspercm, 1.5);
    }
    EXPECT_EQ(printdialogs_, 2);
    EXPECT_EQ(mapscale(), 5000);
    EXPECT_TRUE(shellsettings().starnamesshown);
    EXPECT_TRUE(paintswitches().parentlabels);
}

TEST_F(PrintMap, TheMapsTitleBlockIsPrintedInsideTheFrame)
{
    if (std::system("pdftoppm -v >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed; the page is not measured";
    registertitleblock();
    TMDIChild &window = openmap();
    plainframe(window);
    // The block hangs below its anchor: the top edge at map y = 600.
    ASSERT_NE(window.curmapfile()->titleblock(), nullptr);
    window.curmapfile()->titleblock()->bounds.init(450, 600, 450, 600);
    const int x = int(std::lround(8.5 * dotspercm)), y = int(std::lround(9 * dotspercm));
    for (bool shown : {false, true}) {
        shellsettings().plotlabel = shown;
        fs::remove(dir_ / "page.pdf");
        run("&Файл/Печат");
        const QImage page = printedpage(100);
        ASSERT_FALSE(page.isNull());
        const int from = firstdark(page, x, y - 5, 0, 1);
        if (shown)
            EXPECT_NEAR(from, 5, 1.5);
        else
            EXPECT_GT(from, 20);
    }
}

TEST_F(PrintMap, ACancelledPrinterDialogPrintsNothing)
{
    openmap();
    printeranswer_ = false;
    run("&Файл/Печат");
    EXPECT_EQ(printdialogs_, 1);
    EXPECT_FALSE(fs::exists(dir_ / "page.pdf"));
}

// hp2xx reads the plot at 400 units a centimetre: the frame where the frame
// says, at its own scale whatever the screen's map scale, a turned frame as
// any other; the paper is the dialog's.
TEST_F(PrintMap, ThePlotFileIsReadByHp2xxAtTheFramesScaleAndPlace)
{
    if (!hashp2xx())
        GTEST_SKIP() << "hp2xx is not installed; the plot file is not read";
    TMDIChild &window = openmap();
    setnomscale(5000);
    // Lines only: the frame's four sides and the map's two lines.
    shellsettings().plottextsb = false;
    shellsettings().plotuzsb = false;
    struct tcase {
        uint8_t centre, turned;
        double left, bottom, right, top;
    };
    const tcase cases[] = {
        {0, 0, 800, 1200, 6400, 7200},
        {0, 1, 800, 1200, 6400, 7200},
        // Centred on 21 x 29.7 cm: 3.5 cm either side, 7.35 cm below and above.
        {1, 0, 1400, 2940, 7000, 8940},
        {1, 1, 1400, 2940, 7000, 8940},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.centre) << " " << int(c.turned));
        plainframe(window);
        window.mapframe().centre = c.centre;
        window.mapframe().rotation = c.turned;
        fs::remove(dir_ / "edit.plt");
        viewed_.clear();
        plotfrommenu("21", "29,7");
        ASSERT_TRUE(fs::exists(dir_ / "edit.plt"));
        EXPECT_NE(readfile(dir_ / "edit.plt").find("PS8400,11880;"), std::string::npos);
        const tplotread read = readplot(dir_ / "edit.plt");
        EXPECT_NE(read.log.find("HPGL command(s) ignored: 0"), std::string::npos) << read.log;
        EXPECT_EQ(read.vectors, 6) << read.log;
        char range[96];
        std::snprintf(range, sizeof range, "Coordinate range: (%.0f, %.0f) ... (%.0f, %.0f)", c.left,
                      c.bottom, c.right, c.top);
        EXPECT_NE(read.log.find(range), std::string::npos) << range << "\n" << read.log;
        ASSERT_EQ(viewed_.size(), 1u);
        EXPECT_EQ(viewed_[0], "viewer -x " + enginepath(dir_ / "edit.plt"));
    }
    EXPECT_EQ(mapscale(), 5000);
    EXPECT_TRUE(asker_->asked().empty());
}

// With a forest thematic layer active the frame is drawn again over the maps
// (its four sides twice); the contours' thematic colouring mode has no part in it.
TEST_F(PrintMap, AnActiveThematicLayerDrawsTheFrameAgainOverThePlot)
{
    if (!hashp2xx())
        GTEST_SKIP() << "hp2xx is not installed; the plot file is not read";
    TMDIChild &window = openmap();
    setnomscale(5000);
    shellsettings().plottextsb = false;
    shellsettings().plotuzsb = false;
    createthemelayers();
    struct tcase {
        bool active;
        int32_t thematicmode;
        int vectors;
    };
    for (const tcase c : {tcase{false, 1, 6}, tcase{true, 0, 10}}) {
        SCOPED_TRACE(testing::Message() << c.active << " " << c.thematicmode);
        themelist()->at(0)->active = c.active;
        shellsettings().thematicmode = c.thematicmode;
        plainframe(window);
        fs::remove(dir_ / "edit.plt");
        plotfrommenu("21", "29,7");
        ASSERT_TRUE(fs::exists(dir_ / "edit.plt"));
        EXPECT_EQ(readplot(dir_ / "edit.plt").vectors, c.vectors);
    }
    freethemelayers();
}

TEST_F(PrintMap, ADrawingErrorEndsThePlotWithAMessageLeavingTheFileAsItWas)
{
    TMDIChild &window = openmap();
    plainframe(window);
    setnomscale(5000);
    std::ofstream(dir_ / "edit.plt", std::ios::binary) << "the plot before";
    layerpainters().themes = [](tafile &, const bool &, trealcanvas &) {
        throw tgeneralerror("broken layer");
    };
    asker_->answer(mrYes);
    plotfrommenu("21", "29,7");
    ASSERT_EQ(asker_->asked().size(), 2u);
    EXPECT_NE(asker_->asked()[0].text.find("Желаете ли да презапиша файла "_w), std::string::npos);
    EXPECT_NE(asker_->asked()[1].text.find("broken layer"), std::string::npos);
    EXPECT_EQ(readfile(dir_ / "edit.plt"), "the plot before");
    EXPECT_FALSE(fs::exists(dir_ / "edit.plt.tmp~"));
    EXPECT_TRUE(viewed_.empty());
    EXPECT_EQ(mapscale(), 5000);
    EXPECT_TRUE(paintswitches().parentlabels);

    // The printer's page ends as well, the scale and switches put back.
    asker_->clear();
    shellsettings().starnamesshown = true;
    run("&Файл/Печат");
    ASSERT_EQ(asker_->asked().size(), 1u);
    EXPECT_NE(asker_->asked()[0].text.find("broken layer"), std::string::npos);
    EXPECT_EQ(mapscale(), 5000);
    EXPECT_TRUE(shellsettings().starnamesshown);
    EXPECT_TRUE(paintswitches().parentlabels);
}

TEST_F(PrintMap, AnExistingFileIsReplacedOnlyAfterYesAndAViewerThatFailsIsTold)
{
    TMDIChild &window = openmap();
    plainframe(window);
    std::ofstream(dir_ / "edit.plt", std::ios::binary) << "the plot before";
    asker_->answer(mrNo);
    plotfrommenu("21", "29,7");
    EXPECT_EQ(readfile(dir_ / "edit.plt"), "the plot before");
    EXPECT_TRUE(viewed_.empty());

    asker_->clear();
    asker_->answer(mrYes);
    viewerstarts_ = false;
    plotfrommenu("21", "29,7");
    ASSERT_EQ(viewed_.size(), 1u);
    ASSERT_EQ(asker_->asked().size(), 2u);
    EXPECT_NE(asker_->asked()[1].text.find("viewer -x"), std::string::npos);
    EXPECT_NE(asker_->asked()[1].text.find("no such program"), std::string::npos);
    // The plot stays written.
    const std::string written = readfile(dir_ / "edit.plt");
    EXPECT_EQ(written.rfind("@PJL EOJ\r\n"), written.size() - 10);

    // Escape writes nothing and starts nothing.
    fs::remove(dir_ / "edit.plt");
    viewed_.clear();
    plotfrommenu("21", "29,7", false);
    EXPECT_FALSE(fs::exists(dir_ / "edit.plt"));
    EXPECT_TRUE(viewed_.empty());
}

TEST_F(PrintMap, ThePlotDialogMatchesThePaperSizeAndKeepsWhatIsNoNumber)
{
    tafile map;
    map.name = enginepath(dir_ / "map.a");
    tmapframe frame;
    frame.centre = 0;
    struct tcase {
        const char *width, *length;
        const char *paper;
        bool landscape;
    };
    const tcase cases[] = {
        {"21", "29,7", "A4", false},    {"29,7", "21", "A4", true},     {"30", "40", "Custom", false},
        {"84,1", "118,9", "A0", false}, {"21.0", "29.70", "A4", false},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.width);
        TFprinttofile dialog(nullptr, map, frame, 1, 1, "x.plt");
        dialog.widthedit()->setText(QString::fromLatin1(c.width));
        dialog.lengthedit()->setText(QString::fromLatin1(c.length));
        dialog.setcombo();
        EXPECT_EQ(dialog.paperbox()->currentText().toStdString(), c.paper);
        EXPECT_EQ(dialog.landscapebox()->isChecked(), c.landscape);
    }

    TFprinttofile dialog(nullptr, map, frame, 16, 18, "x.plt");
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("Име на плотерски файл"));
    EXPECT_EQ(dialog.widthedit()->text(), QStringLiteral("16,00"));
    EXPECT_EQ(dialog.paperbox()->count(), 7);
    // The preview has nothing to show: it does not look working.
    EXPECT_FALSE(dialog.previewbutton()->isEnabled());
    dialog.landscapebox()->setChecked(true);
    dialog.paperbox()->setCurrentIndex(3);
    dialog.ComboBox1Change();
    EXPECT_EQ(dialog.widthedit()->text(), QStringLiteral("42,00"));
    EXPECT_EQ(dialog.lengthedit()->text(), QStringLiteral("29,70"));
    dialog.landscapebox()->click();
    EXPECT_EQ(dialog.widthedit()->text(), QStringLiteral("29,70"));
    EXPECT_EQ(dialog.lengthedit()->text(), QStringLiteral("42,00"));

    // Letters keep the width; OK gives the values and the centring.
    dialog.widthedit()->setText(QStringLiteral("abc"));
    dialog.centrebox()->setChecked(true);
    dialog.okbutton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FLOAT_EQ(dialog.paperwidth(), 29.7f);
    EXPECT_FLOAT_EQ(dialog.paperlength(), 42);
    EXPECT_EQ(frame.centre, 1);

    // Escape leaves the centring as it was.
    TFprinttofile escaped(nullptr, map, frame, 16, 18, "x.plt");
    escaped.centrebox()->setChecked(false);
    escaped.escapebutton()->click();
    EXPECT_EQ(escaped.result(), QDialog::Rejected);
    EXPECT_EQ(frame.centre, 1);
}

} // namespace
