// What the nomenclature chooser does without its window: the table, index,
// returned fields, caption and commands of every kind over the program
// folder's tables; positioning on a code; the land districts' new numbers,
// renumbering, deletion and editing, the units' renaming, written to the
// project's files; sorting by a column; the search strip's texts.
#include "forest/ui/searchedit.h"
#include "tests/forest_ui/nomproject.h"
#include "tests/project/projectfixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace nomtest;

namespace
{

// Exercises tsearchedit directly, with lambdas in place of the dialogs: a lambda receives the
// record or number, may change it, and returns true for OK or false for cancel. Most tests run a
// table of cases, build a chooser on sources() for a kind and a starting code, issue a command,
// and compare the files' columns or raw bytes. Questions and messages land in asker and are read
// back with message(), where "(none)" means nothing was said. The national tables are shared
// between choosers and keep their position and index, so tests that depend on these set them
// first; tests that change project files rebuild the project for each case.
class NomChooser : public tnomproject
{
};

TEST_F(NomChooser, EveryKindOpensItsTableOnItsIndex)
{
    // Kinds 11 and 1 read the project's own tables, which need a row here because the loop expects
    // a positive record count from every kind.
    districts({{5, "68134", "Дол"}});
    units({{1, "Север"}});
    // index is the order the table opens in, while first and second name its two leading fields,
    // the ones chosen() hands back. They can differ: kind 12 is ordered by EKNM but leads with
    // OBS. The suffix begins with a space because it is joined straight onto the caption and the
    // print title.
    struct tcase {
        int kind;
        const char *file, *index, *first, *second, *suffix, *print;
        bool search;
    };
    const tcase cases[] = {
        {0, "NGS.DBF", "GS", "GS", "IME", " горски стопанства", "ngs.rtf", false},
        {1, "ABtu.dbf", "TU", "TU", "NAME", " горско-стопански участъци", "nltu.rtf", false},
        {2, "NVP.DBF", "VP", "VP", "NAME", " вид подотдел", "nvp.rtf", false},
        {3, "NSECH.DBF", "SECH", "SECH", "NAME", " вид сеч", "nsech.rtf", false},
        {4, "NKLAS.DBF", "KLAS", "KLAS", "NAME", " стопански класове", "nstopkl.rtf", false},
        {5, "NMESTO.dbf", "MESTORASTE", "MESTORASTE", "NAME", " месторастене", "nmesto.rtf", false},
        {6, "NPRED.dbf", "PRED", "PRED", "NAME", " предназначения", "predn.rtf", false},
        {7, "NPPOD.dbf", "PODG", "PODG", "NAME", " почвоподготовка", "pochvopod.rtf", false},
        {8, "NOSS.dbf", "OSS", "OSS", "NAME", " вид основна скала", "oskala.rtf", false},
        {9, "NPOCHVA.dbf", "POCHVA", "POCHVA", "NAME", " вид почва", "poch.rtf", false},
        {10, "NDV.dbf", "DV", "DV", "NAME", " дървесен вид", "ndv.rtf", false},
        {11, "ABze.dbf", "ZEML", "ZEML", "EKNM", " землища", "nzeml.rtf", false},
        {12, "NZEML.DBF", "EKNM", "OBS", "EKNM", " землища", "nzemls.rtf", true},
        {13, "NN2K.DBF", "COD", "COD", "IME", " зони за местообитание по натура 2000", "nn2kh.rtf", true},
        {14, "NN2K.DBF", "COD", "COD", "IME", " зони за птици по натура 2000", "nn2kb.rtf", true},
        {15, "nmestoob.DBF", "MESTOOB", "MESTOOB", "NAME", " местообитание", "mestoob.rtf", true},
        {16, "NVT.DBF", "VT", "VT", "NAME", " вид територия", "vidter.rtf", true},
        {17, "NVG.DBF", "VG", "VG", "NAME", " вид гори", "vidgori.rtf", true},
        {18, "NVS.DBF", "VS", "VS", "NAME", " вид собственост", "vidsobs.rtf", true},
        {19, "NCELZA.dbf", "CEL", "CEL", "NAME", " цел на произв.", "celproizv.rtf", true},
        {20, "NSMES.DBF", "SMES", "SMES", "NAME", " смесване", "smesvane.rtf", true},
        {21, "NVIDERO.DBF", "EROZIA", "EROZIA", "NAME", " вид ерозия", "vid_erozia.rtf", true},
        {22, "NPASHA.dbf", "PASHA", "PASHA", "NAME", " паша", "pasha.rtf", true},
        {23, "NBOG.DBF", "BOG", "BOG", "NAME", " богатство", "bogatstvo.rtf", true},
        {24, "NEROZIA.DBF", "EROZIA", "EROZIA", "NAME", " ерозия", "erozia.rtf", true},
        {25, "NVL.DBF", "VLAGA", "VLAGA", "NAME", " влажност", "vlajnost.rtf", true},
        {26, "NDEPTH.dbf", "DEPTH", "DEPTH", "NAME", " дълбочина", "depth.rtf", true},
        {27, "NKAMEN.dbf", "KAMEN", "KAMEN", "NAME", " каменливост", "kamenlivost.rtf", true},
        {28, "NMEHSAST.DBF", "SASTAV", "SASTAV", "NAME", " мех. състав", "meh_sust.rtf", true},
        {29, "NSTROEJ.DBF", "STROEJ", "STROEJ", "NAME", " строеж", "stroej.rtf", true},
        {30, "NSAST.DBF", "SAST", "SAST", "NAME", " състояние", "state.rtf", true},
        {31, "NRELEF.DBF", "RELEF", "RELEF", "NAME", " релеф", "relef.rtf", true},
        {32, "NIZL.dbf", "IZL", "IZL", "NAME", " изложение", "izl.rtf", true},
        {33, "NPODPOAS.dbf", "PODPOAS", "PODPOAS", "NAME", " подпояс", "podpoas.rtf", true},
        {34, "NOBLAST.DBF", "OBLAST", "OBLAST", "NAME", " област", "oblast.rtf", true},
        {35, "nvidd.DBF", "VIDD", "VIDD", "NAME", " вид дивеч", "vid_divech.rtf", true},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.kind);
        tsearchedit chooser(sources(), c.kind, "");
        db::Table *t = chooser.table();
        ASSERT_NE(t, nullptr);
        EXPECT_TRUE(cp1251::sametext(enginepath(t->path().filename()), c.file)) << t->path();
        EXPECT_TRUE(cp1251::sametext(t->indexname(), c.index)) << t->indexname();
        // This is the index restoreindex() returns to, so right after opening it must equal the
        // one in use.
        EXPECT_EQ(chooser.rememberedindex(), t->indexname());
        // Guards the two field accesses that follow.
        ASSERT_GE(t->fields().size(), 2u);
        EXPECT_EQ(t->fields()[0].name, c.first);
        EXPECT_EQ(t->fields()[1].name, c.second);
        EXPECT_GT(t->recordcount(), 0) << "the table has rows";
        EXPECT_EQ(chooser.caption(), w("Избор на") + w(c.suffix));
        EXPECT_EQ(chooser.printtitle(), w("Списък на") + w(c.suffix));
        EXPECT_EQ(chooser.printfile(), c.print);
        EXPECT_EQ(chooser.searchvisible(), c.search);
        EXPECT_EQ(chooser.recordcounttext(), w("Бр. записи ") + std::to_string(t->recordcount()));
        // Only the project's land districts are edited here; printing needs
        // a map to name and the reports' table print.
        const tnomactions a = chooser.actions();
        // Kind 1 is false here too, although editrow() on that kind does rename a unit, as a later
        // test shows.
        const bool districts = c.kind == 11;
        EXPECT_EQ(a.insert, districts);
        EXPECT_EQ(a.edit, districts);
        EXPECT_EQ(a.remove, districts);
        EXPECT_EQ(a.changenom, districts);
        EXPECT_FALSE(a.print);
        EXPECT_TRUE(a.ok);
        EXPECT_TRUE(a.cancel);
    }
    // The two Natura 2000 kinds show only their own sites.
    for (const auto &[kind, flag] : {std::pair{13, "HAB"}, std::pair{14, "BIRD"}}) {
        tsearchedit chooser(sources(), kind, "");
        db::Table &t = *chooser.table();
        // Counting the rows keeps an empty result from passing, since the loop would then check
        // nothing.
        int rows = 0;
        for (t.first(); !t.eof() && !t.empty(); t.next(), ++rows)
            EXPECT_TRUE(t.asboolean(flag)) << kind << " " << t.asstring("COD");
        EXPECT_GT(rows, 0);
    }
    // The nearest numbers outside the range 0 to 35. Such a chooser can still be built: it has no
    // table, a caption without a suffix, a count of 0 and nothing to choose.
    for (int kind : {-1, 36}) {
        tsearchedit chooser(sources(), kind, "");
        EXPECT_EQ(chooser.table(), nullptr);
        EXPECT_EQ(chooser.caption(), w("Избор на"));
        EXPECT_EQ(chooser.recordcounttext(), w("Бр. записи 0"));
        std::string code = "x", second = "y";
        EXPECT_FALSE(chooser.chosen(code, second));
    }
    // Opening a chooser is silent for every kind tried above, the two unknown ones included.
    EXPECT_EQ(message(), "(none)");
}

