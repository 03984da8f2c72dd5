// The choosers of the forest inventory forms as the shell asks for them: the
// compartment and sub-compartment pickers and the number dialog, registered
// at start-up with installchooserservice, and the nomenclature chooser,
// registered with installnomservice.
#pragma once

#include "shell/cardsvc.h"

#include <array>
#include <functional>
#include <string>

class tforestchoosers : public tchooserservice
{
  public:
    // Enters the pickers' placement sections, so that the settings file's
    // values reach them when it is read.
    tforestchoosers();

    bool choosepod(tmapwindow &owner, tafile &map) override;
    bool enterpod(tmapwindow &owner, tafile &map, std::string &name) override;
    bool chooseotd(tmapwindow &owner, tafile &map) override;
    bool newotd(tmapwindow &owner, tafile &map) override;
    bool asknumber(tmapwindow &owner, std::string &otdel, std::string &pod, bool otdelonly,
                   const tgobject *element) override;
};

class tforestnoms : public tnomservice
{
  public:
    // Enters the chooser's placement section.
    tforestnoms();

    bool choosenom(tmapwindow &owner, tafile &map, int32_t kind, std::string &code,
                   std::string &second) override;
};

// The cards of the forest inventory forms, registered at start-up with
// installcardservice: the sub-compartment card and the hunting cards; the
// compartment card plugs in through setotdelcard.
class tforestcards : public tcardservice
{
  public:
    using totdelcard = std::function<void(tmapwindow &owner, tafile &map, const std::string &otdel)>;

    // Enters the card's placement section.
    tforestcards();

    void setotdelcard(totdelcard card) { otdelcard_ = std::move(card); }

    void podotdelcard(tmapwindow &owner, tafile &map, const std::string &otdel, const std::string &pod,
                      const std::string &page) override;
    void otdelcard(tmapwindow &owner, tafile &map, const std::string &otdel) override;
    // Tflcontur, Tflovishte and Tflrajon over the map file's project.
    void lconturcard(tafile &map, int32_t contour, int32_t ground, int32_t region,
                     int32_t subregion) override;
    void lovishtecard(tafile &map, int32_t ground, int32_t region, int32_t subregion) override;
    void lrajoncard(tafile &map, int32_t region, int32_t subregion) override;
    bool hasotdelcard() const override { return otdelcard_ != nullptr; }
    bool hashuntcards() const override { return true; }

  private:
    totdelcard otdelcard_;
};

// The searches and group edits of the forest inventory forms, registered at
// start-up with installformservice; each form plugs in with set().
class tforestforms : public tformservice
{
  public:
    using tshow = std::function<void(tmapwindow &owner, tafile &map, int32_t page)>;

    void set(tforestform form, tshow show) { shows_.at(size_t(form)) = std::move(show); }
    bool has(tforestform form) const override { return shows_.at(size_t(form)) != nullptr; }
    void show(tforestform form, tmapwindow &owner, tafile &map, int32_t page) override
    {
        if (const tshow &shown = shows_.at(size_t(form)))
            shown(owner, map, page);
    }

  private:
    std::array<tshow, 4> shows_;
};
