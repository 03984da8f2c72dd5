/*
 * Checks the moving of a whole map: plane shifts, turns, scalings and fitted pairs, conversion
 * between coordinate systems with the new name and file, and registration of the result. Many of
 * the tests fill a map with elements of several kinds, take a flat list of their coordinates
 * before the call, and compare the list afterwards with a formula or with the conversion of a
 * single point. In-memory fakes replace the project register, the cadastral files, their
 * transformer and the progress window; several keep logs, so the order of calls can be compared
 * too. They are installed through global setters, so the fixture has to undo them after each test.
 */
#include "mapdoc/edit/maptrans.h"

#include "foundation/ask.h"
#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/gobject.h"
#include "foundation/pointstore.h"
#include "foundation/progress.h"
#include "geodesy/affine.h"
#include "geodesy/cstransform.h"
#include "geodesy/csystem.h"
#include "geodesy/transtable.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/blocks.h"
#include "mapdoc/services/cadsvc.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/errmarkers.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/elements/otdels.h"
#include "mapdoc/services/registration.h"
#include "mapdoc/services/shellsvc.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

namespace fs = std::filesystem;

using tpointfn = std::function<tfloatpoint(tfloatpoint)>;

// Binary mode keeps the "\r\n" line ends that the report tests search for. A file that can't be
// opened gives an empty string, so a later search in it finds nothing.
std::string readtext(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A register in memory that logs what the registration asks of it.
class tfakeregister : public tregisterservice
{
  public:
    void close() override { log.push_back("close"); }
    // A miss is not an empty answer: the row comes back with the code, the year 1900 and the
    // uppercased path filled in, and only the return value tells the caller that it is new. The
    // path is logged as it was passed, before it is uppercased.
    bool find(std::string_view gs, std::string_view path, tprojectentry &row) override
    {
        log.push_back("find " + std::string(path));
        const auto it = rows.find(key(gs, path));
        if (it == rows.end()) {
            row = tprojectentry{};
            row.gs = gs;
            row.god = 1900;
            row.path = cp1251::uppercase(path);
            return false;
        }
        row = it->second;
        return true;
    }
    // The row is passed by reference because the id travels back in it. A known key keeps its
    // stored id whatever the caller put there; a new one gets the largest id plus one, so a
    // register holding only id 7 gives 8, and an empty one gives 1.
    void save(std::string_view gs, std::string_view path, tprojectentry &row) override
    {
        log.push_back("save " + std::string(path));
        const auto it = rows.find(key(gs, path));
        if (it != rows.end()) {
            row.projid = it->second.projid;
        } else {
            int32_t largest = 0;
            for (const auto &[k, r] : rows)
                largest = std::max(largest, r.projid);
            row.projid = largest + 1;
        }
        rows[key(gs, path)] = row;
    }
    void savecadloc(const tcadlocentry &location) override { locations.push_back(location); }

    // Only the path is uppercased; the code is used as it comes. Tests open a map with "ab" and
    // look for "AB;PLAN_1970K5.A", so the code must already be in capitals when it reaches the
    // register.
    static std::string key(std::string_view gs, std::string_view path)
    {
        return std::string(gs) + ";" + cp1251::uppercase(path);
    }

    // Keyed by key(), so tests that put a row in or look one up have to build the same string.
    std::map<std::string, tprojectentry> rows;
    std::vector<tcadlocentry> locations;
    std::vector<std::string> log;
};

// A cadastral file reduced to its name, system and zeml code. The painting and searching calls do
// nothing or report no hit, since the tests here only ask which files are picked and what is
// written about them.
class tfakecadfile : public tafilec
{
  public:
    tfakecadfile(std::string name, int32_t system, std::string zeml = {})
        : name_(std::move(name)), system_(system), zeml_(std::move(zeml))
    {
    }
    const std::string &name() const override { return name_; }
    int32_t csystem() const override { return system_; }
    bool shown() const override { return true; }
    void setshown(bool) override {}
    std::string ftype() const override { return "CAD"; }
    std::string zemlcode() const override { return zeml_; }
    void setzeml(std::string_view ekatte) override { zeml_ = ekatte; }
    void paint(const bool &, trealcanvas &) override {}
    void paintthemes(const bool &, trealcanvas &) override {}
    bool findline(trealcanvas &, float, float, float &, float &, int32_t &, double &, tline *&) override
    {
        return false;
    }
    bool locateobject(int32_t, std::string_view, int32_t) override { return false; }

    std::string name_;
    int32_t system_;
    std::string zeml_;
};

// Logs every call, so that a test sees which files were converted, how and in what order.
class tfakecadtransformer : public tcadtransformer
{
  public:
    // The log takes the file's name at the time of the call, which is the old one as long as
    // rename comes later. Origins are cut to whole numbers to keep the expected strings free of
    // decimals; " shift " appears only when that flag is set.
    void transform(tafilec &file, const tcstransform &, bool shift, double originx, double originy) override
    {
        log.push_back("transform " + file.name() + (shift ? " shift " : " ") + std::to_string(long(originx)) +
                      "," + std::to_string(long(originy)));
    }
    void rename(tafilec &file, const std::string &name, int32_t csystem) override
    {
        // The cast is unchecked and holds only because the tests put nothing but tfakecadfile
        // objects into a map's cadastral list.
        auto &f = static_cast<tfakecadfile &>(file);
        f.name_ = name;
        f.system_ = csystem;
    }
    // Both the file's current name and the name to save under are logged. They are equal in the
    // expected logs, which shows that rename ran before save.
    bool save(tafilec &file, const std::string &name, bool backup) override
    {
        log.push_back("save " + file.name() + " as " + name + (backup ? " backup" : ""));
        return true;
    }
    std::vector<std::string> log;
};

// The captions go to a vector owned by the test, because the window itself is gone by the time
// they are compared. The destructor adds "(freed)", so the list also proves that the window was
// released, and after which caption.
class tcaptions : public tprogress
{
  public:
    explicit tcaptions(std::vector<std::string> &out) : out_(out) {}
    ~tcaptions() override { out_.push_back("(freed)"); }
    void setrange(int64_t) override {}
    void setcaption(std::string_view caption) override { out_.emplace_back(caption); }
    void stepit() override {}

  private:
    std::vector<std::string> &out_;
};

// A stand-in entry with chosen centres, for the rounding of the new origin.
class tcentredentry : public tcstransform
{
  public:
    // The shift is the target centre less the source centre. With a source of (0, 0) the target is
    // the shift itself, northing first.
    tcentredentry(tnortheast source, tnortheast target) { setcentres(source, target); }
};

// Holds one map, a register and a scripted asker for each test, and the helpers that build
// elements and read their positions back. Helpers work on the current map member, so a test may
// replace the map and go on using them.
class MapTrans : public ::testing::Test
{
  protected:
    // Settings, tables and options are global and would otherwise carry over from the test before.
    // The conversion tables are built here because tests fetch their entries with
    // transtables().cell().
    void SetUp() override
    {
        shellsettings().reset();
        enginevars().reset();
        nomtables().reset();
        maptransoptions().reset();
        inittranstables();
        dir = kvtest::uniquetempdir("kv_maptrans");
        // Starts from an empty directory, so a file found later was written by the test itself.
        fs::remove_all(dir);
        fs::create_directories(dir);
        shellsettings().datadir = enginepath(dir) + "/";
        setregisterservice(&reg);
        map = std::make_unique<tafile>();
        // The "_1970K3" part of the name matters: a conversion to cs1970k5 is expected to turn it
        // into "_1970K5". The map's csystem is a separate field that tests set themselves.
        map->name = enginepath(dir / "plan_1970K3.a");
    }
    // The map goes first, while the services it was used with are still installed. The setters are
    // then cleared because they point at the fixture's register or at locals of a test body, none
    // of which may be reached from the next test.
    void TearDown() override
    {
        map.reset();
        setregisterservice(nullptr);
        setcadtransformer(nullptr);
        captionwindowmaker() = nullptr;
        shellsettings().reset();
        fs::remove_all(dir);
    }

    // The points go to the end of the shared store in one run, so the line is described by the
    // first and last index. The list must not be empty, or lastpoint is never set from it. Bounds
    // are computed only once the points are in place.
    tline *addline(const std::vector<tfloatpoint> &pts)
    {
        auto *l = new tline(&map->points(), 1);
        l->firstpoint = map->points().count();
        for (const tfloatpoint &p : pts)
            l->lastpoint = map->points().add(p.x, p.y);
        l->calcbounds();
        map->insertline(l, 1);
        return l;
    }
    // Makes a closed triangle whose last point repeats the first, and links contour and line in
    // both directions. For (100, 100) the corners are (100, 100), (150, 100) and (150, 150), and
    // the label at (120, 110) lies inside.
    tcontour *ring(tcontour *c, float x, float y)
    {
        tline *l = addline({{x, y}, {x + 50, y}, {x + 50, y + 50}, {x, y}});
        c->appendlink(l, true);
        l->addcontour(c);
        c->labelx = x + 20, c->labely = y + 10;
        return c;
    }
    // The type decides where the style comes from: the scaling test relies on type 0 having its
    // own font and type 5 using the shared type table. The new text isn't in the map until the
    // caller inserts it.
    ttext *text(uint8_t type, float x, float y, float angle)
    {
        ttext *t = nullptr;
        newtextat(t, "AB", type, 7, x, y, angle, 0);
        return t;
    }
    tsign *sign(float x, float y, float angle)
    {
        tsign *s = nullptr;
        newsignat(s, 3, x, y, angle);
        return s;
    }

    // Every kind of element that holds a coordinate of its own.
    void fill()
    {
        addline({{110, 120}, {130, 170}, {190, 140}});
        totdel *o = map->addotdel("12");
        o->labelx = 140, o->labely = 150;
        map->insertcontour(o, ring(newpodcontour(), 100, 100));
        tlovrajon *r = map->addlovrajon(3, 1);
        r->labelx = 160, r->labely = 175;
        // ring() returns the base type, so the cast restores the type that newlovcontour() made.
        r->addcontour(static_cast<thuntcontour *>(ring(newlovcontour(), 200, 120)));
        map->inserttext(text(0, 105, 130, 10), 0);
        map->inserttext(text(5, 150, 125, 0), 5);
        map->insertsign(sign(170, 110, 30), 3);
        tdrob *d = nullptr;
        newdrob(d);
        d->MoveTo(120, 180);
        map->insertfraction(d, 1);
        // The order of the block items matters: angles() expects a text at index 0 and a sign at
        // index 1.
        map->blocks().insert(new tblockitem(text(0, 180, 190, 0)));
        map->blocks().insert(new tblockitem(sign(185, 195, 0)));
        auto *ref = new tblockref;
        ref->x = 175, ref->y = 160;
        map->blocks().insert(new tblockitem(ref));
        auto *def = new tblockdef("D");
        // The definition's base point and its text lie near zero, away from the other elements,
        // yet the tests expect them to move by the same formula as the rest of the map.
        def->basex = 10, def->basey = 20;
        def->items().insert(new tblockitem(text(0, 12, 24, 0)));
        map->blockdefs().insert(def);
        map->errmarkers().insert(new terrmarker(5, 115, 185));
        map->refx = {100, 100, 200, 200};
        map->refy = {100, 200, 200, 100};
        // Marked as saved so that a test can tell whether an operation clears the flag.
        map->saved = 1;
    }

    // In a fixed order: store, compartments, hunting regions, texts, signs,
    // fraction labels, block list, definitions, markers, sheet corners.
    std::vector<tfloatpoint> coordinates() const
    {
        std::vector<tfloatpoint> out;
        const tpointstore &store = map->points();
        // Records with a link other than -1 are left out of the comparison.
        for (int32_t i = 0; i < store.count(); ++i)
            if (store.record(i).link == -1)
                out.push_back({store.record(i).x, store.record(i).y});
        // Both lists are viewed through their common base so that one loop can read them: for each
        // entry first its own label, then the labels of its contours in chain order.
        for (const totdellist *list : {static_cast<const totdellist *>(&map->otdels()),
                                       static_cast<const totdellist *>(&map->lovrajons())})
            for (int32_t i = 0; i < list->count(); ++i) {
                out.push_back({list->at(i)->labelx, list->at(i)->labely});
                for (const tcontour *c = list->at(i)->contours; c; c = c->next)
                    out.push_back({c->labelx, c->labely});
            }
        for (uint8_t t : {0, 5})
            for (const ttext *x : map->texts(t))
                out.push_back({x->x(), x->y()});
        for (const tsign &s : map->signs(3))
            out.push_back({s.x(), s.y()});
        for (const tdrob &d : map->fractions(1))
            out.push_back({d.x(), d.y()});
        // An item gives a point for whichever of its text, sign or reference pointers is set. The
        // same reader serves the map's own block list and the items inside each definition.
        auto items = [&](const tblocklist &list) {
            for (int32_t i = 0; i < list.count(); ++i) {
                const tblockitem &it = *list.at(i);
                if (it.text())
                    out.push_back({it.text()->x(), it.text()->y()});
                if (it.sign())
                    out.push_back({it.sign()->x(), it.sign()->y()});
                if (it.blockref())
                    out.push_back({it.blockref()->x, it.blockref()->y});
            }
        };
        items(map->blocks());
        for (int32_t i = 0; i < map->blockdefs().count(); ++i) {
            const tblockdef &def = *map->blockdefs().at(i);
            out.push_back({def.basex, def.basey});
            items(def.items());
        }
        for (int32_t i = 0; i < map->errmarkers().count(); ++i) {
            const auto *m = map->errmarkers().at<terrmarker>(i);
            out.push_back({m->x(), m->y()});
        }
        for (size_t i = 0; i < 4; ++i)
            out.push_back({map->refx[i], map->refy[i]});
        return out;
    }

    // Depends on fill(): it reads fixed positions in the block list and in the first definition,
    // and would dereference missing items on a map that wasn't filled.
    std::vector<float> angles() const
    {
        std::vector<float> out;
        for (uint8_t t : {0, 5})
            for (const ttext *x : map->texts(t))
                out.push_back(x->angle());
        for (const tsign &s : map->signs(3))
            out.push_back(s.angle());
        out.push_back(map->blocks().at(0)->text()->angle());
        out.push_back(map->blocks().at(1)->sign()->angle());
        out.push_back(map->blockdefs().at(0)->items().at(0)->text()->angle());
        return out;
    }

    // Compares by position, so the number in a failure message is an index into the order used by
    // coordinates(). When the counts differ the assertion leaves only this helper, and the calling
    // test goes on with its remaining checks.
    void expectmoved(const std::vector<tfloatpoint> &before, const tpointfn &f, float tolerance)
    {
        const std::vector<tfloatpoint> after = coordinates();
        ASSERT_EQ(after.size(), before.size());
        for (size_t i = 0; i < before.size(); ++i) {
            const tfloatpoint want = f(before[i]);
            EXPECT_NEAR(after[i].x, want.x, tolerance) << "coordinate " << i;
            EXPECT_NEAR(after[i].y, want.y, tolerance) << "coordinate " << i;
        }
    }

    fs::path dir;
    tfakeregister reg;
    std::unique_ptr<tafile> map;
    tscriptedasker asker;
    // Must stay below asker: members are built in order of declaration and destroyed in reverse,
    // so the asker exists for as long as the scope points to it.
    taskerscope scope{&asker};
};

// ---- plane transformations

TEST_F(MapTrans, PlaneTransformationsMoveEveryElementAndTurnTextsWithTheMap)
{
    const double halfpi = std::numbers::pi / 2;
    // Each case pairs the call with a formula worked out independently of it. For the point (110,
    // 120) they give (120, 115) for the shift, (-120, 110) for the first turn, (120, 190) for the
    // second and (120, 160) for the scaling. The turn is the angle in radians that texts and signs
    // should gain.
    struct {
        const char *name;
        std::function<void(taffinetrans &, tafile &)> run;
        tpointfn expected;
        float turn;
    } cases[] = {
        {"translate",
         [](taffinetrans &t, tafile &m) {
             t.shifteast = 10, t.shiftnorth = -5;
             translate(t, m);
         },
         [](tfloatpoint p) {
             return tfloatpoint{p.x + 10, p.y - 5};
         },
         0},
        {"rotate 90 about (0, 0)",
         [](taffinetrans &t, tafile &m) {
             t.angle = 90;
             rotate(t, m);
         },
         [](tfloatpoint p) {
             return tfloatpoint{-p.y, p.x};
         },
         float(halfpi)},
        {"rotate -90 about (150, 150)",
         [](taffinetrans &t, tafile &m) {
             t.angle = -90, t.centreeast = 150, t.centrenorth = 150;
             rotate(t, m);
         },
         [](tfloatpoint p) {
             return tfloatpoint{150 + (p.y - 150), 150 - (p.x - 150)};
         },
         -float(halfpi)},
        {"scale (2, 3) about (100, 100)",
         [](taffinetrans &t, tafile &m) {
             t.scaleeast = 2, t.scalenorth = 3, t.centreeast = 100, t.centrenorth = 100;
             scale(t, m);
         },
         [](tfloatpoint p) {
             return tfloatpoint{100 + 2 * (p.x - 100), 100 + 3 * (p.y - 100)};
         },
         0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        map = std::make_unique<tafile>();
        map->name = enginepath(dir / "plan.a");
        // Element coordinates are relative to this origin. It is set to a non-zero value so that
        // the checks below can show that a plane transformation changes the elements and leaves
        // the origin alone.
        map->originx = 8600000, map->originy = 4600000;
        fill();
        const std::vector<tfloatpoint> before = coordinates();
        const std::vector<float> anglesbefore = angles();
        taffinetrans trans;
        c.run(trans, *map);
        expectmoved(before, c.expected, 1e-3f);
        const std::vector<float> anglesafter = angles();
        // The new angle must be the old one plus the turn with no reduction to a full circle: a
        // level text turned by -90 degrees has to read about -1.5708, not 4.7124.
        for (size_t i = 0; i < anglesbefore.size(); ++i)
            EXPECT_NEAR(anglesafter[i], anglesbefore[i] + c.turn, 1e-6) << "angle " << i;
        EXPECT_EQ(map->saved, 0);
        EXPECT_EQ(map->originx, 8600000);
        EXPECT_EQ(map->originy, 4600000);
        // No pairs: the fit afterwards is the identity again.
        EXPECT_EQ(trans.a1, 1);
        EXPECT_EQ(trans.b1, 0);
        EXPECT_EQ(trans.c1, 0);
        EXPECT_EQ(trans.c2, 0);
        // Extents follow the moved lines.
        const tfloatpoint corner = c.expected({190, 140});
        EXPECT_TRUE(map->extents.containspoint(corner.x, corner.y));
    }
    EXPECT_TRUE(asker.asked().empty());
}

TEST_F(MapTrans, ARotatedTextsBoxTurnsWithIt)
{
    // Long and level: its box is far from square, with or without the stroke fonts loaded.
    ttext &t = *text(0, 150, 150, 0);
    t.settext("ABCDEFGHIJKLMNOP");
    map->inserttext(&t, 0);
    t.CalcBounds();
    float w0 = 0, h0 = 0;
    t.bounds.size(w0, h0);
    // A precondition of the test: with equal sides, the swap checked below could not be told from
    // a box left as it was.
    ASSERT_GT(std::abs(w0 - h0), 1);
    taffinetrans trans;
    trans.angle = 90;
    rotate(trans, *map);
    // A quarter turn swaps the box's sides, and the box is the one of the text as it now lies.
    float w = 0, h = 0;
    t.bounds.size(w, h);
    EXPECT_NEAR(w, h0, 0.01);
    EXPECT_NEAR(h, w0, 0.01);
    // A second text with the same words, position and angle computes its box from scratch.
    // Equality shows that the box in the map isn't merely a turned or enlarged copy of the old
    // one.
    ttext fresh(0);
    fresh.settext(t.text());
    fresh.MoveTo(t.x(), t.y());
    fresh.SetAngle(t.angle());
    fresh.CalcBounds();
    EXPECT_TRUE(fresh.bounds.equals(t.bounds));
}

TEST_F(MapTrans, ScalingGrowsOnlyTheTextsWithAnOwnFont)
{
    fill();
    // Taken by value, because a reference would follow the style as it is scaled and the
    // comparison with the old sizes would mean nothing.
    const ttextstyle own = map->texts(0).head()->style();
    const ttextstyle typed = map->texts(5).head()->style();
    taffinetrans trans;
    trans.scaleeast = 2, trans.scalenorth = 2, trans.centreeast = 100, trans.centrenorth = 100;
    scale(trans, *map);
    const ttextstyle &grown = map->texts(0).head()->style();
    EXPECT_FLOAT_EQ(grown.width, own.width * 2);
    EXPECT_FLOAT_EQ(grown.height, own.height * 2);
    EXPECT_FLOAT_EQ(grown.swidth, own.swidth * 2);
    EXPECT_FLOAT_EQ(grown.sheight, own.sheight * 2);
    EXPECT_FLOAT_EQ(map->texts(5).head()->style().width, typed.width);
    // The table entry is shared by the texts of that type, so scaling one map must not alter it.
    EXPECT_FLOAT_EQ(texttypes()[5].style.height, typed.height);
    // Point 0 is the first one fill() adds, (110, 120). Scaled by 2 about (100, 100) it becomes
    // 100 + 2 * 10 = 120 and 100 + 2 * 20 = 140.
    float x = 0, y = 0;
    map->points().getxy(0, x, y);
    EXPECT_FLOAT_EQ(x, 120);
    EXPECT_FLOAT_EQ(y, 140);
}

TEST_F(MapTrans, FittedPairsMoveTheMapAppendTheReportAndFollowIt)
{
    fill();
    const std::vector<tfloatpoint> before = coordinates();
    taffinetrans trans;
    // Each pair gives the old position and then the new one. All three differ by (5, 7), so the
    // fit is a pure shift. The fit has to be computed with AffineTransform() before applytomap()
    // can use it.
    trans.addpoint(new ttranspoint("1", 0, 0, 5, 7));
    trans.addpoint(new ttranspoint("2", 100, 0, 105, 7));
    trans.addpoint(new ttranspoint("3", 0, 100, 5, 107));
    ASSERT_TRUE(trans.AffineTransform());
    applytomap(trans, *map);
    expectmoved(
        before,
        [](tfloatpoint p) {
            return tfloatpoint{p.x + 5, p.y + 7};
        },
        1e-3f);
    // The pairs now start where they should end: nothing is left to move.
    EXPECT_NEAR(trans.point(1)->oldeast, 105, 1e-9);
    EXPECT_NEAR(trans.c1, 0, 1e-6);
    EXPECT_NEAR(trans.c2, 0, 1e-6);
    // The report lies beside the map under the same base name, with the extension "af".
    const std::string report = readtext(dir / "plan_1970K3.af");
    EXPECT_NE(report.find("a1=       1.00   b1=   0.000000   c1=   5.000000\r\n"), std::string::npos)
        << report;
}

TEST_F(MapTrans, ATranslationAppendsItsCoefficientsToTheReport)
{
    fill();
    taffinetrans trans;
    trans.shifteast = 12.5;
    translate(trans, *map);
    // Run twice on purpose: the second report must follow the first in the file, not replace it.
    // Its c1 is again 12.5 and not 25, since each report describes its own step.
    translate(trans, *map);
    const std::string report = readtext(dir / "plan_1970K3.af");
    const std::string line = "a1=       1.00   b1=   0.000000   c1=  12.500000\r\n";
    const size_t first = report.find(line);
    ASSERT_NE(first, std::string::npos) << report;
    EXPECT_NE(report.find(line, first + 1), std::string::npos);
}

// ---- the source area of an entry

TEST_F(MapTrans, InsideAreaTestsEveryElementBoundsIncluded)
{
    const tcstransform &entry = *transtables().cell(cs1970k3, cs1970k5);
    const tnortheast lo = entry.sourcemin(), hi = entry.sourcemax();
    map->originx = 8650000, map->originy = 4650000;
    // The limits of the area are full coordinates, while elements are stored relative to the map's
    // origin, so the origin is taken off before an element is placed against them.
    const float maxx = float(hi.e - map->originx), miny = float(lo.n - map->originy);
    fill();
    EXPECT_TRUE(insidearea(*map, entry));

    // Each case puts one element of a different kind outside an otherwise accepted map, so a kind
    // that the check passed over would show up as a failure by name.
    struct {
        const char *name;
        std::function<void(tafile &)> place;
    } cases[] = {
        {"a sign just past the largest easting", [&](tafile &m) { m.insertsign(sign(maxx + 1, 150, 0), 7); }},
        {"a fraction label below the smallest northing",
         [&](tafile &m) {
             tdrob *d = nullptr;
             newdrob(d);
             d->MoveTo(150, miny - 1);
             m.insertfraction(d, 2);
         }},
        {"a hunting region's label", [&](tafile &m) { m.lovrajons().at(0)->labelx = maxx + 1; }},
        {"a point of the store", [&](tafile &m) { m.points().add(maxx + 5, 150); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh map for each case, because the outlying element of the case before would make
        // the check fail by itself.
        map = std::make_unique<tafile>();
        map->originx = 8650000, map->originy = 4650000;
        fill();
        c.place(*map);
        EXPECT_FALSE(insidearea(*map, entry));
    }

    // A point on the bound is inside.
    map = std::make_unique<tafile>();
    map->originx = 8650000, map->originy = 4650000;
    // The easting is rounded down before it is narrowed to float, so that it can't end up just
    // above the bound. The northing stays one unit inside, which leaves the easting as the value
    // being tested.
    map->insertsign(sign(float(std::floor(hi.e) - map->originx), float(lo.n - map->originy) + 1, 0), 7);
    EXPECT_TRUE(insidearea(*map, entry));
}

// ---- conversion between coordinate systems

TEST_F(MapTrans, ConversionMovesEveryElementAsTheTableConvertsAPoint)
{
    const tcstransform &entry = *transtables().cell(cs1970k3, cs1970k5);
    ASSERT_TRUE(entry.canconvert());
    map->originx = 8600000, map->originy = 4600000;
    map->csystem = cs1970k3;
    // Gives the map a code; without one the registration checked at the end would not take place.
    map->gs().open("ab", map->name);
    fill();
    std::vector<std::string> captions;
    captionwindowmaker() = [&] { return std::make_unique<tcaptions>(captions); };
    // Taken before the call, while the coordinates are still relative to the old origin.
    const std::vector<tfloatpoint> before = coordinates();

    transform(*map, entry, cs1970k3, cs1970k5);

    // Shift (21706, 739936) in whole 100000s.
    EXPECT_EQ(map->originx, 9300000);
    EXPECT_EQ(map->originy, 4600000);
    expectmoved(
        before,
        [](tfloatpoint p) {
            // The expected value is built in double: add the old origin, convert the full point in
            // place, take off the new origin. Narrowing to float comes last, when the numbers are
            // small again.
            tmapxy full{p.x + 8600000.0, p.y + 4600000.0};
            EXPECT_TRUE(transformpoint(cs1970k3, cs1970k5, full));
            return tfloatpoint{float(full.x - 9300000), float(full.y - 4600000)};
        },
        0.01f);
    EXPECT_EQ(map->csystem, cs1970k5);
    EXPECT_EQ(map->name, enginepath(dir / "plan_1970K5.a"));
    EXPECT_EQ(map->saved, 1);
    EXPECT_TRUE(fs::exists(dir / "plan_1970K5.a"));
    EXPECT_FALSE(fs::exists(dir / "plan_1970K3.a"));
    // The first caption names the old file and the second the new one, so the map is renamed
    // between converting and saving. The window is released last.
    const std::vector<std::string> want = {std::string("Трансформация на plan_1970K3.a"_w),
                                           std::string("Запазване на plan_1970K5.a"_w), "(freed)"};
    EXPECT_EQ(captions, want);
    // Registered under the new name with the new system.
    ASSERT_EQ(reg.rows.count("AB;PLAN_1970K5.A"), 1u);
    EXPECT_EQ(reg.rows["AB;PLAN_1970K5.A"].cs, cs1970k5);
    EXPECT_EQ(map->projid, reg.rows["AB;PLAN_1970K5.A"].projid);
    EXPECT_TRUE(asker.asked().empty());
}

TEST_F(MapTrans, TheNewOriginIsTheShiftInWhole100000s)
{
    // The shift is given northing first, the expected x and y easting first. In the last case both
    // values fall on a half: 3.5 steps go to 4 and 2.5 go to 2, each to the even neighbour.
    struct {
        tnortheast shift;
        double x, y;
    } cases[] = {
        {{-4100000.2, 500123.7}, 500000, -4100000},
        {{149999.9, -50000.0}, 0, 100000}, // -0.5 rounds to even, 1.499999 down
        {{250000, 350000}, 400000, 200000},
    };
    for (const auto &c : cases) {
        map = std::make_unique<tafile>();
        map->name = enginepath(dir / "m_1970K3.a");
        map->originx = 8600000, map->originy = 4600000;
        map->csystem = cs1970k3;
        const tcentredentry entry({0, 0}, c.shift);
        transform(*map, entry, cs1970k3, cs1970k5);
        EXPECT_EQ(map->originx, 8600000 + c.x) << c.shift.e;
        EXPECT_EQ(map->originy, 4600000 + c.y) << c.shift.n;
    }
}

TEST_F(MapTrans, AMapInAnotherSystemIsOnlyRegisteredUnderItsName)
{
    map->csystem = cs1970k5;
    map->gs().open("ab", map->name);
    fill();
    const std::vector<tfloatpoint> before = coordinates();
    // The source system given is cs1970k3 while the map is in cs1970k5, so the map isn't
    // converted. It keeps its name, and no file is written.
    transform(*map, *transtables().cell(cs1970k3, cs1970k5), cs1970k3, cs1970k5);
    expectmoved(
        before, [](tfloatpoint p) { return p; }, 0);
    EXPECT_EQ(map->name, enginepath(dir / "plan_1970K3.a"));
    EXPECT_EQ(map->csystem, cs1970k5);
    EXPECT_EQ(map->saved, 1);
    EXPECT_FALSE(fs::exists(dir / "plan_1970K3.a"));
    EXPECT_EQ(reg.rows.count("AB;PLAN_1970K3.A"), 1u);
}

TEST_F(MapTrans, CadastralFilesQualifyByTheirSystemAndTheForestryChoice)
{
    tfakecadtransformer cad;
    setcadtransformer(&cad);
    const std::string d = enginepath(dir) + "/";
    struct {
        bool forestry;
        std::vector<std::string> log;
        std::string mapname;
    } cases[] = {
        // Off: only the files in the source system other than the map's.
        {false,
         {"transform " + d + "c_1970K5.cad 8600000,4600000",
          "save " + d + "c_1970K9.cad as " + d + "c_1970K9.cad backup"},
         d + "plan_1970K3.a"},
        // On: only those in the map's system, converted after the map to its new origin.
        {true,
         {"transform " + d + "a_1970K3.cad 9300000,4600000",
          "save " + d + "a_1970K5.cad as " + d + "a_1970K5.cad backup"},
         d + "plan_1970K5.a"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.forestry);
        // One transformer serves both cases, so the log of the first has to be emptied.
        cad.log.clear();
        maptransoptions().transforestry = c.forestry;
        map = std::make_unique<tafile>();
        map->name = d + "plan_1970K3.a";
        map->originx = 8600000, map->originy = 4600000;
        map->csystem = cs1970k3;
        // One file in each of three systems. The file in cs1970k9 appears in neither log, as it
        // matches neither source.
        map->cadastres().insert(std::make_unique<tfakecadfile>(d + "a_1970K3.cad", cs1970k3));
        map->cadastres().insert(std::make_unique<tfakecadfile>(d + "b_1970K9.cad", cs1970k9));
        map->cadastres().insert(std::make_unique<tfakecadfile>(d + "c_1970K5.cad", cs1970k5));
        // With the choice off, the source is the system of the third file and the map stays as it
        // is, so the file is converted to the old origin 8600000. With it on, the source is the
        // map's own system, and the first file gets the new origin 9300000.
        const int32_t source = c.forestry ? cs1970k3 : cs1970k5;
        const int32_t target = c.forestry ? cs1970k5 : cs1970k9;
        // The same table entry is passed in both cases. The fake transformer ignores it, so the
        // outcome depends on the source and target arguments.
        transform(*map, *transtables().cell(cs1970k3, cs1970k5), source, target);
        EXPECT_EQ(cad.log, c.log);
        EXPECT_EQ(map->name, c.mapname);
        EXPECT_EQ(map->csystem, c.forestry ? cs1970k5 : cs1970k3);
    }
}

// ---- registration

TEST_F(MapTrans, RegistrationFindsOrCreatesTheRow)
{
    map->gs().open("ab", map->name);
    map->csystem = cs1970k9;
    map->exchangefirm = wintomik("Пирин"_w);
    // The text after the date must be dropped: the row is expected to hold "12.03.2019" and the
    // year 2019.
    map->exchangedate = "12.03.2019 extra";
    tprojectentry other;
    other.projid = 7;
    other.gs = "AB";
    other.path = "OTHER.A";
    // A row of another project with id 7, so the new row must get 8 and not 1.
    reg.rows[tfakeregister::key("AB", "other.a")] = other;
    // Only this file has a zeml code. The next one has none and must leave no location, which is
    // why a single location is expected.
    map->cadastres().insert(std::make_unique<tfakecadfile>(enginepath(dir / "z.cad"), cs1970k9, "12345"));
    map->cadastres().insert(std::make_unique<tfakecadfile>(enginepath(dir / "y.cad"), cs1970k9));

    registerproject(*map, {});
    // The register is closed before the search, and it is asked by file name without the
    // directory.
    EXPECT_EQ(reg.log, (std::vector<std::string>{"close", "find plan_1970K3.a", "save plan_1970K3.a"}));
    const tprojectentry &row = reg.rows.at("AB;PLAN_1970K3.A");
    EXPECT_EQ(row.projid, 8);
    EXPECT_EQ(row.firma, "Пирин"_w);
    EXPECT_EQ(row.zemdata, "12.03.2019");
    EXPECT_EQ(row.god, 2019);
    EXPECT_EQ(row.cs, cs1970k9);
    EXPECT_EQ(row.path, "PLAN_1970K3.A");
    EXPECT_EQ(map->projid, 8);
    ASSERT_EQ(reg.locations.size(), 1u);
    EXPECT_EQ(reg.locations[0].projid, 8);
    EXPECT_EQ(reg.locations[0].eknm, "12345");
    EXPECT_EQ(reg.locations[0].source, "z.cad");
    EXPECT_EQ(reg.locations[0].ftype, "CAD");
    EXPECT_TRUE(reg.locations[0].visible);

    // Found the second time: nothing is written, the id is the row's.
    reg.log.clear();
    map->projid = 0;
    map->exchangefirm = "other";
    registerproject(*map, {});
    EXPECT_EQ(reg.log, (std::vector<std::string>{"close", "find plan_1970K3.a"}));
    EXPECT_EQ(map->projid, 8);
    EXPECT_EQ(reg.rows.at("AB;PLAN_1970K3.A").firma, "Пирин"_w);
    // The location of the cadastral file is written again even though the project row was found
    // and left alone, so the count goes from 1 to 2.
    EXPECT_EQ(reg.locations.size(), 2u);
}

TEST_F(MapTrans, ARenamedMapStartsFromTheRowOfItsOldName)
{
    map->gs().open("ab", map->name);
    map->csystem = cs1970k5;
    tprojectentry old;
    old.projid = 4;
    old.gs = "AB";
    old.god = 2001;
    old.firma = "F";
    old.path = "PLAN_1970K3.A";
    old.status = 2;
    old.testdate = "01.02.2003";
    old.cs = cs1970k3;
    reg.rows[tfakeregister::key("AB", "plan_1970K3.a")] = old;
    const std::string oldname = map->name;
    // The map is renamed before the call and the old name is passed separately: the register has
    // no row for the new name, so the old name's row supplies the starting values.
    map->name = enginepath(dir / "plan_1970K5.a");
    registerproject(*map, oldname);
    const tprojectentry &row = reg.rows.at("AB;PLAN_1970K5.A");
    // The copied row doesn't keep id 4: it is saved under a new key and gets the next free number.
    // Status, test date and year come from the old row, system and path from the map.
    EXPECT_EQ(row.projid, 5);
    EXPECT_EQ(row.status, 2);
    EXPECT_EQ(row.testdate, "01.02.2003");
    EXPECT_EQ(row.god, 2001);
    EXPECT_EQ(row.cs, cs1970k5);
    EXPECT_EQ(row.path, "PLAN_1970K5.A");
    EXPECT_EQ(map->projid, 5);
    // The old row stays.
    EXPECT_EQ(reg.rows.at("AB;PLAN_1970K3.A").projid, 4);
}

TEST_F(MapTrans, AMapWithoutAForestryCodeIsNotRegistered)
{
    map->projid = 3;
    registerproject(*map, {});
    // Not even the close call is logged, so the register isn't touched at all, and the map keeps
    // the id it had.
    EXPECT_TRUE(reg.log.empty());
    EXPECT_EQ(map->projid, 3);
}

TEST_F(MapTrans, TheYearIsTheNumberAfterTheSecondPoint)
{
    // Fewer than two points, or nothing after the second, gives 0. Digits are read up to the first
    // other character, so "1990x" gives 1990; a short year stays as written, 19 and not 2019; the
    // first two parts needn't be numbers.
    const std::pair<const char *, int32_t> cases[] = {
        {"12.03.2019", 2019}, {"", 0}, {"1.1.19", 19}, {"12.03", 0}, {"12.03.", 0}, {"a.b.1990x", 1990},
    };
    for (const auto &[date, year] : cases)
        EXPECT_EQ(exchangeyear(date), year) << date;
}

} // namespace