// The code handed in is looked up in the table's index, and the values handed back are the first
// two fields of the row the table then stands on, whether or not the code was found.
TEST_F(NomChooser, OpensOnTheCodeAndHandsBackTheFirstTwoFields)
{
    districts({{3, "65231", "Самоков"}, {5, "68134", "Дол"}});
    units({{1, "Север"}, {3, "Юг"}});
    struct tcase {
        int kind;
        const char *code, *chosen, *second;
    };
    const tcase cases[] = {
        {10, "13", "13", "Черен бор"},
        {10, " 66 ", "66", "Цер"},
        // Not there: the table stays where it was, on its first row here.
        {10, "999", "11", "Бял бор"},
        {10, "", "11", "Бял бор"},
        {0, "21", "21", "Асеновград"},
        // The initial code is an EKATTE; the returned code is the municipality.
        {12, "04279", "2246", "04279"},
        {11, "5", "5", "68134"},
        {1, "3", "3", "Юг"},
        // A bird site is not among the habitat sites.
        {13, "2063", "254", "Бесапарски възвишения"},
        {14, "2063", "2063", "Западни Родопи"},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " '" + c.code + "'");
        // The kind's own entry tells whether its table belongs to the project or to the national
        // set, so the test reaches the same table object the chooser will use.
        const tnomkind *kind = nomkind(c.kind);
        ASSERT_NE(kind, nullptr);
        db::Table *t = kind->project ? data().table(kind->component) : _dmNom()->table(kind->component);
        ASSERT_NE(t, nullptr);
        // The table is shared and an unknown code does not move it. Without this step the case
        // "999" would start on 66, left there by the case before it, and return that instead of
        // 11.
        t->first();
        tsearchedit chooser(sources(), c.kind, c.code);
        std::string code, second;
        ASSERT_TRUE(chooser.chosen(code, second));
        EXPECT_EQ(code, c.chosen);
        EXPECT_EQ(second, w(c.second));
    }
}

