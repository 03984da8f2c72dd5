// The six tables of the cadastral map layers (properties KE, former
// properties SK, forest contours LE, regulation plots RG, attached places PM,
// underground networks PK) with their one record type, and the additional
// property data IM.
#pragma once

#include "cadastre/register/caddbfile.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace cadreg
{

// The KE and SK fields of a property record. Code columns that the file
// keeps as texts are held as numbers.
struct timotrec {
    int32_t handle = 0, ntp = 0, ntpnew = 0, vt = 0, vtnew = 0, vs = 0, spare1 = 0;
    std::string nomul, nom;
    int32_t spare2 = 0;
    int32_t typ = 0, plan = 0, kat = 0, kat2 = 0, kat3 = 0, wast = 0, nimot = 0, mes = 0, nwg = 0, revir = 0;
    std::string nomer14, date14, nomeroc, dateoc; // dates "dd.mm.yyyy"
    int32_t ogr1 = 0, ogr2 = 0, ogr3 = 0;
    std::string skicanomer, skicadata;
    bool reg = false;
    char datatype = ' ';
    std::string regdate, enddate, partida;
    bool vavod = false;
    double docarea = 0, a2 = 0, a3 = 0;
    std::string kvnomer4, kvdata4;
    double suma4 = 0;
};

struct trgrec {
    int32_t otr = 0, vidz = 0, harz = 0, plan = 0, vs = 0;
};

struct tpmrec {
    int64_t property = 0; // NOMKE / 100
    int32_t plot = 0;     // PARCEL / 100
    bool ured = false;
    std::string datdok, nomdok;
};

// An underground network and its shafts: filled with defaults only.
struct tpkad {
    int32_t layer = 1, mater = 1, forma = 1, typekl = 1, god = 1900;
    double diam = 0, depth = 0, length = 0;
    std::string nomer, zabel;
};
struct tshahti {
    int32_t typept = 1, god = 1900;
    double diam = 0, depth = 0;
    std::string nomer;
};

struct tlerec {
    int32_t spare1 = 0;
    std::string podnomer;
    int32_t vt = 0, dv = 0, vg = 0, vp = 0, proizhod = 0, pred = 0;
    std::string dl;
    int32_t spare2 = 0;
    int32_t wasr = 0, wiso = 0, diam = 0, mes = 0;
    double zapas = 0;
    int32_t vs = 0;
};

// One object of a cadastral layer; each table reads and writes its own group.
struct timot {
    uint8_t state = 0;
    int64_t key = 0; // NOMKE, or the plot or attached-place number
    double area = 0; // PLOST, m²
    std::string fname;
    timotrec ke;
    trgrec rg;
    tpmrec pm;
    tpkad pk;
    tshahti shaft;
    tlerec le;
};

// The sub-compartment name a new forest contour takes from the last three
// digits of its identifier.
std::string contourpodnomer(int64_t key);

class timotdbfile : public tcaddbfile
{
  public:
    timotdbfile(std::string_view ekatte, const std::string &refpath, std::string_view suffix,
                std::vector<std::string> tags);

    // The record of the identifier; false, with the table's new record for
    // it, when there is none. Reading writes nothing.
    bool getimot(std::string_view id, timot &rec);
    // Stores the record on the identifier's row, appending one when missing
    // (which a read-only table refuses with the engine's error).
    void putimot(std::string_view id, const timot &rec);
    // Makes sure the identifier has a row and keeps its area, unless the
    // stored one differs by less than 0.1.
    void setarea(std::string_view id, double area);

    const timot &defaultrecord() const { return default_; }
    // Whether the table keeps VS in one character, as tables of the first
    // register version do.
    bool onecharvs();

  protected:
    // The operations of a property layer.
    virtual void readrecord(timot &rec) = 0;
    // Writes into the current row (edit or insert) and posts, when the table
    // can be modified.
    virtual void writerecord(const timot &rec) = 0;
    virtual void newrecord(std::string_view id, timot &rec);
    // Called by the constructor of each concrete table.
    void makedefault() { newrecord("", default_); }

  private:
    timot default_;
};

// KE, and SK with the same columns under its own suffix and tag.
class tkedbfile : public timotdbfile
{
  public:
    tkedbfile(std::string_view ekatte, const std::string &refpath);

  protected:
    tkedbfile(std::string_view ekatte, const std::string &refpath, std::string_view suffix,
              std::vector<std::string> tags);
    bool current(db::Table &t) override { return t.fields().size() > 46; }
    void readrecord(timot &rec) override;
    void writerecord(const timot &rec) override;
    void newrecord(std::string_view id, timot &rec) override;
};

class tskdbfile : public tkedbfile
{
  public:
    tskdbfile(std::string_view ekatte, const std::string &refpath);
};

class tledbfile : public timotdbfile
{
  public:
    tledbfile(std::string_view ekatte, const std::string &refpath);

  protected:
    bool current(db::Table &t) override { return t.fields().size() > 27; }
    void readrecord(timot &rec) override;
    void writerecord(const timot &rec) override;
    void newrecord(std::string_view id, timot &rec) override;
};

// Keyed by PARCEL, which holds 100 x the plot number.
class trgdbfile : public timotdbfile
{
  public:
    trgdbfile(std::string_view ekatte, const std::string &refpath);
    int64_t itemkey(std::string_view id) const override { return timotdbfile::itemkey(id) * 100; }

  protected:
    bool current(db::Table &t) override { return t.fields().size() > 7; }
    void readrecord(timot &rec) override;
    void writerecord(const timot &rec) override;
    void newrecord(std::string_view id, timot &rec) override;
};

class tpmdbfile : public timotdbfile
{
  public:
    tpmdbfile(std::string_view ekatte, const std::string &refpath);

  protected:
    void readrecord(timot &rec) override;
    void writerecord(const timot &rec) override;
    void newrecord(std::string_view id, timot &rec) override;
};

// Its records are not read or stored by the register.
class tpkdbfile : public timotdbfile
{
  public:
    tpkdbfile(std::string_view ekatte, const std::string &refpath);

  protected:
    bool current(db::Table &t) override;
    void readrecord(timot &) override {}
    void writerecord(const timot &) override {}
    void newrecord(std::string_view id, timot &rec) override;
};

// Additional data of a property (one row of IM).
struct timotdop {
    int64_t nomke = 0;
    std::string oldnomke, parcel, kw;
    int32_t oldplan = 0, godcad = 0, godreg = 0;
};

class timdbfile : public tcaddbfile
{
  public:
    timdbfile(std::string_view ekatte, const std::string &refpath);

    // NOMKE from the text, the texts and OLDPLAN cleared (GODCAD and GODREG
    // keep the caller's values), then the stored row when there is one.
    bool getimotdop(std::string_view id, timotdop &rec);
    void putimotdop(std::string_view id, const timotdop &rec);

  protected:
    bool current(db::Table &t) override { return hascolumn(t, "IMAREA") && widthof(t, "KW") == 10; }
};

} // namespace cadreg
