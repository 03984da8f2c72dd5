// The transformation dialog's work without its widgets: the fit's caption,
// labels and grid cells from the pairs, the page fields refused or taken, the
// questions asked, and the map moved by what was taken.
#include "shell/edittrans.h"

#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/pointstore.h"
#include "geodesy/affine.h"
#include "geodesy/csystem.h"
#include "geodesy/transtable.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/edit/maptrans.h"
#include "mapdoc/elements/lines.h"
#include "mapdoc/elements/signs.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace
{

// Elements and pairs hold offsets from this origin, so a full easting of 8501000 is stored as
// 1000. The map's points come back as floats, and at 8500000 a float moves in whole metres, which
// offsets avoid.
constexpr double origineast = 8500000, originnorth = 4600000;

// Makes a std::string of a _w literal, so that pieces of a message can be joined with + below.
std::string w(std::string_view text)
{
    return std::string(text);
}

// East comes before north here, while the grid's columns and fullpair put north first; mixing the
// two orders swaps the axes without a compile error.
struct tpair {
    double oldeast, oldnorth, neweast, newnorth;
};

// Each test gets its own map, transformation and scripted asker. The scope is declared after the
// asker because it is given the asker's address and has to end before the asker does.
class EditTrans : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        map.name = (dir.path() / "map.a").string();
        // x is the easting and y the northing throughout the map, so originx takes the east value.
        map.originx = origineast;
        map.originy = originnorth;
    }
    void addpairs(const std::vector<tpair> &pairs)
    {
        // The name is made before the point is added, so the pair in row r is called r + 1. The
        // tests on cells, new pairs and deletion count on that.
        for (const tpair &p : pairs)
            trans.addpoint(new ttranspoint(std::to_string(trans.points.count() + 1), p.oldeast, p.oldnorth,
                                           p.neweast, p.newnorth));
    }

    kvtest::ttempdir dir{"kv_edittrans"};
    tafile map;
    taffinetrans trans;
    tscriptedasker asker;
    taskerscope scope{&asker};
};

// A known affine map, East' = 2E + 0.5N + 100 and North' = -0.25E + 1.5N - 30.
tpair affinepair(double e, double n)
{
    // For (1000, 0) this gives East' = 2100 and North' = -280, the numbers behind the grid cells
    // checked further down.
    return {e, n, 2 * e + 0.5 * n + 100, -0.25 * e + 1.5 * n - 30};
}

TEST_F(EditTrans, TheFitNamesItsKindAndPointsAndShowsItsCoefficients)
{
    // In the labels a1, b1 and c1 are the factors of E, N and the constant in East', while a2, b2
    // and c2 are those of N, E and the constant in North'. Without pairs the identity is expected.
    // The left out pair would map to (1350, 595) under the true transformation, so using it would
    // upset all the exact coefficients.
    struct {
        const char *name;
        uint8_t kind;
        std::vector<tpair> pairs;
        std::vector<int32_t> unused;
        std::string caption;
        std::array<std::string, 6> labels;
    } cases[] = {
        {"no pairs",
         taffinetrans::affine,
         {},
         {},
         w("афинна трансформация по 0 точки"_w),
         {"a1=1.0000", "a2=1.0000", "b1=0.0000", "b2=0.0000", "c1=0.0000", "c2=0.0000"}},
        {"helmert shift",
         taffinetrans::helmert,
         {{0, 0, 10, -5}, {100, 50, 110, 45}},
         {},
         w("хелмертова трансформация по 2 точки"_w),
         {"a1=1.0000", "a2=1.0000", "b1=0.0000", "b2=0.0000", "c1=10.0000", "c2=-5.0000"}},
        {"affine exact",
         taffinetrans::affine,
         {affinepair(0, 0), affinepair(1000, 0), affinepair(0, 1000)},
         {},
         w("афинна трансформация по 3 точки"_w),
         {"a1=2.0000", "a2=1.5000", "b1=0.5000", "b2=-0.2500", "c1=100.0000", "c2=-30.0000"}},
        {"a pair left out",
         taffinetrans::affine,
         {affinepair(0, 0), affinepair(1000, 0), {500, 500, 0, 0}, affinepair(0, 1000)},
         {2},
         w("афинна трансформация по 3 точки"_w),
         {"a1=2.0000", "a2=1.5000", "b1=0.5000", "b2=-0.2500", "c1=100.0000", "c2=-30.0000"}},
    };
    // The transformation is shared by the cases, so the points of the previous one are disposed of
    // before new ones are added.
    for (const auto &c : cases) {
        trans.points.disposeall();
        addpairs(c.pairs);
        for (int32_t i : c.unused)
            trans.point(i)->used = false;
        // The used flags are set before this point and fit() is not called, so construction and
        // setkind together have to leave the caption and coefficients up to date.
        tedittrans work(map, trans);
        work.setkind(c.kind);
        EXPECT_EQ(work.caption(), c.caption) << c.name;
        EXPECT_EQ(work.labels(), c.labels) << c.name;
    }
}