// Covers the offered number, a cancelled dialog and an accepted one, in that order on the same
// chooser, so the cancel must also leave the chooser fit for the next command.
TEST_F(NomChooser, NewDistrictIsProposedTheNextNumberAndWritten)
{
    struct tcase {
        std::vector<tdistrict> rows;
        int proposed;
    };
    // The number is one above the highest: from 3, 12 and 7 comes 13, not 8 after the last row and
    // not 4 from the count. District 12 counts although it has no EKNM, and an empty table starts
    // at 1.
    const tcase cases[] = {{{}, 1},
                           {{{3, "65231", "Самоков"}, {12, "", ""}, {7, "04279", "Бели Искър"}}, 13}};
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.proposed);
        // Gives each case a project of its own. The order keeps the pairs matched: this TearDown
        // closes the SetUp before it, and the test framework closes the last one.
        TearDown();
        SetUp();
        districts(c.rows);
        tsearchedit chooser(sources(), 11, "");
        EXPECT_EQ(chooser.proposednumber(), c.proposed);

        // Cancelled: nothing is written.
        const std::string before = bytesof(file("ze"));
        // Comparing the whole file shows that a cancelled dialog does not even leave an appended
        // blank row or a changed header.
        EXPECT_FALSE(chooser.newdistrict([](trecze &, bool) { return false; }));
        EXPECT_EQ(bytesof(file("ze")), before);

        std::string offered;
        // Starts as true so that the later check for false proves the chooser passed the flag.
        bool existing = true;
        EXPECT_TRUE(chooser.newdistrict([&](trecze &rec, bool isexisting) {
            offered = rec.ZEML;
            existing = isexisting;
            // ZEML is left as offered, so the number found in the file is the chooser's proposal.
            rec.EKNM = "32901";
            rec.NAME = w("Ихтиман");
            return true;
        }));
        EXPECT_EQ(offered, std::to_string(c.proposed));
        EXPECT_FALSE(existing);
        const std::vector<std::string> numbers = column("ze", "ZEML");
        ASSERT_EQ(numbers.size(), c.rows.size() + 1);
        EXPECT_EQ(numbers.back(), std::to_string(c.proposed));
        EXPECT_EQ(column("ze", "EKNM").back(), "32901");
        EXPECT_EQ(column("ze", "NAME").back(), w("Ихтиман"));
        // The grid's table stands on the new district.
        ASSERT_FALSE(chooser.table()->empty());
        // The grid must follow the insert, otherwise the next command would act on another
        // district.
        EXPECT_EQ(chooser.table()->asinteger("ZEML"), c.proposed);
        EXPECT_EQ(chooser.recordcounttext(), w("Бр. записи ") + std::to_string(c.rows.size() + 1));
    }
}

