// Merging two neighbouring sub-compartments through the command state
// machine: the two points, the number asked as for a new contour, the label
// that follows the mouse and the click that places it; the prompts, what the
// window is told, and the map's bytes and history after each way it ends.
#include "shell/mapcommands.h"

#include "foundation/cp1251.h"
#include "foundation/realcanvas.h"
#include "foundation/undo.h"
#include "mapdoc/document/afilecoll.h"
#include "mapdoc/document/gs.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/lines.h"
#include "mapdoc/elements/otdels.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/services/shellsvc.h"
#include "shell/settings.h"
#include "tests/mapdoc/mapfixture.h"
#include "tests/shell/fakeview.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// Stands in for the window with the number chooser scripted. The chooser hands over the preset
// number and accepts it unless it is empty, so an empty string plays the user's refusal, and it
// counts its calls so a test can tell whether it was reached at all.
class tview : public kvtest::tfakeview
{
  public:
    tview() : tfakeview("/tmp/kv-merge-test/m.a") {}
    bool targetavailable(tmaptarget target) const override { return target == tmaptarget::contours; }
    bool opentarget(tmaptarget, tafile *, tgobject *) override { return false; }
    bool asknewcontournumber(std::string &mik) override
    {
        ++asked;
        mik = number;
        return !number.empty();
    }

    int asked = 0;
    std::string number = "9";
};

// A label drawn over the map: its number and compartment, and where.
struct tlabel {
    // Equality is defaulted so that whole lists of recorded labels can be compared in one
    // expectation.
    std::string name, compartment;
    float x = 0, y = 0;
    bool operator==(const tlabel &) const = default;
};

// An empty told does not mean success: a refused number and a cancelled label also end without a
// box, so merged has to be given separately. The number of points varies too, because a case that
// fails at its first point lists just that one.
struct tmergecase {
    const char *what;
    std::vector<tfloatpoint> points; // the two sub-compartments, then the label
    std::string number;              // typed in the chooser; empty refuses
    bool cancellabel;                // Esc instead of the label's point
    std::string told;                // the information box, Windows-1251
    bool merged;
};

// GoogleTest finds this by argument lookup and prints the case by name in its failure messages.
void PrintTo(const tmergecase &c, std::ostream *out)
{
    *out << c.what;
}

