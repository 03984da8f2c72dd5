// What the map window uses of the forest inventory forms: the choosers of a
// compartment or sub-compartment with the number dialog, the cards of
// compartments, sub-compartments and the hunting layer, and the nomenclature
// chooser. The forms lie above the shell, so they register the services at
// start-up; until then no
// chooser or card can open and the commands that need one stay disabled.
#pragma once

#include <cstdint>
#include <string>

class tafile;
class tgobject;
class tmapwindow;

class tchooserservice
{
  public:
    virtual ~tchooserservice() = default;

    // Tfchoosepod in choice mode: OK makes the chosen sub-compartment the
    // map's current contour.
    virtual bool choosepod(tmapwindow &owner, tafile &map) = 0;
    // Tfchoosepod in new mode ("Нов подотдел"): the name typed (Windows-1251)
    // on OK, for a new contour in the map's current compartment.
    virtual bool enterpod(tmapwindow &owner, tafile &map, std::string &name) = 0;
    // Tfchooseotd in choice mode: OK makes the chosen compartment the map's
    // current one.
    virtual bool chooseotd(tmapwindow &owner, tafile &map) = 0;
    // Tfchooseotd in new mode ("Нов отдел"): OK leaves the compartment just
    // created the map's current one.
    virtual bool newotd(tmapwindow &owner, tafile &map) = 0;
    // TfNewPod: a new or changed compartment and sub-compartment number, or
    // with an element its outside numbers. Texts in Windows-1251, replaced
    // only on OK: normalised (compartment right-aligned in 5, sub-compartment
    // in 8) without an element, trimmed with one.
    virtual bool asknumber(tmapwindow &owner, std::string &otdel, std::string &pod, bool otdelonly,
                           const tgobject *element) = 0;
};

class tcardservice
{
  public:
    virtual ~tcardservice() = default;

    // Modal cards, freed when they close. Names in Windows-1251.
    // TfPodotdeli: the compartment padded on the left to 5 characters, the
    // sub-compartment in its normal form; page: the caption of the page to
    // open on ("Почви" ...), empty for the card's own start page.
    virtual void podotdelcard(tmapwindow &owner, tafile &map, const std::string &otdel,
                              const std::string &pod, const std::string &page) = 0;
    // TfOtdeli.
    virtual void otdelcard(tmapwindow &owner, tafile &map, const std::string &otdel) = 0;
    // Tflcontur, Tflovishte and Tflrajon.
    virtual void lconturcard(tafile &map, int32_t contour, int32_t ground, int32_t region,
                             int32_t subregion) = 0;
    virtual void lovishtecard(tafile &map, int32_t ground, int32_t region, int32_t subregion) = 0;
    virtual void lrajoncard(tafile &map, int32_t region, int32_t subregion) = 0;
    // Whether the compartment card and the hunting cards are there; their
    // commands stay disabled until they are.
    virtual bool hasotdelcard() const { return true; }
    virtual bool hashuntcards() const { return true; }
};

// The nomenclature chooser (choosenom) over the map file's project, opened
// by the map window for the project's forest-management units (kind 1) and
// land districts (kind 11). Code in and out, second value out, Windows-1251;
// true when the user closed it with OK.
class tnomservice
{
  public:
    virtual ~tnomservice() = default;
    virtual bool choosenom(tmapwindow &owner, tafile &map, int32_t kind, std::string &code,
                           std::string &second) = 0;
};

// The searches and group edits of the forest inventory forms, opened by the
// map window for its current map file once the project data module points at
// the map file's project; each is modal and freed when it closes.
enum class tforestform : uint8_t {
    allsearch,   // TfAllSearch, the query builder
    searchdv,    // TfSearchDV, the search by tree species
    greditpod,   // Tfgreditpod, group edit of sub-compartments
    greditotdel, // Tfgreditotdel, group edit of compartments
};

class tformservice
{
  public:
    virtual ~tformservice() = default;
    // Whether the form is there; its commands stay disabled until it is.
    virtual bool has(tforestform form) const = 0;
    // page: the query builder's page, 0 "Подотдели" or 1 "Отдели"; the other
    // forms have one page and ignore it.
    virtual void show(tforestform form, tmapwindow &owner, tafile &map, int32_t page) = 0;
};

// Null until the forms register themselves; the registrant keeps them alive.
tchooserservice *chooserservice();
void setchooserservice(tchooserservice *service);
tcardservice *cardservice();
void setcardservice(tcardservice *service);
tnomservice *nomservice();
void setnomservice(tnomservice *service);
tformservice *formservice();
void setformservice(tformservice *service);