// A district's number is also held by the sub-compartments that lie in it, so renumbering has to
// change both files or neither.
TEST_F(NomChooser, RenumberingIsCarriedIntoTheSubcompartments)
{
    districts({{3, "65231", "Самоков"}, {5, "68134", "Дол"}});
    // The last value of each row is its district: two rows use 5, one uses 3 and one has 0, so the
    // change can be told apart from rows it must not touch.
    pods({{"    1", "а", 5}, {"    1", "б", 3}, {"    2", "а", 5}, {"    2", "б", 0}});
    tsearchedit chooser(sources(), 11, "5");

    // Cancelled: nothing changes.
    const std::string po = bytesof(file("po")), ze = bytesof(file("ze"));
    // The lambda alters the number and still returns false, so the return value alone must decide
    // whether anything is written.
    EXPECT_FALSE(chooser.renumber([](std::string &number, const std::string &) {
        number = "9";
        return false;
    }));
    EXPECT_EQ(bytesof(file("po")), po);
    EXPECT_EQ(bytesof(file("ze")), ze);

    std::string old, name;
    // The number is passed both ways: it arrives holding the current 5 and leaves holding the new
    // 7. The district's name comes along for display.
    EXPECT_TRUE(chooser.renumber([&](std::string &number, const std::string &shown) {
        old = number;
        name = shown;
        number = "7";
        return true;
    }));
    EXPECT_EQ(old, "5");
    EXPECT_EQ(name, w("Дол"));
    // From 5, 3, 5, 0 to 7, 3, 7, 0: rows of district 3 and rows without a district keep their
    // values.
    EXPECT_EQ(column("po", "ZEML"), (std::vector<std::string>{"7", "3", "7", "0"}));
    EXPECT_EQ(column("ze", "ZEML"), (std::vector<std::string>{"3", "7"}));
    // The row keeps its place and its EKNM, so the district is changed where it stands and not
    // deleted and added again.
    EXPECT_EQ(column("ze", "EKNM"), (std::vector<std::string>{"65231", "68134"}));
    // The chooser stays on the same district under its new number, although the number is what its
    // index sorts by.
    EXPECT_EQ(chooser.table()->asinteger("ZEML"), 7);
    EXPECT_EQ(chooser.table()->asstring("NAME"), w("Дол"));
}

