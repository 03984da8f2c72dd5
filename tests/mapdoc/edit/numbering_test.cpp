// Renumbering compartments and sub-compartments, outside numbers and the merge
// of two neighbouring sub-compartments, on little maps built on the spot.
#include "mapdoc/edit/numbering.h"

#include "foundation/undo.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/edit/editcmds.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/otdels.h"
#include "tests/mapdoc/mapfixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{

// Compartment "12" with "1" (the square 0..100) and "2" (100..200) sharing the
// line s at x = 100, "3" far off; compartment "13" with "1" beside "2".
class Numbering : public ::testing::Test
{
  protected:
    // Line s runs from (100, 100) down to (100, 0) and is taken forwards in both rings, so p comes
    // out clockwise and q counter-clockwise. Line b is shared by q and other, which gives two
    // contours with a common line in different compartments.
    void SetUp() override
    {
        o12 = maptest::otdel(m, "12");
        o13 = maptest::otdel(m, "13");
        a = maptest::addline(m, {{100, 0}, {0, 0}, {0, 100}, {100, 100}});
        s = maptest::addline(m, {{100, 100}, {100, 0}});
        b = maptest::addline(m, {{100, 0}, {200, 0}, {200, 100}, {100, 100}});
        c = maptest::addline(m, {{200, 0}, {300, 0}, {300, 100}, {200, 100}});
        p = maptest::addring(m, o12, "1", {{a, true}, {s, true}});
        q = maptest::addring(m, o12, "2", {{b, true}, {s, true}});
        far = maptest::addoutline(m, o12, "3", {{500, 500}, {600, 500}, {600, 600}});
        other = maptest::addring(m, o13, "1", {{c, true}, {b, false}});
        // Adding the rings leaves the map marked as changed, so the flag is set back to 1; a 0
        // seen later then comes from the call under test.
        m.saved = 1;
    }

    static std::vector<tline *> lines(const tcontour &contour)
    {
        std::vector<tline *> out;
        for (const tlinelink &l : contour.ring())
            out.push_back(l.line);
        return out;
    }
    // Walks the next chain from its head, so a comparison checks the filing order as well as the
    // names.
    std::vector<std::string> names(const totdel *entry) const
    {
        std::vector<std::string> out;
        for (tcontour *k = entry->contours; k; k = k->next)
            out.push_back(k->name);
        return out;
    }

    tafile m;
    totdel *o12 = nullptr, *o13 = nullptr;
    tline *a = nullptr, *s = nullptr, *b = nullptr, *c = nullptr;
    tcontour *p = nullptr, *q = nullptr, *far = nullptr, *other = nullptr;
};

TEST_F(Numbering, CompartmentRenamesAreRefusedOntoAnotherAndMarkTheMapChanged)
{
    // The calls that change nothing come first, while saved is still 1: "13" is taken, " 12 " is
    // the old name once trimmed, and a blank name counts as no change.
    EXPECT_EQ(renumberotdel(m, *o12, "13"), tnumbering::exists);
    EXPECT_EQ(renumberotdel(m, *o12, " 12 "), tnumbering::unchanged);
    EXPECT_EQ(renumberotdel(m, *o12, "  "), tnumbering::unchanged);
    EXPECT_EQ(o12->name, "12");
    EXPECT_EQ(m.saved, 1);
    EXPECT_EQ(renumberotdel(m, *o12, "14"), tnumbering::changed);
    EXPECT_EQ(o12->name, "14");
    EXPECT_EQ(p->compartment, "14");
    totdel *found = nullptr;
    EXPECT_TRUE(m.findotdel("14", found));
    EXPECT_EQ(found, o12);
    // Closing asks about it.
    EXPECT_EQ(m.saved, 0);
}

struct tpodcase {
    const char *what;
    const char *otdel, *pod;
    tnumbering result;
    std::vector<std::string> in12, in13;
};

TEST_F(Numbering, SubCompartmentRenamesStayOrMoveToAnExistingCompartment)
{
    // The cases run in turn on the same q and build on each other: it stays "2" for three of them,
    // becomes "4" in "12", then "0" in "13". The lists keep name order, so "4" goes after "3" and
    // "0" ahead of "1".
    const tpodcase cases[] = {
        {"unchanged", "12", "2", tnumbering::unchanged, {"1", "2", "3"}, {"1"}},
        {"an empty field", "12", " ", tnumbering::unchanged, {"1", "2", "3"}, {"1"}},
        {"no such compartment", "15", "2", tnumbering::missing, {"1", "2", "3"}, {"1"}},
        {"new name, same compartment", "12", "4", tnumbering::changed, {"1", "3", "4"}, {"1"}},
        {"into another compartment", "13", "0", tnumbering::changed, {"1", "3"}, {"0", "1"}},
    };
    for (const tpodcase &k : cases) {
        SCOPED_TRACE(k.what);
        m.saved = 1;
        EXPECT_EQ(renumberpodotdel(m, *q, k.otdel, k.pod), k.result);
        EXPECT_EQ(names(o12), k.in12);
        EXPECT_EQ(names(o13), k.in13);
        EXPECT_EQ(m.saved, k.result == tnumbering::changed ? 0 : 1);
        // Its lines still list it wherever it went.
        EXPECT_TRUE(s->usedbycontour(q));
    }
    EXPECT_EQ(q->owner, o13);
    EXPECT_EQ(q->compartment, "13");
}

