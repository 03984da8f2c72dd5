// Local SQL: SQLite over our dBase tables through the virtual-table module
// "dbf". Table file names in a statement (quoted, or bare names ending in
// ".dbf") are resolved in the database folder case-insensitively; reads and
// writes go to the .DBF files themselves, so a db::Table opened afterwards
// sees what a statement wrote. A quoted name of another file in the folder
// holding a SELECT becomes a subquery. Texts go in and out as Windows-1251
// bytes; values are always bound as parameters.
#pragma once

#include "foundation/objects.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace db
{

class SqlError : public tgeneralerror
{
  public:
    explicit SqlError(const std::string &message) : tgeneralerror(message) {}
};

// An identifier in double quotes, inner quotes doubled.
std::string quoteidentifier(std::string_view name);
// A table name that comes from data (project code, district code, file name):
// Latin and Windows-1251 Cyrillic letters, digits, "_" and ".", not dots alone.
bool validtablename(std::string_view name);

class Database
{
  public:
    explicit Database(const std::filesystem::path &folder);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    const std::filesystem::path &folder() const;
    // Runs statements without parameters; the rows changed by the last one.
    int64_t exec(std::string_view sql);
    // The statement with its table references replaced by the virtual tables.
    std::string rewrite(std::string_view sql);

    struct Impl;

  private:
    friend class Query;
    std::unique_ptr<Impl> impl_;
};

// Statements between the constructor and commit() change the tables
// together or not at all: without commit(), the destructor puts back every
// table written as it was at the start.
class Transaction
{
  public:
    explicit Transaction(Database &database);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    void commit();

  private:
    Database &database_;
    bool open_ = true;
};

class Query
{
  public:
    Query(Database &database, std::string_view sql);
    ~Query();
    Query(const Query &) = delete;
    Query &operator=(const Query &) = delete;

    // Positions count from 1; names carry their prefix (":code").
    void bind(int position, std::string_view text);
    void bind(int position, const char *text) { bind(position, std::string_view(text)); }
    void bind(int position, int64_t value);
    void bind(int position, int value) { bind(position, int64_t(value)); }
    void bind(int position, double value);
    void bindnull(int position);
    template <typename T> void bind(std::string_view name, T value) { bind(parameter(name), value); }
    void bindnull(std::string_view name) { bindnull(parameter(name)); }
    int parameter(std::string_view name) const; // SqlError when there is none

    // The next row; false when the statement is done.
    bool step();
    // Runs to the end; the rows changed.
    int64_t exec();
    // Back to before the first row; bindings are kept.
    void reset();

    int columncount() const;
    std::string columnname(int column) const;
    bool isnull(int column) const;
    std::string asstring(int column) const;
    int64_t asinteger(int column) const;
    double asfloat(int column) const;

  private:
    Database &database_;
    sqlite3_stmt *statement_ = nullptr;
    bool done_ = false;
};

} // namespace db
