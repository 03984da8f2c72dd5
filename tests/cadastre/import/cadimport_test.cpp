// Generated exchange files imported through the map window's entry points:
// the elements reach the cadastral map file and the reading log says what
// was planted; copying, log placement and the question about a district
// that already holds data.
#include "cadastre/register/zemltables.h"
#include "foundation/codepage.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/texts.h"
#include "tests/cadastre/import/cadimportfixture.h"

using namespace cadimporttest;
using cadgen::tproblem;

namespace
{

// Adds the one step these tests share: a generated file is written to src and imported with map as
// the target folder. The expected log, counts and contour names come from the generator together
// with the bytes, so a test compares the import with what was planted and not with a stored
// sample.
class CadImportTest : public cadimporttest
{
  protected:
    // Writes the generated file into the source folder and imports it into
    // the map folder through the installed slot.
    bool import(cadfiles::tafilec &file, const cadgen::tcadgenfile &g, bool cad,
                std::string_view name = "plan")
    {
        // The base name matters beyond the source: the import names the log after it, so "plan"
        // leads to plan.txt in the map folder.
        const fs::path source = dir / "src" / (std::string(name) + (cad ? ".cad" : ".zem"));
        writebytes(source, g.bytes);
        // The slots are filled by registercadimport() in the base fixture's constructor; calling
        // through them tests the registration as well as the reader.
        const auto &slot = cad ? cadreaders().importcad : cadreaders().importzem;
        // map.dat only points at the folder, and no such file has to exist. The two zeros are the
        // map's origin.
        return slot(file, source.string(), (dir / "map" / "map.dat").string(), nullptr, 0, 0);
    }
};

// Planted together, these also show that one problem does not keep the reader from reporting the
// next. Any case that uses the set expects the import to succeed all the same.
const std::set<tproblem> everyproblem = {
    tproblem::unknownblock, tproblem::unknownlayer, tproblem::unknowncommand, tproblem::badside,
    tproblem::unclosed,     tproblem::duplicate,    tproblem::badlinetype,    tproblem::badtext,
    tproblem::cutmissing,   tproblem::unknowntable,
};

TEST_F(CadImportTest, GeneratedFilesReachTheMapAndTheLogHoldsWhatWasPlanted)
{
    struct tcase {
        const char *what;
        bool cad;
        cadgen::tcodepage codepage;
        const char *version;
        std::set<tproblem> plant;
        bool cyrillic = false;
    };
    // The version is more than a label: it decides below which exchange number a property is
    // expected to have. Where the last value is left out, the layer name is not Cyrillic.
    const tcase cases[] = {
        {"clean CAD", true, cadgen::tcodepage::win1251, "4.03", {}},
        {"CAD 1251, every problem", true, cadgen::tcodepage::win1251, "4.03", everyproblem},
        {"CAD CP866, Cyrillic layer", true, cadgen::tcodepage::cp866, "4.01", everyproblem, true},
        {"CAD MIK 3.01", true, cadgen::tcodepage::mik, "3.01", everyproblem, true},
        {"CAD 2.00, integer identifiers", true, cadgen::tcodepage::win1251, "2.00", everyproblem},
        {"ZEM MIK", false, cadgen::tcodepage::mik, "3.00", everyproblem, true},
        {"ZEM, one problem", false, cadgen::tcodepage::mik, "3.00", {tproblem::duplicate}},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.what);
        cadgen::tcadgenoptions o;
        o.cad = c.cad;
        o.codepage = c.codepage;
        o.version = c.version;
        o.plant = c.plant;
        o.cyrilliclayer = c.cyrillic;
        const cadgen::tcadgenfile g = cadgen::generatecad(o);
        auto file = newfile();
        ASSERT_TRUE(import(*file, g, c.cad));
        // The comparison covers the order of the log's lines as well as their text; only the first
        // line is left out.
        EXPECT_EQ(logbody(dir / "map" / "plan.txt"), g.log);
        EXPECT_EQ(file->linecount(), g.lines);
        EXPECT_EQ(file->contourcount(), g.contours);
        EXPECT_EQ(file->textcount(), g.texts);
        EXPECT_EQ(file->signtotal(), g.signs);
        EXPECT_EQ(file->pointcount(), g.points);
        EXPECT_EQ(file->source, std::string(c.cad ? "CAD " : "ZEM ") + c.version);
        ASSERT_NE(file->currentzeml(), nullptr);
        EXPECT_EQ(file->currentzeml()->ekatte(), o.ekatte);
        // Every property of the cadastral layer is a closed ring of its four lines.
        const tcadcontourlist &list = file->currentzeml()->layer(cadfiles::lkke).contours();
        for (size_t i = 0; i < g.contourids.size(); ++i) {
            const std::string &id = g.contourids[i];
            // CAD files from version 3 on number the first property 1000000 + 1 * 100 = 1000100,
            // while version 2.00 and ZEM files number it 1. Comparing versions as text works
            // because each has a single digit before the point: "3.01" sorts after "3", "2.00"
            // before it.
            const int64_t key =
                c.cad && std::string_view(c.version) >= "3" ? 1000000 + int64_t(i + 1) * 100 : int64_t(i + 1);
            const tcontour *found = nullptr;
            // The contour is looked up by its exchange number, so the test does not depend on the
            // order within the layer.
            for (int32_t k = 0; k < list.count() && !found; ++k)
                if (list.at<tcontour>(k)->exchangenumber == key)
                    found = list.at<tcontour>(k);
            ASSERT_NE(found, nullptr) << id;
            EXPECT_EQ(found->ringcount(), 4) << id;
            // The area is computed from coordinates, so it may be off by up to 1 from 10000.
            EXPECT_NEAR(found->area, 10000, 1) << id;
            // A ZEM file's properties table gives its contours their keys.
            const std::string name =
                g.contournames.empty()
                    ? std::string(10 - std::to_string(key).size(), ' ') + std::to_string(key)
                    : g.contournames[i];
            // Without a name from the generator the key itself is expected, right-aligned in ten
            // characters: 1000100 gets three spaces in front, 1 gets nine.
            EXPECT_EQ(found->name, name);
        }
        fs::remove(dir / "map" / "plan.txt");
        // The cases share one district code, and tables left in the folder would make the next
        // import ask about existing data. So the open tables are finished with first, then the
        // folder is removed and made anew.
        opentables().done();
        fs::remove_all(dir / "map");
        fs::create_directories(dir / "map");
    }
}

