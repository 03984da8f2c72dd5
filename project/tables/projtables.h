// The project tables beside compartments and sub-compartments: species rows,
// future composition, forest-management units, land districts, management
// sheets, property intersections and the 1ГТ balance.
#pragma once

#include "foundation/objects.h"
#include "project/tables/projdbfile.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

// What the species and future-composition tables share: the rows of a
// sub-compartment told apart by NUMBER, searched on the first tag.
class tnumbereddbfile : public tprojdbfile
{
  protected:
    using tprojdbfile::tprojdbfile;

    // Makes the numbered row current; false when the sub-compartment has none.
    bool seekrow(std::string_view compartment, std::string_view subcompartment, int32_t number);
    // Binds the columns and lets read() take the numbered row; an engine error
    // is shown and answers false like a row not found.
    template <typename Read>
    bool readnumbered(std::string_view compartment, std::string_view subcompartment, int32_t number,
                      Read &&read)
    {
        if (!isactive())
            return false;
        bindfields();
        try {
            if (seekrow(compartment, subcompartment, number)) {
                read();
                return true;
            }
        } catch (const db::Error &e) {
            showerror(e.what());
        }
        return false;
    }

    // The key columns every numbered table has.
    void bindkeys(const db::Table &t);
    // True once per open of the engine table: the columns looked up then stay
    // where they are until the next open.
    bool needbinding()
    {
        if (boundgeneration_ == generation() && generation() != 0)
            return false;
        boundgeneration_ = generation();
        return true;
    }

    int otdel_ = -1, pod_ = -1, number_ = -1;

  private:
    uint32_t boundgeneration_ = 0;
};

// ---- species rows ("dv")

class tdvrow : public tbaseobj
{
  public:
    // Keys in normal form, the number, everything else 0 or empty.
    void init(std::string_view compartment, int32_t rownumber, std::string_view subcompartment);

    std::string otdel, pod;
    int32_t number = 0, dv = 0, et = 0, u = 0, pr = 0, w = 0, p = 0;
    double h = 0;
    int32_t b = 0, d = 0;
    double hoard = 0, hoardh = 0;
    int32_t hoardm = 0;
    double hoardk = 0, usage = 0, usagek = 0;
    std::string damrange;
    int32_t damage = 0;
};

// The species rows of one sub-compartment by NUMBER; of rows with equal
// NUMBER the one inserted last comes first.
class tdvrowlist : public tsortedcollection
{
  public:
    tdvrowlist() : tsortedcollection(10, 2) { duplicates = true; }
    int32_t compare(const void *key1, const void *key2) const override;
    tdvrow *row(int32_t index) const { return at<tdvrow>(index); }
};

class tdvdbfile : public tnumbereddbfile
{
  public:
    tdvdbfile(const std::string &reffile, std::string_view code);
    static std::span<const tdefrec> definition();

    // The sub-compartment name is in the DOS code page.
    std::unique_ptr<tdvrowlist> readrows(std::string_view compartment, std::string_view subcompartment);
    bool findrow(std::string_view compartment, std::string_view subcompartment, tdvrow &row, int32_t number);
    void writerow(std::string_view compartment, std::string_view subcompartment, const tdvrow &row,
                  int32_t number);

  protected:
    void bindfields() override;
    bool createtable() override;
    void checkstructure() override;

  private:
    void readrow(tdvrow &row);
    void writefields(const tdvrow &row);
    bool probe(int field, double value, double *readback);

    int dv_ = -1, et_ = -1, u_ = -1, pr_ = -1, w_ = -1, p_ = -1, h_ = -1, b_ = -1, d_ = -1, hoard_ = -1,
        hoardh_ = -1, hoardm_ = -1, hoardk_ = -1, usage_ = -1, usagek_ = -1, damrange_ = -1, damage_ = -1;
};

// ---- future composition ("co")

class tcorec : public tbaseobj
{
  public:
    std::string otdel, pod;
    int32_t number = 0, dv = 0, u = 0, b = 0;
    double ar = 0;
    std::string shemal;
};

// Keys in normal form, the number, the rest 0 or empty.
void newcorec(std::string_view compartment, std::string_view subcompartment, int32_t number, tcorec &rec);

