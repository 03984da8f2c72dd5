// The choosers of the forest inventory forms as the shell asks for them: the
// compartment and sub-compartment pickers and the number dialog, registered
// at start-up with installchooserservice, and the nomenclature chooser,
// registered with installnomservice.
#pragma once

#include "shell/cardsvc.h"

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