TEST_F(EditTrans, ThePairCheckBoxRefitsAndEveryResidualFollows)
{
    // Three pairs of one affine map and a fourth that is a metre off.
    addpairs({affinepair(0, 0), affinepair(1000, 0), affinepair(0, 1000), affinepair(1000, 1000)});
    // The exact image of (1000, 1000) is (2600, 1220); the new easting becomes 2601 and the
    // northing stays right.
    trans.point(3)->neweast += 1;
    tedittrans work(map, trans);
    work.fit();
    std::vector<std::string> before;
    // Column 7 is the east residual and column 6 the north one; joined, they make one text per row
    // to compare. A least-squares fit over the four corners of a square spreads the metre evenly,
    // a quarter to each row.
    for (int32_t r = 0; r < 4; ++r)
        before.push_back(work.cell(r, 7) + work.cell(r, 6));
    const std::array<std::string, 6> labels = work.labels();

    // Toggling has to refit by itself, since no fit() follows. With the wrong pair out, the other
    // three determine the affine map exactly.
    work.toggleused(3);
    EXPECT_NE(work.labels(), labels);
    EXPECT_EQ(work.caption(), w("афинна трансформация по 3 точки"_w));
    for (int32_t r = 0; r < 4; ++r)
        EXPECT_NE(work.cell(r, 7) + work.cell(r, 6), before[size_t(r)]) << "row " << r;
    // The pair left out shows its misfit under the fit of the others.
    EXPECT_EQ(work.cell(3, 7), "     1.000");
    // Only the easting of this pair was moved, so its north residual is zero while the east one
    // shows the whole metre.
    EXPECT_EQ(work.cell(3, 6), "     0.000");
    EXPECT_EQ(work.cell(0, 7), "     0.000");

    // Full coordinates in the grid; the name first, the check box column empty.
    EXPECT_EQ(work.cell(1, 0), "2");
    EXPECT_EQ(work.cell(1, 1), "");
    // Columns 2 to 5 are old north, old east, new north and new east, each with the origin added:
    // 4600000 - 280 = 4599720 and 8500000 + 2100 = 8502100. They are not padded, unlike the
    // residuals, which fill ten characters.
    EXPECT_EQ(work.cell(1, 2), "4600000.000");
    EXPECT_EQ(work.cell(1, 3), "8501000.000");
    EXPECT_EQ(work.cell(1, 4), "4599720.000");
    EXPECT_EQ(work.cell(1, 5), "8502100.000");
    // A row past the last pair gives an empty text instead of reaching into the points.
    EXPECT_EQ(work.cell(4, 0), "") << "no such pair";
}

TEST_F(EditTrans, ANewPairIsNumberedOnAndStandsAtTheOriginUntilEdited)
{
    addpairs({{1, 2, 3, 4}, {5, 6, 7, 8}});
    tedittrans work(map, trans);
    // The result is the index of the new pair, one less than the number in its name here.
    const int32_t pair = work.newpair();
    ASSERT_EQ(pair, 2);
    EXPECT_EQ(trans.point(pair)->name, "3");
    EXPECT_TRUE(trans.point(pair)->used);
    // fullpair fills old north, old east, new north, new east in that order. Values equal to the
    // origin mean that the stored offsets are zero.
    double on = 0, oe = 0, nn = 0, ne = 0;
    work.fullpair(pair, on, oe, nn, ne);
    EXPECT_EQ(on, originnorth);
    EXPECT_EQ(oe, origineast);
    EXPECT_EQ(nn, originnorth);
    EXPECT_EQ(ne, origineast);

    work.setfullpair(pair, originnorth + 10, origineast + 20, originnorth + 30, origineast + 40);
    // The values are read from the caller's transformation: setfullpair takes the origin off and
    // writes there directly, so 4600010 is stored as 10.
    const ttranspoint &p = *trans.point(pair);
    EXPECT_EQ(p.oldnorth, 10);
    EXPECT_EQ(p.oldeast, 20);
    EXPECT_EQ(p.newnorth, 30);
    EXPECT_EQ(p.neweast, 40);
}