// The district table is written last: when it refuses, the sub-compartments
// renumbered before it come back.
TEST_F(NomChooser, ARenumberingTheDistrictTableRefusesChangesNothing)
{
    districts({{3, "65231", "Самоков"}, {5, "68134", "Дол"}});
    // One sub-compartment uses district 5, so there is a write to this file that has to be undone.
    pods({{"    1", "а", 5}, {"    2", "а", 3}});
    tsearchedit chooser(sources(), 11, "5");
    const std::string po = bytesof(file("po")), ze = bytesof(file("ze"));
    // Made after the chooser is open and the bytes are read, and for the district file alone, so
    // that the sub-compartments can still be written before the failure comes.
    projecttest::tunwritable locked(file("ze"));
    if (!locked.made())
        GTEST_SKIP() << "the file system cannot refuse a write here";
    // The failure must reach the caller as an exception and not as a false, which would look like
    // a cancel.
    EXPECT_ANY_THROW(chooser.renumber([](std::string &number, const std::string &) {
        number = "7";
        return true;
    }));
    // Comparing inside EXPECT_TRUE keeps a failure from printing the tables' binary contents.
    EXPECT_TRUE(bytesof(file("po")) == po);
    EXPECT_TRUE(bytesof(file("ze")) == ze);
}

// The question comes first and the test for use second: for district 5 the answer is yes, and only
// then is the deletion refused with a second message.
TEST_F(NomChooser, DeletingAskesAndIsRefusedWhileSubcompartmentsUseTheDistrict)
{
    struct tcase {
        const char *number;
        int answer;
        std::vector<std::string> left;
        const char *said; // after the question
    };
    // District 3 has no sub-compartments and goes when the answer is yes; district 5 is used by
    // one and stays whatever the answer.
    const tcase cases[] = {
        {"3", mrYes, {"5"}, nullptr},
        {"3", mrNo, {"3", "5"}, nullptr},
        {"5", mrYes, {"3", "5"}, "Записът не може да бъде изтрит."},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(std::string(c.number) + " " + std::to_string(c.answer));
        TearDown();
        SetUp();
        districts({{3, "65231", "Самоков"}, {5, "68134", "Дол"}});
        pods({{"    1", "а", 5}});
        tsearchedit chooser(sources(), 11, c.number);
        // Cleared before the answer is queued, so that message(0) is this command's question and
        // the answer is not cleared with the rest.
        asker.clear();
        asker.answer(c.answer);
        chooser.deletedistrict();
        // At least one, since a refusal adds a second message after the question.
        ASSERT_GE(asker.asked().size(), 1u);
        EXPECT_EQ(message(0), w("Сигурни ли сте че искате да изтриете записа за землище ") + c.number + " " +
                                  (c.number[0] == '3' ? w("Самоков") : w("Дол")) + "?");
        EXPECT_EQ(asker.asked()[0].buttons, mbYesNo);
        EXPECT_EQ(message(1), c.said ? w(c.said) : std::string("(none)"));
        EXPECT_EQ(column("ze", "ZEML"), c.left);
        EXPECT_EQ(chooser.recordcounttext(), w("Бр. записи ") + std::to_string(c.left.size()));
    }
    // A project open for reading only keeps its rows.
    TearDown();
    SetUp();
    districts({{3, "65231", "Самоков"}});
    // Switched off after the row has been written, so the district is there to be asked about.
    editpermitted() = false;
    tsearchedit readonly(sources(), 11, "3");
    asker.clear();
    asker.answer(mrYes);
    EXPECT_FALSE(readonly.deletedistrict());
    // The refusal is the second message: deletion asks first even in a project that may not be
    // changed, unlike the editing commands, which refuse before their dialog.
    EXPECT_EQ(message(1), w("Записът не може да бъде изтрит: таблицата е само за четене."));
    EXPECT_EQ(column("ze", "ZEML"), (std::vector<std::string>{"3"}));
    // An empty table asks nothing.
    TearDown();
    SetUp();
    // No districts were written, so there is no current row; both commands must return false
    // before asking, and the renumbering lambda's true must not matter.
    tsearchedit empty(sources(), 11, "");
    asker.clear();
    EXPECT_FALSE(empty.deletedistrict());
    EXPECT_FALSE(empty.renumber([](std::string &, const std::string &) { return true; }));
    EXPECT_TRUE(asker.asked().empty());
}

