// The sketch of a compartment and of a sub-compartment over a generated
// project: the layout's placeholders filled (read back through LibreOffice),
// the map picture in the document at its size, broken and missing layouts,
// the set-up dialog, and the dispatcher's route.
#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/numtext.h"
#include "foundation/strutil.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/utils.h"
#include "mapdoc/document/gs.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/otdels.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/paint/paint.h"
#include "platform/db/dbf.h"
#include "platform/office/office.h"
#include "platform/richtext/rtflayout.h"
#include "project/tables/dbfile.h"
#include "reports/rvrpts.h"
#include "reports/sketch.h"
#include "reports/ui/sketch.h"
#include "shell/sketchparams.h"
#include "tests/support/dbfplain.h"
#include "tests/support/onmodal.h"
#include "tests/support/reportproject.h"
#include "tests/support/tempdir.h"
#include "tests/support/wordreaders.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <regex>

namespace
{

namespace fs = std::filesystem;
using reporttest::tproject;

// Program strings are Windows-1251 and the test sources are UTF-8, so literals pass through here
// before they are compared with or handed to the program.
std::string w(const char *utf8)
{
    return cp1251::fromutf8(utf8);
}

std::string towinfile(const fs::path &file)
{
    return enginepath(file);
}

// A layout of the paragraphs (UTF-8), Cyrillic as \uN; a paragraph may hold
// RTF of its own between ‹ and ›.
std::string layout(const std::vector<std::string> &paragraphs)
{
    std::string out = "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset204 Arial;}}\n"
                      "\\uc1\\pard\\plain\\f0\\fs20 ";
    for (const std::string &p : paragraphs) {
        const QString text = QString::fromUtf8(p.c_str());
        for (const QChar c : text) {
            if (c == QChar(0x2039))
                out += "{\\b ";
            else if (c == QChar(0x203A))
                out += "}";
            else if (c.unicode() > 127)
                out += "\\u" + std::to_string(int(c.unicode())) + "?";
            else
                out += char(c.unicode());
        }
        out += "\\par\n";
    }
    return out + "}\n";
}

void writefile(const fs::path &file, const std::string &bytes)
{
    // Binary mode keeps the bytes as given. An existing file is replaced, and the temporary stream
    // closes it before the function returns, so it can be read at once.
    std::ofstream(file, std::ios::binary) << bytes;
}

// Sizes of one picture from two sources: what the RTF declares (the goals in twips, picw and pich
// in dots) and what the PNG says of itself. The PNG numbers are filled in only when found is true.
// A control word that isn't there leaves -1.
struct tpict {
    long wgoal = 0, hgoal = 0;
    long picw = 0, pich = 0;
    uint32_t pngw = 0, pngh = 0;
    bool found = false;
};

// The first picture of the RTF: its goal size and its PNG's own size.
tpict firstpicture(const std::string &rtf)
{
    tpict p;
    // Without a picture group the result stays at its defaults, with found false.
    const size_t at = rtf.find("{\\pict");
    if (at == std::string::npos)
        return p;
    // Takes the first closing brace as the end, which holds as long as the picture group has no
    // group inside it.
    const size_t end = rtf.find('}', at);
    const std::string group = rtf.substr(at, end - at);
    std::smatch m;
    // The digits have to follow the word directly, so asking for picw can't match \picwgoal.
    const auto number = [&](const char *word) {
        std::regex re(std::string("\\\\") + word + "(-?[0-9]+)");
        return std::regex_search(group, m, re) ? std::stol(m[1]) : -1L;
    };
    p.wgoal = number("picwgoal");
    p.hgoal = number("pichgoal");
    p.picw = number("picw");
    p.pich = number("pich");
    // The hex digits after the last control word.
    const size_t hex = group.find_first_of("\n ", group.find("\\pichgoal"));
    // Line breaks within the dump are skipped because they aren't hex digits. If \pichgoal is
    // missing, the start is npos, the loop doesn't run and the picture counts as not found. The
    // cast is needed since isxdigit is undefined for negative char values.
    std::string digits;
    for (size_t i = hex; i < group.size(); ++i)
        if (std::isxdigit(static_cast<unsigned char>(group[i])))
            digits += group[i];
    std::string png;
    // Two digits make one byte, so "89" becomes 0x89; an odd digit left at the end is dropped.
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        png += char(std::stoi(digits.substr(i, 2), nullptr, 16));
    // The PNG's own header: the signature, then IHDR with width and height big-endian.
    const auto be = [&](size_t at) {
        // Most significant byte first: 00 00 02 58 gives 2 * 256 + 88 = 600.
        uint32_t v = 0;
        for (size_t i = at; i < at + 4; ++i)
            v = v << 8 | static_cast<unsigned char>(png[i]);
        return v;
    };
    // The length is tested first, so the reads of bytes 16 to 23 stay inside the string. IHDR
    // stands at 12, after the 8 bytes of signature and the 4 of the chunk's length.
    p.found =
        png.size() > 24 && png.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0 && png.compare(12, 4, "IHDR") == 0;
    if (p.found) {
        p.pngw = be(16);
        p.pngh = be(20);
    }
    return p;
}

// Generating the project once for the whole suite means that changes to its tables, contours or
// scratch folder stay for the tests that follow. The sketch parameters are global to the process
// and are reset both before and after each test, so a chosen layout can't leak into another one.
class Sketch : public ::testing::Test
{
  protected:
    // Runs once before the first test of the suite. The contour pointers handed out by the helpers
    // belong to this project and are valid until it is deleted.
    static void SetUpTestSuite() { project_ = new tproject(); }
    static void TearDownTestSuite()
    {
        delete project_;
        project_ = nullptr;
    }
    void SetUp() override
    {
        sketchparams().reset();
        folder_ = project_->scratch() / "layouts";
        fs::create_directories(folder_);
    }
    void TearDown() override { sketchparams().reset(); }

