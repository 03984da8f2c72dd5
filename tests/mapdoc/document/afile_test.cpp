// The map file: hand-written files of several versions read with their
// fix-ups, read-save-read round trips that compare every element, the writer's
// layout, and the faults a save or a damaged file must not cause.
#include "foundation/ask.h"
#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/pointstore.h"
#include "foundation/progress.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/otdels.h"
#include "mapdoc/file/afileformat.h"
#include "mapdoc/raster/rasterlist.h"
#include "mapdoc/services/layersvc.h"
#include "mapdoc/services/shellsvc.h"
#include "tests/mapdoc/labelfixture.h"
#include "tests/support/tempdir.h"
#include "tests/support/userhome.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <numbers>
#include <sstream>
#include <sys/resource.h>
#include <unistd.h>

namespace
{

namespace fs = std::filesystem;
using labeltest::tlabelfixture;

// KV_FIXTURES has to be a string literal given by the build. Tests take the files below it as
// input and write their results to dir_, so one run cannot change the input of the next.
const fs::path fixtures = fs::path(KV_FIXTURES) / "afile";

// Binary mode keeps the "\r\n" line ends as they are in the file, which the byte comparisons below
// depend on. A file that cannot be opened gives an empty string, not an error.
std::string readbytes(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An existing file is replaced. The stream closes when the function returns, so the bytes are on
// the disk before a map opens the path.
void writebytes(const fs::path &p, std::string_view bytes)
{
    std::ofstream out(p, std::ios::binary);
    out << bytes;
}

// Decimals of the numbers of a dump; -1 for every digit.
int dumpdecimals = -1;

std::string num(double v)
{
    char buf[400];
    auto r = dumpdecimals < 0
                 ? std::to_chars(buf, buf + sizeof buf, v)
                 : std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, dumpdecimals);
    return std::string(buf, r.ptr);
}

// A dump of every element of a map in list order; two maps with equal dumps
// hold the same elements. Lines are named by type and place in their list,
// which is how the rings refer to them. Numbers to the given decimals.
std::string dump(const tafile &map, int decimals = -1)
{
    // The precision is set anew on each call, so one dump does not inherit the decimals of the
    // dump before.
    dumpdecimals = decimals;
    // Addresses differ between two maps, so each line gets a name made of its type and its place
    // from zero: the second line of type 10 is "10:1". The whole table is filled first because the
    // rings printed further down look their lines up in it.
    std::map<const tline *, std::string> names;
    for (int t = 0; t < tafile::linetypes; ++t) {
        int i = 0;
        for (const tline *l = map.lines(uint8_t(t)).head; l; l = l->next)
            names[l] = std::to_string(t) + ":" + std::to_string(i++);
    }
    std::ostringstream o;
    o << "header " << map.header1 << '|' << map.header2 << '|' << map.header3 << '|' << map.header4 << '\n';
    o << "origin " << num(map.originx) << ' ' << num(map.originy) << " kind " << int(map.sheetkind) << " cs "
      << map.csystem << '\n';
    o << "extents " << num(map.extents.Left) << ' ' << num(map.extents.Top) << ' ' << num(map.extents.Right)
      << ' ' << num(map.extents.Bottom) << '\n';
    o << "view " << num(map.lastview.Left) << ' ' << num(map.lastview.Top) << ' ' << num(map.lastview.Right)
      << ' ' << num(map.lastview.Bottom) << '\n';
    for (int i = 0; i < 4; ++i)
        o << "ref " << num(map.refx[i]) << ' ' << num(map.refy[i]) << '\n';
    o << "zem " << map.exchangefirm << '|' << map.exchangedate << '|' << map.exchangeprogram << " gs "
      << map.gs().code() << '\n';
    for (int32_t i = 0; i < map.rasters().count(); ++i)
        o << "raster " << map.rasters().at(i)->filename() << ' ' << int(map.rasters().at(i)->visible) << '\n';
    for (int t = 0; t < tafile::linetypes; ++t)
        for (const tline *l = map.lines(uint8_t(t)).head; l; l = l->next) {
            o << "line " << names[l] << " w " << num(l->width) << " p " << int(l->patterned) << " s "
              << int(l->side) << " d " << num(l->dashphase) << " st " << int(l->storedflag) << " lm "
              << l->levelmask << " r " << int(l->range.low) << '-' << int(l->range.high) << ':';
            // A line holds no coordinates of its own, just an index into the map's point store;
            // its points lie there one after another from firstpoint.
            for (int32_t i = 0; i < l->pointcount(); ++i) {
                float x = 0, y = 0;
                map.points().getxy(l->firstpoint + i, x, y);
                o << ' ' << num(x) << ',' << num(y);
            }
            if (l->label)
                o << " label " << l->label->compartment << '/' << l->label->subcompartment << '/'
                  << num(l->label->x) << '/' << num(l->label->y) << '/' << int(l->label->shown);
            o << '\n';
        }
    // Shared by the compartments and the hunting regions, so that both kinds of contour print
    // alike. Numbers go through num and follow the precision set for this dump.
    auto contour = [&](const tcontour &c) {
        o << "  contour " << c.name << " at " << num(c.labelx) << ',' << num(c.labely) << " strip "
          << int(c.strip) << " al " << int(c.arealabel) << " area " << num(c.area) << " net "
          << num(c.netarea);
        if (c.parent)
            o << " parent " << c.parent->compartment << '/' << c.parent->subcompartment;
        o << " ring";
        // Each side prints its direction and the name of its line, as in "-10:0" for the first
        // line of type 10 run backwards. A side without a line prints "none", so a lost side shows
        // up as a difference.
        for (const tlinelink &k : c.ring())
            o << ' ' << (k.forward ? "+" : "-") << (k.line ? names[k.line] : "none");
        o << '\n';
    };
    for (int32_t i = 0; i < map.otdels().count(); ++i) {
        const totdel &e = *map.otdels().at(i);
        o << "otdel " << e.name << " at " << num(e.labelx) << ',' << num(e.labely) << " count " << e.count
          << '\n';
        for (const tcontour *c = e.contours; c; c = c->next)
            contour(*c);
    }
    for (int32_t i = 0; i < map.lovrajons().count(); ++i) {
        const tlovrajon &r = *map.lovrajons().region(i);
        o << "region " << r.name << '\n';
        for (const tcontour *c = r.contours; c; c = c->next) {
            // The cast is not checked at run time: it relies on the contours listed under a region
            // being thuntcontour objects.
            const auto &h = static_cast<const thuntcontour &>(*c);
            o << "  hunt " << h.prefix << ' ' << h.region << '.' << h.subnumber << '-' << h.areanumber << '-'
              << h.contournumber;
            contour(h);
        }
    }
    for (int t = 0; t < tafile::texttypecount; ++t)
        for (const ttext *x : map.texts(uint8_t(t))) {
            const ttextstyle &s = x->style();
            o << "text " << t << ' ' << num(x->x()) << ',' << num(x->y()) << " a " << num(x->angle())
              << " sp " << num(x->spacing()) << " pl " << int(x->placement()) << ' ' << x->text();
            // Type 0 is the type whose texts carry a style of their own, so the style is compared
            // for that type alone.
            if (t == 0)
                o << " style " << s.color << ' ' << num(s.height) << ' ' << num(s.width) << ' '
                  << num(s.slant) << ' ' << num(s.angle2) << ' ' << int(s.pen) << ' ' << int(s.font) << ' '
                  << num(s.sheight);
            o << '\n';
        }
    for (int n = 0; n < tafile::signnumbers; ++n)
        for (const tsign &s : map.signs(n))
            o << "sign " << n << ' ' << num(s.x()) << ',' << num(s.y()) << " a " << num(s.angle()) << " sc "
              << num(s.scale()) << '\n';
    for (int k = 0; k < tafile::fractionkinds; ++k)
        for (const tdrob &d : map.fractions(uint8_t(k)))
            o << "fraction " << k << ' ' << num(d.x()) << ',' << num(d.y()) << ' ' << d.numerator() << '/'
              << d.denominator() << '\n';
    // Blocks are printed by the map file's own writing functions, so their decimals are those of
    // the writer whatever precision the dump was asked for.
    std::ostringstream blocks;
    WriteBlockDefs(map.blockdefs(), blocks);
    WriteBlocks(map.blocks(), blocks);
    o << blocks.str();
    return o.str();
}

// Every line of a text, without the line ends.
std::vector<std::string> textlines(const std::string &text)
{
    // A line end at the very end of the text adds no empty entry: "a\r\nb\r\n" gives "a" and "b".
    // Comparisons with a full list of lines count on that.
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r')
            l.pop_back();
        out.push_back(l);
    }
    return out;
}

