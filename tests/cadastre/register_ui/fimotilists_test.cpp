// The property card's buildings and forest contours, read while the data
// module holds the district's tables open (so that statements share their
// rows and look rows up by key and by range), show what the same statements
// show when every row of every table is read and compared: on a district
// with repeated keys, keys without their rows and deleted rows.
#include "cadastre/register/cadformats.h"
#include "cadastre/register/dmcaddata.h"
#include "cadastre/register/ui/fimoti.h"
#include "foundation/ask.h"
#include "foundation/utils.h"
#include "platform/db/dbf.h"
#include "project/tables/dmdata.h"
#include "project/tables/dmnom.h"
#include "tests/support/tempdir.h"

#include <QLabel>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

constexpr int64_t p1 = 12003400, p2 = 12003500, p3 = 12003600;

class tquiet : public tasker
{
  public:
    int ask(const tmsgrequest &) override { return mrOk; }
};

QStringList gridrows(const QTableWidget &grid)
{
    QStringList rows;
    for (int r = 0; r < grid.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < grid.columnCount(); ++c)
            cells << (grid.item(r, c) ? grid.item(r, c)->text() : QString());
        rows << cells.join(QStringLiteral("|"));
    }
    return rows;
}

// The statement with no condition a table could answer by lookup: every
// column named after its FROM gets a unary plus.
std::string plainscan(const std::string &sql)
{
    const size_t from = sql.find(" from ");
    static const std::regex column(R"(\b([A-Z])\.([A-Z_0-9]+)\b)");
    return sql.substr(0, from) + std::regex_replace(sql.substr(from), column, "+$1.$2");
}

class PropertyCardLists : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        dir = kvtest::uniquetempdir("kv_cardlists");
        fs::create_directories(dir / "prog");
        setprogramfolder(dir / "prog");
        createdmnom();
        for (std::string_view suffix : cadreg::zemlsuffixes)
            db::Table::create(dir / ("12345" + std::string(suffix) + ".DBF"),
                              cadreg::cadtabledefinition(suffix), db::Table::Names::asspelled);
        imotallowners() = false;
    }
    void TearDown() override
    {
        freedmnom();
        setprogramfolder({});
        fs::remove_all(dir);
    }

    using trow = std::map<std::string, std::string>;
    // Appends the rows; a row with "deleted" is deleted once written.
    void append(const std::string &suffix, const std::vector<trow> &rows)
    {
        db::Table t(dir / ("12345" + suffix + ".DBF"));
        for (const trow &row : rows) {
            t.append();
            for (const auto &[field, value] : row)
                if (field != "deleted")
                    t.setstring(field, value);
            t.post();
            if (row.count("deleted"))
                t.remove();
        }
    }

    fs::path dir;
    tquiet quiet;
    taskerscope scope{&quiet};
};

