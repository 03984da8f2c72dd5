// The road a user takes through a generated project: the species older than
// an age are found with the species search and marked on the map, then one
// group edit over the compartments that hold them changes a field of every
// one of them; the tables read afterwards with a fresh reader hold the change
// for the found sub-compartments and nothing else outside the range changed.
#include "forest/ui/choosers.h"
#include "forest/ui/gredit.h"
#include "forest/ui/projectsql.h"
#include "forest/ui/searchdv.h"
#include "foundation/codepage.h"
#include "foundation/strutil.h"
#include "mapdoc/elements/otdels.h"
#include "shell/ui/childtools.h"
#include "tests/shell_ui/mainroad.h"
#include "tests/support/onmodal.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>

namespace
{

using tpair = std::pair<std::string, std::string>; // compartment and sub-compartment, trimmed

// The menu commands reach the forms through the form service, so the forms are entered in forms_
// before it is installed. The service keeps the address of forms_ until TearDown withdraws it,
// which happens before the main window goes.
class FindAndEditFromTheMap : public tmainroad
{
  protected:
    void SetUp() override
    {
        tmainroad::SetUp();
        forms_.set(tforestform::searchdv, searchdvform());
        forms_.set(tforestform::greditpod, greditpodform());
        forms_.set(tforestform::greditotdel, greditotdelform());
        installformservice(&forms_);
    }
    void TearDown() override
    {
        installformservice(nullptr);
        tmainroad::TearDown();
    }

    // Joins project folder, project code and suffix: code AB with suffix "po" gives ABpo.dbf in
    // the project's folder.
    static std::filesystem::path table(const tafile &map, const char *suffix)
    {
        const tprojectplace place = projectplace(map);
        return nativepath(place.folder + place.code + suffix + ".dbf");
    }
    // The sub-compartments with a storey-2 species row older than the age,
    // read without SQL.
    static std::set<tpair> olderthan(const tafile &map, int64_t age)
    {
        std::set<tpair> found;
        db::Table dv(table(map, "dv"), db::Table::Mode::readonly);
        for (dv.first(); !dv.eof() && !dv.empty(); dv.next())
            if (dv.asinteger("ET") == 2 && dv.asinteger("W") > age)
                found.insert({trimspaces(dv.asstring("OTDEL")), trimspaces(dv.asstring("POD"))});
        return found;
    }
    // VG of every sub-compartment row.
    static std::map<tpair, int64_t> forestkinds(const tafile &map)
    {
        // Keyed by the trimmed pair, so the maps read before and after the edit can be compared
        // entry by entry, whatever the order of the rows.
        std::map<tpair, int64_t> kinds;
        db::Table po(table(map, "po"), db::Table::Mode::readonly);
        for (po.first(); !po.eof() && !po.empty(); po.next())
            kinds[{trimspaces(po.asstring("OTDEL")), trimspaces(po.asstring("POD"))}] = po.asinteger("VG");
        return kinds;
    }
    // Names are converted from the map's MIK encoding and trimmed, so the pairs equal those read
    // from the tables. A sub-compartment drawn in several parts appears once, even if only one
    // part is selected.
    static std::set<tpair> selectedcontours(tafile &map)
    {
        std::set<tpair> selected;
        for (int32_t i = 0; i < map.otdels().count(); ++i)
            for (tcontour *c = map.otdels().at(i)->contours; c; c = c->next)
                if (c->selected)
                    selected.insert(
                        {trimspaces(miktowin(map.otdels().at(i)->name)), trimspaces(miktowin(c->name))});
        return selected;
    }
    // The code of the national list of forest kinds that the fewest of the
    // sub-compartments hold.
    static int64_t rareforestkind(const std::set<tpair> &subs, const std::map<tpair, int64_t> &kinds)
    {
        // Each listed code starts at zero, so a code that no sub-compartment holds can be picked.
        // A kind that is not in the national list is passed over. kinds.at throws if a
        // sub-compartment has no row in the table.
        std::map<int64_t, size_t> held;
        db::Table nvg(findfile(enginepath(programcopy()) + "/NVG.DBF"), db::Table::Mode::readonly);
        for (nvg.first(); !nvg.eof() && !nvg.empty(); nvg.next())
            held[nvg.asinteger("VG")] = 0;
        for (const tpair &sub : subs)
            if (auto at = held.find(kinds.at(sub)); at != held.end())
                ++at->second;
        // Zero stands for nothing chosen yet and is also the result when the list has no positive
        // code. The codes come in ascending order and only a smaller count replaces the choice, so
        // the lowest code wins a tie: counts 1:4, 2:0, 3:0 give 2.
        int64_t rarest = 0;
        for (const auto &[code, count] : held)
            if (code > 0 && (!rarest || count < held[rarest]))
                rarest = code;
        return rarest;
    }