// Stands in for a progress bar and records what the reader asks of it: the last maximum set and
// the number of steps made. Captions are dropped.
class tcountingprogress : public tprogress
{
  public:
    void setrange(int64_t maximum) override { range = maximum; }
    void setcaption(std::string_view) override {}
    void stepit() override { ++steps; }
    int64_t range = 0;
    int64_t steps = 0;
};

// Gives each test a folder of its own and an asker that records messages instead of showing them.
// Since the folder is removed at the end, anything a map writes beside itself goes with it.
class AfileTest : public tlabelfixture
{
  protected:
    void SetUp() override
    {
        tlabelfixture::SetUp();
        // The folder is emptied before use, so files left by a broken run cannot pass for results
        // of this one.
        dir_ = kvtest::uniquetempdir("kv_afile_test");
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // The V5.00 check further down expects pen 1 on a text of type 0. The table of text types
        // is shared, so it is set here after the base fixture has done its own setup.
        texttypes()[0].style.pen = 1;
        // The asker is made first because the scope is handed its bare pointer and has to end
        // before it does.
        asker_ = std::make_unique<tscriptedasker>();
        scope_ = std::make_unique<taskerscope>(asker_.get());
    }
    void TearDown() override
    {
        // The scope ends while the asker still exists, and both before the base fixture is torn
        // down.
        scope_.reset();
        fs::remove_all(dir_);
        tlabelfixture::TearDown();
    }

    // A copy of a fixture in the test's own folder: the map writes companions beside itself.
    std::string copy(const std::string &fixture, const std::string &as = "")
    {
        // An empty second argument keeps the fixture's own name. Copying overwrites, so a test can
        // bring back the untouched file between its cases.
        const fs::path target = dir_ / (as.empty() ? fixture : as);
        fs::copy_file(fixtures / fixture, target, fs::copy_options::overwrite_existing);
        return target.string();
    }
    std::string path(const std::string &name) const { return (dir_ / name).string(); }
    // Texts of the requests made since the test began, oldest first. Nothing clears them, so a
    // check on the newest message takes back(), after making sure the list is not empty.
    std::vector<std::string> messages() const
    {
        std::vector<std::string> out;
        for (const tmsgrequest &r : asker_->asked())
            out.push_back(r.text);
        return out;
    }

    fs::path dir_;
    std::unique_ptr<tscriptedasker> asker_;
    // Declared after asker_, so it is also destroyed before it if a test ends without TearDown
    // resetting it.
    std::unique_ptr<taskerscope> scope_;
};

// Counts from zero in list order and gives null when the list is shorter, so index 1 on a list of
// one line is null. Tests assert the result before they use it.
tline *nthline(const tafile &map, int type, int index)
{
    tline *l = map.lines(uint8_t(type)).head;
    while (l && index-- > 0)
        l = l->next;
    return l;
}

// Copies the points out of the store, so the result can be kept and compared after later changes
// to the map.
std::vector<std::pair<float, float>> points(const tafile &map, const tline &l)
{
    std::vector<std::pair<float, float>> out;
    for (int32_t i = 0; i < l.pointcount(); ++i) {
        float x = 0, y = 0;
        map.points().getxy(l.firstpoint + i, x, y);
        out.emplace_back(x, y);
    }
    return out;
}

// Null when the pair is not found. Names are compared in the map's Windows-1251 form, which is why
// Cyrillic ones are passed with _w.
tcontour *findcontour(tafile &map, std::string_view otdel, std::string_view pod)
{
    tcontour *c = nullptr;
    return map.findpodotdel(otdel, pod, c) ? c : nullptr;
}