    // The first compartment with a named sub-compartment contour.
    static std::pair<std::string, tcontour *> firstsub()
    {
        // Walks each compartment's linked list of contours and passes over those whose name is
        // blank. With nothing found the result is an empty name and a null contour, which callers
        // assert on before using it.
        totdellist &otdels = project_->map.otdels();
        for (int32_t i = 0; i < otdels.count(); ++i)
            for (tcontour *c = otdels.at(i)->contours; c; c = c->next)
                if (!trimblanks(c->name).empty())
                    return {otdels.at(i)->name, c};
        return {{}, nullptr};
    }

    // The sub-compartment with the most species and future-composition rows.
    static std::pair<std::string, tcontour *> richsub()
    {
        // Both tables add to one count for each compartment and sub-compartment, so 3 species rows
        // and 2 future rows count as 5.
        std::map<std::pair<std::string, std::string>, int> count;
        for (const char *table : {"tDV", "tCO"})
            for (const auto &r : dbfplain::read(project_->tablefile(table)).rows)
                ++count[{r.at("OTDEL"), r.at("POD")}];
        std::pair<std::string, tcontour *> best{{}, nullptr};
        int most = 0;
        // A key wins only if it has more rows than the best so far and the map really has its
        // contour; on a tie the first in key order stays. The table's name is converted with
        // wintomik since the contour names use the other encoding.
        for (const auto &[key, n] : count) {
            totdel *entry = nullptr;
            tcontour *contour = nullptr;
            if (n > most && project_->map.findotdeltrim(key.first, entry) &&
                project_->map.findcontourinotdel(wintomik(key.second), entry, contour)) {
                most = n;
                // Keeps the compartment's name as the map spells it, not the table's key, which
                // was matched without regard to blanks.
                best = {entry->name, contour};
            }
        }
        return best;
    }

    // Chooses a layout file written from the paragraphs.
    fs::path uselayout(const std::vector<std::string> &paragraphs, const char *name = "layout.rtf")
    {
        // The same name is used unless the test gives another, so a second call replaces the
        // earlier layout.
        const fs::path file = folder_ / name;
        writefile(file, layout(paragraphs));
        // The list holds entries of the form "label=path". Both kinds point to the same file here,
        // so the sketch gets this layout whichever of the two is chosen.
        sketchparams().layouts = {w("Отдел=") + towinfile(file), w("Подотдел=") + towinfile(file)};
        sketchparams().chosen = 0;
        return file;
    }