TEST_F(CadImportTest, TextsAndCoordinatesKeepTheirMeaning)
{
    cadgen::tcadgenoptions o;
    o.codepage = cadgen::tcodepage::cp866;
    const cadgen::tcadgenfile g = cadgen::generatecad(o);
    const fs::path source = dir / "src" / "plan.cad";
    writebytes(source, g.bytes);
    // The map's origin lies 1000 m west and 2000 m south of the file's reference.
    auto file = newfile();
    // The last two arguments set the map's origin. A point's map coordinate is its offset in the
    // file plus the distance from origin to reference, so 50 becomes 50 + 1000 = 1050 east and 50
    // + 2000 = 2050 north.
    ASSERT_TRUE(cadreaders().importcad(*file, source.string(), (dir / "map" / "map.dat").string(), nullptr,
                                       o.refeast - 1000, o.refnorth - 2000));
    EXPECT_DOUBLE_EQ(file->originx, o.refeast - 1000);
    EXPECT_DOUBLE_EQ(file->originy, o.refnorth - 2000);
    // Texts are kept in MIK whatever the file's code page.
    const ttext *text = nullptr;
    // Texts are kept in a list for each style; the loop stops at the first style that has one, so
    // the test need not know which style the import picked.
    for (int32_t s = 0; s < cadfiles::tafilec::textstylecount && !text; ++s)
        if (!file->texts(s).empty())
            text = file->texts(s).head();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), wintomik(std::string("Имот на улица"_w)));
    // The file carries the generator's exchange code; the fixture gave that code to this text
    // type, and the import has to map it back.
    EXPECT_EQ(text->texttype(), texttype);
    EXPECT_EQ(text->placement(), 7);
    EXPECT_FLOAT_EQ(text->x(), 50 + 1000);
    EXPECT_FLOAT_EQ(text->y(), 50 + 2000);
    const tcontour *first = file->currentzeml()->layer(cadfiles::lkke).contours().at<tcontour>(0);
    // Label points must be shifted by the same distances as the texts, or labels would drift from
    // their contours.
    EXPECT_FLOAT_EQ(first->labelx, 50 + 1000);
    EXPECT_FLOAT_EQ(first->labely, 50 + 2000);
    // The second property is cut out of the first.
    const tcontour *second = file->currentzeml()->layer(cadfiles::lkke).contours().at<tcontour>(1);
    // The list pointer is null for a contour without cuts, so it is checked before the count.
    ASSERT_NE(second->cutlist, nullptr);
    ASSERT_EQ(second->cutlist->count(), 1);
    // The reference has to resolve to the very contour object in the layer, not to an equal one.
    EXPECT_EQ(second->cutlist->at<tcutref>(0)->resolved(), first);
    // The regulation layer reads "1.1" as 101.
    const tcadcontourlist &regulation = file->currentzeml()->layer(cadfiles::lkrg).contours();
    ASSERT_EQ(regulation.count(), 1);
    EXPECT_EQ(regulation.at<tcontour>(0)->exchangenumber, 101);
    // Lines are listed by type, so finding the line here already shows that its exchange code was
    // mapped.
    EXPECT_EQ(file->lines(linetype).head->linetype, linetype);
}