// The expected values repeat what stands in v561.a, so a change to that fixture has to be made
// here as well. Later tests spoil or cut the same file and rely on these values too.
TEST_F(AfileTest, ReadsEveryPartOfAV561File)
{
    tafile map;
    const std::string file = copy("v561.a");
    ASSERT_TRUE(map.open(file, nullptr, 0, 0, false));
    EXPECT_EQ(map.name, file);
    // A map just read counts as unchanged, which is what saved at 1 means; later tests set it to 0
    // to stand for an edited map.
    EXPECT_EQ(map.saved, 1);
    EXPECT_EQ(map.loaded, 1);
    // Opening also picks a current compartment and contour, here 12 and its "а".
    ASSERT_TRUE(map.curotdel);
    EXPECT_EQ(map.curotdel->name, "12");
    ASSERT_TRUE(map.curcontour);
    EXPECT_EQ(map.curcontour->name, "а"_w);
    EXPECT_EQ(map.header1, "ДГС Тестово"_w);
    EXPECT_EQ(map.header4, "K-3-35");
    EXPECT_EQ(map.sheetkind, 1);
    EXPECT_EQ(map.originx, 8540000.0);
    EXPECT_EQ(map.originy, 4720000.0);
    EXPECT_EQ(map.csystem, 0);
    EXPECT_EQ(map.gs().code(), "TS");
    EXPECT_EQ(map.exchangefile, path("v561.ZEM")) << "always the map's own name";
    EXPECT_EQ(map.exchangefirm, "Лесопроект"_w);
    EXPECT_EQ(map.exchangeprogram, "ZEMWRITER 2.1");
    ASSERT_EQ(map.rasters().count(), 1);
    EXPECT_EQ(map.rasters().at(0)->filename(), path("ORTO.BMPJORB")) << "the cache file beside the map";
    EXPECT_EQ(map.lastview.Right, 400.0f);
    EXPECT_EQ(map.extents.Bottom, 300.0f);
    EXPECT_EQ(map.refx[2], 400.0f);
    EXPECT_EQ(map.refy[1], 300.0f);

    // Lines keep the file's order in their type's list.
    tline *l1 = nthline(map, 10, 0), *l2 = nthline(map, 10, 1), *l3 = nthline(map, 11, 0);
    tline *l4 = nthline(map, 12, 0), *l5 = nthline(map, 20, 0);
    // Checked together before use, as the checks below go straight through these pointers.
    ASSERT_TRUE(l1 && l2 && l3 && l4 && l5);
    EXPECT_EQ(points(map, *l1), (std::vector<std::pair<float, float>>{{100, 0}, {100, 100}}));
    EXPECT_EQ(l3->pointcount(), 6);
    EXPECT_EQ(l4->pointcount(), 5);
    EXPECT_EQ(l3->width, 0.5f);
    EXPECT_EQ(l3->patterned, 1);
    EXPECT_EQ(l3->side, -1);
    EXPECT_EQ(l3->dashphase, 2.5f);
    EXPECT_EQ(l3->storedflag, 0) << "written inverted";
    EXPECT_EQ(l3->levelmask, 3);
    EXPECT_EQ(l3->range.low, 2);
    EXPECT_EQ(l3->range.high, 15);
    ASSERT_TRUE(l5->label);
    EXPECT_EQ(l5->label->compartment, "12");
    EXPECT_EQ(l5->label->subcompartment, "б"_w);
    EXPECT_EQ(l5->label->x, 150.0f);
    EXPECT_EQ(l5->label->y, 205.0f);
    EXPECT_EQ(l5->label->shown, 1);
    EXPECT_EQ(l5->levelmask, 32767) << "a label record keeps the written level mask";

    // Contours: rings, directions, areas, cut-out and strip.
    tcontour *a = findcontour(map, "12", "а"_w), *b = findcontour(map, "12", "б"_w);
    tcontour *v = findcontour(map, "12", "в"_w), *strip = findcontour(map, "13", "1");
    ASSERT_TRUE(a && b && v && strip);
    ASSERT_EQ(b->ring().size(), 2u);
    EXPECT_EQ(b->ring()[1].line, l1);
    EXPECT_EQ(b->ring()[1].forward, 0) << "-1 binds line 1 reversed";
    EXPECT_TRUE(l1->usedbycontour(a));
    EXPECT_TRUE(l1->usedbycontour(b));
    // The coordinates are whole numbers and the areas small enough for a float to hold exactly, so
    // plain equality is used: a square of 100 by 100 gives 10000, and 10000 - 400 leaves 9600 for
    // "а" after its cut-out.
    EXPECT_EQ(a->area, 10000.0f);
    EXPECT_EQ(b->area, 10000.0f);
    EXPECT_EQ(b->arealabel, 0);
    EXPECT_EQ(a->arealabel, 1);
    EXPECT_EQ(v->area, 400.0f);
    ASSERT_TRUE(v->parent);
    EXPECT_EQ(v->parent->compartment, "12");
    EXPECT_EQ(v->parent->subcompartment, "а"_w);
    EXPECT_EQ(a->netarea, 9600.0f) << "the cut-out comes off its parent";
    EXPECT_EQ(strip->strip, 1);
    EXPECT_EQ(strip->area, 1800.0f);
    EXPECT_EQ(map.otdelcount(), 2);
    EXPECT_EQ(map.contourcount(), 4);

    ASSERT_EQ(map.lovrajons().count(), 1);
    const tlovrajon &region = *map.lovrajons().region(0);
    // The leading blanks belong to the name and are kept as read.
    EXPECT_EQ(region.name, "  5.000");
    ASSERT_TRUE(region.contours);
    const auto &hunt = static_cast<const thuntcontour &>(*region.contours);
    EXPECT_EQ(hunt.prefix, "Л"_w);
    EXPECT_EQ(hunt.region, 5);
    EXPECT_EQ(hunt.subnumber, 0);
    EXPECT_EQ(hunt.areanumber, 1);
    EXPECT_EQ(hunt.contournumber, 2);
    EXPECT_EQ(hunt.area, 10000.0f);

    // Texts, signs and fraction labels in file order.
    ASSERT_EQ(map.texts(0).count(), 1u);
    const ttext &own = *map.texts(0).head();
    EXPECT_EQ(own.text(), "Надпис"_w);
    // Angles are held in radians, so the expected values are pi/4 for 45 degrees and pi/2 for 90.
    // The tolerance allows for float rounding.
    EXPECT_NEAR(own.angle(), std::numbers::pi / 4, 1e-6);
    EXPECT_EQ(own.style().color, 255);
    EXPECT_EQ(own.style().height, 2.5f);
    // The height of 2.5 is in millimetres on the sheet and sheight is in ground units: at 1:10000
    // a millimetre is 10, which gives 25.
    EXPECT_EQ(own.style().sheight, 25.0f);
    EXPECT_NEAR(own.style().slant, std::numbers::pi / 2, 1e-6);
    ASSERT_EQ(map.texts(5).count(), 2u);
    EXPECT_EQ(map.texts(5).head()->text(), "Река Тест"_w);
    EXPECT_EQ(map.texts(5).head()->placement(), 0) << "V5.61 has no fix-ups";
    ASSERT_EQ(map.signs(13).count(), 2u);
    // This sign stays at (10, 10), while in the V5.57 file the sign of the same type is expected
    // at y 13 after its fix-up.
    EXPECT_EQ(map.signs(13).head()->x(), 10.0f);
    EXPECT_EQ(map.signs(13).head()->y(), 10.0f);
    EXPECT_EQ(map.signs(28).head()->scale(), 2.5f);
    EXPECT_NEAR(map.signs(28).head()->angle(), 1.5708, 1e-6);
    ASSERT_EQ(map.fractions(1).count(), 1u);
    EXPECT_EQ(map.fractions(1).head()->numerator(), "12б"_w);

    ASSERT_EQ(map.blockdefs().count(), 1);
    EXPECT_EQ(map.blockdefs().at(0)->items().count(), 2);
    ASSERT_EQ(map.blocks().count(), 2);
    // The block must be bound to the definition object the map itself holds, so addresses are
    // compared, not names.
    ASSERT_TRUE(map.blocks().at(0)->blockref());
    EXPECT_EQ(map.blocks().at(0)->blockref()->definition, map.blockdefs().at(0));
}

