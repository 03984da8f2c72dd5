// The drawing parameters of one or several entries of one symbology table,
// without the dialog's widgets: what the entries share is shown and may be
// changed, what differs is shown blank and is given to all of them only when
// a value is typed.
#pragma once

#include "foundation/devcanvas.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class tnomcopy;

enum tgraphfield : uint8_t {
    gfcolor,     // Panel2
    gfplotcolor, // Panel3
    gfthickness, // Edit3
    gfsize,      // Edit7, signs
    gffont,      // ComboBox1, texts
    gfheight,    // Edit9
    gfwidth,     // Edit10
    gfslant,     // Edit11, degrees
    gfvisible,   // CheckBox1, lines
    gfnumtype,   // Edit1, fractions
    gfdentype,   // Edit2
    gflinetype,  // Edit4
    gffieldcount
};

// What the controls hold: the colour of each panel (-1 not shared) and the
// text of each edit (blank when not shared).
struct tgraphvalues {
    tcolor color = -1;
    tcolor plotcolor = -1;
    std::array<std::string, gffieldcount> texts;
    bool visible = false;
};

class tgraphparams
{
  public:
    // kind: 1 sign types, 2 text types, 3 line types, 10 fraction types;
    // flags: one per entry of that table.
    tgraphparams(tnomcopy &tables, int32_t current, int32_t kind, const std::vector<bool> &flags);

    // The indexes whose flag is set, in increasing order.
    static std::vector<int32_t> getselel(const std::vector<bool> &flags);

    // The selection (the current entry alone when none is selected), which
    // parameters they all share, the caption and the name label.
    void getproperties();
    // The controls' contents: shared values of the first selected entry.
    tgraphvalues setproperties() const;

    // The fields the kind shows.
    bool hasfield(tgraphfield field) const;
    bool shared(tgraphfield field) const { return shared_[field]; }
    const std::vector<int32_t> &selected() const { return selected_; }
    int32_t kind() const { return kind_; }
    const std::string &caption() const { return caption_; }
    const std::string &label() const { return label_; }

    // The first field of the kind whose text does not convert or is out of
    // its range, with the message (Windows-1251); gffieldcount when every
    // field can be taken.
    tgraphfield validate(const tgraphvalues &values, std::string &message) const;
    // Writes the values into every selected entry; validate first.
    void setvalues(const tgraphvalues &values);

  private:
    tnomcopy &tables_;
    int32_t current_;
    int32_t kind_;
    std::vector<bool> flags_;
    std::vector<int32_t> selected_;
    std::array<bool, gffieldcount> shared_{};
    std::string caption_;
    std::string label_;
};
