// The hunting tables of a project of a hunting enterprise: regions ("LR"),
// grounds within a region ("LOV"), contours within a ground ("LC") and the
// game species of a region ("VD"). Rows are addressed by their numbers and
// read and written through statements on the table's file.
#pragma once

#include "foundation/objects.h"
#include "project/tables/projdbfile.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

// One row of a region, ground or contour table.
struct tlovrec {
    std::string typer;
    int32_t nomerr = 0, nomerc = 0, nomerl = 0, nomerlc = 0;
    std::string name; // NAMELR, NAMELOV or NAMELC by table
    std::string userlr;
    std::string typel;
};

class tvdrec : public tbaseobj
{
  public:
    int32_t nomerr = 0, nomerc = 0, vidd = 0, bonitet = 0;
    double hoard = 0;
};

// What the four hunting tables share: statements on the table's own file.
class thuntdbfile : public tprojdbfile
{
  protected:
    using tprojdbfile::tprojdbfile;

    using tvalue = std::variant<int32_t, double, std::string>;
    using tcolumns = std::vector<std::pair<const char *, tvalue>>;

    // Sets the values on the rows matching every key, or inserts one row
    // with the keys and the values when none matches.
    void upsert(const tcolumns &keys, const tcolumns &values);
    // The first row matching every key: the columns asked for, as texts.
    bool select(const tcolumns &keys, std::span<const char *const> columns, std::vector<std::string> &out);
};

class tlrdbfile : public thuntdbfile
{
  public:
    tlrdbfile(const std::string &reffile, std::string_view code);
    static std::span<const tdefrec> definition();

    bool readname(int32_t nomerr, int32_t nomerc, tlovrec &row);
    void write(const tlovrec &row);
    void setarea(int32_t nomerr, int32_t nomerc, double area);

  protected:
    bool createtable() override;
};

class tlovdbfile : public thuntdbfile
{
  public:
    tlovdbfile(const std::string &reffile, std::string_view code);
    static std::span<const tdefrec> definition();

    bool readname(int32_t nomerr, int32_t nomerc, int32_t nomerl, tlovrec &row);
    void write(const tlovrec &row);

  protected:
    bool createtable() override;
};

class tlcdbfile : public thuntdbfile
{
  public:
    tlcdbfile(const std::string &reffile, std::string_view code);
    static std::span<const tdefrec> definition();

    void readname(int32_t nomerr, int32_t nomerc, int32_t nomerl, int32_t nomerlc, tlovrec &row);
    void write(const tlovrec &row);

  protected:
    bool createtable() override;
};

class tvddbfile : public thuntdbfile
{
  public:
    tvddbfile(const std::string &reffile, std::string_view code);
    static std::span<const tdefrec> definition();

    // The game of one region in the table's order.
    std::unique_ptr<tcollection> readgame(int32_t nomerr, int32_t nomerc);
    void addgame(const tvdrec &row);

  protected:
    bool createtable() override;
    // Older tables have no BONITET.
    void checkstructure() override;
};