// One scope per version, so each map is gone before the next file is read. The shared type tables
// have to be filled before the first open, because the fix-ups measure texts with them while
// reading.
TEST_F(AfileTest, OlderVersionsReadTheirLayoutsAndGetTheirFixups)
{
    // Font 1 measures 'A' one unit wide; give the label and text types a size.
    for (auto &t : texttypes()) {
        t.style.font = 1;
        t.style.swidth = 2;
        t.style.sheight = 4;
    }
    // Tells which text types give the sizes of numerator and denominator; the fraction check below
    // computes its widths from types 5 and 6.
    for (auto &d : drobtypes()) {
        d.numtype = 5;
        d.dentype = 6;
    }

    {
        tafile map;
        ASSERT_TRUE(map.open(copy("v100.a"), nullptr, 0, 0, false));
        EXPECT_EQ(map.header1, "Горска карта"_w);
        EXPECT_EQ(map.header2, "Лесоустройство 1994"_w);
        // No reference points before V3.01: the corners of the extents.
        EXPECT_EQ(map.refx, (std::array<float, 4>{0, 0, 400, 400}));
        // Taken in pairs with refx, the corners are (0, 0), (0, 300), (400, 300) and (400, 0), the
        // same way round as the writer puts out the corners of an empty map.
        EXPECT_EQ(map.refy, (std::array<float, 4>{0, 300, 300, 0}));
        EXPECT_EQ(map.originx, 8540000.0) << "the corner of the sheet named in header 4";
        EXPECT_EQ(map.sheetkind, 1);
        tline *l1 = nthline(map, 10, 0), *l2 = nthline(map, 10, 1);
        ASSERT_TRUE(l1 && l2);
        EXPECT_EQ(l1->patterned, 0) << "files before V2.10 have no patterned lines";
        EXPECT_EQ(l1->side, 1);
        EXPECT_EQ(l2->levelmask, 5) << "an old record's trailing number is its level mask";
        EXPECT_EQ(l2->pointcount(), 4) << "a pair equal to the one before is one point";
        tcontour *a = findcontour(map, "12", "а"_w);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->area, 10000.0f);
        EXPECT_EQ(a->arealabel, 1);
        // Label fix-up: name "а" (width 0 in the test font) against "10.0".
        EXPECT_GT(a->labelx, 50.0f);
        EXPECT_EQ(map.texts(0).count(), 0u);
    }
    {
        tafile map;
        ASSERT_TRUE(map.open(copy("v500.a"), nullptr, 0, 0, false));
        EXPECT_EQ(map.header1, "Горска карта"_w) << "the tag and what follows it leave header 1";
        EXPECT_EQ(map.header2, "Лесоустройство 1998"_w);
        EXPECT_EQ(map.refx[2], 400.0f);
        ASSERT_EQ(map.texts(0).count(), 1u);
        const ttext &t = *map.texts(0).head();
        EXPECT_EQ(t.placement(), defaultplacement) << "moved from its lower-left corner";
        EXPECT_EQ(t.style().pen, 1);
        EXPECT_EQ(t.style().font, 1);
    }
    {
        tafile map;
        ASSERT_TRUE(map.open(copy("v557.a"), nullptr, 0, 0, false));
        EXPECT_EQ(map.originx, 8540000.0);
        EXPECT_EQ(nthline(map, 10, 1)->levelmask, 3);
        EXPECT_EQ(map.blockdefs().count(), 1) << "V5.57 has block sections";
        EXPECT_EQ(map.blocks().count(), 1);
        // Text of own style and placement 0: moved from its lower-left corner
        // to its middle.
        const ttext &own = *map.texts(0).head();
        EXPECT_EQ(own.placement(), defaultplacement);
        // The own style carries its own sizes: 2 mm at 1:10000.
        const double s1 = 20, s2 = 20;
        // With both sizes at 20 this comes to 20 times the measured width, less 4. The text moves
        // by half of it to the right and by half of the height upwards, so y goes from 250 to 260.
        const double w = 0.2 * s1 + s1 * (textstrwidth(own.style().font, own.text()) - 0.4);
        EXPECT_NEAR(own.x(), 100 + w / 2, 1e-3);
        EXPECT_NEAR(own.y(), 250 + s2 / 2, 1e-3);
        const ttext &number = *map.texts(1).head();
        EXPECT_EQ(number.placement(), 0) << "type 1 is left alone";
        EXPECT_EQ(number.x(), 110.0f);
        const ttext &river = *map.texts(5).head();
        EXPECT_EQ(river.placement(), 3) << "placed texts are left alone";
        // Signs: 13 moves by (0, -3) back; 62 turned by 90 degrees; 14 stays.
        EXPECT_NEAR(map.signs(13).head()->y(), 13.0, 1e-4);
        EXPECT_NEAR(map.signs(62).head()->x(), 30.0, 1e-4);
        EXPECT_NEAR(map.signs(62).head()->y(), 38.0, 1e-4);
        EXPECT_EQ(map.signs(14).head()->y(), 50.0f);
        // Fraction: numerator "12а" in type 5 (width 2), "1.0" in type 6.
        const double wn = textstrwidth(1, "12а"_w) * 2 * 0.9 - 0.5;
        const double wd = textstrwidth(1, "1.0") * 2 * 0.9 - 0.5;
        EXPECT_NEAR(map.fractions(1).head()->x(), 150 + std::max(wn, wd) / 2, 1e-4);
    }
    {
        // Header 4 of V5.51 to V5.57 is Windows-1251 like the other header
        // texts: its sheet letters place the map in the 5 km sheet they name.
        std::ifstream in(fixtures / "v557.a", std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Searching with the line end makes sure that the name is the end of its line, so the
        // longer name put in below is not followed by leftovers.
        const std::size_t at = text.find("K-3-35\r\n");
        ASSERT_NE(at, std::string::npos);
        // Six characters are replaced, which leaves the "\r\n" after them in place.
        text.replace(at, 6, std::string("K-3-35-Б-а-1"_w));
        // The unnamed stream is closed at the end of this statement, so the file is complete
        // before the map opens it.
        std::ofstream(path("v557w.a"), std::ios::binary) << text;
        tafile map;
        ASSERT_TRUE(map.open(path("v557w.a"), nullptr, 0, 0, false));
        // The letters and digits added to the name move the corner: K-3-35 alone gives 8540000 and
        // 4720000, and the added part shifts it by 20000 and 35000.
        EXPECT_EQ(map.originx, 8560000.0);
        EXPECT_EQ(map.originy, 4755000.0);
        EXPECT_EQ(map.sheetkind, 1);
    }
    {
        tafile map;
        ASSERT_TRUE(map.open(copy("v558.a"), nullptr, 0, 0, false));
        EXPECT_EQ(map.sheetkind, 1) << "V5.58 has a PARAMETERS block";
        EXPECT_EQ(map.signs(13).head()->y(), 10.0f) << "and no fix-ups";
        EXPECT_EQ(map.fractions(1).head()->x(), 150.0f);
        EXPECT_EQ(findcontour(map, "12", "а"_w)->labelx, 50.0f);
        EXPECT_EQ(map.otdels().at(0)->labelx, 50.0f);
    }
}

