// The sentences of a sub-compartment's taxation description: its functions,
// position, soil, optimal future composition, cut types, afforestation, soil
// preparation and the damages of its trees, each composed from the codes of
// the sub-compartment, its species rows and its future-composition rows and
// the names of the national nomenclatures. The printed description and the
// rich-text one ask the same routines, so both word a sub-compartment alike.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class T_DMData;
class T_dmNom;

namespace reports
{

// The coded fields of the sub-compartment the texts read.
struct tdescriptionsub {
    std::array<int64_t, 10> PRED{};
    int64_t OBLAST = 0, WISO = 0, IZL = 0, RELEF = 0, NAKLON = 0, PODPOAS = 0;
    int64_t POCHVA = 0, MEHS = 0, KAMEN = 0, PLATNOST = 0, DEPTH = 0, WLAJNOST = 0, OSNSKALA = 0, BOGAT = 0;
    std::array<int64_t, 10> SECH{};
    int64_t PCP1 = 0, PCP2 = 0;
    double PCPAREA1 = 0, PCPAREA2 = 0;
};

// One future-composition row, each with its own afforestation scheme.
struct tdescriptioncomposition {
    std::string dvname; // the species' name
    int64_t U = 0, B = 0;
    double AR = 0;
    std::string SHEMAL;
};

// What the texts of one sub-compartment are made of.
struct tdescriptionrows {
    tdescriptionsub sub;
    std::vector<std::string> damranges; // DAMRANGE of the species rows, in their order
    std::vector<tdescriptioncomposition> composition;
};

// The nomenclature names the description looks codes up in, by the
// nomenclature module's component ("tNPRED" ...) and code, and the damage
// kinds by their one-letter code.
class tdescriptionnames
{
  public:
    void set(std::string_view component, int64_t code, std::string name);
    void setdamagekind(char letter, std::string name);
    // Empty when the code has no row (a row with a blank name is found).
    std::optional<std::string> find(std::string_view component, int64_t code) const;
    std::optional<std::string> damagekind(char letter) const;
    // The name of a code, empty when it has no row.
    std::string name(std::string_view component, int64_t code) const;

    // Every nomenclature the printed and the rich-text description read, from
    // the module's tables; nothing without the module.
    static tdescriptionnames load(const T_dmNom *nom);

  private:
    std::map<std::string, std::map<int64_t, std::string>, std::less<>> tables_;
    std::map<char, std::string> damagekinds_;
};

// The current sub-compartment of the data module (the current row of its
// sub-compartment table), its species rows and its future-composition rows,
// the species named through the names; rows of a table that is not there
// read as none.
tdescriptionrows readdescriptionrows(T_DMData &data, const tdescriptionnames &names);

// The composed texts; each is computed afresh from the rows on every call.
class ttaksopistexts
{
  public:
    ttaksopistexts(const tdescriptionrows &rows, const tdescriptionnames &names) : rows_(rows), names_(names)
    {
    }

    std::string calcfunc() const;       // functions
    std::string calcpolojenie() const;  // position
    std::string calcpochva() const;     // soil
    std::string calcBS() const;         // optimal future composition
    std::string calcsech() const;       // cut types
    std::string calczales() const;      // afforestation
    std::string calcpochvopodg() const; // soil preparation
    // Adds to the list one line per distinct damage code of the species rows:
    // the code, " = " and its text.
    void calcpovredi(std::vector<std::string> &list) const;
    // The same lines (into the list when one is given) joined by line breaks.
    std::string calcpovreditxt(std::vector<std::string> *list = nullptr) const;
    // The text of one damage code.
    std::string calcpovrtext(std::string_view code) const;
    // The text of a kind by its number: 1 functions, 2 position, 3 soil,
    // 4 future composition, 5 damages, 6 cut types, 7 afforestation, 8 soil
    // preparation; any other number gives the empty text.
    std::string DescriptionText(int kind) const;

  private:
    const tdescriptionrows &rows_;
    const tdescriptionnames &names_;
};

} // namespace reports
