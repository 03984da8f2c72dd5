// Writing a project back as a forestry exchange file: the forest layer of the
// map, its control block and the descriptive tables read from the project's
// tables, in version 2.00, 2.10, 2.11 or 2.12 of the format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class tafile;
class tcontour;
class tline;
class tprogress;
class tzemproject;

// Width of a text in character units of a text font (1..4). The text records
// carry the lower-left corner, which depends on the fonts' character widths;
// the program passes textstrwidth of the stroke fonts.
using ttextwidthfn = float (*)(int font, std::string_view text);

// The version (200, 210, 211, 212) of a format choice 2..5; 0 for any other.
int32_t zemversionofchoice(int32_t choice);

// The writer of one exchange file. The map keeps its line numbers, contour
// identifiers, label points and the nomenclature's scale: the running numbers
// of the file live in the writer.
class tcadfile
{
  public:
    tcadfile(tafile &map, int32_t version, tprogress *progress, std::string ekatte, std::string name,
             std::string layer, std::string path, ttextwidthfn textwidth);
    virtual ~tcadfile();
    tcadfile(const tcadfile &) = delete;
    tcadfile &operator=(const tcadfile &) = delete;

    // The exchange code of a line: 535 and 536 for strip lines of types 30
    // and 33, else its type's code.
    virtual int32_t linecode(const tline &line) const;
    virtual int32_t contourcode() const { return 2; }
    virtual void resetlinemark(tline &line) const;

    // Builds the file's text; writes nothing to disk.
    void compose();
    // Composes into a file beside its place, renamed over it when whole.
    // False, with the failure reported, when it could not be written.
    bool write();
    // The text of the last compose(); write() sends its text to the file instead.
    const std::string &text() const { return out_; }

    int32_t linecount() const { return lines_; }
    int32_t textcount() const { return texts_; }
    int32_t signcount() const { return signs_; }
    int32_t contourcount() const { return contours_; }

  private:
    void message(std::string_view text) const;
    void section(std::string_view caption, int64_t count) const;
    void step() const;
    void put(std::string_view line);
    // Sends the text made so far to the file being written.
    void drain();
    void putheader();
    // The lines of a layer: the forest layer's, or the hunting layer's (the
    // lines its contours use, numbered on their own as the reader indexes
    // each layer's lines apart).
    void putlines(bool hunting = false);
    // The hunting regions' contours with their lines (version 2.12): the
    // layer the HRAJON and HUNTINGS rows name.
    void puthuntinglayer();
    // A contour's ring as the running numbers of its lines, ten to a line.
    void putring(const tcontour &contour, const std::unordered_map<const tline *, int32_t> &numbers);
    // With the hunting layer written, a line only hunting contours use is its own.
    bool huntingline(const tline &line) const;
    bool inhuntinglayer(const tline &line) const;
    void putcontours();
    void puttexts();
    void putfractions();
    void putsigns();
    void putcontrol();
    void puttables();
    void putpodotdeli();
    void putsections();
    void putpodotdeli1();
    void putwoodtype();
    void putcomposite();
    void puthunting();
    void fields(int32_t kind);
    // The running number of a written line, 0 for none.
    int32_t linenumber(const tline *line) const;
    int32_t contourid(const tcontour *contour) const;
    // Where the project's tables are; null without an enterprise code.
    tzemproject *project();

    tafile &map_;
    int32_t version_;
    tprogress *progress_;
    std::string ekatte_, name_, layer_, path_;
    ttextwidthfn textwidth_;
    // Text waiting for the file: a buffer that stays within the caches.
    static constexpr size_t drainsize = size_t(1) << 18;
    std::string out_;
    std::FILE *sink_ = nullptr;
    int sinkerror_ = 0;
    int32_t texts_ = 0, signs_ = 0, lines_ = 0, contours_ = 0;
    const int32_t points_ = 0;
    std::unordered_map<const tline *, int32_t> linenumbers_;
    std::unordered_map<const tline *, int32_t> huntnumbers_;
    std::unordered_map<const tcontour *, int32_t> contourids_;
    std::unique_ptr<tzemproject> project_;
    bool projectmade_ = false;
};

// What an exchange file of the version does not carry of the map's project,
// one phrase each (Windows-1251), for the closing message of the export:
// the tables and fields of later versions, the hunting layer before 2.12,
// the property intersections and the cadastral files, which no version has.
std::vector<std::string> exchangelosses(const tafile &map, int32_t version);

// Writes the map's project as an exchange file of the format choice (2..5:
// versions 2.00, 2.10, 2.11, 2.12); an existing file is replaced. The text
// widths come from textwidth (the program passes textstrwidth). False for
// another choice or when the file could not be written.
bool writeforestzem(tafile &map, const std::string &path, int32_t choice, ttextwidthfn textwidth,
                    tprogress *progress = nullptr);
