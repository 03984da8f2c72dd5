// The rows a table printer walks: a dBase table (its index order, range and
// filter), a local SQL query, or rows held in memory.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace db
{
class Table;
class Query;
} // namespace db

namespace report
{

class RowSource
{
  public:
    virtual ~RowSource() = default;
    // Moves to the first row on the first call, then to the next; false
    // when there is none.
    virtual bool next() = 0;
    // The current row's field as text (Windows-1251, trailing blanks dropped).
    virtual std::string text(std::string_view field) const = 0;
    // The field as a number; a blank or unreadable field is 0.
    virtual double number(std::string_view field) const;
};

class TableRows : public RowSource
{
  public:
    explicit TableRows(db::Table &table) : table_(table) {}
    bool next() override;
    std::string text(std::string_view field) const override;
    double number(std::string_view field) const override;

  private:
    db::Table &table_;
    bool started_ = false;
};

class QueryRows : public RowSource
{
  public:
    explicit QueryRows(db::Query &query) : query_(query) {}
    bool next() override;
    std::string text(std::string_view field) const override;
    double number(std::string_view field) const override;

  private:
    int column(std::string_view field) const;
    db::Query &query_;
};

class ListRows : public RowSource
{
  public:
    ListRows(std::vector<std::string> fields, std::vector<std::vector<std::string>> rows)
        : fields_(std::move(fields)), rows_(std::move(rows))
    {
    }
    bool next() override;
    std::string text(std::string_view field) const override;

  private:
    std::vector<std::string> fields_;
    std::vector<std::vector<std::string>> rows_;
    size_t at_ = 0;
    bool started_ = false;
};

} // namespace report