TEST_F(PropertyCardLists, LookedUpListsShowWhatAPlainScanShows)
{
    const auto key = [](int64_t k) { return std::to_string(k); };
    append("KE", {{{"NOMKE", key(p1)}, {"IMTYPE", "2"}},
                  {{"NOMKE", key(p2)}, {"IMTYPE", "2"}, {"DATATYPE", "1"}},
                  {{"NOMKE", key(p3)}, {"IMTYPE", "2"}},
                  // Buildings of p1: one repeated, one without building data,
                  // one of another data type, deleted ones, the last number.
                  {{"NOMKE", key(p1 + 1)}, {"NOM", "1"}, {"TYP", "1"}},
                  {{"NOMKE", key(p1 + 1)}, {"NOM", "1a"}},
                  {{"NOMKE", key(p1 + 2)}, {"NOM", "2"}},
                  {{"NOMKE", key(p1 + 3)}, {"DATATYPE", "1"}},
                  {{"NOMKE", key(p1 + 4)}, {"deleted", "T"}},
                  {{"NOMKE", key(p1 + 5)}, {"NOM", "5"}},
                  {{"NOMKE", key(p1 + 99)}, {"NOM", "99"}},
                  {{"NOMKE", key(p2 + 1)}, {"DATATYPE", "1"}, {"REG", "T"}}});
    append("SG", {{{"NOMKE", key(p1 + 1)}, {"ETAJ", "2"}, {"PLOST", "120.5"}},
                  {{"NOMKE", key(p1 + 1)}, {"ETAJ", "3"}},
                  {{"NOMKE", key(p1 + 3)}, {"ETAJ", "1"}},
                  {{"NOMKE", key(p1 + 4)}, {"ETAJ", "4"}},
                  {{"NOMKE", key(p1 + 5)}, {"ETAJ", "5"}, {"deleted", "T"}},
                  {{"NOMKE", key(p1 + 99)}, {"OLDNOM", "old"}},
                  {{"NOMKE", key(p2 + 1)}, {"PLOST", "60"}},
                  {{"NOMKE", key(p3 + 7)}, {"ETAJ", "7"}}});
    // Forest contours: one linked twice and held twice by the forest table,
    // one without forest data, deleted links and forest rows.
    append("GI", {{{"NOMKE", key(p1)}, {"NOMLE", "5001001"}, {"AREA", "700"}},
                  {{"NOMKE", key(p1)}, {"NOMLE", "5001001"}, {"AREA", "70"}},
                  {{"NOMKE", key(p1)}, {"NOMLE", "5001002"}, {"AREA", "20"}},
                  {{"NOMKE", key(p1)}, {"NOMLE", "5001003"}, {"deleted", "T"}},
                  {{"NOMKE", key(p1)}, {"NOMLE", "5001004"}, {"AREA", "40"}},
                  {{"NOMKE", key(p2)}, {"NOMLE", "5001001"}, {"AREA", "10"}}});
    append("LE", {{{"NOMKE", "5001001"}, {"PODNOMER", "a"}, {"VG", "1"}},
                  {{"NOMKE", "5001001"}, {"PODNOMER", "b"}},
                  {{"NOMKE", "5001003"}, {"PODNOMER", "c"}},
                  {{"NOMKE", "5001004"}, {"PODNOMER", "d"}, {"deleted", "T"}}});
    // Written long ago, as a user's district is: the module's tables share
    // their rows with the card's statements.
    for (std::string_view suffix : cadreg::zemlsuffixes)
        fs::last_write_time(dir / ("12345" + std::string(suffix) + ".DBF"),
                            fs::file_time_type::clock::now() - std::chrono::hours(1));
    T_dmCadData data("", dir.string());
    data.SetDirEknm(dir.string() + "/", "12345");

    struct tcase {
        int64_t property;
        int buildings, contours;
    } cases[] = {{p1, 5, 4}, {p2, 1, 2}, {p3, 0, 0}, {p1, 5, 4}};
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.property);
        TfImoti card(nullptr, data, key(c.property), nullptr);
        card.refresh();
        ASSERT_EQ(card.key(), c.property);
        const QStringList buildings = gridrows(*card.buildingsgrid), contours = gridrows(*card.lesgrid);
        EXPECT_EQ(buildings.size(), c.buildings) << buildings.join('\n').toStdString();
        EXPECT_EQ(contours.size(), c.contours) << contours.join('\n').toStdString();

        const auto plain = [&](std::string_view component,
                               const std::vector<std::pair<std::string, std::string>> &params) {
            tdmquery *q = data.query(component);
            const std::string sql = q->sql();
            q->setsql(plainscan(sql));
            for (const auto &[name, value] : params)
                q->setparam(name, value);
            if (c.property)
                q->open();
            QTableWidget grid;
            fillcadgrid(grid, data, component);
            q->setsql(sql);
            return gridrows(grid);
        };
        const std::string datatype = c.property == p2 ? "1" : "";
        EXPECT_EQ(buildings, plain("qIMSGR", {{":low", key(c.property)},
                                              {":high", key(c.property + 99)},
                                              {":datatype", datatype}}));
        EXPECT_EQ(contours, plain("qIMLES", {{":key", key(c.property)}}));
    }
}

} // namespace
