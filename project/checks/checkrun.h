// The project checks: the tolerances they use, the progress window as they see
// it, and the steps every check shares (captions, replacing its own findings,
// the keys of a finding).
#pragma once

#include <cstdint>
#include <exception>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class Terrdbfile;
class tcontour;

// Tolerances of the checks. "Допуск" is kept with the shell's settings
// (shellsettings().dopusk) because the contour ring walk reads it there.
struct tchecktolerances {
    float dopuskednakvi = 100;      // "Допуск еднакви", m
    float maxarea = 30;             // "Максимална площ", ha
    float mincrossarea = 1;         // "mincrossarea", m²
    float mincrossareaimot = 10;    // "mincrossareaimot", m²
    float closepoints = 0.1f;       // "Близки точки", m
    double naturaminpercent = 0.05; // not stored in the settings file
    double naturaminarea = 100;     // m², not stored in the settings file

    void reset() { *this = tchecktolerances{}; }
};

// The one program-wide instance; the settings file fills it, the options page
// edits it, and every check reads it when it runs.
tchecktolerances &checktolerances();

// A tolerance as the settings file (section "SYSTEM") knows it.
struct ttolerancekey {
    std::string_view key; // Windows-1251
    float defaultvalue;
    float &(*value)();
};
std::span<const ttolerancekey> tolerancekeys();
// The stored tolerance of the key, or null for a key that is none.
float *findtolerance(std::string_view key);

// Fixed thresholds of the checks.
inline constexpr double maxareadifference = 0.11;    // ha, code 222
inline constexpr double minpropertyoverlap = 1;      // m²
inline constexpr double maxdeclaredareadiff = 100.1; // m², code 110

// The progress window of a check run: two lines of text and a gauge. The
// shell puts its window behind it; pump lets pending window messages through.
class tcheckprogress
{
  public:
    virtual ~tcheckprogress() = default;
    virtual void setline1(std::string_view text) = 0; // Windows-1251
    virtual void setline2(std::string_view text) = 0;
    virtual void setmaximum(int32_t maximum) = 0;
    virtual void setposition(int32_t position) = 0;
    virtual void pump() = 0;
};

// The start of a check: the caption, the second line cleared, the gauge at 0
// of maximum (a negative maximum leaves it as it is), and every code the check
// can write removed from the table so that a run replaces its own findings.
void begincheck(tcheckprogress *progress, std::string_view caption, int32_t maximum, Terrdbfile &errors,
                std::initializer_list<int32_t> codes);
// Before each compartment or region.
void checkstep(tcheckprogress *progress, int32_t index, std::string_view name);

// Keys of a finding: the compartment in the normal form of normotdel, the
// sub-compartment of a map contour converted from MIK and put in that of normpod.
std::string findingotdel(std::string_view compartment);
std::string findingpod(const tcontour &contour);

// Shown for an error raised while a contour is tested: the error's text, a
// blank, the compartment, and with a contour "/", its sub-compartment and its
// number. The check goes on.
void reportcheckerror(const std::exception &e, std::string_view compartment, const tcontour *contour);

// The compartment the exchange reader files the enterprise's outline in,
// named by the enterprise's EKATTE code. The outline is no sub-compartment:
// the checks of sub-compartments pass it by. A real compartment "999" may
// hold sub-compartments beside it, so the outline is told by its contour.
inline constexpr std::string_view outlineotdel = "999";
// By its keys: compartment "999" and a name that is an EKATTE code (five
// digits) or empty, as a map file keeps it.
bool isenterpriseoutline(std::string_view compartment, std::string_view pod);
// A contour just read from an exchange file carries its identifier, which
// decides; a contour read from a map file has none and goes by its keys.
bool isenterpriseoutline(const tcontour &contour);
// False for "*", the compartment of the contours no row described (no
// number, so no key), that the project has no rows for.
bool projectotdel(std::string_view compartment);
// A sub-compartment the project has a row for: not of "*", not the outline.
bool projectcontour(std::string_view compartment, std::string_view pod);
bool projectcontour(const tcontour &contour);

class tafile;

// The checks of the always-run part that come with the site, conservation and
// Natura 2000 rules; a check not yet registered is left out of the run.
struct tsitecheckhooks {
    void (*checksitedata)(tafile &, tcheckprogress *, Terrdbfile &) = nullptr;
    void (*checkhcv)(tafile &, tcheckprogress *, Terrdbfile &) = nullptr;
    void (*checknatura)(tafile &, tcheckprogress *, Terrdbfile &) = nullptr;
};
tsitecheckhooks &sitecheckhooks();

// The file the error table of the map belongs to: the exchange file it was
// read from, else the map file itself. Checks and the error list both use it,
// so that the list finds the table where the checks wrote it.
std::string errortableowner(const tafile &map);

// The check run: with full, the contour, area, database, distance, overlap and
// close-point checks first; always the site rules, conservation value,
// self-intersections and Natura 2000. The marker display is off while it runs
// and on again afterwards, also when a check raises an error.
void runchecks(tafile &map, tcheckprogress *progress, bool full);