// Takes the very next version number as well as later ones, so a reader that compares just the
// first digit would fail. Refusal is a plain false with a message, not an exception.
TEST_F(AfileTest, RefusesNewerVersionsWithTheirTag)
{
    for (const std::string tag : {"V5.62", "V6.00", "V9.99"}) {
        std::string bytes = readbytes(fixtures / "v561.a");
        // The first place where the tag stands is overwritten by one of equal length, so the rest
        // of the file keeps its layout.
        bytes.replace(bytes.find("V5.61"), 5, tag);
        writebytes(path("new.a"), bytes);
        tafile map;
        EXPECT_FALSE(map.open(path("new.a"), nullptr, 0, 0, false)) << tag;
        EXPECT_EQ(map.linecount(), 0);
        EXPECT_EQ(map.loaded, 1) << "a refused file leaves the map paintable";
        ASSERT_FALSE(messages().empty());
        EXPECT_EQ(messages().back(), std::string("Грешна версия на файла "_w) + tag);
    }
    tafile map;
    EXPECT_FALSE(map.open(path("missing.a"), nullptr, 0, 0, false));
    // A file that could not be opened must not give its name to the map, or a later save would go
    // to that path.
    EXPECT_EQ(map.name, tafile::newname);
}

// The file without the line that names the exchange file, which follows
// the name of the map that was read.
std::string withoutzemfile(const std::string &bytes)
{
    // The "\r\n" in front ties the key to the start of a line, so the same letters inside another
    // line do not match.
    const std::string key = "\r\n" + mapparamkeys().zemfile + "=";
    const std::size_t p = bytes.find(key);
    if (p == std::string::npos)
        return bytes;
    // The search starts two characters on, past the line end that belongs to the key, and the line
    // end after the value stays: "A\r\nZ=x\r\nB" becomes "A\r\nB". The line must have one after
    // it; otherwise substr throws.
    return bytes.substr(0, p) + bytes.substr(bytes.find("\r\n", p + 2));
}

// Three maps are chained: the first holds the old file with its fix-ups, the second reads what the
// first saved, and the third reads what the second saved. Fix-ups applied again to a saved file
// would show as a difference between the first two.
TEST_F(AfileTest, RoundTripKeepsEveryElementAndResavesByteForByte)
{
    for (const std::string fixture : {"v561.a", "v558.a", "v557.a", "v500.a", "v100.a"}) {
        SCOPED_TRACE(fixture);
        // Turns "v561.a" into "v561", so the files of one version do not overwrite those of
        // another.
        const std::string stem = fixture.substr(0, 4);
        tafile first;
        ASSERT_TRUE(first.open(copy(fixture), nullptr, 0, 0, false));
        ASSERT_TRUE(first.save(path(stem + "a.a")));
        // Saving under another name makes that the name of the map, and the map counts as
        // unchanged.
        EXPECT_EQ(first.name, path(stem + "a.a"));
        EXPECT_EQ(first.saved, 1);

        // Read back, every element is there to the precision of the file.
        tafile second;
        ASSERT_TRUE(second.open(path(stem + "a.a"), nullptr, 0, 0, false));
        // Two decimals, because the writer rounds coordinates to that many and the first map may
        // still hold finer values from its fix-ups. Later maps hold values that came from such a
        // file, so they are compared in full.
        EXPECT_EQ(dump(first, 2), dump(second, 2));

        // A saved file saved again is the same file, and reads the same to the last bit.
        ASSERT_TRUE(second.save(path(stem + "b.a")));
        tafile third;
        ASSERT_TRUE(third.open(path(stem + "b.a"), nullptr, 0, 0, false));
        EXPECT_EQ(dump(second), dump(third));
        // The second map was read under a different name than the first, so the line of the
        // exchange file has to differ and is left out on both sides.
        EXPECT_EQ(withoutzemfile(readbytes(path(stem + "a.a"))),
                  withoutzemfile(readbytes(path(stem + "b.a"))));
    }
    // Under its own name, the old file becomes the .BAK.
    for (int round = 0; round < 2; ++round) {
        tafile map;
        ASSERT_TRUE(map.open(path("v561b.a"), nullptr, 0, 0, false));
        const std::string before = readbytes(path("v561b.a"));
        ASSERT_TRUE(map.save(path("v561b.a")));
        EXPECT_EQ(readbytes(path("v561b.BAK")), before);
        if (round == 1) {
            EXPECT_EQ(readbytes(path("v561b.a")), before);
        }
    }
}

