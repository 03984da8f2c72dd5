// Block lists and block definitions: content a map file carries beside its
// element tables. A block list is an ordered run of lines, texts, signs and
// block references; a definition is a named group of such items that block
// references place on the map as arrays of scaled copies. Both are read,
// written and drawn as a whole, never edited.
#pragma once

#include "foundation/objects.h"

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>

class tline;
class ttext;
class tsign;
class tblockdef;
class tblockdefs;
class tpointstore;
class trealcanvas;

// The map reader's text file as the block readers use it: free-format numbers
// that end at a blank or a line end (line ends between numbers are skipped),
// texts as the rest of the current line. Counts every line it finishes in the
// map reader's line counter. An unreadable number or the end of the file
// inside a number raises tgeneralerror, which the map reader handles.
class ttextreader
{
  public:
    ttextreader(std::istream &in, int32_t &linecounter) : in_(in), linecounter_(linecounter) {}

    bool eof() const;
    // The next character of the current line; a line end is reported as '\n'
    // and left for skipline; Ctrl-Z at the end of the file.
    char readchar();
    int32_t readint();
    float readsingle();
    double readdouble();
    // The rest of the current line, which is then finished.
    std::string readrest();
    void skipline();

  private:
    std::string readtoken();
    // Consumes a line end (CR LF, LF or a lone CR) and counts the line.
    void endline();

    std::istream &in_;
    int32_t &linecounter_;
    // Something of the current line has been consumed.
    bool midline_ = false;
};

// A placement of a block definition: columns by rows of copies, scaled per axis.
class tblockref : public tbaseobj
{
  public:
    static constexpr std::size_t namecapacity = 8;

    const std::string &name() const { return name_; }
    // Cut to the capacity.
    void setname(std::string_view name);

    // Insertion point, relative to the map file's origin.
    float x = 0, y = 0;
    float scalex = 1, scaley = 1;
    // Kept, read and written; drawing ignores it.
    float angle = 0;
    int32_t columns = 1, rows = 1;
    float colspacing = 1, rowspacing = 1;
    // Not owned: the definitions of the same map file; null while unresolved.
    tblockdef *definition = nullptr;

  private:
    std::string name_;
};

// One entry of a block list: owns its element.
class tblockitem : public tbaseobj
{
  public:
    // Position of each kind's letter in blockletters.
    enum tkind : uint8_t { knone = 0, kline = 1, ktext = 2, ksign = 3, kblockref = 4 };
    static constexpr std::string_view blockletters = "NLTZB";

    tblockitem(tline *element);
    tblockitem(ttext *element);
    tblockitem(tsign *element);
    tblockitem(tblockref *element);
    ~tblockitem() override;

    tkind kind() const { return kind_; }
    // The element when it is of that kind, else null.
    tline *line() const;
    ttext *text() const;
    tsign *sign() const;
    tblockref *blockref() const;

  private:
    tkind kind_ = knone;
    tbaseobj *element_ = nullptr;
};

// Owning list of block items (limit 0, delta 2).
class tblocklist : public tcollection
{
  public:
    tblocklist() : tcollection(0, 2) {}
    tblockitem *at(int32_t index) const { return tcollection::at<tblockitem>(index); }
};

class tblockdef : public tbaseobj
{
  public:
    static constexpr std::size_t namecapacity = 8;

    explicit tblockdef(std::string_view name);

    const std::string &name() const { return name_; }
    tblocklist &items() { return items_; }
    const tblocklist &items() const { return items_; }

    // The point of the definition that lands on a reference's insertion point.
    float basex = 0, basey = 0;
    // Read and written with the definition; nothing else uses them.
    float extra1 = 100, extra2 = 100;

  private:
    std::string name_;
    tblocklist items_;
};

// The definitions of a map file by name; a second definition of a name is refused.
class tblockdefs : public tsortedcollection
{
  public:
    tblockdefs() : tsortedcollection(0, 2) { duplicates = false; }

    // Names byte by byte over the common length, then by length.
    int32_t compare(const void *key1, const void *key2) const override;
    const void *itemkey(tbaseobj *item) const override;

    tblockdef *at(int32_t index) const { return tcollection::at<tblockdef>(index); }
    // The name is cut to 8 characters first.
    tblockdef *find(std::string_view name) const;
};

// What the readers need of the map file.
struct tblocksource {
    tpointstore &store;
    // Block references look their definition up here.
    const tblockdefs &definitions;
};

// One item whose kind letter has just been read; null for a letter that names
// no item (the rest of the line is then skipped).
tblockitem *ReadMapElement(ttextreader &in, const tblocksource &map, double shiftx, double shifty,
                           char letter);
void WriteMapElement(const tblockitem &item, std::ostream &out);

// Reads from the line after "0 BeginBlocks" up to and including "0 EndBlocks".
void ReadBlocks(tblocklist &list, ttextreader &in, const tblocksource &map, double shiftx, double shifty);
void WriteBlocks(const tblocklist &list, std::ostream &out);
// Reads from the line after "0 BeginDefs" up to and including "0 EndDefs". The
// caller resolves the references afterwards (resolveblockrefs).
void ReadBlockDefs(tblockdefs &definitions, ttextreader &in, tpointstore &store);
void WriteBlockDefs(const tblockdefs &definitions, std::ostream &out);

// Every unresolved reference inside the definitions gets the definition of its name.
void resolveblockrefs(tblockdefs &definitions);

// Copies of definitions that one drawing of a block list draws at most,
// nested copies included. Every repaint draws them again: 100,000 copies of a
// small definition are a fraction of a second, far more than a sheet's
// patterns of signs need, while a damaged count of 100000 x 100000 would take
// days.
inline constexpr int64_t maxblockcopies = 100000;

// False when a block reference was left out because its copies, with those
// of the references around it, would pass maxblockcopies.
bool drawblocklist(const tblocklist &list, const bool &abort, trealcanvas &canvas);