    tforestforms forms_;
};

TEST_F(FindAndEditFromTheMap, TheSpeciesFoundAreMarkedAndOneGroupEditChangesThemAll)
{
    tzemgenoptions options;
    options.compartments = 4;
    options.subcompartments = 5;
    options.seed = 11;
    TMDIChild *window = importfrommenu(writezem(generatezem(options), "Find.zem"));
    ASSERT_NE(window, nullptr);
    settle(*window);
    // The group edit writes only to a project in work, so the imported one is made working and
    // opened again before any form is used.
    ASSERT_NO_FATAL_FAILURE(makeworking(*window->curmapfile()));
    window = reopen(window);
    ASSERT_NE(window, nullptr);
    tafile &map = *window->curmapfile();

    constexpr int64_t age = 40;
    // Both snapshots are taken before a form is opened; they are the independent measure for the
    // marks and for the edit.
    const std::set<tpair> found = olderthan(map, age);
    const std::map<tpair, int64_t> before = forestkinds(map);
    ASSERT_FALSE(found.empty());
    // At least one sub-compartment has to lie outside the found set, otherwise a search that
    // marked everything would pass too.
    ASSERT_GT(before.size(), found.size()) << "every sub-compartment holds such a species";

    // The species search from the menu: species older than the age, marked.
    bool searched = false;
    kvtest::onmodal<TfSearchDV>(
        [&](TfSearchDV &f) {
            f.findChild<QCheckBox *>("CheckBox3")->setChecked(true);
            // Ages are whole numbers, so the strict "more than 40" of olderthan is asked of the
            // form as a lower limit of 41.
            f.findChild<QLineEdit *>("Edit6")->setText(QString::number(age + 1));
            f.findChild<QPushButton *>("Button3")->click();
            // The command is picked by caption from the popup menu. If none matched, nothing would
            // be marked and the comparison after the search would fail, since found is not empty.
            for (QAction *a : f.findChild<QMenu *>("PopupMenu1")->actions())
                if (a->text() == QString::fromUtf8("Маркирай резултатите в графиката"))
                    a->trigger();
            f.findChild<QPushButton *>("Button4")->click();
        },
        &searched);
    run("&Редакция/Търсене по дървесен вид");
    ASSERT_TRUE(searched);
    EXPECT_EQ(selectedcontours(map), found);

    // One group edit over the compartments that hold them.
    int64_t first = 0, last = 0;
    // The form edits one continuous range, so it runs from the lowest to the highest compartment
    // found. Finds in 2 and 4 give the range 2 to 4, and compartment 3 is edited with them. A
    // first of 0 means that no compartment has been seen yet.
    for (const tpair &sub : found) {
        const int64_t otdel = std::stoll(sub.first);
        first = first ? std::min(first, otdel) : otdel;
        last = std::max(last, otdel);
    }
    const int64_t kind = rareforestkind(found, before);
    ASSERT_GT(kind, 0);
    // Counts the found rows that do not hold the new kind yet. With none of them, an edit that
    // wrote nothing would look successful.
    size_t tochange = 0;
    for (const tpair &sub : found)
        tochange += before.at(sub) != kind;
    ASSERT_GT(tochange, 0u) << "the found sub-compartments hold the kind already";
    tscriptedasker answers;
    taskerscope scope(&answers);
    bool edited = false;
    kvtest::onmodal<Tfgreditpod>(
        [&](Tfgreditpod &f) {
            f.findChild<QRadioButton *>("RadioGroup1_1")->click();
            f.findChild<QLineEdit *>("Edit1")->setText(QString::number(first));
            f.findChild<QLineEdit *>("Edit2")->setText(QString::number(last));
            f.findChild<QLineEdit *>("Edit6")->setText(QString::number(kind));
            f.findChild<QPushButton *>("Button2")->click();
            // The form stays open after an edit, so the handler has to press the exit button too,
            // or the menu command would not return.
            f.findChild<QPushButton *>("Button1")->click();
        },
        &edited);
    run("Данни/Групова редакция на параметри за подотдел");
    ASSERT_TRUE(edited);
    ASSERT_EQ(answers.asked().size(), 1u);
    // rfind with position 0 matches at the start only, so this checks the beginning of the message
    // and leaves the number of edited rows open.
    EXPECT_EQ(answers.asked()[0].text.rfind("Бяха редактирани "_w, 0), 0u) << answers.asked()[0].text;

    const std::map<tpair, int64_t> after = forestkinds(map);
    ASSERT_EQ(after.size(), before.size());
    for (const auto &[sub, was] : before) {
        SCOPED_TRACE(sub.first + "/" + sub.second);
        const int64_t otdel = std::stoll(sub.first);
        const bool inrange = otdel >= first && otdel <= last;
        // Each row within the range takes the new kind, whether or not the species search found
        // it; rows outside keep the value read before the edit.
        EXPECT_EQ(after.at(sub), inrange ? kind : was);
        if (found.count(sub)) {
            EXPECT_EQ(after.at(sub), kind);
        }
    }
}

} // namespace