// The dialog always says OK here, so whether the name differs is what decides if the file is
// touched.
TEST_F(NomChooser, UnitRenameWritesOnlyAChangedName)
{
    struct tcase {
        int unit;
        const char *typed;
        bool written;
        std::vector<std::string> names;
    };
    // Surrounding spaces do not count as a change: "  Север " is taken as "Север" and nothing is
    // written.
    const tcase cases[] = {
        {1, "Север", false, {"Север", ""}},
        {1, "  Север ", false, {"Север", ""}},
        {1, "Юг", true, {"Юг", ""}},
        // A unit without a name keeps its number and gets the name.
        {2, "Изток", true, {"Север", "Изток"}},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(std::to_string(c.unit) + " " + c.typed);
        TearDown();
        SetUp();
        units({{1, "Север"}, {2, ""}});
        tsearchedit chooser(sources(), 1, std::to_string(c.unit));
        const std::string before = bytesof(file("tu"));
        bool existing = false;
        int shown = 0;
        const bool changed =
            chooser.editrow([](trecze &, bool) -> bool { throw std::logic_error("district"); },
                            [&](trectu &rec, bool isexisting) {
                                existing = isexisting;
                                shown = rec.TU;
                                rec.NAME = w(c.typed);
                                return true;
                            });
        // For an unchanged name this is false although the lambda returned true, so the result
        // means something was written and not that OK was pressed.
        EXPECT_EQ(changed, c.written);
        EXPECT_TRUE(existing);
        EXPECT_EQ(shown, c.unit);
        if (!c.written) {
            EXPECT_EQ(bytesof(file("tu")), before);
        }
        std::vector<std::string> expected;
        for (const std::string &n : c.names)
            expected.push_back(w(n.c_str()));
        EXPECT_EQ(column("tu", "NAME"), expected);
        // The numbers are compared for the whole table, since a rename must not add a unit or
        // alter a number.
        EXPECT_EQ(column("tu", "TU"), (std::vector<std::string>{"1", "2"}));
        EXPECT_EQ(chooser.table()->asinteger("TU"), c.unit);
    }
}

// Editing goes by the row the chooser stands on, not by EKNM, so district 4 can be filled in
// although that field is empty.
TEST_F(NomChooser, DistrictEditKeepsTheRowsNumberWithOrWithoutAnEkatte)
{
    struct tcase {
        int number;
        const char *ekatte, *name;
    };
    const tcase cases[] = {{5, "65231", "Самоков"}, {4, "32901", "Ихтиман"}};
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.number);
        TearDown();
        SetUp();
        // District 4 has no EKATTE yet.
        districts({{4, "", ""}, {5, "68134", "Дол"}});
        tsearchedit chooser(sources(), 11, std::to_string(c.number));
        bool existing = false;
        EXPECT_TRUE(chooser.editrow(
            [&](trecze &rec, bool isexisting) {
                existing = isexisting;
                // The record arrives with the row's own number, where newdistrict would have put
                // the next one, which is 6 here.
                EXPECT_EQ(rec.ZEML, std::to_string(c.number));
                rec.EKNM = c.ekatte;
                rec.NAME = w(c.name);
                return true;
            },
            [](trectu &, bool) -> bool { throw std::logic_error("unit"); }));
        EXPECT_TRUE(existing);
        EXPECT_EQ(column("ze", "ZEML"), (std::vector<std::string>{"4", "5"}));
        const std::vector<std::string> ekattes = column("ze", "EKNM");
        // The rows were written as 4 and then 5, so district 4 is at position 0 and district 5 at
        // position 1.
        EXPECT_EQ(ekattes[c.number == 4 ? 0 : 1], c.ekatte);
        EXPECT_EQ(column("ze", "NAME")[c.number == 4 ? 0 : 1], w(c.name));
        EXPECT_EQ(chooser.table()->asinteger("ZEML"), c.number);
    }
}