TEST_F(Numbering, OutsideNumberIsSetAndRemovedWhenEitherFieldIsEmpty)
{
    setoutsidenumber(m, *q, " 7 ", "а");
    ASSERT_TRUE(q->parent);
    EXPECT_EQ(q->parent->compartment, "7");
    EXPECT_EQ(q->parent->subcompartment, "а");
    EXPECT_EQ(m.saved, 0);
    // Each round first sets a full number, so there is a parent to remove. One round has an empty
    // compartment, the other a sub-compartment of a single space, which trims to nothing.
    for (const auto &[o, pod] : {std::pair{"", "а"}, std::pair{"7", " "}}) {
        setoutsidenumber(m, *q, "7", "б");
        m.saved = 1;
        setoutsidenumber(m, *q, o, pod);
        EXPECT_FALSE(q->parent);
        EXPECT_EQ(m.saved, 0);
    }
    // With no outside number left to remove, clearing is not a change and the flag stays 1.
    m.saved = 1;
    setoutsidenumber(m, *q, "", "");
    EXPECT_EQ(m.saved, 1);
}

TEST_F(Numbering, MergeChecksAndRings)
{
    EXPECT_EQ(checkmerge(*p, *q), tmergecheck::ok);
    // These two share line b, so the refusal comes from the compartments alone. The contour far is
    // the opposite case: the right compartment, but no line in common with p.
    EXPECT_EQ(checkmerge(*q, *other), tmergecheck::otherotdel);
    EXPECT_EQ(checkmerge(*p, *p), tmergecheck::same);
    EXPECT_EQ(checkmerge(*p, *far), tmergecheck::notadjacent);

    // Opposite orientations (p runs clockwise, q counter-clockwise) and the
    // same one: either way one ring round both, without the shared line.
    tcontour *same = maptest::addring(m, o12, "5", {{s, false}, {b, false}});
    // The contour same covers the square of q with both lines reversed: s up from (100, 0) to
    // (100, 100), then b back from there to (100, 0), which is clockwise like p.
    ASSERT_NE(p->orientation, q->orientation);
    ASSERT_EQ(p->orientation, same->orientation);
    for (tcontour *right : {q, same}) {
        SCOPED_TRACE(right->name);
        std::unique_ptr<tcontour> r = mergedring(*p, *right);
        ASSERT_TRUE(r);
        // Line a ends at (100, 100), where b ends as well, so b has to be walked backwards
        // whichever neighbour is given. The ring then encloses 200 by 100, which is 20000.
        EXPECT_EQ(lines(*r), (std::vector<tline *>{a, b}));
        EXPECT_FALSE(r->ringreversed(0));
        EXPECT_TRUE(r->ringreversed(1));
        EXPECT_TRUE(r->calcarea());
        EXPECT_FLOAT_EQ(r->area, 20000);
        EXPECT_EQ(r->compartment, "12");
        // Nothing is filed or listed until the merge is done.
        EXPECT_FALSE(a->usedbycontour(r.get()));
    }
    // A contour on the same lines as p shares every one of them.
    tcontour *twin = maptest::addring(m, o12, "6", {{a, true}, {s, true}});
    EXPECT_EQ(checkmerge(*p, *twin), tmergecheck::notadjacent);
    EXPECT_EQ(m.saved, 0); // the added rings
}

// Saves the map and returns the whole file, read in binary so that no byte is translated. The
// folder has a fixed name and stays in place, because the merge test opens the saved file from it
// again.
std::string filebytes(tafile &map, const std::string &name)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kv-numbering-test";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / name).string();
    EXPECT_TRUE(map.save(path));
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(Numbering, MergeFilesOneContourAndKeepsNoReferenceToTheTwo)
{
    // The undo command, foundelement and curcontour all refer to the two contours that the merge
    // takes away; each has to be cleared or turned to the new contour.
    m.undo().add(new tmovecmd(m, p, 0, 0));
    m.foundelement = q;
    m.curcontour = p;
    const int32_t contours = contourcounters().contours;
    tcontour *r = mergepodotdeli(m, p, q, mergedring(*p, *q), " 9 ", 100, 50);
    ASSERT_TRUE(r);
    EXPECT_EQ(names(o12), (std::vector<std::string>{"3", "9"}));
    EXPECT_EQ(r->owner, o12);
    EXPECT_EQ(m.curotdel, o12);
    EXPECT_EQ(m.curcontour, r);
    EXPECT_EQ(m.foundelement, nullptr);
    EXPECT_FLOAT_EQ(r->area, 20000);
    EXPECT_EQ(r->labelx, 100);
    // The shared line still exists but borders no contour now, while b must keep other beside the
    // new one.
    EXPECT_TRUE(s->contours().empty());
    EXPECT_EQ(std::vector<tlinecontour *>(a->contours().begin(), a->contours().end()),
              std::vector<tlinecontour *>{r});
    EXPECT_TRUE(b->usedbycontour(r));
    EXPECT_TRUE(b->usedbycontour(other));
    // Two contours go and one comes, so the counter ends one lower than before the call.
    EXPECT_EQ(contourcounters().contours, contours - 1);
    EXPECT_EQ(m.undo().count(), 0);
    EXPECT_EQ(m.saved, 0);

    // The map saved reads back as it was saved; the reader fills in the
    // header's defaults, so the elements are compared.
    const auto elements = [](const std::string &bytes) { return bytes.substr(bytes.find("ENDPARA")); };
    const std::string saved = filebytes(m, "merged.a");
    tafile back;
    ASSERT_TRUE(
        back.open((std::filesystem::temp_directory_path() / "kv-numbering-test" / "merged.a").string(),
                  nullptr, 0, 0, false));
    EXPECT_EQ(elements(filebytes(back, "again.a")), elements(saved));
}

} // namespace
