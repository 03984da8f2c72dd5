// The TABLE blocks of a forestry exchange file: field definitions compared
// with the expected ones, every data row checked and written into the project
// tables, and the PODOTDELI rows naming the map's contours.
#pragma once

#include "project/exchange/zemformat.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class tafile;
class tcodbfile;
class tcontourindex;
class tdvdbfile;
class tlcdbfile;
class tlovdbfile;
class tlrdbfile;
class todbfile;
class tpodbfile;
class ttudbfile;
class tvddbfile;
class tzedbfile;
class terror;
class tforestreader;
class ttablereader;

// The project tables a table reader writes, each made on first use for the
// code and map file given.
class tzemproject
{
  public:
    tzemproject(std::string code, std::string mapname);
    ~tzemproject();
    tzemproject(const tzemproject &) = delete;
    tzemproject &operator=(const tzemproject &) = delete;

    const std::string &code() const { return code_; }
    tpodbfile &pod();
    todbfile &otd();
    tdvdbfile &dv();
    tcodbfile &co();
    ttudbfile &tu();
    tzedbfile &ze();
    tlrdbfile &lr();
    tvddbfile &vd();
    tlovdbfile &lov();
    tlcdbfile &lc();
    // Sends the rows written so far to the files, as closing the tables would.
    void flush();

  private:
    std::string code_, mapname_;
    std::unique_ptr<tpodbfile> pod_;
    std::unique_ptr<todbfile> otd_;
    std::unique_ptr<tdvdbfile> dv_;
    std::unique_ptr<tcodbfile> co_;
    std::unique_ptr<ttudbfile> tu_;
    std::unique_ptr<tzedbfile> ze_;
    std::unique_ptr<tlrdbfile> lr_;
    std::unique_ptr<tvddbfile> vd_;
    std::unique_ptr<tlovdbfile> lov_;
    std::unique_ptr<tlcdbfile> lc_;
};

// One field definition of an F line and the value of the current row.
class tfielddef
{
  public:
    tfielddef(std::string_view name, char type, int32_t width, int32_t decimals, const ttablereader *owner,
              int32_t line);

    const std::string &name() const { return name_; }
    char type() const { return type_; }
    int32_t width() const { return width_; }
    int32_t decimals() const { return decimals_; }
    const std::string &value() const { return value_; }
    const ttablereader *owner() const { return owner_; }
    int32_t line() const { return line_; }

    void setvalue(std::string value) { value_ = std::move(value); }
    // The value becomes this field's; the given string gets the old one.
    void takevalue(std::string &value) { value_.swap(value); }

    int32_t asinteger() const;
    int32_t aslong() const { return asinteger(); }
    double asreal() const;
    // True when the value begins with "1" or "T".
    bool asflag() const;
    // A "C" value read as a quoted text; any other as it stands.
    std::string astext() const;

  private:
    std::string name_;
    char type_ = 'S';
    int32_t width_ = 0;
    int32_t decimals_ = 0;
    std::string value_ = " ";
    const ttablereader *owner_ = nullptr;
    int32_t line_ = 0;
};

// Stands for every expected field the file does not define: reads as 0 or as
// an empty text.
const tfielddef &dummyfield();

// The reader of one TABLE block.
class ttablereader
{
  public:
    ttablereader(tforestreader &reader, std::string_view name, int32_t kind);
    virtual ~ttablereader();
    ttablereader(const ttablereader &) = delete;
    ttablereader &operator=(const ttablereader &) = delete;

    // The table loop: from the line after TABLE through END_TABLE.
    void read();

    const std::string &name() const { return name_; }
    int32_t kind() const { return kind_; }
    int32_t tableline() const { return tableline_; }
    std::span<const tmyfield> expected() const { return expected_; }
    // The definitions of the F lines, in file order.
    const std::vector<std::unique_ptr<tfielddef>> &fields() const { return fields_; }

  protected:
    // One data row; the values are in place.
    virtual void readrow() = 0;
    // Maps every expected field to an F line or to the placeholder.
    virtual void checkfields();
    virtual void finish() {}
    // Rows of these tables are abandoned on an error with a message starting
    // with this text; empty: the error ends the import.
    virtual std::string_view rowerrorlabel() const { return {}; }
    // What the message names after the error's text.
    virtual std::string rowerrorplace() const { return {}; }

    // The field at expected position n (from 1).
    const tfielddef &field(int32_t n) const;
    int32_t intfield(int32_t n) const { return field(n).asinteger(); }
    double realfield(int32_t n) const { return field(n).asreal(); }
    bool flagfield(int32_t n) const { return field(n).asflag(); }
    std::string textfield(int32_t n) const { return field(n).astext(); }

    tforestreader &reader() const { return reader_; }
    tafile &map() const { return map_; }
    // A finding of the current row: TABLE the kind, LINE the current line.
    void rowfinding(terror e) const;

