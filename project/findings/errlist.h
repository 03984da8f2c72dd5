// The error list as data: the findings of a map's error table narrowed by code
// and by error type, sorted, counted per code, and the texts the list shows
// for them. It only reads the table.
#pragma once

#include "project/findings/errors.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class tafile;

// One row of the list: the finding as the catalogue sees it (ERRTYPE by the
// code's rule) and the error type as the table holds it (0 when empty).
struct terrrow {
    terror finding;
    int32_t errtype = 0;
};

// One row of the statistics: a pair of code and error type and its rows.
struct terrstat {
    int32_t cod = 0;
    int32_t errtype = 0;
    int64_t count = 0;
};

// none until the first choice; all selects the same rows as none.
enum class terrtypefilter { none, all, errors, possible };

struct tvaluelabels {
    std::string ipara, rpara, spara;
};

// The list's field names, as the title clicks and the sort know them.
namespace errlistfield
{
inline constexpr std::string_view errname = "errname";
inline constexpr std::string_view OTDEL = "OTDEL";
inline constexpr std::string_view POD = "POD";
inline constexpr std::string_view LINE = "LINE";
} // namespace errlistfield

class terrlist
{
  public:
    // Looks for the table where the checks of the map write it.
    explicit terrlist(const tafile &map);

    bool missingerrtable() const { return missing_; }
    // The table's file (engine name).
    const std::string &tablefile() const { return tablefile_; }
    // The map's exchange file with its folder; empty when the map has none.
    const std::string &exchangefile() const { return exchangefile_; }
    int64_t totalcount() const { return total_; }

    const std::vector<terrrow> &rows() const { return rows_; }
    const std::vector<terrstat> &stats() const { return stats_; }
    // Rebuilds the statistics, grouped by code and type.
    void openstats();

    terrtypefilter typefilter() const { return typefilter_; }
    // Takes effect with the next applyfilters.
    void settypefilter(terrtypefilter filter) { typefilter_ = filter; }
    // 0 when no code is chosen.
    int32_t codefilter() const { return codefilter_; }
    // Reopens the list in table order. chosen: the code of the chosen item
    // (0 for the blank item), none when no item is chosen. Without findings
    // only the code filter is cleared.
    void applyfilters(std::optional<int32_t> chosen);

    // A second sort by the same column runs descending and clears it.
    void sort(std::string_view column);
    const std::string &sortcolumn() const { return sortcolumn_; }

    bool exchangeloaded() const { return exchangeloaded_; }
    // The exchange line a finding points at (Windows-1251), or the notice
    // that the exchange file is missing.
    std::string exchangeline(int32_t line) const;

  private:
    void reopen(const std::string &where, const std::vector<int64_t> &values, std::string_view order);
    void conditions(std::string &where, std::vector<int64_t> &values, bool withtype) const;

    std::string folder_, tablefile_, sqlname_, exchangefile_;
    bool missing_ = true;
    int64_t total_ = 0;
    std::vector<terrrow> rows_;
    std::vector<terrstat> stats_;
    terrtypefilter typefilter_ = terrtypefilter::none;
    int32_t codefilter_ = 0;
    std::string sortcolumn_;
    bool exchangeloaded_ = false;
    std::vector<std::string> lines_; // MIK, as in the file
};

// Shown texts of a row.
std::string errnametext(const terror &finding);  // the full message, 150 characters at most
std::string errplacetext(const terror &finding); // empty for TABLE 0
std::string errtypetext(int32_t errtype);        // "грешка", "възможна грешка" or nothing
std::string errstatname(int32_t cod);            // the short name, 100 characters at most
std::string errvaluetext(double value);          // RPARA as the grid shows it
tvaluelabels errvaluelabels(int32_t cod);        // by the chosen code, 0 for none
std::string errlistdescription(const terror &finding); // "Описание на грешката"
// The count label: with a chosen item's text "... от тип "<text>"", else "... общо".
std::string errcountlabel(int64_t count, std::string_view itemtext);
// The page of the sub-compartment card that a finding of the code opens on;
// empty for the card's own start page.
std::string errlistcardpage(int32_t cod);
// Codes whose findings point at a cadastral property.
inline bool ispropertyfinding(int32_t cod)
{
    return cod >= 250 && cod <= 253;
}

// What the list remembers for the rest of the run, shared by its instances.
struct terrlistmemory {
    std::string sortcolumn; // at the last close
    int32_t codefilter = 0; // at the last hiding
    int comboindex = -1;    // at the last hiding
};
terrlistmemory &errlistmemory();

// The map window as the list needs it: it finds and shows what a finding
// names. Implemented by the map window; the list works without one.
class terrlisthost
{
  public:
    virtual ~terrlisthost() = default;
    // By code: the hunting contour (121, 122), the sub-compartment (111, 112,
    // 119 with its self-intersection, 240), else the sub-compartment card on
    // errlistcardpage, or the compartment card when POD is blank.
    virtual void showfinding(const terror &finding) = 0;
    // The property of a cross-check finding (250..253); false when not found.
    virtual bool showproperty(const terror &finding) = 0;
};