class tcodbfile : public tnumbereddbfile
{
  public:
    tcodbfile(const std::string &reffile, std::string_view code);
    static std::span<const tdefrec> definition();

    bool findrow(std::string_view compartment, std::string_view subcompartment, tcorec &row, int32_t number);
    void writerow(std::string_view compartment, std::string_view subcompartment, const tcorec &row,
                  int32_t number);

  protected:
    void bindfields() override;
    bool createtable() override;

  private:
    void readrow(tcorec &row);

    int dv_ = -1, u_ = -1, b_ = -1, ar_ = -1, shemal_ = -1;
};

// ---- forest-management units ("tu")

class ttudbfile : public tprojdbfile
{
  public:
    ttudbfile(const std::string &reffile, std::string_view code);
    static std::span<const tdefrec> definition();

    std::string getname(int32_t tu);
    void setname(int32_t tu, std::string_view name);

  protected:
    void bindfields() override;
    bool createtable() override;

  private:
    bool find(int32_t tu);

    int tu_ = -1, name_ = -1;
};

// ---- land districts of the project ("ze")

class tzedbfile : public tprojdbfile
{
  public:
    tzedbfile(const std::string &reffile, std::string_view code);
    static std::span<const tdefrec> definition();

    void read(int32_t zeml, std::string &ekatte, std::string &name);
    void write(int32_t zeml, std::string_view ekatte, std::string_view name);
    // The district number of the code, a new district when it is not there.
    int32_t addekatte(std::string_view ekatte, std::string_view name);
    bool hasekatte(std::string_view ekatte);

  protected:
    void bindfields() override;
    bool createtable() override;

  private:
    bool find(int32_t zeml);
    int32_t freenumber();

    int zeml_ = -1, eknm_ = -1, name_ = -1;
};

// ---- management sheets ("sl")

class tsldbfile : public tprojdbfile
{
  public:
    tsldbfile(const std::string &reffile, std::string_view code);
    static std::span<const tdefrec> definition();

  protected:
    bool createtable() override;
};

// ---- property intersections ("SE")

class tserec : public tbaseobj
{
  public:
    void init(std::string_view compartment, std::string_view subcompartment, std::string_view ekatte,
              int32_t masiv, int32_t imot);

    std::string otdel, pod, ekatte;
    int32_t masiv = 0, imot = 0;
    double area = 0; // square metres
    int32_t vt = 0, vs = 0, ntp = 0;
    double plost = 0;
};

class tsedbfile : public tprojdbfile
{
  public:
    tsedbfile(const std::string &reffile, std::string_view code);
    static std::span<const tdefrec> definition();

    bool hasproperty(std::string_view ekatte, int32_t masiv, int32_t imot);
    bool getarea(std::string_view compartment, std::string_view subcompartment, std::string_view ekatte,
                 int32_t masiv, int32_t imot, double &area);
    void setarea(std::string_view compartment, std::string_view subcompartment, std::string_view ekatte,
                 int32_t masiv, int32_t imot, double area);
    // The pieces of one sub-compartment, in the table's order.
    std::unique_ptr<tcollection> readrows(std::string_view compartment, std::string_view subcompartment);
    void insert(const tserec &row);

  protected:
    bool createtable() override;
    void checkstructure() override;
};

// ---- 1ГТ balance ("OGF1")

class togf1row : public tbaseobj
{
  public:
    int32_t vg = 0;
    double c[9] = {}; // C1..C9
    int32_t tnum = 0;
};

// By VG, then TNUM; a second row of one pair is refused.
class togf1list : public tsortedcollection
{
  public:
    togf1list() : tsortedcollection(16, 16) {}
    int32_t compare(const void *key1, const void *key2) const override;
    togf1row *row(int32_t index) const { return at<togf1row>(index); }
};

// Made and filled by the 1ГТ report; this object only reads an existing table.
class togf1dbfile : public tprojdbfile
{
  public:
    togf1dbfile(const std::string &reffile, std::string_view code);

    std::unique_ptr<togf1list> readall();

  protected:
    void bindfields() override;

  private:
    int vg_ = -1, tnum_ = -1;
    int c_[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
};