// Pins down the text of the file itself, which a round trip cannot do: a writer and reader that
// changed together would still agree with each other. An empty map comes first, then one with a
// few elements at the limits of the layout.
TEST_F(AfileTest, WriterLayout)
{
    tafile empty;
    empty.header1 = "H1";
    ASSERT_TRUE(empty.save(path("empty.a")));
    const std::vector<std::string> lines = textlines(readbytes(path("empty.a")));
    ASSERT_GE(lines.size(), 5u);
    // The blank after the tag is part of the check; what follows it on the line is left open.
    EXPECT_EQ(lines[0].substr(0, 16), "ZELKGRAPH V5.61 ");
    EXPECT_EQ(lines[1], "H1");
    // The lines before ENDPARA are looked up one by one without regard to their order, while all
    // that follows it is compared as a whole.
    const auto para = std::find(lines.begin(), lines.end(), "ENDPARA");
    ASSERT_NE(para, lines.end());
    EXPECT_EQ(
        std::vector<std::string>(para + 1, lines.end()),
        (std::vector<std::string>{"0 0 5000 5000", "0.00 0.00 0.00 5000.00 5000.00 5000.00 5000.00 0.00 ",
                                  "-1 1 1 3 0", "$$$", "$$$", "-1", "-1", "-1", "0 BeginDefs", "0 EndDefs",
                                  "0 BeginBlocks", "0 EndBlocks", "H1"}));
    // The key is passed through wintomik, the form in which the writer puts the Cyrillic keys of
    // this block.
    EXPECT_NE(std::find(lines.begin(), lines.end(), wintomik("МАЩАБ"_w) + "=1:10000"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "LASTBOX=      0.00,      0.00,   5000.00,   5000.00"),
              lines.end());

    tafile map;
    map.sheetkind = 3;
    // Has a third decimal on purpose: the sheet line is expected to show 123.46 and 7.00, rounded
    // to two places and padded to a fixed width.
    map.originx = 123.456;
    map.originy = 7;
    // Five points fill one row exactly, so the end mark has to go on a row of its own; the line of
    // six points made next leaves one point over, which shares its row with the end mark.
    tline *five = newline(&map.points());
    for (int i = 0; i < 5; ++i)
        five->lastpoint = map.points().add(float(i), float(i));
    // add returns the index of the new point, so after the loop lastpoint is the fifth and the
    // first lies four before it. This holds because nothing else adds to the store in between.
    five->firstpoint = five->lastpoint - 4;
    map.insertline(five, 1);
    tline *six = newline(&map.points());
    for (int i = 0; i < 6; ++i)
        six->lastpoint = map.points().add(float(i), 0.5f);
    six->firstpoint = six->lastpoint - 5;
    map.insertline(six, 2);
    // One sign keeps its default scale and the other gets 1.5. The first is written with three
    // numbers and the second with five, the scale standing there twice.
    tsign *plain = nullptr, *scaled = nullptr;
    newsign(plain, 13);
    plain->MoveTo(1, 2);
    ASSERT_TRUE(map.insertsign(plain, 13));
    newsign(scaled, 14);
    scaled->MoveTo(3, 4);
    scaled->setscale(1.5f);
    ASSERT_TRUE(map.insertsign(scaled, 14));
    totdel *entry = map.addotdel("7");
    // One value on each side of the rounding: 10.5 goes up to 11 and 20.4 goes down to 20.
    entry->labelx = 10.5f;
    entry->labely = 20.4f;
    tcontour *c = newpodcontour();
    c->name = "a";
    // Ten sides fill a row of references exactly. They alternate in direction to show the sign,
    // and all name the same line: the ring does not have to close for the map to be saved.
    for (int i = 0; i < 10; ++i)
        c->appendlink(five, i % 2 == 0);
    map.insertcontour(entry, c);
    ASSERT_TRUE(map.save(path("layout.a")));
    const std::vector<std::string> out = textlines(readbytes(path("layout.a")));
    // Gives the line after the one searched for. A missing line is reported here, but the test
    // goes on and gets out.end(), which must not be read; hence the ASSERT_NE before several lines
    // are taken from p.
    auto after = [&](const std::string &line) {
        const auto it = std::find(out.begin(), out.end(), line);
        EXPECT_NE(it, out.end()) << line;
        return it == out.end() ? out.end() : it + 1;
    };
    EXPECT_NE(std::find(out.begin(), out.end(), wintomik("КартенЛист"_w) + "=K-7      123.46       7.00"),
              out.end());
    // In order: width, number in the file, type, pattern, side, dash phase, inverted stored flag,
    // level mask and the two ends of the range. The number counts the lines as written, so the
    // line of type 2 below has number 2.
    auto p = after("  0.0 1   1 0 1 0.00 0 32767 0 20");
    ASSERT_NE(p, out.end());
    EXPECT_EQ(*p, "0.00 0.00 1.00 1.00 2.00 2.00 3.00 3.00 4.00 4.00 ");
    EXPECT_EQ(*(p + 1), "-1 -1");
    p = after("  0.0 2   2 0 1 0.00 0 32767 0 20");
    ASSERT_NE(p, out.end());
    EXPECT_EQ(*(p + 1), "5.00 0.50 -1 -1");
    EXPECT_EQ(*after(" 13 " + signtypes()[13].name), "1.00 2.00 0.0000");
    EXPECT_EQ(*after(" 14 " + signtypes()[14].name), "3.00 4.00 0.0000 1.500 1.500");
    p = after("7");
    EXPECT_EQ(*p, "11 20") << "label points rounded to whole units";
    EXPECT_EQ(*(p + 2), "0 0 0 1");
    EXPECT_EQ(*(p + 3), "1 -1 1 -1 1 -1 1 -1 1 -1 ");
    EXPECT_EQ(*(p + 4), "0") << "after ten references the end stands alone";

    // Saving over a file with a .BAK replaces the .BAK by the old file.
    writebytes(path("layout.BAK"), "stale");
    const std::string old = readbytes(path("layout.a"));
    ASSERT_TRUE(map.save(path("layout.a")));
    EXPECT_EQ(readbytes(path("layout.BAK")), old);
}

TEST_F(AfileTest, FailedWriteIsNotReportedAsSaved)
{
    tafile map;
    ASSERT_TRUE(map.open(copy("v561.a", "map.a"), nullptr, 0, 0, false));
    // Marks the map as edited, so a failed save that still set the flag to 1 would be caught.
    map.saved = 0;
    const std::string old = "old map";
    // The file is overwritten after the map was read, so its content differs from anything the
    // save could write.
    writebytes(path("map.a"), old);

    // A file size limit makes every write beyond it fail, whoever runs the test.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default this signal ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error that the save can report, so it has to be set before the limit is
    // lowered.
    auto oldhandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Just the soft limit is lowered, which a process may raise again afterwards. A map of this
    // size needs far more than 64 bytes.
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked later, because the limit holds for the whole process: a
    // failed check must not leave the test before the old limit and handler are back.
    const bool ok = map.save(path("map.a"));
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldhandler);

    EXPECT_FALSE(ok);
    EXPECT_EQ(map.saved, 0);
    EXPECT_EQ(map.name, path("map.a"));
    EXPECT_EQ(readbytes(path("map.a")), old) << "no half file in its place";
    // The old map is found under both names after the failure, in its own place and as the .BAK.
    EXPECT_EQ(readbytes(path("map.BAK")), old);
    ASSERT_FALSE(messages().empty());
    // The system's reason in the system's language, naming the file.
    EXPECT_EQ(messages().back(),
              std::string("save Файлът "_w) + path("map.a") +
                  std::string(" не може да бъде записан: файлът е по-голям, отколкото системата "
                              "позволява"_w));

    // A folder that does not exist.
    EXPECT_FALSE(map.save(path("nowhere/map.a")));
    EXPECT_EQ(map.name, path("map.a"));
    EXPECT_EQ(messages().back(), std::string("save Файлът "_w) + path("nowhere/map.a") +
                                     std::string(" не може да бъде записан: папката не съществува"_w));
}