TEST_F(EditTrans, DeletingAPairAsksAndANoKeepsIt)
{
    addpairs({{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}});
    tedittrans work(map, trans);
    // The answer is scripted before the call, because the question is put and answered inside
    // deletepair.
    asker.answer(mrNo);
    EXPECT_FALSE(work.deletepair(1));
    EXPECT_EQ(trans.points.count(), 3);
    asker.answer(mrYes);
    EXPECT_TRUE(work.deletepair(1));
    ASSERT_EQ(trans.points.count(), 2);
    // The pairs left keep their names: the third one moves to index 1 but is still called 3.
    EXPECT_EQ(trans.point(1)->name, "3");
    ASSERT_EQ(asker.asked().size(), 2u);
    EXPECT_EQ(asker.asked()[0].text, w("Сигурни ли сте, че желаете да направите изтриете точка номер 2 ?"_w));
    EXPECT_EQ(asker.asked()[0].buttons, mbYesNo);
    // No answer is scripted for this call; the count of questions must stay at two.
    EXPECT_FALSE(work.deletepair(-1));
    EXPECT_EQ(asker.asked().size(), 2u) << "nothing selected, nothing asked";
}

TEST_F(EditTrans, AFieldThatIsNotANumberOrAZeroScaleIsRefused)
{
    tedittrans work(map, trans);
    const ttransfieldtexts good = work.fieldtexts();
    std::string message;
    // The texts as shown have to pass unchanged, or the refusals below could come from a field the
    // case did not touch. A result of -1 means that no field was refused.
    ASSERT_EQ(work.validate(good, message), -1) << message;

    const std::string notanumber = w("' не е правилно число."_w);
    // Each message quotes the text as typed. 1e999 is refused because it exceeds the range of a
    // double, and blanks inside a number are refused although blanks around it are taken. A zero
    // scale is caught by value, so 0,000 and -0.0 count as well.
    struct {
        int32_t field;
        const char *text;
        std::string message;
    } refused[] = {
        {tfshiftnorth, "abc", "'abc" + notanumber},
        {tfshifteast, "", "'" + notanumber},
        {tfrotateeast, "12.5.1", "'12.5.1" + notanumber},
        {tfangle, "1e999", "'1e999" + notanumber},
        {tfscalecentrenorth, "4 600 000", "'4 600 000" + notanumber},
        {tfscalenorth, "0", w("Мащабът трябва да е различен от 0."_w)},
        {tfscaleeast, "0,000", w("Мащабът трябва да е различен от 0."_w)},
        {tfscaleeast, "-0.0", w("Мащабът трябва да е различен от 0."_w)},
    };
    for (const auto &c : refused) {
        ttransfieldtexts texts = good;
        texts[size_t(c.field)] = c.text;
        EXPECT_EQ(work.validate(texts, message), c.field) << c.text;
        EXPECT_EQ(message, c.message) << c.text;
    }
    // The first refused field is the one named.
    ttransfieldtexts two = good;
    // The angle comes before the scales in the order of checking, so its message wins although
    // both fields are wrong.
    two[tfangle] = "x";
    two[tfscaleeast] = "0";
    EXPECT_EQ(work.validate(two, message), tfangle);

    // Either decimal mark, a sign, blanks around.
    for (const char *text : {"1,5", "1.5", " -2.25 ", "1e3"}) {
        // A negative scale is taken; only zero is barred.
        ttransfieldtexts texts = good;
        texts[tfscalenorth] = text;
        EXPECT_EQ(work.validate(texts, message), -1) << text;
    }
    EXPECT_EQ(transfieldpage(tfshifteast), transpagetranslation);
    EXPECT_EQ(transfieldpage(tfangle), transpagerotation);
    EXPECT_EQ(transfieldpage(tfscalecentrenorth), transpagescaling);
}