    // Static because the suite's set-up and tear-down run without a fixture object.
    static tproject *project_;
    fs::path folder_;
};
tproject *Sketch::project_ = nullptr;

// The sub-compartment row read straight from the table.
std::map<std::string, std::string> podrow(const tproject &project, const std::string &otdel,
                                          const std::string &pod)
{
    // Names are compared without their padding. The caller passes the sub-compartment in the
    // table's encoding, so a contour name goes through miktowin first. No match gives an empty
    // map.
    const auto rows = dbfplain::read(project.tablefile("tpo")).rows;
    for (const auto &row : rows)
        if (trimblanks(row.at("OTDEL")) == trimblanks(otdel) && trimblanks(row.at("POD")) == trimblanks(pod))
            return row;
    return {};
}

TEST_F(Sketch, SubcompartmentPlaceholdersReadBackThroughLibreOffice)
{
    if (!kvtest::havesoffice())
        GTEST_SKIP() << "no LibreOffice (soffice) to read the document";
    // The richest sub-compartment is taken so that the composition tables have rows to print.
    const auto [otdel, contour] = richsub();
    ASSERT_NE(contour, nullptr);
    const std::string pod = contour->name;
    // Besides the plain placeholders the layout holds the awkward ones: an unknown name, a name in
    // capitals, one split by bold runs, one without the blank that should follow it, and the scale
    // in the body. Paired markers fence off the header and footer blocks, and the two composition
    // markers ask for tables.
    uselayout({"$глава$", "ГЛАВА $отдел$ |$подотдел$ |$лесничейство.код$", "$глава$",
               "ОТДЕЛ=$отдел$ ПОДОТДЕЛ=$подотдел$ КОД=$лесничейство.код$",
               "ПЛОЩ=$площ$ ВИД=$лесничейство.вид$ МАЩАБ=$мащаб$", "НЕПОЗНАТ=$непознат$ ГОЛЕМИ=$ПЛОЩ$",
               "БЕЗ ИНТЕРВАЛ=$отдел$", "Р‹АЗ›ДЕЛЕН=$пл‹ощ›$", "$сегашен състав$", "$бъдещ състав$", "$пета$",
               "ПЕТА $брой.страници$ $мащаб$ $дата$", "$пета$"});
    // Picks the second entry of the list, the one for sub-compartments; uselayout leaves the first
    // one chosen.
    sketchparams().chosen = 1;
    const fs::path file = project_->scratch() / "sub.rtf";
    std::string message;
    ASSERT_TRUE(reports::writesketch(project_->map, otdel, pod, sketchparams(), _dmNom(), file, message))
        << message;
    // Writing the sketch also makes its contour the current one of the map.
    EXPECT_EQ(project_->map.curcontour, contour);

    // The contour's name is converted for the lookup. The area expected below is the one stored in
    // this row, not one measured from the contour.
    const auto row = podrow(*project_, otdel, miktowin(pod));
    ASSERT_FALSE(row.empty());
    const std::string area = doubletostr(std::atof(row.at("LAREA").c_str()), 0, 1);
    const std::string code = trimblanks(project_->map.gs().code());
    const fs::path out = project_->scratch() / "subtxt";
    fs::create_directories(out);
    std::string log;
    // As PDF, which shows the page header and footer too.
    ASSERT_TRUE(kvtest::sofficeconvertall({file}, "pdf", out, &log)) << log;
    // A folder in KV_LOOK gets a copy to look at.
    if (const char *look = std::getenv("KV_LOOK")) {
        // With an error code the copies don't throw, so a bad folder in the variable can't fail
        // the test.
        std::error_code ec;
        fs::copy_file(out / "sub.pdf", fs::path(look) / "sketch-sub.pdf",
                      fs::copy_options::overwrite_existing, ec);
        fs::copy_file(file, fs::path(look) / "sketch-sub.rtf", fs::copy_options::overwrite_existing, ec);
    }
    const std::string text =
        reporttest::runcommand("pdftotext -enc UTF-8 '" + (out / "sub.pdf").string() + "' -");
    const std::string o = cp1251::toutf8(trimblanks(otdel)), p = cp1251::toutf8(miktowin(trimblanks(pod)));
    // The page shows the scale as a whole number, so the expected text is rounded the same way.
    const std::string scale = std::to_string(std::lround(mapscale()));
    const std::string today = QDate::currentDate().toString("dd.MM.yyyy").toStdString();
    // For the compartment and sub-compartment the blank after the closing $ belongs to the
    // placeholder: "$отдел$ ПОДОТДЕЛ" gives the number with ПОДОТДЕЛ right behind it, and
    // "$отдел$" at the end of a paragraph stays as written. The area keeps its following blank.
    // Capitals are matched too, while an unknown name is left untouched.
    for (const std::string &expected : {
             "ОТДЕЛ=" + o + "ПОДОТДЕЛ=" + p + "КОД=" + cp1251::toutf8(code),
             // The scale is the header's and the footer's, not the body's.
             "ПЛОЩ=" + area + " ВИД=ДГС МАЩАБ=$мащаб$",
             "НЕПОЗНАТ=$непознат$ ГОЛЕМИ=" + area,
             std::string("БЕЗ ИНТЕРВАЛ=$отдел$"),
             "РАЗДЕЛЕН=" + area,
             "ГЛАВА " + o + "|" + p + "|" + cp1251::toutf8(code),
             "ПЕТА 1 страница " + scale + " " + today,
             std::string("бъдещ състав"),
             std::string("сегашен"),
         })
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\nin\n" << text;
    // The markers themselves have to vanish from the page, together with the one the table of the
    // present composition replaced.
    EXPECT_EQ(text.find("$глава$"), std::string::npos) << text;
    EXPECT_EQ(text.find("$сегашен"), std::string::npos) << text;

    // One table row per species row of the sub-compartment.
    size_t species = 0;
    // A comparison adds 1 or 0. The table's names are in Windows encoding, so the contour's name
    // is converted before comparing.
    for (const auto &r : dbfplain::read(project_->tablefile("tDV")).rows)
        species += trimblanks(r.at("OTDEL")) == trimblanks(otdel) &&
                   trimblanks(r.at("POD")) == miktowin(trimblanks(pod));
    const std::string rtf = kvtest::readbytes(file);
    size_t rows = 0;
    // Counts the ends of table rows. Stepping one character past each hit makes the search move
    // on; otherwise it would find the same row for ever.
    for (size_t at = 0; (at = rtf.find("\\row\n", at)) != std::string::npos; ++at)
        ++rows;
    size_t future = 0;
    for (const auto &r : dbfplain::read(project_->tablefile("tCO")).rows)
        future += trimblanks(r.at("OTDEL")) == trimblanks(otdel) &&
                  trimblanks(r.at("POD")) == miktowin(trimblanks(pod));
    // Each of the two tables has one title row: 4 species and 3 future rows would make 5 + 4 = 9
    // rows.
    EXPECT_EQ(rows, species + 1 + future + 1) << "title rows and one row per species and future row";
}

TEST_F(Sketch, PictureIsTheMapAroundTheContourAtScale)
{
    const auto [otdel, contour] = firstsub();
    ASSERT_NE(contour, nullptr);
    struct tcase {
        bool sub, wide;
    };
    // Sub-compartment, whole compartment, and the sub-compartment again with the widening switched
    // on, which affects the width but not the height.
    for (const tcase c : {tcase{true, false}, tcase{false, false}, tcase{true, true}}) {
        SCOPED_TRACE(std::string(c.sub ? "sub-compartment" : "compartment") + (c.wide ? ", wide" : ""));
        uselayout({"$отдел$ текст"});
        sketchparams().razshirenie = c.wide;
        // An empty second name asks for the whole compartment.
        reports::TFrvskica sketch(project_->map, otdel, c.sub ? contour->name : std::string());
        ASSERT_TRUE(sketch.found()) << sketch.error();
        std::string rtf, message;
        // make builds the document in memory, so the picture can be examined without a file.
        ASSERT_TRUE(sketch.make(sketchparams(), _dmNom(), rtf, message)) << message;
        const tpict p = firstpicture(rtf);
        ASSERT_TRUE(p.found) << "a PNG in the \\pict group";
        // The size declared in the RTF has to be the PNG's real one, or a reader would scale the
        // picture wrongly.
        EXPECT_EQ(long(p.pngw), p.picw);
        EXPECT_EQ(long(p.pngh), p.pich);
        // The bounds enlarged by a third on each side at the map scale, worked out here from the contours.
        tfloatrect box;
        if (c.sub) {
            // The bounds are worked out afresh before they are read, here and in the compartment's
            // branch, so the expectation doesn't depend on what was calculated earlier.
            contour->calcbounds();
            box = contour->bounds;
        } else {
            totdel *entry = nullptr;
            ASSERT_TRUE(project_->map.findotdel(otdel, entry));
            entry->CalcBounds();
            box = entry->bounds;
        }
        float bw, bh;
        box.size(bw, bh);
        // A third added on both sides makes 1 + 2/3 = 5/3 of the size. The map is in metres, so *
        // 100 turns it into centimetres and the scale brings it to paper: 300 m at 1:5000 gives
        // 300 * 5/3 * 100 / 5000 = 10 cm.
        const double wcm = bw * (5.0 / 3) * 100 / mapscale(), hcm = bh * (5.0 / 3) * 100 / mapscale();
        const tsketchparams &s = sketchparams();
        // A4 width less the margins, 0.2 cm on each side to the frame and 0.5 cm more on each side
        // to the picture. With margins of 2.4 and 1.5 that leaves 21 - 3.9 - 0.4 - 1 = 15.7 cm.
        const double framewidth = 21.0 - s.lmargin - s.rmargin - 0.4 - 1.0;
        // Below the line of the header.
        const double framehight = 29.7 - s.tmargin - s.bmargin - 0.4 - 0.5;
        // Widening takes the full width of the frame however narrow the contour is. Otherwise the
        // picture keeps its size at scale until it reaches the frame, where it is cut and not
        // shrunk.
        const double expectw = c.wide ? framewidth : std::min(wcm, framewidth);
        const double expecth = std::min(hcm, framehight);
        // The goals are in twips, 1440 to an inch, so a centimetre is 1440 / 2.54 = 566.9, rounded
        // here to 567. The tolerance of 2 covers that rounding.
        EXPECT_NEAR(p.wgoal, expectw * 567, 2);
        EXPECT_NEAR(p.hgoal, expecth * 567, 2);
        // 100 dots a centimetre.
        EXPECT_NEAR(double(p.pngw), expectw * 100, 1.5);
        EXPECT_NEAR(double(p.pngh), expecth * 100, 1.5);
    }
}

TEST_F(Sketch, GeometryKeepsThePictureInsideTheFrame)
{
    // All lengths are in centimetres, measured from the left and top edges of the page, so a
    // larger bottom value lies lower.
    struct tcase {
        double w, h;
        bool wide;
        double header, footer;
        double left, right, top, bottom;
    };
    tsketchparams p; // 2.4, 1.5, 1.0, 1.0: frame 2.6 .. 19.3, 1.2 .. 28.5
    for (const tcase &c : {
             // Centred across the frame and resting on its lower edge: the middle is (2.6 + 19.3)
             // / 2 = 10.95, so 10 cm of width runs from 5.95 to 15.95, and 5 cm of height from
             // 28.5 up to 23.5. A footer of 1.5 lifts the lower edge to 27.0, and a header of 1
             // moves the upper limit from 1.2 to 2.2.
             tcase{10, 5, false, 0, 0, 5.95, 15.95, 23.5, 28.5},
             tcase{30, 5, false, 0, 0, 3.1, 18.8, 23.5, 28.5},  // cut to left + 0.5 and right - 0.5
             tcase{4, 40, false, 0, 0, 8.95, 12.95, 1.2, 28.5}, // never above the frame
             tcase{4, 5, true, 0, 0, 3.1, 18.8, 23.5, 28.5},
             tcase{10, 5, false, 1, 1.5, 5.95, 15.95, 22.0, 27.0}, // on the footer
             tcase{10, 40, false, 1, 1.5, 5.95, 15.95, 2.2, 27.0}, // below the header
         }) {
        // One parameter object serves all the cases; just the widening changes, so the margins
        // stay at their defaults.
        p.razshirenie = c.wide;
        const reports::tsketchgeometry g = reports::sketchgeometry(p, c.w, c.h, c.header, c.footer);
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        EXPECT_NEAR(g.picleft, c.left, 1e-9);
        EXPECT_NEAR(g.picright, c.right, 1e-9);
        EXPECT_NEAR(g.pictop, c.top, 1e-9);
        EXPECT_NEAR(g.picbottom, c.bottom, 1e-9);
    }
}

TEST_F(Sketch, BrokenAndMissingLayoutsAndNamesWriteNothing)
{
    const auto [otdel, contour] = firstsub();
    ASSERT_NE(contour, nullptr);
    const fs::path damaged = folder_ / "damaged.rtf";
    // Two groups are opened and none is closed, which the layout reader has to refuse.
    writefile(damaged, "{\\rtf1 $отдел$ {\\b unclosed");
    struct tcase {
        const char *what;
        std::string layoutfile, otdel, pod;
        std::string message; // the start of it
    };
    // The layout is named in the test's folder, yet the message expected below names the same file
    // under the program folder: when the given path fails, the bare file name is tried there.
    const std::string missing = towinfile(folder_ / "nosuch.rtf");
    for (const tcase &c : {
             tcase{"missing layout", missing, otdel, "",
                   w("Не може да се отвори файла ") + enginepath(programfolder() / "nosuch.rtf")},
             tcase{"damaged layout", towinfile(damaged), otdel, "", w("Не може да се отвори файла ")},
             tcase{"no layout chosen", "", otdel, "", w("Не може да се отвори файла ")},
             tcase{"unknown compartment", missing, "nosuch", "", w("Отдел nosuch не е намерен")},
             tcase{"unknown sub-compartment", missing, otdel, "zz", w("Подотдел ")},
         }) {
        SCOPED_TRACE(c.what);
        sketchparams().layouts = {w("Отдел=") + c.layoutfile, w("Подотдел=") + c.layoutfile};
        // 5 lies outside the list of two entries, which stands for no layout chosen. The unknown
        // names are paired with a missing layout on purpose: their messages show that the names
        // are checked before the layout is opened.
        sketchparams().chosen = c.layoutfile.empty() ? 5 : 0;
        const fs::path file = project_->scratch() / "never.rtf";
        std::string message;
        EXPECT_FALSE(
            reports::writesketch(project_->map, c.otdel, c.pod, sketchparams(), _dmNom(), file, message));
        // rfind with position 0 is a test for the beginning of the string, so what follows the
        // expected start may vary.
        EXPECT_EQ(message.rfind(c.message, 0), 0u) << cp1251::toutf8(message);
        EXPECT_FALSE(fs::exists(file));
    }
    // An existing sketch stays as it was when the new one fails.
    const fs::path file = project_->scratch() / "kept.rtf";
    // The target exists already with known content. The layout can't be opened, so the old bytes
    // must still be there; opening the target for writing too early would have emptied it.
    writefile(file, "before");
    sketchparams().layouts = {w("Отдел=") + missing, w("Подотдел=") + missing};
    std::string message;
    EXPECT_FALSE(reports::writesketch(project_->map, otdel, "", sketchparams(), _dmNom(), file, message));
    EXPECT_EQ(kvtest::readbytes(file), "before");
}

TEST_F(Sketch, HeaderAndFooterBlocksLeaveTheBody)
{
    const auto [otdel, contour] = firstsub();
    // For each layout, the text that has to appear in the header, the footer and the body, and one
    // piece that must not be in the body. An empty header text matches anything, while an empty
    // footer text demands that there is no footer group.
    struct tcase {
        std::vector<std::string> paragraphs;
        std::string header, footer, body; // shown text, checked to contain
        std::string notinbody;
    };
    for (const tcase &c : {
             tcase{{"$глава$", "горе $отдел$ ", "$глава$", "тяло", "$пета$", "долу $мащаб$", "$пета$"},
                   "горе " + trimblanks(otdel),
                   "долу " + std::to_string(std::lround(mapscale())),
                   "тяло",
                   "горе"},
             // One marker: the block runs to the end.
             tcase{{"тяло", "$пета$", "долу"}, "", "долу", "тяло", "долу"},
             // No markers: all is body.
             tcase{{"тяло $отдел$ край"}, "", "", "тяло " + trimblanks(otdel) + "край", "$"},
         }) {
        uselayout(c.paragraphs);
        reports::TFrvskica sketch(project_->map, otdel, "");
        std::string rtf, message;
        ASSERT_TRUE(sketch.make(sketchparams(), _dmNom(), rtf, message)) << message;
        // The header group is required even where the layout has no header block, unlike the
        // footer's.
        const size_t header = rtf.find("{\\header"), footer = rtf.find("{\\footer");
        ASSERT_NE(header, std::string::npos);
        // Groups out of the reader's shown text: read the document with the
        // header and footer groups taken apart.
        richtext::RtfLayout doc;
        std::string error;
        ASSERT_TRUE(doc.read(rtf, error)) << error;
        // Returns the position just past the brace that closes the group opened at the given one.
        // A backslash skips the next character, so an escaped brace isn't counted. A group that
        // never closes gives the length of the text.
        const auto groupend = [&](size_t at) {
            int depth = 0;
            for (size_t i = at; i < rtf.size(); ++i) {
                if (rtf[i] == '\\') {
                    ++i;
                    continue;
                }
                depth += rtf[i] == '{' ? 1 : rtf[i] == '}' ? -1 : 0;
                if (depth == 0)
                    return i + 1;
            }
            return rtf.size();
        };
        // A piece cut out of the document isn't a document by itself, so it gets its own outer
        // group before the reader takes it.
        const auto shown = [&](const std::string &piece) {
            richtext::RtfLayout l;
            std::string e;
            EXPECT_TRUE(l.read("{\\rtf1 " + piece + "}", e)) << e;
            return l.text();
        };
        // "{\header" and "{\footer" are both 8 characters long. Leaving out those and the closing
        // brace takes 9 off the length: a group from 100 to 150 gives the 41 characters from 108
        // on.
        const std::string headertext = shown(rtf.substr(header + 8, groupend(header) - header - 9));
        EXPECT_NE(headertext.find(w(c.header.c_str())), std::string::npos) << cp1251::toutf8(headertext);
        if (c.footer.empty())
            EXPECT_EQ(footer, std::string::npos);
        else {
            ASSERT_NE(footer, std::string::npos);
            const std::string footertext = shown(rtf.substr(footer + 8, groupend(footer) - footer - 9));
            EXPECT_NE(footertext.find(w(c.footer.c_str())), std::string::npos) << cp1251::toutf8(footertext);
        }
        std::string body = rtf;
        // Positions were measured in the untouched text, so the later group is erased first.
        // Removing the header before the footer would shift the footer's position.
        for (size_t at : {footer, header})
            if (at != std::string::npos)
                body.erase(at, groupend(at) - at);
        // Drops the opening "{\rtf1" and the last two characters, the closing brace and what
        // follows it, since shown wraps the piece in a group again.
        const std::string bodytext = shown(body.substr(6, body.size() - 8));
        EXPECT_NE(bodytext.find(w(c.body.c_str())), std::string::npos) << cp1251::toutf8(bodytext);
        EXPECT_EQ(bodytext.find(w(c.notinbody.c_str())), std::string::npos) << cp1251::toutf8(bodytext);
    }
}

// What each kind of sketch fills: a compartment's leaves the sub-compartment
// placeholders as they are, and a layout without the table markers gets no
// tables.
TEST_F(Sketch, EachKindFillsItsOwnPlaceholders)
{
    const auto [otdel, contour] = richsub();
    ASSERT_NE(contour, nullptr);
    totdel *entry = nullptr;
    ASSERT_TRUE(project_->map.findotdel(otdel, entry));
    // The area is calculated before it is read. Dividing by 10000 turns square metres into
    // hectares, so 25000 becomes 2.5.
    entry->calcarea();
    const std::string otdelarea = doubletostr(entry->area / 10000, 0, 1);
    // A sub-compartment's area comes from its table row, a compartment's from its contours; both
    // layouts ask for it with the same placeholder.
    const std::string podarea =
        doubletostr(std::atof(podrow(*project_, otdel, miktowin(contour->name)).at("LAREA").c_str()), 0, 1);
    struct tcase {
        const char *what;
        bool sub;
        std::vector<std::string> paragraphs;
        std::vector<std::string> shown, notshown; // Windows-1251
        bool tables;
    };
    for (const tcase &c : {
             // A placeholder meant for sub-compartments stays in the text with its $ signs, and
             // the composition marker brings no table. In the sub-compartment cases no $ may be
             // left over, even for a value that could be empty.
             tcase{"compartment",
                   false,
                   {"A=$площ$ B=$вид подотдел$ C=$наклон$", "$сегашен състав$"},
                   {"A=" + otdelarea + " B=$" + w("вид подотдел") + "$ C=$" + w("наклон") + "$"},
                   {},
                   false},
             tcase{"sub-compartment without table markers",
                   true,
                   {"A=$площ$ B=$Натура 2000 птици$"},
                   {"A=" + podarea + " B="},
                   {"$"},
                   false},
             tcase{"sub-compartment with a table",
                   true,
                   {"A", "$бъдещ състав$"},
                   {w("бъдещ състав")},
                   {"$"},
                   true},
         }) {
        SCOPED_TRACE(c.what);
        uselayout(c.paragraphs);
        reports::TFrvskica sketch(project_->map, otdel, c.sub ? contour->name : std::string());
        std::string rtf, message;
        ASSERT_TRUE(sketch.make(sketchparams(), _dmNom(), rtf, message)) << message;
        richtext::RtfLayout read;
        ASSERT_TRUE(read.read(rtf, message)) << message;
        // The body: after the header and the footer, which the reader shows first.
        const std::string &text = read.text();
        for (const std::string &t : c.shown)
            EXPECT_NE(text.find(t), std::string::npos) << cp1251::toutf8(t) << " in " << cp1251::toutf8(text);
        // The Latin A at the start of each layout marks where the body begins; searching from
        // there keeps a $ in the header or footer from counting.
        const std::string body = text.substr(text.find("A"));
        for (const std::string &t : c.notshown)
            EXPECT_EQ(body.find(t), std::string::npos) << cp1251::toutf8(t) << " in " << cp1251::toutf8(body);
        // \trowd starts each RTF table row, so its presence tells whether a table was made.
        EXPECT_EQ(rtf.find("\\trowd") != std::string::npos, c.tables);
    }
}

// Every one of the ten cut fields and the ten purpose fields is named, the
// tenth too; the names come from the nomenclature of the program folder.
TEST_F(Sketch, AllTenCutsAndPurposesAreNamed)
{
    const auto [otdel, contour] = richsub();
    ASSERT_NE(contour, nullptr);
    // Maps a code to its name. The map is ordered by code, so its first and last entries are the
    // lowest and the highest code.
    const auto names = [](const char *table, const char *field) {
        std::map<int64_t, std::string> out;
        for (const auto &r : dbfplain::read(findpath(programfolder() / table)).rows)
            out[std::atoll(r.at(field).c_str())] = r.at("NAME");
        return out;
    };
    const auto cuts = names("NSECH.DBF", "SECH"), purposes = names("NPRED.dbf", "PRED");
    // With fewer than two names the first and the tenth field would get the same one, and a lost
    // tenth field could go unnoticed.
    ASSERT_GE(cuts.size(), 2u);
    ASSERT_GE(purposes.size(), 2u);
    const int64_t cut1 = cuts.begin()->first, cut10 = cuts.rbegin()->first;
    const int64_t purpose1 = purposes.begin()->first, purpose10 = purposes.rbegin()->first;
    {
        // The block closes this table object once the row is stored, before the sketch reads the
        // file through the project's own.
        db::Table t(project_->tablefile("tpo"));
        bool found = false;
        // The step moves on only when the row didn't match. Once found is true the table stays on
        // that row, which is the one edited below.
        for (t.first(); !t.eof() && !found; found || (t.next(), true))
            found = trimblanks(t.asstring("OTDEL")) == trimblanks(otdel) &&
                    trimblanks(t.asstring("POD")) == miktowin(trimblanks(contour->name));
        ASSERT_TRUE(found);
        t.edit();
        // Only the first and the tenth fields get a code and those between are zero. The expected
        // text is then two names with one comma, so zeros add neither a name nor a separator, and
        // a loop that stopped at nine would lose the second name.
        for (int k = 1; k <= 10; ++k) {
            t.setinteger("SECH" + std::to_string(k), k == 1 ? cut1 : k == 10 ? cut10 : 0);
            t.setinteger("PRED" + std::to_string(k), k == 1 ? purpose1 : k == 10 ? purpose10 : 0);
        }
        t.post();
    }
    // The project's table object reads the file afresh.
    project_->map.gs().table(tgstable::pod)->dbfile()->close();
    reports::TFrvskica sketch(project_->map, otdel, contour->name);
    // Takes the names and values directly, with no layout or document involved.
    const reports::tplaceholders values = sketch.bodyvalues(_dmNom());
    // A placeholder that isn't in the list gives "(none)", which tells it apart from one that has
    // an empty value.
    const auto value = [&](const char *name) {
        for (const auto &[n, v] : values)
            if (n == w(name))
                return v;
        return std::string("(none)");
    };
    const std::string cutnames = trimblanks(cuts.at(cut1)) + "," + trimblanks(cuts.at(cut10));
    const std::string purposenames =
        trimblanks(purposes.at(purpose1)) + "," + trimblanks(purposes.at(purpose10));
    // The purpose and the function are both filled from the ten PRED fields, hence the same text
    // twice.
    EXPECT_EQ(value("$сечи$"), cutnames);
    EXPECT_EQ(value("$предназначение$"), purposenames);
    EXPECT_EQ(value("$функция$"), purposenames);
}

// The sketch's file lies in the project's folder whatever the names hold.
TEST(SketchFile, NamedAfterTheTitleInTheProjectsFolder)
{
    const kvtest::ttempdir folder("kv_sketchfile");
    const fs::path project = folder.path() / "proj";
    tafile map;
    // Only the path is set and nothing is created on disk, so the result has to come from the
    // map's name alone.
    map.name = (project / "les.afl").string();
    struct tcase {
        const char *title, *file;
    };
    // Slash, backslash, colon, asterisk and question mark each become one hyphen, while dots stay:
    // "../..\x:*?" turns into "..-..-x---". With no separator left, the dots can't lead out of the
    // folder.
    for (const tcase &c : {
             tcase{"Схема на отдел 12", "Схема на отдел 12.rtf"},
             tcase{"Схема на подотдел 12/а", "Схема на подотдел 12-а.rtf"},
             tcase{"Схема на подотдел ../..\\x:*?", "Схема на подотдел ..-..-x---.rtf"},
         }) {
        const fs::path file = reports::sketchfile(map, w(c.title));
        EXPECT_EQ(file.parent_path(), project) << c.title;
        EXPECT_EQ(file.filename().string(), c.file);
    }
}

TEST(SketchSetup, ChoosingALayoutKeepsItAndNamesTheCaption)
{
    sketchparams().reset();
    // Adds a third layout to the two that a reset leaves. The parameters are set up before the
    // dialog is built, since it takes its list and its selection from them.
    newlayout(sketchparams());
    sketchparams().chosen = 0;
    TfBGSetupskica dialog;
    ASSERT_EQ(dialog.ComboBox1->count(), 3);
    EXPECT_EQ(dialog.ComboBox1->currentIndex(), 0);
    EXPECT_EQ(dialog.CancelBB->text(), QString::fromUtf8("Отказ"));
    EXPECT_TRUE(dialog.FileRB->isHidden());
    dialog.show();
    // Changing the index in code doesn't make Qt send activated, which is kept for the user's own
    // choice, so the signal is emitted by hand.
    dialog.ComboBox1->setCurrentIndex(2);
    emit dialog.ComboBox1->activated(2);
    EXPECT_EQ(sketchparams().chosen, 2);
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("скица Нов макет 3"));
    EXPECT_FALSE(dialog.PrinterRB->isEnabled()) << "the word processor prints the sketch";
    if (const char *look = std::getenv("KV_LOOK"))
        dialog.grab().save(QString::fromStdString((fs::path(look) / "sketch-setup.png").string()));
    dialog.close();
    // This test has no fixture to restore the global parameters, so it does so itself.
    sketchparams().reset();
}