// A line taken out of its list can still be a side of a contour. The save has to write such lines
// too, or the rings read back would have gaps.
TEST_F(AfileTest, ContourKeepsItsSidesWhenALineLeftTheLists)
{
    // Held by pointer so that the map can be destroyed at a chosen moment, before the two removed
    // lines.
    auto map = std::make_unique<tafile>();
    ASSERT_TRUE(map->open(copy("v561.a"), nullptr, 0, 0, false));
    // The shared side of 12/а and 12/б, and the whole ring of the cut-out;
    // an edit command would hold them for its undo.
    tline *shared = nthline(*map, 10, 0), *cutout = nthline(*map, 12, 0);
    map->removeline(shared);
    map->removeline(cutout);
    ASSERT_TRUE(map->save(path("removed.a")));
    // The rings in the map still point at the removed lines, so the map goes first. After
    // removeline the lines are no longer in its lists, and the test frees them itself.
    map.reset();
    disposeline(shared);
    disposeline(cutout);
    tafile back;
    ASSERT_TRUE(back.open(path("removed.a"), nullptr, 0, 0, false));
    for (const char *pod : {"а", "б", "в"}) {
        // The names stand in the source as UTF-8 and have to be brought to the map's code page
        // before the lookup.
        tcontour *c = findcontour(back, "12", cp1251::fromutf8(pod));
        ASSERT_TRUE(c) << pod;
        // False if the sides read back do not meet end to end, so this notices a missing side even
        // where the links themselves look complete.
        EXPECT_TRUE(c->calcarea()) << pod << " still closes";
        for (const tlinelink &k : c->ring())
            EXPECT_TRUE(k.line) << pod;
    }
    EXPECT_EQ(findcontour(back, "12", "а"_w)->area, 10000.0f);
    EXPECT_EQ(findcontour(back, "12", "в"_w)->area, 400.0f);
}

// Sides a ring names but the map lacks are left out of the file and said
// once a save in the run's log, with their count, not a line each.
TEST_F(AfileTest, MissingSidesAreCountedOnceASaveInTheRunLog)
{
    // Gives the run log a folder of the test's own. It has to exist before the first save and is
    // declared before the maps, so it outlives them.
    kvtest::tuserhome user;
    tafile map;
    ASSERT_TRUE(map.open(copy("v561.a"), nullptr, 0, 0, false));
    tcontour *c = findcontour(map, "12", "а"_w);
    ASSERT_TRUE(c);
    // Counted before the two empty sides are added, to be compared with the ring read back at the
    // end.
    const size_t sides = c->ring().size();
    c->appendlink(nullptr, true);
    c->appendlink(nullptr, false);
    ASSERT_TRUE(map.save(path("missing.a")));
    // The second save still reports, because the empty sides stay in the map in memory and are
    // just left out of the file. Two saves with two missing sides each must give two lines, not
    // four.
    ASSERT_TRUE(map.save(path("missing.a")));
    std::ifstream in(user.data() / "Jorb.err", std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 2u) << "one line a save";
    // rfind with position 0 matches at the start alone, so this checks how the line begins. The 2
    // in the text is the count for one save.
    EXPECT_EQ(lines[0].rfind("Липсва страна в 2 връзки на контури при записа на "_w, 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("missing.a"), std::string::npos);
    EXPECT_NE(lines[0].find(std::string(", първата в "_w) + std::string("а"_w)), std::string::npos)
        << lines[0];
    tafile back;
    ASSERT_TRUE(back.open(path("missing.a"), nullptr, 0, 0, false));
    EXPECT_EQ(findcontour(back, "12", "а"_w)->ring().size(), sides);
}

TEST_F(AfileTest, LineTypeOutOfRangeIsKeptAsTypeZero)
{
    // Types are passed as a single byte, so a plain cast would turn 300 into 44, -5 into 251 and
    // 256 into 0. The first two would land far from list 0, which is where all three are expected.
    for (const std::string type : {"300", "-5", "256"}) {
        std::string bytes = readbytes(fixtures / "v561.a");
        const std::string record = "  0.0 4  12 0";
        bytes.replace(bytes.find(record), record.size(), "  0.0 4 " + type + " 0");
        writebytes(path("type.a"), bytes);
        tafile map;
        ASSERT_TRUE(map.open(path("type.a"), nullptr, 0, 0, false)) << type;
        EXPECT_EQ(map.lines(12).head, nullptr);
        tline *l = map.lines(0).head;
        ASSERT_TRUE(l) << type;
        EXPECT_EQ(l->pointcount(), 5);
        EXPECT_EQ(findcontour(map, "12", "в"_w)->area, 400.0f) << "its contour still finds it";
    }
}

// The file is made of lines and marks, so a text holding one of them would shift all that is read
// after it. The save has to find this before it touches the old file: false, a message, the map
// still marked as changed and the same bytes on the disk.
TEST_F(AfileTest, TextsThatWouldBreakTheFileAreRefused)
{
    struct tcase {
        // Names the case in the output when a check fails.
        const char *what;
        // Puts one bad text into a map that was just read. It reaches straight for elements of
        // v561.a, so it works on that fixture alone.
        std::function<void(tafile &)> spoil;
    };
    const std::vector<tcase> cases = {
        {"text with a line break", [](tafile &m) { m.texts(5).head()->settext("two\r\nlines"); }},
        {"fraction with a line break", [](tafile &m) { m.fractions(1).head()->setdenominator("1\n0"); }},
        {"header with a line break", [](tafile &m) { m.header2 = "a\rb"; }},
        {"label compartment with /", [](tafile &m) { nthline(m, 20, 0)->label->compartment = "1/2"; }},
        {"label sub-compartment with /", [](tafile &m) { nthline(m, 20, 0)->label->subcompartment = "a/b"; }},
        {"parent compartment with /",
         [](tafile &m) { findcontour(m, "12", "в"_w)->parent->compartment = "1/2"; }},
        {"contour named as an end marker", [](tafile &m) { findcontour(m, "13", "1")->name = "$$"; }},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.what);
        tafile map;
        // Copied and read again for each case, so the damage done by one case does not reach the
        // next.
        ASSERT_TRUE(map.open(copy("v561.a", "map.a"), nullptr, 0, 0, false));
        const std::string before = readbytes(path("map.a"));
        c.spoil(map);
        map.saved = 0;
        EXPECT_FALSE(map.save(path("map.a")));
        EXPECT_EQ(map.saved, 0);
        EXPECT_EQ(readbytes(path("map.a")), before);
        ASSERT_FALSE(messages().empty());
        EXPECT_EQ(messages().back().substr(0, 5), "save ");
    }
    // A "/" where the reader takes the rest of the line is harmless.
    tafile map;
    ASSERT_TRUE(map.open(copy("v561.a", "map.a"), nullptr, 0, 0, false));
    // The same text was refused as a compartment above. Here it comes last, after the "/" that
    // divides the two names, so its own "/" cannot be mistaken for the divider.
    findcontour(map, "12", "в"_w)->parent->subcompartment = "1/2";
    map.texts(5).head()->settext("a/b");
    ASSERT_TRUE(map.save(path("slash.a")));
    tafile back;
    ASSERT_TRUE(back.open(path("slash.a"), nullptr, 0, 0, false));
    EXPECT_EQ(findcontour(back, "12", "в"_w)->parent->subcompartment, "1/2");
    EXPECT_EQ(back.texts(5).head()->text(), "a/b");
}

