// The read-only table model of the grids: its rows are the table's as a walk
// of the cursor sees them (index order, filter), its texts and titles, and its
// current row in step with the table's cursor both ways.
#include "forest/ui/tablemodel.h"
#include "foundation/cp1251.h"
#include "foundation/ui/codepageqt.h"
#include "platform/db/dbf.h"
#include "platform/db/sql.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Builds a small dBase table with two indexes and checks that ttablemodel shows it as a walk of
// its cursor would. walk() reads the table itself and shown() reads the model, both into the same
// grid of strings, so a case can compare them under an index and a filter. Model and test share
// one table object and its single cursor, which is why walk() puts the cursor back, and why the
// model has to be refreshed after the order or the contents change.
class TableModel : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // For the numeric fields the third value is the decimals: AREA has one, so 12 reads back
        // as "12.0".
        const tdefrec definition[] = {
            {"CODE", db::FieldType::Numeric, 0, 4},
            {"NAME", db::FieldType::Character, 20, 0},
            {"AREA", db::FieldType::Numeric, 1, 7},
        };
        path = dir.path() / "units.dbf";
        db::Table::create(path, definition);
        table = std::make_unique<db::Table>(path);
        // The codes and names are mixed so that the three orders differ: 30, 10, 20, 40 as
        // written, 10, 20, 30, 40 by CODE and 40, 20, 10, 30 by NAME.
        struct {
            int code;
            const char *name;
            double area;
        } rows[] = {{30, "Юг", 1.5}, {10, "Север", 12}, {20, "Изток", 0}, {40, "Запад", 7.25}};
        for (const auto &r : rows) {
            table->append();
            table->setinteger("CODE", r.code);
            table->setstring("NAME", cp1251::fromutf8(r.name));
            table->setfloat("AREA", r.area);
            table->post();
        }
        table->addindex("CODE");
        table->addindex("NAME");
    }

    // What a walk of the cursor shows, in the model's notation.
    std::vector<std::vector<QString>> walk(const std::vector<ttablecolumn> &columns)
    {
        std::vector<std::vector<QString>> rows;
        // The record number is remembered rather than the position, since a position depends on
        // the index and filter in force.
        const uint32_t at = table->recno();
        for (table->first(); !table->eof() && !table->empty(); table->next()) {
            std::vector<QString> row;
            for (const ttablecolumn &c : columns) {
                const int f = table->findfield(c.field);
                // A column whose field the table lacks gives empty text instead of failing.
                std::string text = f < 0 ? std::string() : table->asstring(f);
                // Numbers come padded on the left to the field's width; the model shows them
                // without the padding.
                while (!text.empty() && text.front() == ' ')
                    text.erase(0, 1);
                row.push_back(fromwin(text));
            }
            rows.push_back(row);
        }
        // Back to where it stood.
        for (table->first(); table->recno() != at && !table->eof();)
            table->next();
        return rows;
    }
    static std::vector<std::vector<QString>> shown(const ttablemodel &model)
    {
        std::vector<std::vector<QString>> rows;
        for (int r = 0; r < model.rowCount(); ++r) {
            std::vector<QString> row;
            for (int c = 0; c < model.columnCount(); ++c)
                row.push_back(model.index(r, c).data().toString());
            rows.push_back(row);
        }
        return rows;
    }

    // Declared before the table, so it is destroyed after it: the file is closed by the time its
    // folder goes.
    kvtest::ttempdir dir{"kv_tablemodel"};
    std::filesystem::path path;
    std::unique_ptr<db::Table> table;
};

TEST_F(TableModel, RowsAreTheCursorsWalkInEveryOrderAndFilter)
{
    const std::vector<ttablecolumn> every = ttablemodel::fieldcolumns(*table);
    // One column with a title of its own and one naming a field that is not in the table, which
    // must still appear, with empty cells.
    const std::vector<ttablecolumn> two = {{"NAME", cp1251::fromutf8("Име")}, {"MISSING", "X"}};
    struct tcase {
        const char *index;
        const char *filter;
        const std::vector<ttablecolumn> *columns;
    };
    // CODE > 15 leaves 20, 30 and 40; CODE > 99 leaves no row, yet the columns and their titles
    // must stay.
    const tcase cases[] = {
        {"", "", &every},   {"CODE", "", &every},        {"NAME", "", &every}, {"CODE", "CODE > 15", &every},
        {"NAME", "", &two}, {"CODE", "CODE > 99", &two},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(std::string(c.index) + " " + c.filter);
        table->setindex(c.index);
        table->setfilter(c.filter);
        // The filter text and its switch are set apart; an empty text turns off the filter left by
        // the case before.
        table->setfiltered(*c.filter != 0);
        table->first();
        ttablemodel model;
        model.settable(table.get(), *c.columns);
        EXPECT_EQ(shown(model), walk(*c.columns));
        // The loop below asks the model for a title by position, so a wrong count ends the test
        // here.
        ASSERT_EQ(model.columnCount(), int(c.columns->size()));
        for (size_t i = 0; i < c.columns->size(); ++i)
            EXPECT_EQ(model.headerData(int(i), Qt::Horizontal).toString(), fromwin((*c.columns)[i].title));
    }
    // With no table the model is empty whatever columns it is given, and -1 stands for no current
    // row.
    ttablemodel none;
    none.settable(nullptr, every);
    EXPECT_EQ(none.rowCount(), 0);
    EXPECT_EQ(none.currentrow(), -1);
}