TEST_F(CadImportTest, AnExchangeFileElsewhereIsCopiedAndLoggedBesideTheMap)
{
    const cadgen::tcadgenfile g = cadgen::generatecad({});
    struct tcase {
        const char *what;
        fs::path folder;
    };
    // Read in place, a copy onto itself would fail the import.
    const tcase cases[] = {{"elsewhere", dir / "src"}, {"in the map's folder", dir / "map"}};
    // Both cases use the same target; only the source's folder differs, which decides whether a
    // copy is needed.
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir / "map");
        fs::create_directories(dir / "map");
        // The capital extension shows that the copy keeps the source's spelling.
        const fs::path source = c.folder / "plan.CAD";
        // This has to follow the emptying of the map folder, since in the second case the source
        // lies there.
        writebytes(source, g.bytes);
        auto file = newfile();
        ASSERT_TRUE(
            cadimport::importcad(*file, source.string(), (dir / "map" / "x.dat").string(), nullptr, 0, 0));
        // The map file takes its base name from the exchange file: x.dat is given, plan.a results.
        EXPECT_EQ(file->name(), (dir / "map" / "plan.a").string());
        EXPECT_TRUE(fs::exists(dir / "map" / "plan.txt"));
        EXPECT_EQ(fs::exists(dir / "map" / "plan.CAD"), true);
        EXPECT_EQ(readbytes(dir / "map" / "plan.CAD"), g.bytes);
        int files = 0;
        // Counting the .CAD files catches an extra copy under another name, which the checks on
        // plan.CAD would not notice.
        for (const auto &e : fs::directory_iterator(dir / "map"))
            files += e.path().extension() == ".CAD";
        EXPECT_EQ(files, 1);
        EXPECT_EQ(fs::exists(source), true) << "the source stays";
        opentables().done();
    }
}

TEST_F(CadImportTest, AMissingFileIsSaidAndLeavesNoLog)
{
    for (bool cad : {true, false}) {
        // Without this the second pass would still see the first one's message, and the exact
        // comparison would fail.
        asker.clear();
        auto file = newfile();
        const std::string missing = (dir / "src" / "gone.cad").string();
        const auto &slot = cad ? cadreaders().importcad : cadreaders().importzem;
        EXPECT_FALSE(slot(*file, missing, (dir / "map" / "map.dat").string(), nullptr, 0, 0));
        // The whole list is compared, so a second message would fail the test too.
        EXPECT_EQ(messages(), std::vector<std::string>{std::string("Файлаt:"_w) + missing +
                                                       std::string(" не е намерен"_w)});
        // The log would be named after the source, hence gone.txt; a failed opening must not
        // create it.
        EXPECT_FALSE(fs::exists(dir / "map" / "gone.txt"));
    }
}