// Sorting succeeds only where the table has an index named like the column; otherwise sortby
// returns false and the order stays as it was.
TEST_F(NomChooser, SortingTakesTheIndexNamedAsTheColumnAndClosingPutsTheOldOneBack)
{
    districts({{5, "68134", "Дол"}});
    struct tcase {
        int kind;
        const char *field;
        bool sorted;
        const char *index; // after
    };
    // Kind 10 has an index for NAME but none for SNAME, so the second case stays on DV. The column
    // name's letter case does not matter: "dv" finds DV.
    const tcase cases[] = {
        {10, "NAME", true, "NAME"}, {10, "SNAME", false, "DV"},  {10, "dv", true, "DV"},
        {12, "IME", true, "IME"},   {11, "EKNM", false, "ZEML"},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + c.field);
        std::string remembered;
        // Declared outside the inner block because the table outlives the chooser; it belongs to
        // the national or project set, and its index is looked at after the chooser is gone.
        db::Table *t = nullptr;
        {
            tsearchedit chooser(sources(), c.kind, "");
            t = chooser.table();
            ASSERT_NE(t, nullptr);
            remembered = t->indexname();
            EXPECT_EQ(chooser.sortby(c.field), c.sorted);
            EXPECT_TRUE(cp1251::sametext(t->indexname(), c.index)) << t->indexname();
            // The index is shared state, so without this call the next chooser on the table would
            // open in the order the last user sorted by.
            chooser.restoreindex();
        }
        EXPECT_EQ(t->indexname(), remembered);
    }
}

// Both texts are matched as beginnings, blanks around them are dropped and a name's letter case is
// ignored. If both are filled, one row has to satisfy both.
TEST_F(NomChooser, SearchStripTextsAreValuesNeverPartsOfTheQuery)
{
    struct tcase {
        const char *ekatte, *name; // UTF-8
        tsearchedit::tsearch result;
        const char *found; // EKNM the table stands on
    };
    using r = tsearchedit::tsearch;
    // "3" with "ихт" finds 32901, while "6" with "ихт" finds nothing, since that name's code
    // begins with 3. As wildcards "_5231" would hit 65231 and "_ели" would hit Бели Искър, so
    // these cases show that the characters are taken literally.
    const tcase cases[] = {
        {"", "", r::nothing, nullptr},
        {"  ", "   ", r::nothing, nullptr},
        {"6523", "", r::found, "65231"},
        {" 0427 ", "", r::found, "04279"},
        {"", "ихт", r::found, "32901"},
        {"", "  БЕЛИ и", r::found, "04279"},
        {"3", "ихт", r::found, "32901"},
        {"6", "ихт", r::notfound, nullptr},
        // Wildcards and quotes stand for themselves.
        {"%", "", r::notfound, nullptr},
        {"_5231", "", r::notfound, nullptr},
        {"", "%", r::notfound, nullptr},
        {"", "_ели", r::notfound, nullptr},
        {"", "%ков", r::notfound, nullptr},
        {"\\", "", r::notfound, nullptr},
        {"", "Самоков' OR '1'='1", r::notfound, nullptr},
        {"", "\"", r::notfound, nullptr},
        {"'", "'", r::notfound, nullptr},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(std::string("'") + c.ekatte + "' '" + c.name + "'");
        db::Table *t = _dmNom()->table("tNZEML");
        ASSERT_NE(t, nullptr);
        // The table is shared and a successful search moves it, so every case starts again from
        // the first row in EKNM order, 00702, the row an unsuccessful search must leave it on.
        t->setindex("EKNM");
        t->first();
        tsearchedit chooser(sources(), 12, "");
        asker.clear();
        EXPECT_EQ(chooser.search(w(c.ekatte), w(c.name)), c.result);
        if (c.found) {
            EXPECT_EQ(t->asstring("EKNM"), c.found);
        } else {
            // Left where it was.
            EXPECT_EQ(t->asstring("EKNM"), "00702");
        }
        // Two blank texts are no search at all and stay silent; the message is kept for a search
        // that was made and found nothing.
        EXPECT_EQ(message(), c.result == r::notfound ? w("Няма намерени записи.") : std::string("(none)"));
    }
    // The strip is the national land districts' only.
    tsearchedit other(sources(), 13, "");
    // Kind 13 reports its search strip as visible, yet search() does nothing for it, even with
    // text given.
    EXPECT_EQ(other.search("308", ""), r::nothing);
}

} // namespace