// The file is given an origin 100 and 50 further on than the map's, so each of its elements has to
// move by that much: a point at (100, 0) in the file ends up at (200, 50).
TEST_F(AfileTest, AppendingMovesTheFileOntoTheMapsOrigin)
{
    std::string bytes = readbytes(fixtures / "v561.a");
    const std::string origin = "8540000.00 4720000.00";
    bytes.replace(bytes.find(origin), origin.size(), "8540100.00 4720050.00");
    writebytes(path("moved.a"), bytes);

    tafile map;
    ASSERT_TRUE(map.open(copy("v558.a"), nullptr, 0, 0, false));
    const tfloatrect view = map.lastview;
    tline *own = nthline(map, 10, 0);
    // Copied before the append, because the new lines put their points into the same store.
    const auto ownpoints = points(map, *own);
    ASSERT_TRUE(map.addfile(path("moved.a"), nullptr, map.originx, map.originy));
    // Adding a file is a change to the map, unlike opening one.
    EXPECT_EQ(map.saved, 0);
    EXPECT_EQ(map.originx, 8540000.0);
    EXPECT_EQ(map.lastview.Right, view.Right) << "the map keeps its view";
    EXPECT_EQ(points(map, *own), ownpoints) << "the map's own lines stay";
    // Line 3 of the file is the first of type 11.
    EXPECT_EQ(points(map, *nthline(map, 11, 0)).front(), (std::pair<float, float>{200, 50}));
    EXPECT_EQ(map.texts(5).count(), 3u);
    bool moved = false;
    // Looks through all the texts of the type and makes no assumption about where in the list the
    // appended ones were put.
    for (const ttext *t : map.texts(5))
        moved |= t->x() == 300.0f && t->y() == 300.0f;
    EXPECT_TRUE(moved);
    EXPECT_EQ(map.signs(28).head()->x(), 120.0f);
    EXPECT_EQ(map.blocks().at(0)->blockref()->x, 400.0f);
    // Rings of the appended contours find the appended lines, not the map's
    // own lines of the same numbers.
    tcontour *b = nullptr;
    // Goes to the end and keeps the last match, so a contour of the same name that the map already
    // had is passed over in favour of one listed after it.
    for (tcontour *c = map.otdels().at(0)->contours; c; c = c->next)
        if (c->name == "б"_w)
            b = c;
    ASSERT_TRUE(b);
    // Both files number their lines from 1. A ring bound through the map's own numbers would find
    // this line and could still have a believable area, so the object itself is compared.
    EXPECT_NE(b->ring()[1].line, own);
    EXPECT_EQ(b->area, 10000.0f);
}

TEST_F(AfileTest, DamagedFilesAreReportedNotReadPast)
{
    const std::string bytes = readbytes(fixtures / "v561.a");
    int refused = 0;
    // Cuts the file at each thirteenth byte, beginning with an empty file. A cut may end in false,
    // in a map that reads or in tgeneralerror; any other exception fails the test.
    for (std::size_t n = 0; n < bytes.size(); n += 13) {
        writebytes(path("cut.a"), bytes.substr(0, n));
        tafile map;
        try {
            map.open(path("cut.a"), nullptr, 0, 0, false);
        } catch (const tgeneralerror &) {
            ++refused;
            EXPECT_EQ(map.loaded, 1) << "the map is still usable after " << n << " bytes";
        }
    }
    EXPECT_GT(refused, 0);
    // Cut anywhere in the block sections, before their last end line: refused,
    // never read as a map without its blocks (which the next save would keep).
    const std::size_t defs = bytes.find("0 BeginDefs"), last = bytes.rfind("0 EndBlocks");
    ASSERT_NE(defs, std::string::npos);
    ASSERT_NE(last, std::string::npos);
    // The cuts fall at the start of the definitions, inside them, just before their end line,
    // inside the blocks and just before the last end line. substr leaves out the byte at n, so the
    // line found there is gone completely.
    for (const std::size_t n :
         {defs, defs + 20, bytes.find("0 EndDefs"), bytes.rfind("0 BeginBlocks") + 15, last}) {
        writebytes(path("cut.a"), bytes.substr(0, n));
        tafile map;
        EXPECT_THROW(map.open(path("cut.a"), nullptr, 0, 0, false), tgeneralerror) << n;
    }
    // A line whose points never end: the reading stops at the end of the file.
    const std::string lines = "  0.0 1  10 0 1 0.00 0 32767 0 20\r\n";
    writebytes(path("bad.a"), bytes.substr(0, bytes.find(lines) + lines.size()) + "1 2 x3 4 5\r\n");
    tafile map;
    EXPECT_THROW(map.open(path("bad.a"), nullptr, 0, 0, false), tgeneralerror);
    EXPECT_EQ(map.loaded, 1);
    EXPECT_EQ(map.lines(10).head, nullptr) << "a line whose points did not end is not filed";
}

TEST_F(AfileTest, GaugeFollowsTheLinesRead)
{
    // Steps are counted in hundredths of the file and not in lines, so exactly 100 have to be made
    // whatever the length of the file: fewer would leave the bar short, and more would run past
    // its end.
    tcountingprogress gauge;
    tafile map;
    ASSERT_TRUE(map.open(copy("v561.a"), &gauge, 0, 0, false));
    EXPECT_EQ(gauge.range, 100);
    EXPECT_EQ(gauge.steps, 100);
}

} // namespace
