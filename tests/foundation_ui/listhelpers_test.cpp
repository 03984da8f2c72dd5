/*
 * Exercises the list and selection helpers from roman numerals and text padding up to painted
 * controls, with fakes standing in for name tables, dataset rows, maps, cadastral files and sample
 * elements. The fakes keep their state in public fields, so a test sets up rows or objects, calls
 * one helper and then reads back what it did to them. The folder tests work in a temporary tree
 * that is made and removed around each test. The drawing tests share a sample maker that is
 * installed globally before each test, paint into an image or a grabbed widget, and check pixels
 * or the recorded drawing call.
 */
#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/gobject.h"
#include "foundation/listsel.h"
#include "foundation/numtext.h"
#include "foundation/pointstore.h"
#include "foundation/realcanvas.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/ui/listhelpers.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <QScreen>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

// ---- texts -----------------------------------------------------------------

TEST(ListselTexts, RomanToIntReadsFromTheRight)
{
    // Letters are added from the right and subtracted when they stand before a larger one, so XIIX
    // runs 10, 9, 8, 18 and IIV runs 5, 4, 3. Only some pairs may subtract: IC, VX, LC and DM give
    // -1, as do unknown letters and a trailing blank. The empty text is 0, not an error, and lower
    // case is accepted.
    const struct {
        const char *text;
        int32_t value;
    } cases[] = {
        {"xiv", 14}, {"MCMXCIX", 1999}, {"", 0},    {"IC", -1}, {"VX", -1},   {"ABC", -1}, {"IIV", 3},
        {"XL", 40},  {"MMXXIV", 2024},  {"LC", -1}, {"DM", -1}, {"XIIX", 18}, {"IX ", -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(romantoint(c.text), c.value) << c.text;
    // Every numeral the writer makes reads back.
    for (int32_t n = 1; n < 4000; ++n)
        ASSERT_EQ(romantoint(romannumeral(n)), n) << n;
}

TEST(ListselTexts, RomanToIntOfAHugeTextDoesNotOverflow)
{
    // Three million M's are worth 3,000,000,000, above the int32_t limit of 2,147,483,647, so the
    // reader must report -1 instead of wrapping. Two million stay just within the range and must
    // still be summed exactly.
    EXPECT_EQ(romantoint(std::string(3'000'000, 'M')), -1);
    EXPECT_EQ(romantoint(std::string(2'000'000, 'M')), 2'000'000'000);
}

TEST(ListselTexts, RomanLettersAndTheSharedRoutines)
{
    // A letter without a value scores 0. Lower case 'i' is among them although romantoint accepts
    // "xiv", so folding the case is the reader's job and not that of this lookup.
    const std::map<char, int32_t> letters = {{'I', 1},   {'V', 5},    {'X', 10}, {'L', 50}, {'C', 100},
                                             {'D', 500}, {'M', 1000}, {'i', 0},  {'A', 0},  {' ', 0}};
    for (const auto &[c, v] : letters)
        EXPECT_EQ(romanletter(c), v) << c;
    EXPECT_EQ(romannumeral(1994), inttoroman(1994));
    // The three letters are the one, the five and the ten of a decimal place. With X, L and C that
    // is the tens place, so digit 4 is written as one before five, XL.
    EXPECT_EQ(romandigitu(4, 'X', 'L', 'C'), "XL");
}

TEST(ListselTexts, PadWith)
{
    // A blank or empty fill pads on the left, any other fill on the right. The length is judged on
    // the trimmed text: " 12 " counts as 2, so it is trimmed and filled to "1200", while "  123 "
    // already has its 3 and comes back untouched, blanks included. Blank text is not filled. A
    // longer fill is added whole, so "ab" with "xy" passes 5 and ends at 6 characters.
    const struct {
        const char *text;
        int length;
        const char *fill;
        const char *result;
    } cases[] = {
        {"12", 5, " ", "   12"},  {"12", 5, "0", "12000"},      {"123456", 5, "0", "123456"},
        {" 12 ", 4, "0", "1200"}, {"  123 ", 3, "0", "  123 "}, {"   ", 5, "0", "   "},
        {"", 3, "0", ""},         {"12", 5, "", "   12"},       {"ab", 5, "xy", "abxyxy"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(padwith(c.text, c.length, c.fill), c.result) << '"' << c.text << "\" " << c.length;
}

TEST(ListselTexts, SmallTextHelpers)
{
    EXPECT_EQ(padrightchar("ab", 5, '*'), "ab***");
    EXPECT_EQ(padrightchar("ab", 4, ' '), "ab  ");
    // Text that is already longer than the wanted length is returned whole, not cut.
    EXPECT_EQ(padrightchar("abcdef", 4, '*'), "abcdef");
    EXPECT_EQ(replaceallchars("a.b.c", '.', ','), "a,b,c");
    // The same character both ways must end and change nothing.
    EXPECT_EQ(replaceallchars("a.b.c", '.', '.'), "a.b.c");
    // Zero becomes an empty text, for whole and for floating numbers alike.
    EXPECT_EQ(intorblank(0), "");
    EXPECT_EQ(intorblank(-17), "-17");
    EXPECT_EQ(floatorblank(0.0), "");
    EXPECT_EQ(floatorblank(2.5), "2.5");
    EXPECT_EQ(floatorblank(0.1), "0.1");
    EXPECT_EQ(floatorblank(-1234567.25), "-1234567.25");
    // Very large and very small values switch to an exponent with a capital E and neither a plus
    // sign nor leading zeros.
    EXPECT_EQ(floatorblank(1e20), "1E20");
    EXPECT_EQ(floatorblank(1.5e-7), "1.5E-7");
    // 2.25 is exact in binary and so a true tie between 2.2 and 2.3; the expected result takes the
    // even digit. Rounding halves away from zero would break this line.
    EXPECT_EQ(float1text(2.25), "2.2");
    EXPECT_EQ(float1text(-0.06), "-0.1");
}

// ---- names and colours ---------------------------------------------------------

class fakenametable : public tnametable
{
  public:
    // The switches simulate a closed table and a damaged one; both must end in an empty name for
    // the caller, not in an exception.
    bool open = true;
    bool fail = false;
    int lookups = 0;
    std::map<int32_t, std::string> rows;

    bool active() const override { return open; }
    std::optional<std::string> findname(int32_t code) override
    {
        // Counted before the failure is thrown, so a search that fails is counted as well.
        ++lookups;
        if (fail)
            throw std::runtime_error("damaged index");
        const auto it = rows.find(code);
        return it == rows.end() ? std::nullopt : std::optional(it->second);
    }
};

TEST(ListselNames, LookupName)
{
    fakenametable table;
    table.rows = {{5, std::string("Държавна"_w)}};
    EXPECT_EQ(lookupname(5, &table), "Държавна"_w);
    EXPECT_EQ(lookupname(6, &table), "");
    // The row for code 5 is still there, so the empty result can only come from the exception
    // being caught inside lookupname.
    table.fail = true;
    EXPECT_EQ(lookupname(5, &table), "");
    EXPECT_EQ(lookupname(5, nullptr), "");

    fakenametable closed;
    closed.open = false;
    // The closed table does hold code 5. An empty name together with zero lookups shows that
    // active() is asked before any search is made.
    closed.rows = table.rows;
    EXPECT_EQ(lookupname(5, &closed), "");
    EXPECT_EQ(closed.lookups, 0);
}

tfieldsource fields(std::map<std::string, std::string> values)
{
    // The map is captured by value because the returned function outlives the parameter. A field
    // that is not in the row gives nullopt, which differs from a field that is present but empty.
    return [values](std::string_view name) -> std::optional<std::string> {
        const auto it = values.find(std::string(name));
        return it == values.end() ? std::nullopt : std::optional(it->second);
    };
}

TEST(ListselColours, DataTypeAndStatus)
{
    // DOPDOC "1" wins over DATATYPE, so type 1 turns from green to olive, while DOPDOC "0" leaves
    // type 5 red. Unlisted codes, empty values and missing fields fall back to the default colour
    // passed in. Each row is put to both functions, which also shows that neither reacts to the
    // other's field.
    constexpr tcolor black = 0;
    const struct {
        std::map<std::string, std::string> row;
        tcolor datatype, status;
    } cases[] = {
        {{{"DATATYPE", "1"}}, clGreen, black},
        {{{"DATATYPE", "5"}}, clRed, black},
        {{{"DATATYPE", "3"}}, black, black},
        {{{"DATATYPE", "1"}, {"DOPDOC", "1"}}, clOlive, black},
        {{{"DATATYPE", "5"}, {"DOPDOC", "0"}}, clRed, black},
        {{{"DOPDOC", "1"}}, clOlive, black},
        {{{"STATUS", "2"}}, black, clGreen},
        {{{"STATUS", "1"}}, black, clRed},
        {{{"STATUS", ""}}, black, black},
        {{}, black, black},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(datatypecolor(fields(c.row), black), c.datatype);
        EXPECT_EQ(statuscolor(fields(c.row), black), c.status);
    }
}

// A grid painted through the cell delegate: rows whose DATATYPE is "1" come
// out green, those with DOPDOC "1" olive, the rest in the default colour.
TEST(ListselColours, GridCellsPaintInTheRowColour)
{
    QStandardItemModel model(3, 1);
    // Full block characters give solid areas of the text colour. The edges of thin letters are
    // blended with the background and might hold no pixel of the exact colour.
    for (int r = 0; r < 3; ++r)
        model.setItem(r, 0, new QStandardItem(QStringLiteral("██████")));
    const std::vector<std::map<std::string, std::string>> rows = {
        {{"DATATYPE", "1"}}, {{"DATATYPE", "1"}, {"DOPDOC", "1"}}, {{"DATATYPE", "0"}}};
    QTableView grid;
    grid.setModel(&model);
    // The delegate belongs to the grid and its lambda refers to rows, so rows has to be declared
    // before the grid in order to outlive it.
    grid.setItemDelegate(new tstatuscelldelegate(
        tstatuscelldelegate::datatype,
        [&](int row, std::string_view field) { return fields(rows.at(size_t(row)))(field); }, &grid));
    grid.resize(300, 200);
    grid.clearSelection();
    const QImage image = grid.grab().toImage();
    auto hascolour = [&](int row, QColor want) {
        // visualRect counts from the viewport, but the grabbed image covers the whole grid with
        // its headers, so the cell is shifted by the viewport's position.
        const QRect cell = grid.visualRect(model.index(row, 0)).translated(grid.viewport()->pos());
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x)
                if (image.pixelColor(x, y) == want)
                    return true;
        return false;
    };
    EXPECT_TRUE(hascolour(0, QColor(0, 128, 0)));
    // Rows 0 and 1 share the same DATATYPE. Looking for the other row's colour as well catches a
    // delegate that asks for the wrong row.
    EXPECT_FALSE(hascolour(0, QColor(128, 128, 0)));
    EXPECT_TRUE(hascolour(1, QColor(128, 128, 0)));
    EXPECT_FALSE(hascolour(2, QColor(0, 128, 0)));
    EXPECT_TRUE(hascolour(2, grid.palette().color(QPalette::Text)));
}

// ---- marking -------------------------------------------------------------------

class fakerows : public tdatasetrows
{
  public:
    std::vector<std::vector<std::string>> rows;
    int64_t current = 0;
    bool disabled = false;
    bool wasdisabled = true; // stays true only when every row was read disabled
    int restores = 0;

    int64_t position() const override { return current; }
    void restoreposition(int64_t p) override
    {
        current = p;
        ++restores;
    }
    void disablecontrols() override { disabled = true; }
    void enablecontrols() override { disabled = false; }
    bool first() override
    {
        current = 0;
        return !rows.empty();
    }
    // Steps first and tests afterwards, so a full pass leaves current one past the last row.
    // Reading a column there would throw, which is why a caller has to restore the position when
    // it is done.
    bool next() override { return ++current < int64_t(rows.size()); }
    std::string columntext(int column) const override
    {
        // Gathers over all reads whether the controls were off: a single read with them on turns
        // the flag false for good.
        wasdisabledref() = wasdisabledref() && disabled;
        return rows.at(size_t(current)).at(size_t(column));
    }

  private:
    // columntext is const in the interface but has to note what it saw, hence the cast.
    bool &wasdisabledref() const { return const_cast<fakerows *>(this)->wasdisabled; }
};

struct fakecontour : tgobject {
    std::string compartment, name;
    fakecontour *next = nullptr;
};

// The compartment chains of a map: the contours of a compartment in name order.
class fakemap : public tcontourchain
{
  public:
    std::vector<std::unique_ptr<fakecontour>> contours;

    fakecontour *add(std::string_view otdel, std::string_view pod)
    {
        // The contours are held by pointer so that the addresses handed out, and those kept in the
        // next links, stay valid while the vector grows.
        contours.push_back(std::make_unique<fakecontour>());
        fakecontour *c = contours.back().get();
        c->compartment = otdel;
        c->name = pod;
        // Only the contour added immediately before is linked, and only within the same
        // compartment. The order of the add calls therefore decides the chain.
        if (contours.size() > 1 && contours[contours.size() - 2]->compartment == otdel)
            contours[contours.size() - 2]->next = c;
        return c;
    }
    tgobject *findpodotdel(std::string_view otdel, std::string_view pod) override
    {
        // The first match in order of adding is returned, so a contour in several parts is found
        // by its first part.
        for (auto &c : contours)
            if (c->compartment == otdel && c->name == pod)
                return c.get();
        return nullptr;
    }
    tgobject *nextincompartment(const tgobject &c) const override
    {
        return static_cast<const fakecontour &>(c).next;
    }
    std::string compartment(const tgobject &c) const override
    {
        return static_cast<const fakecontour &>(c).compartment;
    }
    std::string subcompartment(const tgobject &c) const override
    {
        return static_cast<const fakecontour &>(c).name;
    }
};

TEST(ListselMarks, ContoursOfTheRowsAndTheirPartsAreMarked)
{
    fakemap map;
    // The map stores the name as converted by wintomik, while the row below holds the unconverted
    // text with blanks around it. A match needs both trimming and conversion.
    const std::string a = wintomik("а"_w);
    fakecontour *a1 = map.add("12", a);
    fakecontour *a2 = map.add("12", a); // a second part of 12а
    fakecontour *b = map.add("12", "b");
    fakecontour *a3 = map.add("12", a); // not next to the others
    // The chain is now a1, a2, b, a3, with 13 apart from it. Marking starts at a1 and stops at b,
    // where the name changes, so a3 stays unmarked despite its equal name.
    fakecontour *other = map.add("13", a);
    fakerows rows;
    rows.rows = {{" 12 ", std::string("а "_w)}, {"14", "1"}};
    // Starts away from the first row, so that the position check below proves a restore and not
    // just a rewind. The row being left, 14/1, has no contour and must simply be passed over.
    rows.current = 1;

    markcontours(map, rows, 1);
    EXPECT_EQ(a1->selected, 1);
    EXPECT_EQ(a2->selected, 1);
    EXPECT_EQ(b->selected, 0);
    EXPECT_EQ(a3->selected, 0);
    EXPECT_EQ(other->selected, 0);
    EXPECT_EQ(rows.current, 1);
    // The controls have to be off during each read, so that bound views do not follow the pass,
    // and on again at the end.
    EXPECT_TRUE(rows.wasdisabled);
    EXPECT_FALSE(rows.disabled);

    // The mark is stored as given, so the same call with 0 takes the marking back.
    markcontours(map, rows, 0);
    EXPECT_EQ(a1->selected, 0);
    EXPECT_EQ(a2->selected, 0);
}

class fakecadfile : public tcadobjects
{
  public:
    struct object {
        bool selected = false;
        uint8_t attribute = 0;
    };
    // Keyed by kind, identifier and unit. Map elements keep their address, so the current and
    // saved pointers stay valid when more objects are added.
    std::map<std::tuple<int32_t, std::string, int32_t>, object> objects;
    object *current = nullptr;
    object *saved = nullptr;

    int64_t idtokey(std::string_view id, int32_t &unit) const override
    {
        // As the cadastral files do it: region.property.building.unit.
        int64_t p[4] = {};
        std::string rest(id);
        for (int i = 0; i < 4 && !rest.empty(); ++i) {
            const auto dot = rest.find('.');
            p[i] = std::stoll(rest.substr(0, dot));
            rest = dot == std::string::npos ? "" : rest.substr(dot + 1);
        }
        unit = int32_t(p[3]);
        return (p[0] * 10000 + p[1]) * 100 + p[2];
    }
    bool locateobject(int32_t kind, std::string_view id, int32_t unit) override
    {
        const auto it = objects.find({kind, std::string(id), unit});
        // A failed search leaves current on the object found before, so the caller must look at
        // the result before it marks anything.
        if (it == objects.end())
            return false;
        current = &it->second;
        return true;
    }
    void setselected(bool s) override { current->selected = s; }
    void setattribute(uint8_t a) override { current->attribute = a; }
    // There is a single slot: a second save before the restore would lose the first position.
    void savecurrent() override { saved = current; }
    void restorecurrent() override { current = saved; }
};

TEST(ListselMarks, CadastralObjectsByNumberOrDottedIdentifier)
{
    fakecadfile file;
    // A plain number is looked up as it stands with unit 0. Sent through idtokey, 1234 would be
    // taken for a region and become 1234000000, which matches nothing here.
    auto &plain = file.objects[{1, "1234", 0}];
    auto &unit = file.objects[{1, "12003405", 7}]; // 12.34.5.7
    auto &untouched = file.objects[{1, "99", 0}];
    file.current = &untouched;
    fakerows rows;
    // No object is numbered 4321. That row must not mark the object found for the row before it.
    rows.rows = {{"1234"}, {"12.34.5.7"}, {"4321"}};

    markcadobjects(file, rows, 1, 0);
    EXPECT_TRUE(plain.selected);
    EXPECT_TRUE(unit.selected);
    EXPECT_EQ(plain.attribute, 0);
    // The file's current object has to be put back just like the position in the rows.
    EXPECT_EQ(file.current, &untouched);
    EXPECT_EQ(rows.current, 0);

    // A negative mark keeps the selection and only sets the attribute.
    markcadobjects(file, rows, -1, 3);
    EXPECT_TRUE(plain.selected);
    EXPECT_EQ(plain.attribute, 3);
    EXPECT_EQ(unit.attribute, 3);
    // Mark 0 clears the selection, but attribute 0 means leave it alone: the 3 set above is still
    // there afterwards.
    markcadobjects(file, rows, 0, 0);
    EXPECT_FALSE(plain.selected);
    EXPECT_EQ(plain.attribute, 3);
    EXPECT_FALSE(untouched.selected);
}

// ---- project folders ---------------------------------------------------------------

class CopyProject : public testing::Test
{
  protected:
    fs::path root = kvtest::uniquetempdir("kvcopy");
    fs::path from = root / "from";
    fs::path to = root / "to";

    void SetUp() override
    {
        fs::remove_all(root);
        // A folder whose name ends like a map file's. It must be left out of the copy, since the
        // set of copied names checked below does not hold it.
        fs::create_directories(from / "sub.A");
        fs::create_directories(to);
    }
    void TearDown() override { fs::remove_all(root); }
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // next step reads or copies it.
    static void write(const fs::path &p, const std::string &text) { std::ofstream(p) << text; }
    static std::string read(const fs::path &p)
    {
        std::ifstream in(p);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static bool readonly(const fs::path &p)
    {
        // Looks at the owner's write permission alone, the same bit that the tests remove.
        return (fs::status(p).permissions() & fs::perms::owner_write) == fs::perms::none;
    }
};

TEST_F(CopyProject, CopiesMapTablesAndSettingsOnly)
{
    // Extensions count in either case, and whole: .A, .DBF, .mdx and .Ini are copied, while .BAK,
    // .txt and .AA are not.
    for (const char *name : {"plan.A", "OTD.DBF", "otd.mdx", "proj.Ini", "plan.BAK", "notes.txt", "x.AA"})
        write(from / name, name);
    write(to / "OTD.DBF", "old");
    // The old table is write-protected, so the copy has to lift the protection before it can
    // replace the file.
    fs::permissions(to / "OTD.DBF", fs::perms::owner_write, fs::perm_options::remove);
    write(to / "notes.txt", "mine");
    fs::permissions(to / "notes.txt", fs::perms::owner_write, fs::perm_options::remove);

    EXPECT_TRUE(copyprojectfiles(from.string() + "/", to.string() + "/"));
    std::set<std::string> copied;
    for (const auto &e : fs::directory_iterator(to))
        copied.insert(e.path().filename().string());
    EXPECT_EQ(copied, (std::set<std::string>{"plan.A", "OTD.DBF", "otd.mdx", "proj.Ini", "notes.txt"}));
    EXPECT_EQ(read(to / "OTD.DBF"), "OTD.DBF");
    // notes.txt is not a project file, so the target keeps its own text. Its write protection is
    // lifted all the same, as the last check shows.
    EXPECT_EQ(read(to / "notes.txt"), "mine");
    EXPECT_FALSE(readonly(to / "OTD.DBF"));
    EXPECT_FALSE(readonly(to / "notes.txt"));
}

TEST_F(CopyProject, ReadOnlySourcesGiveWritableCopiesAndAMissingSourceFails)
{
    write(from / "map.a", "map");
    fs::permissions(from / "map.a", fs::perms::owner_write, fs::perm_options::remove);
    // The target spells the name in another case: still the same file.
    write(to / "MAP.A", "old");
    EXPECT_TRUE(copyprojectfiles(from.string() + "/", to.string() + "/"));
    EXPECT_EQ(read(to / "MAP.A"), "map");
    // On a file system that tells case apart, a plain copy would leave map.a beside the old MAP.A.
    EXPECT_FALSE(fs::exists(to / "map.a"));
    EXPECT_FALSE(readonly(to / "MAP.A"));
    EXPECT_FALSE(copyprojectfiles((root / "none").string() + "/", to.string() + "/"));
}

// ---- scale list and drop-down --------------------------------------------------------

TEST(ListHelpers, ScaleCombo)
{
    QComboBox combo;
    combo.addItem("stale");
    fillscalecombo(combo, true);
    // Twenty scales plus the empty entry in front; the stale item must be gone. The number is set
    // right-aligned in ten places, so 100 gets seven blanks and 10000000 gets two.
    ASSERT_EQ(combo.count(), 21);
    EXPECT_EQ(combo.itemText(0), "");
    EXPECT_EQ(combo.itemText(1), "1:       100");
    EXPECT_EQ(combo.itemText(20), "1:  10000000");
    fillscalecombo(combo, false);
    ASSERT_EQ(combo.count(), 20);
    EXPECT_EQ(combo.itemText(8), "1:     10000");
}

TEST(ListHelpers, DropDownWidthIsMeasuredOnceAndRowsFitTheScreen)
{
    QWidget form;
    form.setGeometry(0, 0, 400, 300);
    auto *combo = new QComboBox(&form);
    combo->addItems({"a", "a much longer item than the others", "b"});
    form.show();
    fitcombodropdown(*combo);
    // The Tag property caches the measured width, so a caller that changes the items and wants a
    // new width has to reset it.
    const int width = combo->property("Tag").toInt();
    EXPECT_EQ(width,
              QFontMetrics(combo->font()).horizontalAdvance("a much longer item than the others") + 20);
    EXPECT_EQ(combo->view()->minimumWidth(), width);
    const int itemheight = combo->view()->sizeHintForRow(0);
    const int top = combo->mapToGlobal(QPoint(0, 0)).y();
    const int screenheight = combo->screen()->geometry().height();
    // The list may open downwards or upwards, so the larger room counts, less a margin of two rows
    // below or one above. With the combo at 0 on a screen 800 high and rows of 20, that is max(38,
    // -1, 1) = 38.
    EXPECT_EQ(combo->maxVisibleItems(),
              std::max({(screenheight - top) / itemheight - 2, top / itemheight - 1, 1}));

    // The cached width wins over the items.
    combo->addItem(QString(200, 'W'));
    fitcombodropdown(*combo);
    EXPECT_EQ(combo->property("Tag").toInt(), width);
}

// ---- owner-drawn items ----------------------------------------------------------------

// Stand-ins for the map elements: they say how they were drawn (the helpers
// free them straight after).
struct drawnline {
    bool drawn = false;
    uint8_t type = 0;
    float y = 0;
    tfloatrect bounds;
    std::vector<tdevicepoint> ends;
    tpenmode mode = pmCopy;
};
struct drawnsign {
    bool drawn = false;
    // -1 tells "not drawn yet" from black, which is 0 and the colour the sign test expects.
    tcolor colour = -1;
    tfloatrect window;
};

struct sampleline : tgobject {
    float x1, y1, x2, y2;
    // Points into the sample maker, not into this object, so the record can still be read after
    // the helper has freed the element.
    drawnline *record;
    void Draw(const bool &, trealcanvas &canvas) override
    {
        record->drawn = true;
        record->y = y1;
        record->bounds = bounds;
        // The ends are converted while the canvas still has the helper's scaling; afterwards the
        // device positions could not be recovered.
        record->ends = {canvas.todevice(x1, y1), canvas.todevice(x2, y2)};
        record->mode = canvas.device()->penmode();
        canvas.setpenwidth(0);
        canvas.setcolor(rgbcolor(0, 0, 160));
        canvas.line(x1, y1, x2, y2);
        canvas.line(x1, y1 + 0.5, x2, y2 + 0.5);
    }
};
struct samplesign : tgobject {
    drawnsign *record;
    void DrawColour(const bool &, trealcanvas &canvas, tcolor c) override
    {
        record->drawn = true;
        record->colour = c;
        record->window = canvas.worldwindow();
        canvas.setcolor(c);
        canvas.setpenwidth(0);
        canvas.circle(0, 0, 4);
        canvas.line(-4, 0, 4, 0);
        canvas.line(0, -4, 0, 4);
    }
};

class fakesamples : public tsamplemaker
{
  public:
    bool abort = false;
    drawnline line;
    drawnsign sign;

    tfloatrect linesamplerect(uint8_t) const override { return floatrect(0, 0, 10, 2); }
    std::unique_ptr<tgobject> newtwopointline(tpointstore &, uint8_t type, float x1, float y1, float x2,
                                              float y2) override
    {
        // Clearing the record for each new element makes drawn speak of the latest one only.
        line = {};
        line.type = type;
        auto made = std::make_unique<sampleline>();
        made->x1 = x1, made->y1 = y1, made->x2 = x2, made->y2 = y2;
        made->record = &line;
        return made;
    }
    std::unique_ptr<tgobject> newsign(uint16_t number) override
    {
        sign = {};
        auto made = std::make_unique<samplesign>();
        if (number % 2 == 0) // odd numbers have no symbol
            made->bounds = floatrect(-5, -5, 5, 5);
        made->record = &sign;
        return made;
    }
    const bool &paintabort() override { return abort; }
};

class OwnerDraw : public testing::Test
{
  protected:
    fakesamples samples;
    QComboBox combo;
    QImage image{200, 40, QImage::Format_RGB32};

    void SetUp() override
    {
        // The maker and the engine variables are global. TearDown must unset them, because the
        // maker is a member of this fixture and is destroyed with it.
        setsamplemaker(&samples);
        enginevars().reset();
        enginevars().mapscale = 1000;
        combo.addItem(QString::fromUtf8("Граница"), 7);
        combo.addItem(QString::fromUtf8("Река"), 12);
        image.fill(Qt::gray);
    }
    void TearDown() override
    {
        setsamplemaker(nullptr);
        enginevars().reset();
    }
    template <class tdraw> void draw(tdraw d)
    {
        // The painter ends with this scope, so the image can be read as soon as draw returns.
        QPainter p(&image);
        d(p);
    }
};

TEST_F(OwnerDraw, ComboItemColoursFollowTheState)
{
    const QRect rect(0, 0, 200, 20);
    const QColor highlight = combo.palette().color(QPalette::Active, QPalette::Highlight);
    const struct {
        townerdrawstate state;
        QColor back;
    } cases[] = {
        {odSelected | odFocused, highlight},
        {odSelected, QColor(255, 255, 0)},
        {odSelected | odFocused | odComboBoxEdit, QColor(255, 255, 0)},
        {0, QColor(255, 255, 0)},
    };
    for (const auto &c : cases) {
        image.fill(Qt::gray);
        draw([&](QPainter &p) { drawcomboitem(p, combo, 0, rect, c.state, clRed, rgbcolor(255, 255, 0)); });
        // The bottom right corner lies beyond the short text, so it shows the background alone.
        EXPECT_EQ(image.pixelColor(199, 19), c.back) << c.state;
        // On the highlight the text turns white; the red passed in counts only on the plain
        // background.
        const QColor ink = c.back == highlight ? QColor(Qt::white) : QColor(255, 0, 0);
        bool found = false;
        for (int x = 0; x < 80 && !found; ++x)
            for (int y = 0; y < 20 && !found; ++y)
                found = image.pixelColor(x, y) == ink;
        EXPECT_TRUE(found) << c.state;
    }
}

TEST_F(OwnerDraw, LineSampleSpansTheSampleBoxAtMidHeight)
{
    const QRect rect(10, 0, 150, 21);
    draw([&](QPainter &p) { drawlinetypeitem(p, combo, 1, rect, 0, 0, 0xFFFFFF); });
    ASSERT_TRUE(samples.line.drawn);
    // The line type comes from the item's data, 12 for index 1, and not from its position.
    EXPECT_EQ(samples.line.type, 12);
    // (0,0)-(10,2) grown by 1000/100 left and right and 1000/1000 at top and bottom.
    const tfloatrect &b = samples.line.bounds;
    EXPECT_FLOAT_EQ(b.Left, -10);
    EXPECT_FLOAT_EQ(b.Right, 20);
    EXPECT_FLOAT_EQ(b.Top, -1);
    EXPECT_FLOAT_EQ(b.Bottom, 3);
    EXPECT_FLOAT_EQ(samples.line.y, 1);
    // 30 map units into 50 pixels, zoomed out by 1.1 about the middle.
    const auto &d = samples.line.ends;
    ASSERT_EQ(d.size(), 2u);
    // The sample box starts 2 pixels inside the item, at 12, and is 50 wide. Half of 50 / 1.1 is
    // about 22.7, so the line runs from about 14.3 to 59.7.
    const double half = 50 / 1.1 / 2;
    EXPECT_NEAR(d[0].x, 12 + 25 - half, 1);
    EXPECT_NEAR(d[1].x, 12 + 25 + half, 1);
    // Level, inside the box: the canvas fits the width and keeps the bottom.
    EXPECT_EQ(d[0].y, d[1].y);
    EXPECT_GE(d[0].y, 0);
    EXPECT_LT(d[0].y, 21);
    EXPECT_EQ(samples.line.mode, pmCopy);

    draw([&](QPainter &p) { drawlinetypeitem(p, combo, 1, rect, odSelected | odFocused, 0, 0xFFFFFF); });
    // A focused selection lies on the highlight, so the line is drawn in pmNotXor there instead of
    // plain copy.
    EXPECT_EQ(samples.line.mode, pmNotXor);
}

TEST_F(OwnerDraw, SignSampleIsBlackOverTheSignBounds)
{
    // Item 0 carries the odd number 7 as its data, and odd numbers have no symbol here. That the
    // sign is drawn shows that the data is not used as its number. The red is for the text; the
    // sign itself is black.
    draw([&](QPainter &p) { drawsignitem(p, combo, 0, QRect(0, 0, 150, 20), 0, clRed, 0xFFFFFF); });
    ASSERT_TRUE(samples.sign.drawn);
    EXPECT_EQ(samples.sign.colour, 0);
    // A square box widened to the 30 x 20 sample box, 1.1 times the sign.
    EXPECT_NEAR(samples.sign.window.Top, -5.5, 0.01);
    EXPECT_NEAR(samples.sign.window.Bottom, 5.5, 0.01);

    // A number without a symbol draws the text alone.
    QListWidget list;
    list.addItems({"0", "1"});
    draw([&](QPainter &p) { drawsignlistitem(p, list, 1, QRect(0, 0, 150, 20), 0, 0); });
    EXPECT_FALSE(samples.sign.drawn);
}

// Renders a scale combo, a line-type combo and a sign list as the user sees
// them; KV_SHOTS names a folder to keep the picture for a look.
TEST_F(OwnerDraw, ControlsRenderTheirItems)
{
    QWidget form;
    auto *layout = new QVBoxLayout(&form);
    auto *types = new townerdrawcombo(&form);
    types->addItem(QString::fromUtf8("Граница на отдел"), 7);
    types->addItem(QString::fromUtf8("Път"), 12);
    types->setitemdrawer([types](QPainter &c, int i, const QRect &r,
                                 townerdrawstate s) { drawlinetypeitem(c, *types, i, r, s, 0, 0xFFFFFF); },
                         20);
    auto *list = new QListWidget(&form);
    list->addItems(
        {QString::fromUtf8("Знак 0"), QString::fromUtf8("Знак 1 (без символ)"), QString::fromUtf8("Знак 2")});
    setownerdraw(
        *list,
        [list](QPainter &c, int i, const QRect &r, townerdrawstate s) {
            drawsignlistitem(c, *list, i, r, s, 0);
        },
        22);
    auto *scales = new QComboBox(&form);
    fillscalecombo(*scales, false);
    scales->setCurrentIndex(9);
    layout->addWidget(types);
    layout->addWidget(scales);
    layout->addWidget(list);
    form.resize(260, 200);
    form.show();
    list->setFocus();
    list->setCurrentRow(2);
    // Lets the pending show, layout and paint events run before the picture is taken.
    QApplication::processEvents();

    const QImage shot = form.grab().toImage();
    if (const char *dir = std::getenv("KV_SHOTS"))
        shot.save(QString::fromLocal8Bit(dir) + "/listhelpers.png");
    // Something dark was drawn in the line sample box of the closed combo.
    const QRect box = types->geometry();
    // The sample line is drawn in (0, 0, 160), so its pixels have much blue and little red. White
    // paper fails the test on red and black text fails it on blue.
    int dark = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left() + 4; x < box.left() + 52; ++x)
            if (qBlue(shot.pixel(x, y)) > 100 && qRed(shot.pixel(x, y)) < 60)
                ++dark;
    EXPECT_GT(dark, 10);
    // The item height given to setownerdraw must reach the delegate's size hint, or the rows would
    // not fit their drawings.
    EXPECT_EQ(list->itemDelegate()->sizeHint(QStyleOptionViewItem(), list->model()->index(0, 0)).height(),
              22);
}

} // namespace