TEST_F(CadImportTest, AZemImportReadsItsFileInTheCodePageItFinds)
{
    // A Cyrillic layer name is "КАДАСТЪР" only when the file's code page is
    // known: every page the generator writes is read alike.
    for (const cadgen::tcodepage page :
         {cadgen::tcodepage::win1251, cadgen::tcodepage::cp866, cadgen::tcodepage::mik}) {
        SCOPED_TRACE(int(page));
        cadgen::tcadgenoptions o;
        o.cad = false;
        o.version = "3.00";
        o.cyrilliclayer = true;
        o.codepage = page;
        const cadgen::tcadgenfile g = cadgen::generatecad(o);
        auto file = newfile();
        ASSERT_TRUE(import(*file, g, false));
        // A layer name read in the wrong page would not match the known one, and the log or the
        // contour count would then differ from the generator's.
        EXPECT_EQ(logbody(dir / "map" / "plan.txt"), g.log);
        EXPECT_EQ(file->contourcount(), g.contours);
        file.reset();
        opentables().done();
        fs::remove_all(dir / "map");
        fs::create_directories(dir / "map");
    }
}

TEST_F(CadImportTest, TheLogIsShownAfterAnImport)
{
    std::vector<std::string> shown;
    // The opener is global and refers to the local list above. TearDown puts the old opener back
    // before another test can import anything.
    cadimport::cadlogopener() = [&](const std::string &name) {
        shown.push_back(name);
        return std::string();
    };
    for (const bool cad : {true, false}) {
        cadgen::tcadgenoptions o;
        o.cad = cad;
        o.version = cad ? "4.03" : "3.00";
        auto file = newfile();
        // Another district for the second file: the first one's register is there.
        if (!cad)
            o.ekatte = "54321";
        // Different base names keep the two logs apart, as both imports write to the same map
        // folder.
        ASSERT_TRUE(import(*file, cadgen::generatecad(o), cad, cad ? "plan" : "zplan"))
            << ::testing::PrintToString(messages());
        opentables().done();
    }
    // The exact list shows that each import opens its log once, by full path and in the order of
    // the imports.
    EXPECT_EQ(shown, (std::vector<std::string>{(dir / "map" / "plan.txt").string(),
                                               (dir / "map" / "zplan.txt").string()}));
}

TEST_F(CadImportTest, AnotherFileOfTheSameNameBesideTheMapIsReplacedOnlyWhenTheUserSaysSo)
{
    const cadgen::tcadgenfile g = cadgen::generatecad({});
    const std::string other = "another file of the same name";
    struct tcase {
        const char *what;
        std::string there;
        std::vector<int> answers;
        bool asked, read;
    };
    // An empty "there" plants no file. Identical bytes count as the same file, so neither of the
    // first two cases may raise the question.
    const tcase cases[] = {
        {"nothing there", {}, {}, false, true},
        {"the same bytes", g.bytes, {}, false, true},
        {"another file, No", other, {mrNo}, true, false},
        {"another file, Yes", other, {mrYes}, true, true},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir / "map");
        fs::create_directories(dir / "map");
        const fs::path copy = dir / "map" / "plan.cad";
        if (!c.there.empty())
            writebytes(copy, c.there);
        tscriptedasker answers(c.answers);
        // This asker stands in for the fixture's own until the end of the pass, so each case has
        // its own answers and its own record of questions.
        taskerscope s(&answers);
        auto file = newfile();
        EXPECT_EQ(import(*file, g, true), c.read);
        const std::string question = std::string("Файлът "_w) + copy.string() +
                                     std::string(" вече съществува. Желаете ли да го замените?"_w);
        const std::vector<std::string> asked = [&] {
            std::vector<std::string> texts;
            for (const auto &r : answers.asked())
                texts.push_back(r.text);
            return texts;
        }();
        // The question is searched for among everything asked and not expected at a fixed place.
        EXPECT_EQ(std::find(asked.begin(), asked.end(), question) != asked.end(), c.asked);
        // After a No the other file must be untouched, byte for byte; in the remaining cases the
        // generated bytes lie there.
        EXPECT_EQ(readbytes(copy), c.read ? g.bytes : c.there);
        // A refusal comes before the log is made, so a log exists only where the file was read.
        EXPECT_EQ(fs::exists(dir / "map" / "plan.txt"), c.read);
        file.reset();
        opentables().done();
    }
}

