// The TABLE blocks of the cadastral exchange file: declared and expected
// fields, the check between them, the rows and the conversion of their
// values. Each register table's reader derives from tcadtable.
#pragma once

#include "foundation/dates.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class tcontour;

namespace cadfiles
{
class tafilec;
}

namespace cadimport
{

class TinCadfile;

// One field a table reader expects.
struct tmyfield {
    std::string_view name;
    char type = 'C';
    int32_t width = 0;
    int32_t decimals = 0;
    // Not checked against the declaration.
    bool exempt = false;
};

// One field an F line declares, with the value of the current row.
struct tcadfielddef {
    std::string name;
    char type = ' ';
    int32_t width = 0;
    int32_t decimals = 0;
    std::string value;
};

// The field that carries an expected field the file does not declare.
const tcadfielddef &dummyfield();

class tcadtable
{
  public:
    // count: how many of the expected fields the file's version carries.
    tcadtable(std::string_view name, std::span<const tmyfield> expected, int32_t count, TinCadfile &reader);
    virtual ~tcadtable();
    tcadtable(const tcadtable &) = delete;
    tcadtable &operator=(const tcadtable &) = delete;

    // Reads the block's lines through END_TABLE (or the end of the file).
    void readblock();
    // Binds each expected field to the declared field of its name and logs
    // what is missing or declared otherwise; run at the first row.
    virtual void checkfields();
    // One row; the values are in the declared fields.
    virtual void readrow() {}

    // Values by the position of the expected field (1 for the first); a
    // position beyond the expected fields reads as an empty value. Numbers,
    // dates and flags are read from a quoted value without its quotes.
    std::string raw(int32_t field) const;
    std::string text(int32_t field) const;
    std::string unquoted(int32_t field) const;
    int32_t integer(int32_t field) const;
    int64_t int64(int32_t field) const;
    double real(int32_t field) const;
    std::string date(int32_t field) const;
    bool boolean(int32_t field) const;
    char firstchar(int32_t field) const;

    const std::string &name() const { return name_; }
    const std::vector<tcadfielddef> &declared() const { return declared_; }
    int32_t expectedcount() const { return count_; }

  protected:
    TinCadfile &reader_;
    cadfiles::tafilec *target_;
    bool merge_;
    int32_t version_;
    tymddate today_;

  private:
    void declare(std::string rest);
    // The declared field of an expected one; null for the placeholder.
    const tcadfielddef *carrier(int32_t field) const;

    std::string name_;
    std::span<const tmyfield> expected_;
    int32_t count_;
    std::vector<tcadfielddef> declared_;
    // Index into declared_ of each expected field, -1 for the placeholder.
    std::vector<int32_t> carriers_;
    bool checked_ = false;
};

// A contour that stands in for one the file does not hold while a row of a
// register table is written for it: filed in the layer of the current
// district when made, so that the row goes where that layer keeps its rows,
// and taken out and freed when it goes. Nothing of it stays in the file: its
// extents and whether it is saved are as they were.
class tstandin
{
  public:
    tstandin(cadfiles::tafilec &file, int32_t layer, std::string_view idtext, int32_t unit = 0);
    ~tstandin();
    tstandin(const tstandin &) = delete;
    tstandin &operator=(const tstandin &) = delete;

    tcontour *contour() const { return contour_; }

  private:
    cadfiles::tafilec &file_;
    tcontour *contour_;
    bool saved_;
};

// The contour found, or else one that stands in for it in the layer of the
// file's current district, held by standin while the row is written.
tcontour *orstandin(cadfiles::tafilec &file, tcontour *found, std::optional<tstandin> &standin, int32_t layer,
                    std::string_view idtext);

// A date value of a row: "d.m.y" becomes dd.mm.yyyy (a two-digit year the
// latest such year not after this one), empty when day or month is not
// above 0; a value without points stays as it is.
std::string cadtabledate(std::string_view value);

} // namespace cadimport