namespace
{

// A project open for reading only: every command that would write its land
// districts or units says so before any dialog and writes nothing.
TEST_F(NomChooser, AProjectThatMayNotBeChangedKeepsItsDistrictsAndUnits)
{
    districts({{3, "65231", "Самоков"}});
    units({{1, "Север"}});
    // The sub-compartment lies in district 3, so a renumbering that went through would show in
    // this file as well.
    pods({{"    1", "а", 3}});
    // Switched off after the rows are in place, since the tables have to hold something the
    // commands could change.
    editpermitted() = false;
    const std::string ze = bytesof(file("ze")), tu = bytesof(file("tu")), po = bytesof(file("po"));
    int dialogs = 0;
    // Each of the three lambdas alters what it is given and returns true, so if a command did open
    // its dialog the change would reach a file as well as the counter.
    auto zeml = [&](trecze &rec, bool) {
        ++dialogs;
        rec.ZEML = "9";
        rec.EKNM = "68134";
        rec.NAME = w("Дол");
        return true;
    };
    auto unit = [&](trectu &rec, bool) {
        ++dialogs;
        rec.NAME = w("Юг");
        return true;
    };
    auto number = [&](std::string &n, const std::string &) {
        ++dialogs;
        n = "8";
        return true;
    };
    const std::string said = w("Записът не може да бъде променен: таблицата е само за четене.");
    struct tcase {
        const char *name;
        int kind;
        std::function<bool(tsearchedit &)> command;
    };
    // The two editrow commands differ only in kind, and both receive both lambdas; either dialog
    // being opened would raise the counter.
    const tcase cases[] = {
        {"new district", 11, [&](tsearchedit &c) { return c.newdistrict(zeml); }},
        {"district edit", 11, [&](tsearchedit &c) { return c.editrow(zeml, unit); }},
        {"renumbering", 11, [&](tsearchedit &c) { return c.renumber(number); }},
        {"unit name", 1, [&](tsearchedit &c) { return c.editrow(zeml, unit); }},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.name);
        asker.clear();
        dialogs = 0;
        // Starts on an existing row, so the false returned below comes from the refusal and not
        // from an empty position.
        tsearchedit chooser(sources(), c.kind, c.kind == 11 ? "3" : "1");
        EXPECT_FALSE(c.command(chooser));
        // Checked besides the files because the user must be told before filling in a dialog whose
        // result would be thrown away.
        EXPECT_EQ(dialogs, 0);
        EXPECT_EQ(message(), said);
        EXPECT_TRUE(bytesof(file("ze")) == ze);
        EXPECT_TRUE(bytesof(file("tu")) == tu);
        EXPECT_TRUE(bytesof(file("po")) == po);
    }
}

} // namespace
