// The reader of a forestry exchange file: header, layers and control block
// into a map file, TABLE blocks handed to the table import, then the map
// finished, declared and drawn areas compared, the checks run and the map
// saved. Problems of the file become findings of its error table.
#pragma once

#include "foundation/avltree.h"
#include "project/exchange/zemformat.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class Terrdbfile;
class tafile;
class tcheckprogress;
class tcontour;
class terror;
class tline;

// The contours read with one identifier: the first, and those that repeat it.
class tcontourentry : public tbaseobj
{
  public:
    int64_t id = 0;
    tcontour *first = nullptr;
    // Further contours of the same identifier (finding 107); not owned.
    std::vector<tcontour *> others;
};

// Contours by identifier. Owns its entries, never the contours: those belong
// to the map file once placed.
class tcontourindex : public tavltree
{
  public:
    int32_t compare(const void *key, const tbaseobj *item) const override;

    tcontourentry *find(int64_t id) const;
    // The entry now holding the contour; duplicate tells whether the
    // identifier was there before (the contour then joins the others).
    tcontourentry *add(int64_t id, tcontour *contour, bool &duplicate);
    // Every entry in identifier order.
    void foreach (const std::function<void(tcontourentry &)> &visit) const;
    bool empty() const { return root() == nullptr; }
};

// The lines of one LAYER block by the number of their L record; owns nothing.
class tlineindex : public tavltree
{
  public:
    ~tlineindex() override { done(); }
    int32_t compare(const void *key, const tbaseobj *item) const override;
    void disposeitem(tbaseobj *) override {}

    tline *find(int32_t number) const;
    void add(tline *line);

  private:
    // The number find looks for; its address tells it from an inserted line.
    mutable int32_t wanted_ = 0;
};

// A table the file must carry, and whether it has not been met yet.
struct tmistable {
    bool missing = true;
    std::string_view name;
};

class tzemproject;

class tforestreader
{
  public:
    static constexpr int mistablecount = 6;

    // init: stores both, empties the file's error table, version 100.
    tforestreader(std::string filename, tafile &map);
    // done: findings 120 for the tables never met, then the error table closed.
    virtual ~tforestreader();
    tforestreader(const tforestreader &) = delete;
    tforestreader &operator=(const tforestreader &) = delete;

    // Not owned; may stay null.
    void setprogress(tcheckprogress *progress) { progress_ = progress; }
    // Raises tgeneralerror when the file cannot be opened.
    void open();
    // True when the header was accepted and the end of the file reached.
    bool ReadExchangeFile();
    void close();
    // Findings 120; also run by the destructor, once.
    virtual void done();

    // Decides whether a LAYER is read and which contour index becomes current.
    virtual bool acceptlayer(std::string_view name);
    // The TABLE block whose name is given; the current line is the TABLE line.
    // Consumes the block through its END_TABLE (or to the end of the file);
    // the main loop then reads the next line. Lives with the table import.
    virtual void readtable(std::string_view name);

    // A finding with COD, IPARA and LINE (the line counter when line is 0).
    void report(int32_t code, int32_t value, int32_t line = 0);
    // A finding built by the caller, stored as given.
    void append(const terror &e);

    // Reads the next line as it is (not stripped) into the current line,
    // counts it and makes a progress step. False at the end of the file (the
    // current line is then empty).
    bool nextline();
    // Reads lines until one whose key (after leading blanks when strip) is
    // endkey, inclusive, or the end of the file.
    void skipto(std::string_view endkey, bool strip);
    // Lets window messages through and moves the gauge to the line counter.
    void progressstep();

    const std::string &filename() const { return filename_; }
    tafile &map() const { return map_; }
    Terrdbfile &errors() const { return *errors_; }
    tcheckprogress *progress() const { return progress_; }
    // 100 until VERSION is read, then 210, 211 or 212.
    int32_t version() const { return version_; }
    // Lines read so far (1 after the first).
    int32_t linecounter() const { return linecounter_; }
    int32_t totallines() const { return totallines_; }
    std::string &line() { return line_; }
    const std::string &eknm() const { return eknm_; }
    // Added to every element coordinate read; set by REFERENCE.
    double offsetnorth() const { return offsetnorth_; }
    double offseteast() const { return offseteast_; }

    tcontourindex &lesoindex() { return lesoindex_; }
    tcontourindex &cadastreindex() { return cadastreindex_; }
    tcontourindex &currentindex() { return *currentindex_; }

    std::array<tmistable, mistablecount> &mistables() { return mistables_; }
    // Clears the mark of the table of that name; nothing for another name.
    void cleartablemark(std::string_view name);

    // The declared area of a contour from CONTUR_AREA, 0 without one.
    double declaredarea(const tcontour *contour) const;
    // The project tables the TABLE blocks write: opened once for all of them
    // and closed when the blocks have been read.
    std::unique_ptr<tzemproject> &tableproject() { return tableproject_; }

  private:
    bool readheader();
    void readlayer(std::string &rest);
    void readcontrol();
    void readpoint(std::string &rest);
    void readsign(std::string &rest);
    void readtext(std::string &rest);
    void readline(std::string &rest);
    void readcontour(std::string &rest, bool hunting);
    // Takes y and x off the record, offsets added; false with finding 123
    // when either is no finite number or the position is beyond what the
    // map holds and measures.
    bool takeposition(std::string &rest, float &x, float &y);
    bool takeposition(std::string_view &rest, float &x, float &y);
    // A block cut off by the end of the file before its end line: its
    // finding and the message; false, the reading fails.
    bool incomplete(std::string_view endkey, std::string_view table = {});
    void finishmap();
    void checkareas();
    void buildcodetables();
    void setcoordtype(const std::string &rest);
    uint8_t linetypeof(int32_t code) const;
    uint8_t texttypeof(int32_t code) const;
    int32_t signtypeof(int32_t code) const;
    void setlabels(std::string_view line1, std::string_view line2);
    void pump();

    std::string filename_;
    std::ifstream file_;
    std::string line_;
    tcontourindex *currentindex_;
    tafile &map_;
    std::string eknm_;
    int32_t version_ = zemversion100;
    std::unique_ptr<Terrdbfile> errors_;
    int32_t linecounter_ = 0;
    int32_t totallines_ = 0;
    tcheckprogress *progress_ = nullptr;
    tcontourindex cadastreindex_;
    tcontourindex lesoindex_;
    std::unique_ptr<tlineindex> lineindex_;
    std::array<tmistable, mistablecount> mistables_;
    double offsetnorth_ = 0, offseteast_ = 0;
    // Exchange code to type; -1 where no type carries the code.
    std::vector<int32_t> signcodes_, linecodes_, textcodes_;
    std::unordered_map<const tcontour *, double> declared_;
    bool done_ = false;
    // The end of the file was met.
    bool ended_ = false;
    std::unique_ptr<tzemproject> tableproject_;
};