    // Opens the project tables of the code DL when the map has no project yet
    // (emptied when empty is set). False when DL cannot name a project.
    bool openproject(std::string_view dl, bool empty);
    // The project's tables; null while the map has no project.
    tzemproject *project();

  private:
    void addfield(std::string &rest);
    void takerow(std::string &row);

    std::string name_;
    std::vector<std::unique_ptr<tfielddef>> fields_;
    std::vector<const tfielddef *> order_;
    // The values of the current row as split, before the fields take them.
    std::vector<std::string> values_;
    std::span<const tmyfield> expected_;
    tforestreader &reader_;
    int32_t kind_ = 0;
    int32_t tableline_ = 0;
    tafile &map_;
};

// What the rows of PODOTDELI, PODOTDELI1, WOODTYPE and COMPOSITE share: the
// keys of the sub-compartment, the forestry code and the value checks.
class tlesotablereader : public ttablereader
{
  public:
    tlesotablereader(tforestreader &reader, std::string_view name, int32_t kind);

  protected:
    // Steps 1 to 4 of every row: keys, their characters, the label, DL.
    void readkeys();
    // Step 5: findings 208 and 209; true when either was recorded.
    bool checkkeys();
    // Finding 221 for a required value of 0, unless the name holds "*".
    void required(int32_t n, double value) const;
    // Findings 210 and 213 for a value outside lo..hi; the value passes on.
    int32_t checkint(int32_t n, int32_t value, int32_t lo, int32_t hi) const;
    double checkreal(int32_t n, double value, double lo, double hi) const;
    // A finding with the row's keys.
    void keyfinding(int32_t cod, int32_t nom = 0, int32_t ipara = 0, double rpara = 0) const;
    std::string rowerrorplace() const override;

    tcontourindex &index() const { return index_; }
    // Normal forms; with "*" in the name some tables file the row under the
    // "*" form of the compartment.
    std::string otdel_, pod_;
    // Trimmed as read.
    std::string plainotdel_, plainpod_;
    std::string dl_;
    bool star_ = false;
    // DL given and a project to write to.
    bool writes_ = false;

  private:
    tcontourindex &index_;
};

class tsectionsreader : public ttablereader
{
  public:
    explicit tsectionsreader(tforestreader &reader);

  protected:
    void readrow() override;
};

class tpodotdelireader : public tlesotablereader
{
  public:
    explicit tpodotdelireader(tforestreader &reader);

  protected:
    void readrow() override;
    std::string_view rowerrorlabel() const override { return "podotdeli "; }

  private:
    void describecontour();
};

class tpodotdeli1reader : public tlesotablereader
{
  public:
    explicit tpodotdeli1reader(tforestreader &reader);

  protected:
    void readrow() override;
    std::string_view rowerrorlabel() const override { return "podotdeli1 "; }
};

class twoodtypereader : public tlesotablereader
{
  public:
    explicit twoodtypereader(tforestreader &reader);

  protected:
    void readrow() override;

  private:
    // Carried from earlier rows to rows with a part and no value of their own.
    int32_t age_ = 0, fullness_ = 0, origin_ = 0;
    double height_ = 0;
};

class tcompositereader : public tlesotablereader
{
  public:
    explicit tcompositereader(tforestreader &reader);

  protected:
    void readrow() override;
};

// The hunting tables share the parsing of NOMER and the message of a failed row.
class thuntingtablereader : public ttablereader
{
  public:
    using ttablereader::ttablereader;

  protected:
    std::string_view rowerrorlabel() const override { return "HARAJONI "; }
    std::string rowerrorplace() const override { return " " + nomerrest_; }
    // The letter, the region and its sub-number off NOMER; the rest stays in
    // nomerrest_ (after the first "-" when dash is set).
    void takeregion(bool dash);

    std::string letter_, nomerrest_;
    int32_t region_ = 0, subnumber_ = 0;
};

class thrajonreader : public thuntingtablereader
{
  public:
    explicit thrajonreader(tforestreader &reader);

  protected:
    void readrow() override;
};

class thuntingsreader : public thuntingtablereader
{
  public:
    explicit thuntingsreader(tforestreader &reader);

  protected:
    void readrow() override;
};

// The values of a D row (after the key) for a table of that many fields. A
// quoted text cut at a comma is joined again up to its closing quote, so that
// the values after it keep their places. malformed is set when the row still
// has more values than fields: some text was cut where no quote tells.
std::vector<std::string> splitrow(std::string_view row, std::size_t fields, bool &malformed);
// The same into values, whose strings are reused; answers how many values the
// row has (values may hold more strings, left from a longer row).
std::size_t splitrow(std::string_view row, std::size_t fields, bool &malformed,
                     std::vector<std::string> &values);
