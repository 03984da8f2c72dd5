// The sub-compartment card without its window: which tabs a row's name
// shows, the colours of the findings, the navigation buttons, the caption,
// the walk over the project's rows with its compartment lists and lookups,
// and the row editor's posting and refusals.
#include "forest/ui/podotdeli.h"
#include "forest/ui/rowedit.h"
#include "project/tables/projdbfile.h"
#include "tests/forest_ui/nomproject.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

using nomtest::w;

namespace
{

// The visible tabs after showhide, by caption (UTF-8).
std::set<std::string> shown(const tpodtabs &tabs)
{
    // Only captions whose flag is true are collected. They are turned back to UTF-8 so that they
    // compare directly with the literals in the case tables.
    std::set<std::string> out;
    for (const auto &[tab, on] : tabs.visible)
        if (on)
            out.insert(cp1251::toutf8(tab));
    return out;
}

// Builds the tab state a card would start from. Each caption goes through w to become the key, and
// it starts visible unless its UTF-8 text is in hidden. A caption that isn't listed gets no entry,
// which is a different state from an entry that is present and hidden.
tpodtabs alltabs(std::initializer_list<const char *> captions, std::set<std::string> hidden = {})
{
    tpodtabs tabs;
    for (const char *c : captions)
        tabs.visible[w(c)] = hidden.count(c) == 0;
    // future has to agree with the map before podshowhide runs, because the cases compare both
    // afterwards. With "Бъдещ състав" hidden or absent it starts from what tabs.shown answers for
    // that caption, so the starting state is consistent.
    tabs.future = tabs.shown(w("Бъдещ състав"));
    return tabs;
}

// The full set of captions in these tests. The expected visible tabs are computed by subtracting
// from this list, so a caption added here is expected to stay visible for every name unless a case
// names it in hiddenafter.
const std::initializer_list<const char *> cardtabs = {
    "Сечи", "Дървесен вид", "Бъдещ състав", "Предназначение", "Почви", "Други данни", "Грешки за подотдела"};

// Each case starts from a given set of hidden tabs, applies one name and compares three results:
// the visible set, the returned change flag and the future flag.
TEST(PodShowHide, NameDecidesTheTabs)
{
    struct tcase {
        const char *pod;
        std::set<std::string> hiddenbefore;
        std::set<std::string> hiddenafter;
        // The return value follows the future composition tab, not the whole set. For "2" with
        // just "Бъдещ състав" hidden beforehand, "Сечи" and "Дървесен вид" become hidden too, yet
        // the expected answer is false because the future tab was already hidden.
        bool changed;
        bool future;
    } cases[] = {
        // A forest name shows every tab; the future composition coming back is a change.
        {"а", {}, {}, false, true},
        {"а", {"Сечи", "Дървесен вид", "Бъдещ състав"}, {}, true, true},
        // A non-forest name hides cuttings, species and future composition,
        // the errors tab stays as it was.
        {"2", {}, {"Сечи", "Дървесен вид", "Бъдещ състав"}, true, false},
        {"  2",
         {"Грешки за подотдела"},
         {"Сечи", "Дървесен вид", "Бъдещ състав", "Грешки за подотдела"},
         true,
         false},
        {"2", {"Бъдещ състав"}, {"Сечи", "Дървесен вид", "Бъдещ състав"}, false, false},
        // "*" also hides the errors.
        {"*1", {}, {"Сечи", "Дървесен вид", "Бъдещ състав", "Грешки за подотдела"}, true, false},
        // An empty name changes nothing.
        {"", {"Почви"}, {"Почви"}, false, true},
    };
    for (const tcase &c : cases) {
        tpodtabs tabs = alltabs(cardtabs, c.hiddenbefore);
        const bool changed = podshowhide(w(c.pod), tabs);
        // The expectation is cardtabs minus hiddenafter, so a case lists just what is missing. For
        // "*1" four of the seven captions are taken out and three must remain.
        std::set<std::string> expected;
        for (const char *t : cardtabs)
            if (!c.hiddenafter.count(t))
                expected.insert(t);
        EXPECT_EQ(shown(tabs), expected) << c.pod;
        EXPECT_EQ(changed, c.changed) << c.pod;
        EXPECT_EQ(tabs.future, c.future) << c.pod;
    }
}

// With the future tab absent there is nothing to come back, so the call returns false even though
// "Сечи" turns from hidden to visible.
TEST(PodShowHide, AbsentTabsStayAbsent)
{
    // A card built without the species group has no such tabs to show.
    tpodtabs tabs = alltabs({"Сечи", "Почви"}, {"Сечи"});
    EXPECT_FALSE(podshowhide(w("а"), tabs));
    EXPECT_EQ(shown(tabs), (std::set<std::string>{"Сечи", "Почви"}));
    // Writing through visible[...] creates an entry, as alltabs relies on. This check fails if
    // podshowhide assigns a caption without first asking whether the card has it.
    EXPECT_FALSE(tabs.has(w("Бъдещ състав")));
}

// Shorthand for a finding. The defaults give type 1, which the cases expect in red, while type 2
// is expected in fuchsia. Table and field number matter to code 221, and spara carries the
// property text read by the next test.
tpodfinding f(int32_t cod, int32_t table = 0, int32_t nom = 0, int32_t type = 1, const char *spara = "")
{
    return {cod, table, nom, type, spara};
}

// The non-white fields by name: r red, f fuchsia.
std::map<std::string, char> painted(const std::map<std::string, tfieldcolour> &colours)
{
    // White fields are dropped so that a case names just the fields it expects marked. Whatever is
    // neither white nor red comes out as 'f', so a further colour would be reported as fuchsia
    // here.
    std::map<std::string, char> out;
    for (const auto &[field, c] : colours)
        if (c != tfieldcolour::white)
            out[field] = c == tfieldcolour::red ? 'r' : 'f';
    return out;
}

// Checks the colours that come from the row itself together with those that come from its
// findings. In the cases without findings, the marks can come from nothing but the row's values.
TEST(PodFieldColours, FindingsPaintTheirFields)
{
    struct tcase {
        const char *what;
        // The initialisers are in the order pod, vg18, vp, podpoas, as the call below shows. {"а",
        // 0, 6, 0} is therefore a forest row with VG18 0, VP 6 and PODPOAS 0, and both zero fields
        // turn red. With VP 7 and PODPOAS 3 the same zero VG18 stays white.
        tpodcolourrow row;
        // Passed as the flag for the error table. When it is false, neither the finding nor the
        // zero VG18 and PODPOAS of the first case paint anything.
        bool open;
        // Order matters when two findings share a field: 238 as a possible error followed by 156
        // leaves EROZIA red, because the later one overwrites the colour.
        std::vector<tpodfinding> findings;
        std::map<std::string, char> expected;
    } cases[] = {
        {"no error table: white", {"а", 0, 1, 0}, false, {f(151)}, {}},
        {"forest row without VG18 and PODPOAS", {"а", 0, 6, 0}, true, {}, {{"VG18", 'r'}, {"PODPOAS", 'r'}}},
        {"VP above 6 needs no VG18", {"а", 0, 7, 3}, true, {}, {}},
        {"non-forest rows are not judged", {"2", 0, 1, 0}, true, {}, {}},
        {"starred rows neither", {"*3", 0, 1, 0}, true, {}, {}},
        {"the soil findings",
         {"а", 1, 1, 1},
         true,
         {f(151), f(152), f(153), f(154)},
         {{"KAMEN", 'r'}, {"DEPTH", 'r'}, {"MEHS", 'r'}, {"POCHVA", 'r'}}},
        {"156 paints five",
         {"а", 1, 1, 1},
         true,
         {f(156)},
         {{"EROZIA", 'r'}, {"KAMEN", 'r'}, {"DEPTH", 'r'}, {"WLAJNOST", 'r'}, {"BOGAT", 'r'}}},
        {"a possible error is fuchsia", {"а", 1, 1, 1}, true, {f(157, 0, 0, 2)}, {{"SECHGOD", 'f'}}},
        {"the later finding's colour wins",
         {"а", 1, 1, 1},
         true,
         {f(238, 0, 0, 2), f(156)},
         {{"EROZIA", 'r'}, {"KAMEN", 'r'}, {"DEPTH", 'r'}, {"WLAJNOST", 'r'}, {"BOGAT", 'r'}}},
        {"221 of table 4 field 48", {"а", 1, 1, 1}, true, {f(221, 4, 48)}, {{"VG18", 'r'}}},
        {"221 of another field", {"а", 1, 1, 1}, true, {f(221, 4, 47), f(221, 3, 48)}, {}},
        {"the general panel",
         {"а", 1, 1, 1},
         true,
         {f(162), f(229), f(231), f(232), f(239), f(250), f(251), f(252)},
         {{"nasokist", 'r'},
          {"VP", 'r'},
          {"OBLAST", 'r'},
          {"WISO", 'r'},
          {"WLAJNOST", 'r'},
          {"ZEML", 'r'},
          {"VS", 'r'},
          {"VT", 'r'}}},
        {"230 and 253 both VP", {"а", 1, 1, 1}, true, {f(230, 0, 0, 2), f(253)}, {{"VP", 'r'}}},
        {"other codes paint nothing", {"а", 1, 1, 1}, true, {f(111), f(240), f(300)}, {}},
    };
    for (const tcase &c : cases) {
        std::vector<tfindingproperty> properties;
        // The row is rebuilt here because the case table holds the name in UTF-8, while
        // podfieldcolours is given it in the code page of the tables.
        const auto colours = podfieldcolours({w(c.row.pod.c_str()), c.row.vg18, c.row.vp, c.row.podpoas},
                                             c.open, c.findings, properties);
        EXPECT_EQ(painted(colours), c.expected) << c.what;
        // Every coloured field is set, white or not, so no colour carries over.
        EXPECT_EQ(colours.size(), colouredfields().size()) << c.what;
    }
}

// The text of a finding is split at the dots into a code, two numbers and an optional building
// part that is dropped: "68134.3.45.2" gives "68134", 3 and 45. The finding's own code is kept as
// the last value.
TEST(PodFieldColours, PropertiesOfFindings250To253)
{
    // The list starts with an unrelated entry that is missing from the expected result. The call
    // must replace what the caller passes in, otherwise the properties of the previous row would
    // pile up.
    std::vector<tfindingproperty> properties = {{"1", 1, 1, 1}};
    const std::vector<tpodfinding> findings = {
        {250, 0, 0, 1, "65231.12.1234"},   // a four-digit property
        {251, 0, 0, 1, "68134.3.45.2"},    // with a building
        {252, 0, 0, 1, "65231.12.123456"}, // refused: no property
        {154, 0, 0, 1, "65231.12.77"},     // not a property finding
        {253, 0, 0, 1, "00151.0.9999"},
    };
    podfieldcolours({w("а"), 1, 1, 1}, true, findings, properties);
    // The order of the findings is kept, and refused or unrelated ones leave no gap. The first
    // part stays text, since "00151" would lose its zeros as a number.
    const std::vector<tfindingproperty> expected = {
        {"65231", 12, 1234, 250},
        {"68134", 3, 45, 251},
        {"00151", 0, 9999, 253},
    };
    EXPECT_EQ(properties, expected);
}

// first and last settle the buttons by themselves, while prior and next depend on whether the move
// ran into an edge. A prior that does not report bof leaves both directions on.
TEST(PodNavigation, ButtonsAfterAMove)
{
    struct tcase {
        tpodnav move;
        bool bof, eof;
        // The two values are back and forward in that order, so {false, true} means that just the
        // forward buttons may be pressed.
        tnavenabled expected;
    } cases[] = {
        {tpodnav::first, true, false, {false, true}}, {tpodnav::last, false, true, {true, false}},
        {tpodnav::prior, true, false, {false, true}}, {tpodnav::prior, false, false, {true, true}},
        {tpodnav::next, false, true, {true, false}},  {tpodnav::next, false, false, {true, true}},
    };
    for (const tcase &c : cases)
        EXPECT_EQ(podnavenabled(c.move, c.bof, c.eof), c.expected) << int(c.move) << c.bof << c.eof;
}

TEST(PodCaption, CompartmentSubCompartmentAndEnterprise)
{
    // The compartment keeps its leading blanks, which accounts for the four spaces after "отдел:":
    // one from the caption and three from "   12". The sub-compartment name loses its trailing
    // blanks.
    EXPECT_EQ(
        cp1251::toutf8(
            podcaption("   12", w("а1      "), enterprisekind(true, 0), "AB", w("Самоков"), w("София"))),
        "Информация за отдел:    12   подотдел: а1 в държавно горско стопанство: AB  Самоков РДГ: София");
    EXPECT_EQ(cp1251::toutf8(enterprisekind(true, 1)), "държавно ловно стопанство");
    // Without the first flag the second one has no effect and the kind is empty.
    EXPECT_EQ(enterprisekind(false, 1), "");
}

// --- over a project ------------------------------------------------------------

class PodCardProject : public nomtest::tnomproject
{
  protected:
    // Compartments 1 (units 1), 2 (without sub-compartments) and 3 (unit 2).
    void fill()
    {
        // The unit names are what the TU numbers below refer to. Compartment 3 has TU 2 and so
        // belongs to "Юг".
        units({{1, "Север"}, {2, "Юг"}});
        {
            // The block ends this table object before the sub-compartment file is filled. The
            // tests call fill before data(), so the module opens files that already have their
            // rows. The one that begins with empty tables drops the module after filling.
            db::Table o(file("o"));
            for (auto [otdel, tu, sl] : {std::tuple{"    1", 1, 7}, {"    2", 1, 8}, {"    3", 2, 9}}) {
                o.append();
                o.setstring("OTDEL", otdel);
                o.setinteger("TU", tu);
                o.setinteger("SL", sl);
                o.post();
            }
        }
        db::Table po(file("po"));
        // The rows go into the file as а, б, 1, в, but the card walks them by key as а, б, в, 1.
        // Expectations read with column() follow the file order, and those read from the card
        // follow the key order.
        for (auto [otdel, pod, zeml] :
             {std::tuple{"    1", "а", 3}, {"    1", "б", 3}, {"    3", "1", 5}, {"    3", "в", 5}}) {
            po.append();
            po.setstring("OTDEL", otdel);
            // The name is stored in its normal form because the key is compared in that form.
            // Callers that look a row up by exact key pass normpod(...) as well.
            po.setstring("POD", normpod(w(pod)));
            po.setinteger("ZEML", zeml);
            po.post();
        }
    }
};

// One card is moved through the project in sequence, so each block starts from the row the
// previous one left. refresh is called after a move and before row() and the lookups are read.
TEST_F(PodCardProject, WalksTheRowsWithTheirCompartments)
{
    fill();
    T_DMData &dm = data();
    tpodotdeli card(dm, nullptr);
    std::string message;
    card.open("    3", normpod(w("в")), message);
    EXPECT_EQ(message, "");
    tpodtabs tabs = alltabs(cardtabs);
    card.refresh(tabs);
    EXPECT_EQ(card.row().otdel, "    3");
    EXPECT_EQ(trimblanks(card.row().pod), w("в"));
    // A compartment without sub-compartments is not offered.
    EXPECT_EQ(card.compartments(), (std::vector<std::string>{"    1", "    3"}));
    // In the order of the key: the normal form puts letters before digits.
    EXPECT_EQ(card.subcompartments(), (std::vector<std::string>{normpod(w("в")), trimright(normpod("1"))}));
    // The values come by way of the row's compartment: row 3/в leads to compartment 3 with TU 2
    // and SL 9, and TU 2 leads to the unit name "Юг".
    EXPECT_EQ(card.tucod(), "2");
    EXPECT_EQ(cp1251::toutf8(card.tehnuna()), "Юг");
    EXPECT_EQ(card.stoplist(), "9");

    // The first row of another compartment; then one that is not there.
    EXPECT_TRUE(card.gotootdel("1"));
    card.refresh(tabs);
    EXPECT_EQ(trimblanks(card.row().pod), w("а"));
    EXPECT_EQ(cp1251::toutf8(card.tehnuna()), "Север");
    EXPECT_EQ(card.subcompartments(), (std::vector<std::string>{normpod(w("а")), normpod(w("б"))}));
    // Compartment 2 exists but has no sub-compartments, 9 exists nowhere, and 1 has no "я". All
    // three moves answer false, and the refresh after them must still find the card on 1/а.
    EXPECT_FALSE(card.gotootdel("2"));
    EXPECT_FALSE(card.gotootdel("9"));
    EXPECT_FALSE(card.gotopod("    1", w("я")));
    card.refresh(tabs);
    EXPECT_EQ(card.row().otdel, "    1");
    EXPECT_EQ(trimblanks(card.row().pod), w("а"));

    // Through every row and back.
    std::vector<std::string> walked = {trimblanks(card.row().pod)};
    tnavenabled on = card.move(tpodnav::first);
    EXPECT_EQ(on, (tnavenabled{false, true}));
    // The edge shows itself when a move runs past it, not when the last row is reached. From а,
    // three steps land on б, в and 1 with forward still on. The fourth finds no row, returns
    // forward off and ends the loop, so no row is added twice.
    for (on = card.move(tpodnav::next); on.forward; on = card.move(tpodnav::next)) {
        card.refresh(tabs);
        walked.push_back(trimblanks(card.row().pod));
    }
    EXPECT_EQ(walked, (std::vector<std::string>{w("а"), w("б"), w("в"), "1"}));
    card.move(tpodnav::last);
    card.refresh(tabs);
    EXPECT_EQ(trimblanks(card.row().pod), "1");
}

// A failed lookup is not fatal: the message names the key that was sought, with the compartment
// padded and the name in normal form, and the card falls back to the first row by key.
TEST_F(PodCardProject, AMissingRowSaysSoAndShowsTheFirst)
{
    fill();
    tpodotdeli card(data(), nullptr);
    std::string message;
    card.open("    3", normpod(w("я")), message);
    EXPECT_EQ(cp1251::toutf8(message),
              "Не е намерен запис за Отдел:    3 подотдел:" + cp1251::toutf8(normpod(w("я"))));
    tpodtabs tabs = alltabs(cardtabs);
    card.refresh(tabs);
    EXPECT_EQ(card.row().otdel, "    1");
    EXPECT_EQ(trimblanks(card.row().pod), w("а"));
}

// fill is left out on purpose of the case, so the tables have no rows. refresh must answer false,
// and the readers must give empty values instead of relying on a current row.
TEST_F(PodCardProject, AnEmptyTableShowsNothing)
{
    tpodotdeli card(data(), nullptr);
    std::string message;
    card.open("", "", message);
    tpodtabs tabs = alltabs(cardtabs);
    EXPECT_FALSE(card.refresh(tabs));
    EXPECT_FALSE(card.hasrow());
    EXPECT_EQ(card.row().otdel, "");
    EXPECT_TRUE(card.subcompartments().empty());
    EXPECT_EQ(card.text("SHEMAL"), "");
}

// The card shares the table "tpo" with the compartment card, which has filtered it to one
// compartment. The filter has to be lifted while the card lives and restored when it is destroyed.
TEST_F(PodCardProject, TheCompartmentCardsFilterComesBack)
{
    fill();
    T_DMData &dm = data();
    dm.setotdelfilter("    3");
    {
        // Constructing the card is enough to lift the filter: the count is 4, the whole of fill's
        // rows, although compartment 3 has just two. The inner block destroys the card before the
        // filter is checked again.
        tpodotdeli card(dm, nullptr);
        EXPECT_EQ(dm.table("tpo")->recordcount(), 4);
    }
    // Back to the rows of the compartment card.
    dm.table("tpo")->first();
    // Without the restored filter the first row by key would be in "    1", so this value shows
    // that the filter is back.
    EXPECT_EQ(dm.table("tpo")->asstring("OTDEL"), "    3");
}

TEST_F(PodCardProject, LookupsOfTheModuleByTheirKeys)
{
    fill();
    T_DMData &dm = data();
    db::Table *otdeli = dm.table("tOtdeli");
    db::Table *po = dm.table("tpo");
    dm.setotdelfilter("    3");
    po->first();
    // The compartment table stands on another compartment; the lookups go by
    // the row's own key and leave it there.
    ASSERT_TRUE(otdeli->findkey({"    1"}));
    // tpo stands on compartment 3 while tOtdeli stands on 1. An answer of "2" shows that the
    // lookup used the row's OTDEL and not the current record of the compartment table.
    EXPECT_EQ(dm.tpoTUcod(), "2");
    EXPECT_EQ(cp1251::toutf8(dm.tpotehnuna()), "Юг");
    EXPECT_EQ(dm.tpostoplist(), "9");
    EXPECT_EQ(otdeli->asstring("OTDEL"), "    1");
    EXPECT_EQ(cp1251::toutf8(dm.tOtdelitehnuna()), "Север");
    ASSERT_TRUE(otdeli->findkey({"    3"}));
    EXPECT_EQ(cp1251::toutf8(dm.tOtdelitehnuna()), "Юг");
    // A compartment whose unit is not in the unit table names none.
    otdeli->edit();
    // The unit table has just 1 and 2. Both names become empty, since the sub-compartment row
    // reaches the unit through this same compartment 3.
    otdeli->setinteger("TU", 5);
    otdeli->post();
    EXPECT_EQ(dm.tOtdelitehnuna(), "");
    EXPECT_EQ(dm.tpotehnuna(), "");
}

// The cases run one after another on the same row 1/б, so what one case posts is the starting
// point of the next. That is why a refused case expects the values of the first one.
TEST_F(PodCardProject, EditsArePostedOrRefusedWhole)
{
    fill();
    T_DMData &dm = data();
    tpodotdeli card(dm, nullptr);
    std::string message;
    card.open("    1", normpod(w("б")), message);
    tpodtabs tabs = alltabs(cardtabs);
    card.refresh(tabs);
    ASSERT_TRUE(card.editable());

    struct tcase {
        const char *what;
        std::vector<std::pair<const char *, const char *>> set;
        bool posted;
        std::map<std::string, std::string> after; // fields as a fresh reader sees them
    } cases[] = {
        {"a text and a number",
         {{"SHEMAL", "2Бк1Кл"}, {"NELESO", "15"}},
         true,
         {{"SHEMAL", "2Бк1Кл"}, {"NELESO", "15"}}},
        {"the same text again changes nothing", {{"SHEMAL", "2Бк1Кл"}}, true, {{"SHEMAL", "2Бк1Кл"}}},
        {"a number the field cannot hold refuses the whole row",
         {{"SHEMAL", "3Бк"}, {"NELESO", "нула"}},
         false,
         {{"SHEMAL", "2Бк1Кл"}, {"NELESO", "15"}}},
        {"too many digits", {{"NELESO", "123456789012"}}, false, {{"NELESO", "15"}}},
        {"an emptied number", {{"NELESO", ""}}, true, {{"NELESO", ""}}},
    };
    for (const tcase &c : cases) {
        // set just notes the texts; leave tries to post them. In the refused case SHEMAL "3Бк" is
        // fine by itself, but it must not reach the file because NELESO cannot take "нула".
        for (auto [field, text] : c.set)
            card.edits().set(field, w(text));
        std::string why;
        EXPECT_EQ(card.leave(why), c.posted) << c.what;
        EXPECT_EQ(why.empty(), c.posted) << c.what << ": " << cp1251::toutf8(why);
        // The pending texts are gone after a refusal too, so the next case does not inherit the
        // value that failed.
        EXPECT_FALSE(card.edits().modified()) << c.what;
        // A second table object reads the file while the card is still open, so the check sees
        // what was really stored and not the card's own buffer.
        db::Table fresh(file("po"), db::Table::Mode::readonly);
        ASSERT_TRUE(fresh.locate("OTDEL;POD", {"    1", normpod(w("б"))}));
        for (const auto &[field, value] : c.after)
            EXPECT_EQ(cp1251::toutf8(trimspaces(fresh.asstring(field))), value) << c.what << " " << field;
        // The other rows are untouched.
        ASSERT_TRUE(fresh.locate("OTDEL;POD", {"    1", normpod(w("а"))}));
        EXPECT_EQ(trimspaces(fresh.asstring("SHEMAL")), "") << c.what;
    }
}

TEST_F(PodCardProject, AProjectClosedForEditingPostsNothing)
{
    fill();
    // Set before data() and before the card is built, so that both start with editing closed.
    editpermitted() = false;
    T_DMData &dm = data();
    tpodotdeli card(dm, nullptr);
    std::string message;
    card.open("    1", normpod(w("а")), message);
    tpodtabs tabs = alltabs(cardtabs);
    card.refresh(tabs);
    EXPECT_FALSE(card.editable());
    EXPECT_FALSE(card.row().editable);
    card.edits().set("SHEMAL", "X");
    // Leaving the row counts as a success even though a text is pending: nothing is posted, and
    // the user is not held on a row that may not be changed.
    EXPECT_TRUE(card.leave(message));
    EXPECT_EQ(column("po", "SHEMAL"), (std::vector<std::string>{"", "", "", ""}));
}

// fits answers whether a text would go into a field. NELESO takes "15" and " 7 " with its blanks,
// but not "1234" or a word, and an unknown field gives a message and false.
TEST_F(PodCardProject, TheRowEditorTriesAValueWithoutWritingIt)
{
    fill();
    const std::string before = nomtest::bytesof(file("po"));
    {
        db::Table t(file("po"));
        t.first();
        trowedit edits(&t);
        struct tcase {
            const char *field, *text;
            bool fits;
        } cases[] = {
            {"NELESO", "15", true},      {"NELESO", " 7 ", true},    {"NELESO", "нула", false},
            {"NELESO", "1234", false},   {"SHEMAL", "2Бк1Кл", true}, {"SHEMAL", "", true},
            {"NOSUCHFIELD", "1", false},
        };
        for (const tcase &c : cases) {
            std::string message;
            EXPECT_EQ(edits.fits(c.field, w(c.text), message), c.fits) << c.field << " " << c.text;
            EXPECT_EQ(message.empty(), c.fits) << c.field << " " << c.text;
            // After every trial, accepted or not, the table must be back in browse state. A row
            // left in edit state could be written by a later move.
            EXPECT_EQ(t.state(), db::Table::State::browse);
        }
        EXPECT_FALSE(edits.modified());
        // A pending text is what the field shows until it is posted or dropped.
        edits.set("SHEMAL", "X");
        // text gives the pending value and stored gives the record's value, so the two differ
        // between set and discard.
        EXPECT_EQ(edits.text("SHEMAL"), "X");
        EXPECT_EQ(edits.stored("SHEMAL"), "");
        edits.discard();
        EXPECT_EQ(edits.text("SHEMAL"), "");
    }
    // The table object is gone by now, so bytes written on closing would show up in the comparison
    // as well.
    EXPECT_EQ(nomtest::bytesof(file("po")), before);
}

// Here the row editor is used directly, without a card to rule out editing first. post must then
// report failure with a message, unlike the card's leave on a closed project, which returns true.
TEST_F(PodCardProject, TheRowEditorOnAFileOpenForReadingOnly)
{
    fill();
    db::Table t(file("po"), db::Table::Mode::readonly);
    t.first();
    trowedit edits(&t);
    edits.set("SHEMAL", "X");
    std::string message;
    EXPECT_FALSE(edits.post(message));
    EXPECT_NE(message, "");
    EXPECT_EQ(edits.stored("SHEMAL"), "");
    EXPECT_EQ(column("po", "SHEMAL"), (std::vector<std::string>{"", "", "", ""}));
}

// The card's own window: the moves' buttons as the table's edges leave them.
TEST_F(PodCardProject, TheMovesButtonsFollowTheTablesEdges)
{
    // Gives the buttons as four digits in the order first, prior, next, last. "0011" therefore
    // means that the card can go just forwards.
    auto enabled = [](TfPodotdeli &card) {
        std::string on;
        for (const char *b : {"BitBtn11", "BitBtn12", "BitBtn13", "BitBtn14"})
            on += card.findChild<QAbstractButton *>(b)->isEnabled() ? '1' : '0';
        return on;
    };
    {
        // The first card stands on empty tables. Its block ends before the module is reset,
        // because the card was given a reference to that module.
        TfPodotdeli card(nullptr, nullptr, "", "", data());
        card.show();
        QApplication::processEvents();
        EXPECT_EQ(enabled(card), "0000") << "no rows";
        card.reject();
    }
    fill();
    // Drops the module that was opened on the empty files, so that data() opens the tables again
    // with the filled rows.
    dm.reset();
    TfPodotdeli card(nullptr, nullptr, "    1", normpod(w("б")), data());
    card.show();
    QApplication::processEvents();
    // The steps are one continuous walk from б. Next from в reaches "1" with every button still
    // on, and the following next stays on "1" and turns next and last off.
    struct tstep {
        const char *button;
        const char *enabled;
        const char *pod;
    } steps[] = {
        {"BitBtn11", "0011", "а"}, {"BitBtn13", "1111", "б"}, {"BitBtn14", "1100", "1"},
        {"BitBtn12", "1111", "в"}, {"BitBtn13", "1111", "1"}, {"BitBtn13", "1100", "1"},
    };
    for (const tstep &s : steps) {
        card.findChild<QAbstractButton *>(s.button)->click();
        EXPECT_EQ(enabled(card), s.enabled) << s.button << " " << s.pod;
        EXPECT_EQ(trimblanks(card.controller().row().pod), w(s.pod)) << s.button;
    }
    card.reject();
}

// "Запис" and a move store the Natura 2000 flags by one rule: ticked or a
// positive zone code; a row nobody changed is not written.
TEST_F(PodCardProject, NaturaFlagsFollowTheBoxesAndTheZones)
{
    struct tcase {
        const char *what;
        const char *pod;
        // The values written to the row before the card opens. With the box cleared and zone 5 the
        // flag is stored as 1. In the last case zone 4 would also give 1, but the row is unchanged
        // and keeps its 0.
        int naturab, zonanb;
        bool untick;
        const char *button;
        const char *stored;
    } cases[] = {
        {"an unticked box clears the flag on Запис", "а", 1, 0, true, "Button13", "0"},
        {"unless the zone says otherwise", "а", 1, 5, true, "Button13", "1"},
        {"the same before a move", "а", 1, 0, true, "BitBtn13", "0"},
        {"a move over an unchanged row writes nothing", "а", 0, 4, false, "BitBtn13", "0"},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.what);
        // The module goes first so that the tables are closed before their folder is removed.
        // SetUp and fill then make a new project, which keeps one case's flags out of the next.
        dm.reset();
        std::filesystem::remove_all(dir);
        SetUp();
        fill();
        {
            db::Table po(file("po"));
            po.first();
            po.edit();
            po.setinteger("NATURAB", c.naturab);
            po.setinteger("ZONANB", c.zonanb);
            po.post();
        }
        TfPodotdeli card(nullptr, nullptr, "    1", normpod(w(c.pod)), data());
        card.show();
        QApplication::processEvents();
        auto *box = card.findChild<QAbstractButton *>("CheckBox4");
        ASSERT_TRUE(box->isEnabled());
        EXPECT_EQ(box->isChecked(), c.naturab == 1);
        if (c.untick)
            box->setChecked(false);
        card.findChild<QAbstractButton *>(c.button)->click();
        // The card may or may not be closed by the button, so it is closed here just when it is
        // still showing.
        if (card.isVisible())
            card.reject();
        // The first entry in file order is row 1/а, the one prepared above and opened by each
        // case.
        EXPECT_EQ(column("po", "NATURAB").front(), c.stored);
    }
}

