// The reader of the cadastral exchange file: its grammar, the HEADER block,
// the main loop over the blocks, the question about a district that already
// holds data, the steps after the last line and the reading log. Three
// variants share it: CAD files imported into a map, ZEM files, and CAD files
// a cadastral map file opens as its own source.
#pragma once

#include "project/exchange/zemreader.h"

#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class tcontour;
class tline;
class tprogress;

namespace cadfiles
{
class tafilec;
class tzeml;
} // namespace cadfiles
namespace cadreg
{
class tdocsdbfile;
class taddrdbfile;
} // namespace cadreg

namespace cadimport
{

class TinCadfile;
class tcadtable;

// The reading log: a text file beside the cadastral map file.
class ttempdbf
{
  public:
    ~ttempdbf() { Done(); }
    // Creates (or empties) the file; false when it cannot be written.
    bool Init(const std::string &filename);
    void writeline(std::string_view text);
    void Done();
    const std::string &filename() const { return filename_; }

  private:
    std::string filename_;
    std::ofstream out_;
};

// Codes of the file to the codes the district's tables store them under.
// Held by the reader until the register's own code maps take their place.
class tcodemapping
{
  public:
    // A file code keeps the first code it was stored under: the rows read
    // before a second pair already point there.
    void put(std::string_view filecode, std::string_view stored)
    {
        map_.try_emplace(std::string(filecode), stored);
    }
    // False when the file's code was never stored.
    bool find(std::string_view filecode, std::string &stored) const;
    size_t size() const { return map_.size(); }

  private:
    std::map<std::string, std::string, std::less<>> map_;
};

// Where a text of a layer puts a label of a contour.
struct ttextplacement {
    enum tkind { idlabel, numberpoint, secondlabel };
    std::string key; // the contour identifier text, up to 12 characters
    tkind kind = idlabel;
    int32_t layerkind = 0;
    float x = 0, y = 0;
    float angle = 0; // radians, the second label only
};

// The next codes tried when a code of the file is stored under a new one,
// and the count of subjects given a made-up number; each starts at 1.
struct tfreecodes {
    int32_t streets = 1, localities = 1, issuers = 1, orders = 1, persons = 1;
};

// Settings of the reading that the program keeps.
struct tcadreaderoptions {
    // The producer whose line codes are remapped (compared with PROGRAM);
    // empty: no producer is remapped.
    std::string producer;
    // Whether the opening of a ".CAD" file detects its code page.
    bool detectcodepage = true;
};
tcadreaderoptions &cadreaderoptions();

// Shows the reading log to the user after a reading; the program installs
// it at start-up. Answers the system's text for a failure, empty when shown.
using tlogopener = std::function<std::string(const std::string &filename)>;
tlogopener &cadlogopener();

// Makes the reader of a register table; the table's block follows.
using ttablefactory = std::function<std::unique_ptr<tcadtable>(TinCadfile &reader, std::string_view name)>;
// The table readers by table name, one map for each variant. A table the
// dispatch knows but that has no reader here is read past and logged as an
// unknown table.
std::map<std::string, ttablefactory, std::less<>> &cadtablereaders(bool cadvariant);

// Layer kinds.
enum : int32_t { lksoil = 0, lkcadastre = 1, lkregulation = 2, lkoldproperties = 5 };

// The versions the reader accepts, x 100.
bool knownversion(int32_t version);

class TinCadfile
{
  public:
    // Sets up the CAD variant; detect classifies the file's code page now.
    TinCadfile(const std::string &filename, bool detect, tprogress *progress, cadfiles::tafilec *target);
    virtual ~TinCadfile();
    TinCadfile(const TinCadfile &) = delete;
    TinCadfile &operator=(const TinCadfile &) = delete;

    // The first pass: counts the lines and reopens the file at its start.
    // False when the file cannot be opened.
    bool countlines();
    // True when the whole file was read.
    bool read();
    void closefile();

    // The variant's operations.
    virtual bool setlayer(std::string_view name);
    bool readheader();
    // The current line holds the rest of the TABLE line (its name first).
    virtual void readtable();
    virtual void afterread();
    void resolvestreets();
    void resolvecuts();
    // The steps that complete what the table readers parked; afterread runs
    // them in the variant's order.
    void resolvedocuments();
    void resolveaddresses();
    void resolveownership();
    void resolvelocalities();

    // Reads the next line into line(); false at the end of the file. Counts
    // it and lets the progress window and window messages move.
    bool nextline();
    void log(std::string_view text);
    void showmessage(std::string_view text);
    // Reads lines through END_TABLE (or to the end of the file).
    void skiptable();
    // The line in the reading's code page converted to MIK.
    std::string tomik(std::string_view text) const;

    void settarget(cadfiles::tafilec *target) { target_ = target; }
    cadfiles::tafilec *target() const { return target_; }
    tprogress *progress() const { return progress_; }
    const std::string &filename() const { return filename_; }
    std::string &line() { return line_; }
    int32_t linenumber() const { return linenumber_; }
    int32_t linecount() const { return linecount_; }
    int32_t version() const { return version_; }
    // 1 Windows-1251, 2 CP866, 0 MIK or plain.
    int32_t codepage() const { return codepage_; }
    bool cadvariant() const { return cadvariant_; }
    int32_t layerkind() const { return layerkind_; }
    uint16_t levelcode() const { return levelcode_; }
    const std::string &layername() const { return layername_; }
    double eastoffset() const { return eastoffset_; }
    double northoffset() const { return northoffset_; }
    bool producerremap() const { return producerremap_; }
    const std::string &logname() const { return log_.filename(); }