// A district whose tables already hold a property, imported again.
class CadReplaceTest : public CadImportTest
{
  protected:
    // Leaves behind what both tests build on: the district's tables with the marker in them, and
    // plan.cad, which the import copied into the map folder. It needs the readers and folders from
    // the base constructor.
    void SetUp() override
    {
        auto file = newfile();
        ASSERT_TRUE(import(*file, cadgen::generatecad({}), true));
        // A subject the generated file does not name: merging keeps it,
        // replacing drops it.
        cadreg::tperson p;
        cadreg::newperson(marker, p);
        file->currentzeml()->tables()->so.putperson(marker, p);
        // The open tables are finished with here so that the tests meet the marker as stored data.
        opentables().done();
    }
    // Looks for the marker subject and not for a parcel: true means the earlier data survived. The
    // file must already have a current district with tables.
    bool holdsproperty(cadfiles::tafilec &file)
    {
        cadreg::tperson p;
        return file.currentzeml()->tables()->so.getperson(marker, p);
    }
    static constexpr const char *marker = "1111111111";
};

TEST_F(CadReplaceTest, TheUserChoosesBetweenReplacingAndMerging)
{
    struct tcase {
        const char *what;
        std::vector<int> answers;
        bool read;
        bool kept;
        bool merge;
    };
    // The first answer is a button's index: 0 cancels, 1 replaces, 2 merges, -1 stands for a
    // closed dialog; the second answers the confirmation. The cases share the tables made in
    // SetUp, so the one that drops the marker has to come last.
    const tcase cases[] = {
        {"merge, yes", {2, mrYes}, true, true, true},   {"merge, no", {2, mrNo}, false, true, false},
        {"replace, no", {1, mrNo}, false, true, false}, {"cancel", {0}, false, true, false},
        {"closed", {-1}, false, true, false},           {"replace, yes", {1, mrYes}, true, false, false},
    };
    const std::string choice = std::string("В директорията вече има данни за землището "_w);
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.what);
        tscriptedasker answers(c.answers);
        taskerscope s(&answers);
        auto file = newfile();
        file->setfilename((dir / "map" / "plan.a").string());
        const fs::path source = dir / "map" / "plan.cad";
        // The reader is built directly, not through a slot, so that its merge flag can be checked
        // afterwards.
        cadimport::TinCadfile reader(source.string(), true, nullptr, file.get());
        reader.openlog = false;
        // The lines are counted before reading; the fixture's readtext() keeps the same order.
        ASSERT_TRUE(reader.countlines());
        EXPECT_EQ(reader.read(), c.read);
        reader.closefile();
        // Choosing to merge is not enough: the flag is set only once the confirmation is a Yes.
        EXPECT_EQ(reader.merge, c.merge);
        ASSERT_GE(answers.asked().size(), 1u);
        // Only the beginning is compared, since the text goes on after these words.
        EXPECT_EQ(answers.asked()[0].text.substr(0, choice.size()), choice);
        EXPECT_EQ(answers.asked()[0].captions,
                  (std::vector<std::string>{std::string("Отказ"_w), std::string("Заместваване"_w),
                                            std::string("Смесване"_w)}));
        // Index 1 is the replacing button, so it is the default.
        EXPECT_EQ(answers.asked()[0].defaultindex, 1);
        // This is also called after a refused reading, so the file must have its current district
        // by the time the question is asked.
        EXPECT_EQ(holdsproperty(*file), c.kept);
        opentables().done();
        if (!c.kept)
            return; // the last case: the district is empty now
    }
}

TEST_F(CadReplaceTest, TheOpeningRouteAsksOnlyWhetherToAdd)
{
    for (const int answer : {mrNo, mrYes}) {
        tscriptedasker answers({answer});
        taskerscope s(&answers);
        auto file = newfile();
        file->setfilename((dir / "map" / "plan.a").string());
        // A Yes here merges without offering the choice between replacing and merging, which is
        // why the marker is expected after either answer.
        EXPECT_EQ(
            cadfiles::cadformats().readcad(*file, (dir / "map" / "plan.cad").string(), nullptr, true, false),
            answer == mrYes);
        // Exactly one question: the choice dialog of the other route must not appear as well.
        ASSERT_EQ(answers.asked().size(), 1u);
        EXPECT_EQ(answers.asked()[0].kind, tmsgrequest::dialog);
        EXPECT_EQ(answers.asked()[0].buttons, mbYesNo);
        EXPECT_TRUE(holdsproperty(*file));
        opentables().done();
    }
}

} // namespace