TEST_F(PodCardProject, DeletingShowsTheNextRowOrThePreviousOneAfterTheLast)
{
    // Rows in the card's order: 1/а, 1/б, 3/в, 3/1.
    struct tcase {
        const char *pod;
        // One answer per question, in the order they are asked. A single mrNo cancels the
        // deletion. After mrYes a second question follows, and answering it with mrNo still leaves
        // the row deleted.
        std::vector<int> answers;
        const char *shown;
        // Read from the file, so "1" comes before "в", the reverse of the card's order.
        std::vector<std::string> left;
    } cases[] = {
        {"а", {mrNo}, "а", {"а", "б", "1", "в"}},
        {"а", {mrYes, mrNo}, "б", {"б", "1", "в"}},
        {"1", {mrYes, mrNo}, "в", {"б", "в"}},
    };
    // Filled once for all cases, so deletions add up: the second case removes а, and the third
    // starts with б, 1 and в. Deleting "1", the last by key, leaves the card on в.
    fill();
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.pod);
        // Answers are queued before the click, because the questions are asked while the click is
        // being handled.
        asker.clear();
        for (int a : c.answers)
            asker.answer(a);
        TfPodotdeli card(nullptr, nullptr, c.pod == std::string("1") ? "    3" : "    1", normpod(w(c.pod)),
                         data());
        card.show();
        QApplication::processEvents();
        card.findChild<QAbstractButton *>("Button5")->click();
        EXPECT_EQ(trimblanks(card.controller().row().pod), w(c.shown));
        card.reject();
        std::vector<std::string> left;
        for (const std::string &p : column("po", "POD"))
            left.push_back(cp1251::toutf8(p));
        EXPECT_EQ(left, c.left);
    }
}