    tcontourindex &cadastreindex() { return cadastreindex_; }
    tcontourindex &regulationindex() { return regulationindex_; }
    tcontourindex &currentindex() { return *currentindex_; }
    tcodemapping &localitymap() { return localitymap_; }
    tcodemapping &streetmap() { return streetmap_; }
    tcodemapping &issuermap() { return issuermap_; }
    std::set<std::string> &personswithaddress() { return persons_; }
    const std::multimap<std::string, ttextplacement> &placements() const { return placements_; }
    tfreecodes &freecodes() { return freecodes_; }
    // The reading's own temporary tables of documents and addresses: empty
    // when first used, erased with the reader.
    cadreg::tdocsdbfile &documents();
    cadreg::taddrdbfile &addresses();

    // The caller's flags, set between countlines and read.
    bool oldproperties = false;
    bool merge = false;
    bool quiet = false;
    bool openlog = true;

    // Layers, elements and control blocks (tincadlayer.cpp).
    void buildtypemaps();
    void readlayer();
    void readcontrol(std::string_view name);
    void applyplacements();

  protected:
    bool cadvariant_ = true;

  private:
    // Layer records; each leaves the next unread line in line() and answers
    // whether there is one.
    bool readpoint(std::string rest);
    bool readlinerecord(std::string rest);
    bool readtext(std::string rest);
    bool readsign(std::string rest);
    bool readcontour(std::string rest);
    // Reads until a non-empty line; false at the end of the file.
    bool nextnonempty();
    // Reads to the line whose first token is endkey (upper-cased).
    void skipto(std::string_view endkey);
    uint8_t linetypeof(int32_t code);
    int32_t texttypeof(int32_t code);
    int32_t signtypeof(int32_t code);
    int32_t pointtypeof(int32_t code) const;
    // The layer of the district that receives contours of the layer kind.
    int32_t layerindex() const;
    void finish();
    void setcoordtype(std::string rest);
    // The district's tables copied aside before a replacing reading empties
    // them; put back when the reading does not finish, dropped when it does.
    void keepregister(cadfiles::tzeml &zeml);
    void restoreregister();
    void dropregister();
    void addplacement(ttextplacement placement);

    std::string filename_;
    std::ifstream file_;
    std::string line_;
    ttempdbf log_;
    int32_t layerkind_ = lkcadastre;
    tcontourindex cadastreindex_;
    tcontourindex regulationindex_;
    tcontourindex *currentindex_ = &cadastreindex_;
    std::unique_ptr<tlineindex> lineindex_;
    uint16_t levelcode_ = 0xFFFF;
    int32_t version_ = 100;
    tcodemapping localitymap_, streetmap_, issuermap_;
    std::set<std::string> persons_;
    std::multimap<std::string, ttextplacement> placements_;
    tfreecodes freecodes_;
    std::string keptfolder_;
    std::vector<std::pair<std::string, std::string>> kept_; // table file, its copy
    std::unique_ptr<cadreg::tdocsdbfile> documents_;
    std::unique_ptr<cadreg::taddrdbfile> addresses_;
    std::string layername_;
    cadfiles::tafilec *target_ = nullptr;
    tprogress *progress_ = nullptr;
    int32_t linecount_ = 0;
    int32_t linenumber_ = 0;
    int32_t codepage_ = 0;
    bool producerremap_ = false;
    double eastoffset_ = 0, northoffset_ = 0;
    // Exchange code to type index; -1 where no type has the code.
    std::vector<int32_t> signmap_, linemap_, textmap_, pointmap_;
};

// ZEM files: integer identifiers, the ZEM layer names and tables; MIK unless
// told to detect the code page.
class TinZemfile : public TinCadfile
{
  public:
    // detect: classify the file's code page instead of taking it as MIK.
    TinZemfile(cadfiles::tafilec *target, tprogress *progress, const std::string &filename,
               bool detect = false);
    bool setlayer(std::string_view name) override;
    void readtable() override;
    void afterread() override;
};

// A CAD file that a cadastral map file opens as its own source.
class TinCadfileOpen : public TinCadfile
{
  public:
    TinCadfileOpen(cadfiles::tafilec *target, bool detect, tprogress *progress, const std::string &filename)
        : TinCadfile(filename, detect, progress, target)
    {
    }
};

// Helpers of the grammar, shared with the table readers.
// Latin letters only, as the file's key words are compared.
std::string upperlatin(std::string_view text);
// As far as the text reads as a number; 0 when it does not start as one.
double readreal(std::string_view text);
int64_t readinteger(std::string_view text);
// The next blank-separated token, taken off the line.
std::string taketoken(std::string &line);
// Leading blanks removed.
void stripleft(std::string &line);

} // namespace cadimport