TEST_F(EditTrans, TheFieldsShowTheTransformationWithTheCentreInFull)
{
    trans.shiftnorth = 1.5;
    trans.shifteast = -2;
    trans.centrenorth = 100;
    trans.centreeast = 200;
    trans.angle = 30;
    trans.scalenorth = 2;
    trans.scaleeast = 0.5;
    // The transformation has a single centre, stored as an offset. It appears twice, once for the
    // rotation page and once for the scaling page, as 4600000 + 100 and 8500000 + 200.
    const ttransfieldtexts expected = {"1.500",       "-2.000",      "4600100.000", "8500200.000", "30.000",
                                       "4600100.000", "8500200.000", "2.000",       "0.500"};
    EXPECT_EQ(tedittrans(map, trans).fieldtexts(), expected);
}

// Where the map's points go: a line and a sign, moved by the page's fields
// once the question is answered Yes, against the formulas of each operation.
TEST_F(EditTrans, TakenFieldsMoveTheMapByThePagesOperation)
{
    using tmove = std::function<tfloatpoint(double, double)>;
    const double c30 = std::cos(std::numbers::pi / 6), s30 = std::sin(std::numbers::pi / 6);
    // The expected functions work on offsets, with x east and y north, so a centre typed as
    // 4600100 and 8500200 is (200, 100) in them. A positive angle turns counterclockwise: (300,
    // 50) goes to about (311.603, 106.699). Scaling takes the same point to (150, 0), as the east
    // factor of -0.5 also mirrors it.
    struct {
        int32_t page;
        std::vector<std::pair<int32_t, const char *>> typed;
        tmove expected;
    } cases[] = {
        {transpagetranslation,
         {{tfshiftnorth, "-12,5"}, {tfshifteast, "40"}},
         [](double x, double y) {
             return tfloatpoint{float(x + 40), float(y - 12.5)};
         }},
        {transpagerotation,
         {{tfrotatenorth, "4600100"}, {tfrotateeast, "8500200"}, {tfangle, "30"}},
         [c30, s30](double x, double y) {
             const double dx = x - 200, dy = y - 100;
             return tfloatpoint{float(200 + c30 * dx - s30 * dy), float(100 + s30 * dx + c30 * dy)};
         }},
        {transpagescaling,
         {{tfscalecentrenorth, "4600100"},
          {tfscalecentreeast, "8500200"},
          {tfscalenorth, "2"},
          {tfscaleeast, "-0.5"}},
         [](double x, double y) {
             return tfloatpoint{float(200 - 0.5 * (x - 200)), float(100 + 2 * (y - 100))};
         }},
    };
    for (const auto &c : cases) {
        // A new map for each case, since apply changes the coordinates in place and the expected
        // values start from the original ones.
        tafile moved;
        moved.name = (dir.path() / "moved.a").string();
        moved.originx = origineast;
        moved.originy = originnorth;
        // This is the map's only line, so its ends are points 0 and 1 of the store, which the
        // checks below rely on.
        moved.insertline(newtwopointline(&moved.points(), 1, 100, 0, 300, 50), 1);
        tsign *sign = nullptr;
        newsignat(sign, 1, 150, 250, 0);
        ASSERT_TRUE(moved.insertsign(sign, 1));
        taffinetrans pairs;
        tedittrans work(moved, pairs);
        // Starting from the shown texts leaves the fields that the case does not type at valid
        // values.
        ttransfieldtexts texts = work.fieldtexts();
        for (const auto &[field, text] : c.typed)
            texts[size_t(field)] = text;
        std::string message;
        ASSERT_EQ(work.validate(texts, message), -1) << message;
        asker.answer(mrYes);
        ASSERT_TRUE(work.confirm(c.page, {}));
        // The order is validate, confirm, take, apply. take puts the typed texts into the
        // transformation and apply moves the map by them, so apply alone would use the old values.
        work.take(texts, c.page);
        work.apply(c.page, {});
        const std::vector<std::pair<tfloatpoint, tfloatpoint>> points = {
            {c.expected(100, 0), {0, 0}}, {c.expected(300, 50), {0, 0}}, {c.expected(150, 250), {0, 0}}};
        float x = 0, y = 0;
        moved.points().getxy(0, x, y);
        EXPECT_NEAR(x, points[0].first.x, 1e-3) << c.page;
        EXPECT_NEAR(y, points[0].first.y, 1e-3) << c.page;
        moved.points().getxy(1, x, y);
        EXPECT_NEAR(x, points[1].first.x, 1e-3) << c.page;
        EXPECT_NEAR(y, points[1].first.y, 1e-3) << c.page;
        const tsign &placed = *moved.signs(1).head();
        EXPECT_NEAR(placed.x(), points[2].first.x, 1e-3) << c.page;
        EXPECT_NEAR(placed.y(), points[2].first.y, 1e-3) << c.page;
        // Moving the points has to leave the map marked as not saved.
        EXPECT_EQ(moved.saved, 0) << c.page;
    }
}