// A change the tables refuse is said in the system's words; the card stays
// on its row with what the user typed before the command on the file.
TEST_F(PodCardProject, ARefusedDeleteIsReportedAndTheTypedEditKept)
{
    fill();
    // Kept while the file is still whole, to be put back before the project's tables are read at
    // the end.
    const std::string dv = nomtest::bytesof(file("dv"));
    {
        TfPodotdeli card(nullptr, nullptr, "    1", normpod(w("б")), data());
        card.show();
        QApplication::processEvents();
        // The species table is damaged behind the card's back.
        std::ofstream(file("dv"), std::ios::binary | std::ios::trunc) << "not a table";
        asker.answer(mrYes);
        asker.answer(mrNo);
        auto *shema = card.findChild<QLineEdit *>("SHEMAL");
        shema->setText("2x1");
        // setText clears the modified mark of a QLineEdit, so it is set by hand to make the text
        // count as typed by the user.
        shema->setModified(true);
        card.findChild<QAbstractButton *>("Button5")->click();
        EXPECT_EQ(trimblanks(card.controller().row().pod), w("б"));
        EXPECT_EQ(card.findChild<QLineEdit *>("SHEMAL")->text(), "2x1");
        ASSERT_GE(asker.asked().size(), 3u);
        // rfind with position 0 tests for a prefix. What follows the fixed words is the reason
        // given by the tables and is left open.
        EXPECT_EQ(message(2).rfind(w("Промените не са записани: "), 0), 0u) << message(2);
        card.reject();
    }
    dm.reset();
    std::ofstream(file("dv"), std::ios::binary | std::ios::trunc) << dv;
    std::vector<std::string> pods;
    for (const std::string &p : column("po", "POD"))
        pods.push_back(cp1251::toutf8(p));
    EXPECT_EQ(pods, (std::vector<std::string>{"а", "б", "1", "в"}));
    // Index 1 is row б in file order. The typed text is posted before the deletion is tried, so it
    // stays in the file although the deletion is refused.
    EXPECT_EQ(column("po", "SHEMAL")[1], "2x1");
}

} // namespace