TEST_F(TableModel, NumbersAreTrimmedAndRightAligned)
{
    table->setindex("CODE");
    ttablemodel model;
    model.settable(table.get(), ttablemodel::fieldcolumns(*table));
    EXPECT_EQ(model.index(0, 0).data().toString(), "10");
    EXPECT_EQ(model.index(0, 2).data().toString(), "12.0");
    EXPECT_EQ(model.index(1, 1).data().toString(), QString::fromUtf8("Изток"));
    // The role holds a set of flags, so one flag is tested and a vertical alignment beside it does
    // not matter.
    EXPECT_TRUE(model.index(0, 0).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight);
    EXPECT_TRUE(model.index(0, 1).data(Qt::TextAlignmentRole).toInt() & Qt::AlignLeft);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "CODE");
}

TEST_F(TableModel, CurrentRowFollowsTheCursorBothWays)
{
    table->setindex("CODE");
    // By CODE the record 30 stands third, after 10 and 20, which is row 2.
    ASSERT_TRUE(table->findkey({"30"}));
    ttablemodel model;
    model.settable(table.get(), ttablemodel::fieldcolumns(*table));
    // Reading the rows leaves the cursor where it stood.
    EXPECT_EQ(table->asinteger("CODE"), 30);
    EXPECT_EQ(model.currentrow(), 2);
    // Jumps forward, back, by one step and over a row, so movement in both directions is tried.
    for (int row : {3, 0, 1, 3}) {
        model.movetorow(row);
        EXPECT_EQ(model.currentrow(), row);
        EXPECT_EQ(QString::number(table->asinteger("CODE")), model.index(row, 0).data().toString());
    }
    // Here the cursor is moved behind the model's back; currentrow() must follow without a
    // refresh.
    ASSERT_TRUE(table->findkey({"20"}));
    EXPECT_EQ(model.currentrow(), 1);
    // Another order: the rows are read again, the cursor keeps its record.
    table->setindex("NAME");
    // The record 20, "Изток", is at row 1 in both orders, while the rows around it change: 40 now
    // comes before it and 10 after.
    model.refresh();
    EXPECT_EQ(table->asinteger("CODE"), 20);
    EXPECT_EQ(model.index(model.currentrow(), 0).data().toString(), "20");
    EXPECT_EQ(model.currentrow(), 1) << "Запад, Изток, Север, Юг";
}

TEST_F(TableModel, RefreshShowsWhatAStatementWrote)
{
    table->setindex("CODE");
    ASSERT_TRUE(table->findkey({"40"}));
    ttablemodel model;
    model.settable(table.get(), ttablemodel::fieldcolumns(*table));
    {
        // The row is written through a separate SQL connection, closed at the end of this block
        // before the model reads again.
        db::Database base(dir.path());
        db::Query q(base, "INSERT INTO " + db::quoteidentifier("units.dbf") + " (CODE, NAME) VALUES (?, ?)");
        // Parameters count from 1. AREA is not given, so the new row has no area written.
        q.bind(1, int64_t(25));
        q.bind(2, cp1251::fromutf8("Център"));
        q.exec();
    }
    model.refresh();
    ASSERT_EQ(model.rowCount(), 5);
    // 25 falls between 20 and 30, at row 2. That pushes 40 from row 3 to row 4, and the current
    // row must move with its record.
    EXPECT_EQ(model.index(2, 1).data().toString(), QString::fromUtf8("Център"));
    EXPECT_EQ(model.currentrow(), 4);
    EXPECT_EQ(table->asinteger("CODE"), 40);
}

} // namespace