TEST_F(EditTrans, TheQuestionNamesTheOperationAndAnythingButYesDeclines)
{
    tedittrans work(map, trans);
    const std::string ask = w("Действително ли желаете да направите "_w);
    const std::string file = w(" на файла?"_w);
    // The index is the page number, so the order follows the pages from affine to scaling. The
    // blanks are part of the texts: some operations end in one and the ending starts with one,
    // giving two in a row.
    const std::string cases[] = {
        ask + w("трансформацията "_w) + file,
        ask + w("транслация "_w) + file,
        ask + w("въртене"_w) + file,
        ask + w("мащабиране "_w) + file,
    };
    for (int32_t page = transpageaffine; page <= transpagescaling; ++page) {
        for (int answer : {mrNo, mrCancel, mrYes}) {
            // Clearing drops the questions of the previous round, so the count of one below
            // belongs to this call alone.
            asker.clear();
            asker.answer(answer);
            EXPECT_EQ(work.confirm(page, {}), answer == mrYes) << page;
            ASSERT_EQ(asker.asked().size(), 1u);
            EXPECT_EQ(asker.asked()[0].text, cases[page]);
            EXPECT_EQ(asker.asked()[0].type, mtConfirmation);
        }
    }

    // A map with a point outside the entry's area is said so first.
    inittranstables();
    const tcstransform *entry = transtables().cell(csutm34, csutm35);
    ASSERT_TRUE(entry && entry->canconvert());
    tsystemschoice systems;
    systems.entry = entry;
    // The second easting is an offset too: with the origin of 500000 added back it lies ten metres
    // past the entry's eastern limit. The first line stays at the origin's easting.
    for (auto [east, outside] :
         {std::pair{0.0, false}, std::pair{entry->sourcemax().e - 500000 + 10, true}}) {
        tafile zone;
        zone.originx = 500000;
        zone.originy = 4700000;
        zone.insertline(newtwopointline(&zone.points(), 1, 0, 0, float(east), 100), 1);
        tedittrans work(zone, trans);
        asker.clear();
        asker.answer(mrNo);
        EXPECT_FALSE(work.confirm(transpagesystems, systems));
        ASSERT_EQ(asker.asked().size(), 1u);
        const std::string question = ask + w("трансформацията "_w) + file;
        // The warning is put in front of the question in the same message, so still only one
        // question is asked.
        EXPECT_EQ(asker.asked()[0].text,
                  outside ? w("Има координати извън текущата зона."_w) + "\n" + question : question);
    }
}

TEST_F(EditTrans, TheKindIsTheTransformationsOnlyOnceApplied)
{
    addpairs({affinepair(0, 0), affinepair(1000, 0), affinepair(0, 1000)});
    {
        tedittrans work(map, trans);
        // setkind changes the caller's transformation at once, so leaving the dialog without
        // applying needs restore to bring back the kind and refit.
        work.setkind(taffinetrans::helmert);
        EXPECT_EQ(trans.kind, taffinetrans::helmert);
        work.restore();
        EXPECT_EQ(trans.kind, taffinetrans::affine);
        EXPECT_NEAR(trans.a1, 2, 1e-9) << "refitted by its own kind";
    }
    tedittrans work(map, trans);
    work.setkind(taffinetrans::helmert);
    // Applying makes the chosen kind the one to keep, so the restore after it no longer returns to
    // affine.
    work.apply(transpageaffine, {});
    work.restore();
    EXPECT_EQ(trans.kind, taffinetrans::helmert);
}

} // namespace