class Merge : public kvtest::tcommandtest,
              public kvtest::tscriptedinput,
              public ::testing::WithParamInterface<tmergecase>
{
  public:
    // The bases are initialised before the members, so view and cmd are not yet constructed here;
    // the base constructor may bind references to them but must not call them.
    Merge() : tscriptedinput(view, cmd) {}

    void SetUp() override
    {
        tcommandtest::SetUp();
        folder = fs::temp_directory_path() / "kv-merge-test";
        fs::create_directories(folder);
        // The painter is shared state outside the fixture, and its replacement captures this. The
        // old one is kept so that TearDown can put it back before the fixture is destroyed.
        keep = labelpainters().contour;
        labelpainters().contour = [this](tcontour &c, trealcanvas &, tcolor) {
            drawn.push_back({c.name, c.compartment, c.labelx, c.labely});
        };
        tafile &m = map();
        m.gs().open("1234", "");
        // "12/1" and "12/2" share the line x = 500; "12/4" lies apart and
        // "13/3" is of another compartment.
        totdel *o12 = maptest::otdel(m, "12");
        // Line a goes round the left square from (500, 100) to (500, 500) and b round the right
        // one between the same ends. Either closes into a ring with s, and a and b together bound
        // the box from (100, 100) to (900, 500).
        tline *a = maptest::addline(m, {{500, 100}, {100, 100}, {100, 500}, {500, 500}}, 2);
        tline *s = maptest::addline(m, {{500, 500}, {500, 100}}, 2);
        tline *b = maptest::addline(m, {{500, 100}, {900, 100}, {900, 500}, {500, 500}}, 2);
        maptest::addring(m, o12, "1", {{a, true}, {s, true}})->MoveTo(300, 300);
        maptest::addring(m, o12, "2", {{b, true}, {s, true}})->MoveTo(700, 300);
        maptest::addoutline(m, o12, "4", {{100, 600}, {300, 600}, {300, 800}, {100, 800}}, 2)
            ->MoveTo(200, 700);
        maptest::addoutline(m, maptest::otdel(m, "13"), "3", {{600, 600}, {800, 600}, {800, 800}, {600, 800}},
                            2)
            ->MoveTo(700, 700);
        m.calcextents();
        // One history entry and a set saved flag give both a known state that a merge must change
        // and a failed one must leave alone. They are set last, after the map has been built.
        m.undo().add(new tmark);
        m.saved = 1;
    }
    void TearDown() override
    {
        labelpainters().contour = keep;
        tcommandtest::TearDown();
        fs::remove_all(folder);
    }

    // A stand-in for an earlier edit in the undo history.
    class tmark : public tundoitem
    {
      public:
        void undo() override {}
        void redo() override {}
    };

    tafile &map() { return *view.map; }
    // World to client: 1 pixel a map unit, y up.
    void click(tfloatpoint p) { tap(p.x, p.y); }
    // What the overlay draws now.
    void probe()
    {
        // The closure runs when the event loop reaches it, so it records the overlay at that step
        // of the script. Clearing drawn first keeps the labels of an earlier painting out of this
        // snapshot.
        view.script.push_back([this] {
            drawn.clear();
            cmd.paintoverlay(view.world);
            overlays.push_back(drawn);
        });
    }
    std::string bytes(const std::string &name)
    {
        // The saved flag and the map's name are put back after the save, so that taking the bytes
        // does not disturb the state the test checks afterwards.
        const uint8_t saved = map().saved;
        const std::string keepname = map().name;
        EXPECT_TRUE(map().save((folder / name).string()));
        map().saved = saved;
        map().name = keepname;
        std::ifstream in(folder / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Returns null when the map has no such sub-compartment, which is how the test sees that the
    // merged pair is gone.
    tcontour *contour(std::string_view otdel, std::string_view name)
    {
        tcontour *c = nullptr;
        return map().findpodotdel(otdel, name, c) ? c : nullptr;
    }

    fs::path folder;
    tview view;
    // Must stay below view, which its initialiser refers to; members are constructed in order of
    // declaration.
    tmapcommands cmd{view};
    std::function<void(tcontour &, trealcanvas &, tcolor)> keep;
    std::vector<tlabel> drawn;
    std::vector<std::vector<tlabel>> overlays;
};

TEST_P(Merge, EndsAsTheUserLeadsIt)
{
    const tmergecase &c = GetParam();
    view.number = c.number;
    const std::string before = bytes("before.a");
    for (size_t i = 0; i < c.points.size(); ++i) {
        // The label steps are queued before the third click, while the label is still unplaced. A
        // cancelled case breaks out after Esc, so its third point is never clicked.
        if (i == 2) {
            // The merged ring's label waits at the centre of its box, then follows the mouse.
            probe();
            view.script.push_back([this] { cmd.FormMouseMove(at(450, 250)); });
            probe();
            if (c.cancellabel) {
                view.script.push_back([this] { cmd.FormKeyPress(tcharevent{27}); });
                break;
            }
        }
        click(c.points[i]);
    }
    // Everything above only queued events; they are consumed inside this call, and an empty script
    // afterwards shows that the command waited for exactly as many as the case supplies.
    cmd.mergesubcompartments();
    EXPECT_TRUE(view.script.empty());

    std::vector<std::string> prompts{std::string("Посечете първи подотдел"_w)};
    if (c.points.size() > 1)
        prompts.push_back(std::string("Посечете втори подотдел"_w));
    // The number is asked for only once both points have passed the checks, so a case with an
    // error box must leave the chooser's count at zero.
    const bool asked = c.told.empty() && c.points.size() > 1;
    if (asked && !c.number.empty())
        prompts.push_back(std::string("Посочете място за номера"_w));
    const std::vector<std::string> shown(view.prompts.begin(), view.prompts.end());
    // Looks for each expected prompt anywhere in the list; order and additional prompts are not
    // checked.
    for (const std::string &p : prompts)
        EXPECT_NE(std::find(shown.begin(), shown.end(), p), shown.end()) << p;
    EXPECT_EQ(view.infos, c.told.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.told});
    EXPECT_EQ(view.asked, asked ? 1 : 0);
    if (asked && !c.number.empty()) {
        // The merged box spans x 100 to 900 and y 100 to 500, so the label starts at its centre
        // (500, 300), then moves to the mouse at (450, 250). This holds for the cancelled case
        // too.
        const std::vector<std::vector<tlabel>> labels{{{"9", "12", 500, 300}}, {{"9", "12", 450, 250}}};
        EXPECT_EQ(overlays, labels);
        // Asked as for a new contour: the number stays set with the line picking current.
        EXPECT_EQ(cmd.currentcommand(), 66);
        EXPECT_EQ(cmd.newcontournumber(), "9");
    }

    // However the command failed, the map must be byte for byte as before, with its flag, its
    // history entry and both sub-compartments intact.
    if (!c.merged) {
        EXPECT_EQ(bytes("after.a"), before);
        EXPECT_EQ(map().saved, 1);
        EXPECT_EQ(map().undo().count(), 1);
        EXPECT_NE(contour("12", "1"), nullptr);
        EXPECT_NE(contour("12", "2"), nullptr);
        return;
    }
    EXPECT_EQ(contour("12", "1"), nullptr);
    EXPECT_EQ(contour("12", "2"), nullptr);
    tcontour *merged = contour("12", "9");
    ASSERT_NE(merged, nullptr);
    // The two remaining ring members are a and b.
    EXPECT_EQ(merged->ringcount(), 2) << "the shared line is left out";
    // The box is 800 by 400 units, which gives 320000.
    EXPECT_FLOAT_EQ(merged->area, 320000);
    EXPECT_FLOAT_EQ(merged->labelx, 520);
    EXPECT_FLOAT_EQ(merged->labely, 310);
    EXPECT_EQ(map().curcontour, merged);
    EXPECT_EQ(map().saved, 0);
    // The entry added in SetUp is gone as well, so the count falls from 1 to 0.
    EXPECT_EQ(map().undo().count(), 0) << "the merge is not recorded";
    EXPECT_NE(bytes("after.a"), before);
}

const std::vector<tfloatpoint> neighbours{{300, 300}, {700, 300}, {520, 310}};

// In the failing pairs, (310, 310) lies in the same square as (300, 300), (200, 700) in 12/4, 100
// units away from 12/1, and (700, 700) in 13/3. The case names become part of the test names, so
// they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Merge, Merge,
    ::testing::Values(
        tmergecase{"Merged", neighbours, "9", false, "", true},
        tmergecase{"NumberRefused", {{300, 300}, {700, 300}}, "", false, "", false},
        tmergecase{"LabelCancelled", neighbours, "9", true, "", false},
        tmergecase{
            "NothingAtTheFirstPoint", {{50, 50}}, "9", false, std::string(" Не е намерен подотдел"_w), false},
        tmergecase{"OtherCompartment",
                   {{300, 300}, {700, 700}},
                   "9",
                   false,
                   std::string("Подотделите не са в един отдел."_w),
                   false},
        tmergecase{
            "SameTwice", {{300, 300}, {310, 310}}, "9", false, std::string("Подотделите съвпадат."_w), false},
        tmergecase{"NotNeighbours",
                   {{300, 300}, {200, 700}},
                   "9",
                   false,
                   std::string("Подотделите не са съседни."_w),
                   false}),
    [](const ::testing::TestParamInfo<tmergecase> &info) { return std::string(info.param.what); });

} // namespace
