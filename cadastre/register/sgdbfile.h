// The other tables of a land district: buildings' data (SG), the history of
// identifiers (HI), plans and their orders (NP), streets (NU), issuers of
// documents (IZ), localities (ME), address districts (NK) and the links
// between properties and forest contours (GI).
#pragma once

#include "cadastre/register/caddbfile.h"

#include <cstdint>
#include <string>
#include <string_view>

class tprogress;

namespace cadreg
{

struct tsgrada {
    int64_t nomke = 0;
    int32_t cnst = 0, funcp = 0, funcpnew = 0, etaj = 0, et2 = 0, god = 0;
    std::string oldnom, blok;
    int32_t brpom = 0;
    std::string spare; // at most 23 characters
    int32_t legal = 0;
    std::string legaldata;
    int32_t objectid = 0;
    float rplost = 0;
};

class tsgdbfile : public tcaddbfile
{
  public:
    tsgdbfile(std::string_view ekatte, const std::string &refpath);

    // The defaults (CONST 3, FUNCP and FUNCPNEW 100, ETAJ 1, GOD 1900), then
    // the stored row when there is one; NOMKE is set only when found.
    bool getbuilding(std::string_view id, tsgrada &rec);
    void putbuilding(std::string_view id, const tsgrada &rec);
    // LEGAL above 1 becomes 0 on every row.
    void fixlegal(tprogress *progress);

  protected:
    bool current(db::Table &t) override { return hascolumn(t, "VHOD"); }
};

struct thistrec {
    int64_t imot1 = 0, imot2 = 0;
    int32_t typ = 0;
    int32_t nomap1 = 0, nomap2 = 0; // 0 for none
    std::string regdate;            // "dd.mm.yyyy"
};

class thidbfile : public tcaddbfile
{
  public:
    thidbfile(std::string_view ekatte, const std::string &refpath);

    // One row per IMOT1, TYP and IMOT2: an equal entry is overwritten, any
    // other appended (which a read-only table refuses with the engine's error).
    void puthistory(const thistrec &entry);
    // Sets IMTYPE of every row from IMOT1 and NOMAP1, when the table can be
    // modified; for the district's upkeep, not for an opening.
    void setimtypes(tprogress *progress);

  protected:
    bool current(db::Table &t) override { return t.fields().size() > 6; }
};

struct tplan {
    int32_t plan = 0;
    std::string name, zapn, zapd, na; // ZAPD "dd.mm.yyyy"
    int32_t izd = 0;
};

class tnpdbfile : public tcaddbfile
{
  public:
    tnpdbfile(std::string_view ekatte, const std::string &refpath);

    void putplan(int32_t plan, const tplan &rec);
    bool getordernumber(int32_t plan, std::string &zapn);

  protected:
    bool current(db::Table &t) override { return hascolumn(t, "IZD"); }
};

struct tulica {
    std::string nomul, name, vid, eknm, grao;
};

class tnudbfile : public tcaddbfile
{
  public:
    tnudbfile(std::string_view ekatte, const std::string &refpath);

    // By rec.nomul. A street without an EKATTE is one of the table's district.
    bool getstreet(tulica &rec);
    bool findbyname(std::string_view name, tulica &rec);
    bool getname(std::string_view nomul, std::string &name);
    void putstreet(const tulica &rec);

  protected:
    bool current(db::Table &t) override;

  private:
    void readstreet(tulica &rec);
};

// A table of codes and their names (IME), searched by either.
class tcodenamedbfile : public tcaddbfile
{
  public:
    void putname(int32_t code, std::string_view name);
    bool getname(int32_t code, std::string &name);
    // The code tag is current again afterwards.
    bool findcode(std::string_view name, int32_t &code);

  protected:
    tcodenamedbfile(std::string_view ekatte, const std::string &refpath, std::string_view suffix,
                    std::string_view codecolumn, std::string_view codetag);

  private:
    std::string column_;
};

class tizdbfile : public tcodenamedbfile
{
  public:
    tizdbfile(std::string_view ekatte, const std::string &refpath);

  protected:
    bool current(db::Table &t) override { return hascolumn(t, "IME"); }
};

class tmedbfile : public tcodenamedbfile
{
  public:
    tmedbfile(std::string_view ekatte, const std::string &refpath);

  protected:
    bool current(db::Table &t) override { return t.fields().size() > 1; }
};

class tnkdbfile : public tcaddbfile
{
  public:
    tnkdbfile(std::string_view ekatte, const std::string &refpath);
};

// A table of two tags, with the suffix given.
class ttwotagdbfile : public tcaddbfile
{
  public:
    ttwotagdbfile(std::string_view ekatte, const std::string &refpath, std::string_view suffix,
                  std::string_view tag1, std::string_view tag2);
};

class tgidbfile : public ttwotagdbfile
{
  public:
    tgidbfile(std::string_view ekatte, const std::string &refpath);

  protected:
    bool current(db::Table &t) override { return t.fields().size() > 7; }
};

} // namespace cadreg