// The dispatcher needs an output to be passed in, but a sketch goes to the word processor instead.
// Any message sent here fails the test, and the answers of false would stop a report that tried to
// print.
class tnooutput : public reports::treportoutput
{
  public:
    bool setup(reports::TfRVRPTS &, reports::treportsystem &) override { return false; }
    void deliver(reports::TfRVRPTS &, reports::treportsystem &, const report::Document &) override {}
    bool choosekind(bool, int32_t &) override { return false; }
    void message(const std::string &text) override { ADD_FAILURE() << cp1251::toutf8(text); }
};

// The dispatcher's sketch: the set-up dialog's OK writes the document beside
// the project and hands it to the word processor; Cancel writes nothing.
TEST_F(Sketch, DispatcherRunsTheSetupThenOpensTheDocument)
{
    const auto [otdel, contour] = firstsub();
    uselayout({"$отдел$ $подотдел$ $площ$"});
    // Connects the sketch to the dispatcher and so has to precede runreport. The registration is
    // global and is taken back on the last line with an empty routine.
    reports::registersketch();
    std::vector<fs::path> opened;
    office::setopener([&](const fs::path &f) {
        opened.push_back(f);
        return true;
    });
    tnooutput output;
    // Cancel goes first. The single opening counted after the loop must therefore come from OK, as
    // both passes are expected to return done.
    for (const bool ok : {false, true}) {
        // The click has to be arranged before the call, because runreport doesn't return while the
        // modal dialog is open.
        kvtest::onmodal<TfBGSetupskica>(
            [ok](TfBGSetupskica &d) { ok ? d.bbtnOK->click() : d.CancelBB->click(); });
        ASSERT_EQ(
            reports::runreport(13, project_->map, *project_->data, _dmNom(), output, otdel, contour->name),
            reports::treportresult::done);
    }
    // The opener refers to the local vector, so it is removed before the assertion below can end
    // the test.
    office::setopener({});
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(fs::exists(opened[0]));
    // The document belongs beside the map file; nativepath turns the map's stored name into a path
    // that can be compared.
    EXPECT_EQ(opened[0].parent_path(), nativepath(project_->map.name).parent_path());
    reports::registersketchroutine({});
}

} // namespace
