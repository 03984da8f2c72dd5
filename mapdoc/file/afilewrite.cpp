// The map file writer: the whole document as a V5.61 text file, the old file
// kept as ".BAK".
#include "foundation/ask.h"
#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/dates.h"
#include "foundation/files.h"
#include "foundation/numtext.h"
#include "foundation/pointstore.h"
#include "foundation/strutil.h"
#include "foundation/utils.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/otdels.h"
#include "mapdoc/file/afileformat.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/raster/rasterlist.h"
#include "mapdoc/services/cadsvc.h"
#include "mapdoc/services/shellsvc.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <sstream>
#include <system_error>
#include <vector>

namespace
{

namespace fs = std::filesystem;

constexpr std::string_view crlf = "\r\n";
constexpr double degrees = 180 / std::numbers::pi;

// The file is built in memory and written in one piece, so the numbers are
// formatted straight into it.
class tmapwriter
{
  public:
    // Grows to the whole file. buildmapfile moves it out at the end, after which only the two
    // missing-side members are still meaningful.
    std::string text;
    // Contours written without a side their ring names, and the first of them.
    int32_t missingsides = 0;
    std::string firstmissing;

    tmapwriter &operator<<(std::string_view s)
    {
        text.append(s);
        return *this;
    }
    tmapwriter &operator<<(char c)
    {
        text.push_back(c);
        return *this;
    }
    // F(d, w): fixed point, padded on the left to w.
    // Halves are rounded away from zero.
    void fixed(double value, int decimals, int width = 0)
    {
        char buf[fixedcharsmax];
        const char *end = fixedchars(buf, value, decimals);
        pad(end - buf, width);
        text.append(buf, std::size_t(end - buf));
    }
    // I(w).
    void integer(int64_t value, int width = 0)
    {
        // The longest int64_t takes 20 characters with its sign, so to_chars cannot run out of
        // room and its error code is not looked at.
        char buf[24];
        auto res = std::to_chars(buf, buf + sizeof buf, value);
        pad(res.ptr - buf, width);
        text.append(buf, res.ptr);
    }
    void line(std::string_view s)
    {
        text.append(s);
        text.append(crlf);
    }
    void endline() { text.append(crlf); }

  private:
    // Pads only, never cuts: with width 3, 7 becomes "  7" while 1234 stays whole and pushes the
    // rest of the line to the right.
    void pad(std::ptrdiff_t length, int width)
    {
        if (length < width)
            text.append(static_cast<std::size_t>(width - length), ' ');
    }
};

// A text the reader takes as the rest of a line cannot hold a line break, and
// the "/"-separated fields of line labels and parent references cannot hold a
// "/": the format has no escape for either, so such a map is not written.
struct tunwritable {
    // Holds the first problem found; every check does nothing once it is filled. Empty after all
    // checks means the map can be written.
    std::string message;

    void linebreak(std::string_view text, std::string_view what)
    {
        if (message.empty() && text.find_first_of("\r\n") != std::string_view::npos)
            message = std::string(what) + std::string(": нов ред в текста \""_w) + onelinetext(text) + "\"";
    }
    void slash(std::string_view text, std::string_view what)
    {
        if (message.empty() && text.find('/') != std::string_view::npos)
            message = std::string(what) + std::string(": \"/\" в името \""_w) + onelinetext(text) + "\"";
    }
    // A name line that reads as the end of its list.
    void marker(std::string_view text, std::string_view what)
    {
        // Blanks are trimmed before the comparison, so " $$ " counts as a marker too.
        // writecontours ends one group's contours with "$$" and a whole list with "$$$".
        const std::string t = trimblanks(text);
        if (message.empty() && (t == "$$" || t == "$$$"))
            message =
                std::string(what) + std::string(": името \""_w) + t + std::string("\" е знак за край"_w);
    }

  private:
    static std::string onelinetext(std::string_view text)
    {
        // At most 40 bytes are quoted and breaks become blanks, so the message itself stays short
        // and on one line.
        std::string s(text.substr(0, 40));
        for (char &c : s)
            if (c == '\r' || c == '\n')
                c = ' ';
        return s;
    }
};

std::string contourwhat(const tcontour &c)
{
    return std::string("контур "_w) + trimblanks(c.compartment) + "/" + trimblanks(c.name);
}

// Checks the same name line that writecontours will write: idtext() for a hunting contour, the
// plain name otherwise. The cast holds only for contours taken from a lovrajon, so hunting must be
// true for those and false for the contours of an otdel.
void checkcontour(tunwritable &check, const tcontour &c, bool hunting)
{
    const std::string what = contourwhat(c);
    if (hunting) {
        const std::string id = static_cast<const thuntcontour &>(c).idtext();
        check.linebreak(id, what);
        check.marker(id, what);
    } else {
        check.linebreak(c.name, what);
        check.marker(c.name, what);
    }
    if (c.parent) {
        check.linebreak(c.parent->compartment, what);
        check.linebreak(c.parent->subcompartment, what);
        // Only the compartment is checked for "/", because in the contour's line the
        // sub-compartment is the last field and nothing has to be split off after it.
        check.slash(c.parent->compartment, what);
    }
}

// Walks the map in the order of the file and returns the message for the first text the format
// cannot hold, or an empty string. It changes nothing, and save calls it before building anything,
// so a refused map leaves the old file and its backup as they were.
std::string unwritabletext(const tafile &map)
{
    tunwritable check;
    const std::string header("заглавие"_w);
    for (const std::string *h : {&map.header1, &map.header2, &map.header3, &map.header4})
        check.linebreak(*h, header);
    const std::string param("параметър"_w);
    for (const std::string *p :
         {&map.exchangefile, &map.exchangefirm, &map.exchangedate, &map.exchangeprogram})
        check.linebreak(*p, param);
    check.linebreak(map.gs().code(), param);
    for (int t = 0; t < tafile::linetypes; ++t)
        for (const tline *l = map.lines(uint8_t(t)).head; l; l = l->next)
            if (l->label) {
                const std::string what = std::string("линия "_w) + std::to_string(t);
                check.linebreak(l->label->compartment, what);
                check.linebreak(l->label->subcompartment, what);
                // Here both names are checked: in a line label the coordinates and the shown flag
                // follow the sub-compartment, each after its own "/".
                check.slash(l->label->compartment, what);
                check.slash(l->label->subcompartment, what);
            }
    for (int32_t i = 0; i < map.otdels().count(); ++i) {
        const totdel &e = *map.otdels().at(i);
        const std::string what = std::string("отдел "_w) + e.name;
        check.linebreak(e.name, what);
        check.marker(e.name, what);
        for (const tcontour *c = e.contours; c; c = c->next)
            checkcontour(check, *c, false);
    }
    for (int32_t i = 0; i < map.lovrajons().count(); ++i) {
        const tlovrajon &r = *map.lovrajons().region(i);
        check.marker(r.name, r.name);
        for (const tcontour *c = r.contours; c; c = c->next)
            checkcontour(check, *c, true);
    }
    const std::string text("текст"_w);
    for (int t = 0; t < tafile::texttypecount; ++t)
        for (const ttext *x : map.texts(uint8_t(t)))
            check.linebreak(x->text(), text);
    const std::string fraction("дроб"_w);
    for (int k = 0; k < tafile::fractionkinds; ++k)
        for (const tdrob &d : map.fractions(uint8_t(k))) {
            check.linebreak(d.numerator(), fraction);
            check.linebreak(d.denominator(), fraction);
        }
    return check.message;
}

// Every line gets its number; a line that a ring uses but that is in no
// line-type list (taken out of the map while a contour still holds it) is
// written after the listed ones, so that no ring loses a side in the file.
std::vector<tline *> numberlines(tafile &map)
{
    // Calls proc for the line of each ring link, in compartments and hunting regions alike. A line
    // shared by two contours is visited twice, so proc must bear repeats; links without a line are
    // passed over.
    auto eachringline = [&map](auto proc) {
        auto walk = [&proc](const tcontour *c) {
            for (; c; c = c->next)
                for (const tlinelink &link : c->ring())
                    if (link.line)
                        proc(link.line);
        };
        for (int32_t i = 0; i < map.otdels().count(); ++i)
            walk(map.otdels().at(i)->contours);
        for (int32_t i = 0; i < map.lovrajons().count(); ++i)
            walk(map.lovrajons().at(i)->contours);
    };
    // Numbers left from an earlier save must go first. Otherwise an unlisted line would keep its
    // old number, would not be seen as unlisted below, and would point at some other record.
    eachringline([](tline *l) { l->number = 0; });
    int32_t number = 0;
    // Numbering starts at 1 because 0 means "not numbered" here and ends a ring in the file, and
    // because a ring gives the direction by the sign of the number.
    for (int t = 0; t < tafile::linetypes; ++t)
        for (tline *l = map.lines(uint8_t(t)).head; l; l = l->next)
            l->number = ++number;
    std::vector<tline *> unlisted;
    // Numbers go on from the last listed line: with three listed lines, the first unlisted one
    // gets 4. Its second visit finds a number already set, so it enters the vector once.
    eachringline([&](tline *l) {
        if (l->number == 0) {
            l->number = ++number;
            unlisted.push_back(l);
        }
    });
    return unlisted;
}

// One line's record: a header line, then its points, then "-1 -1". numberlines must have run
// before, since the number written here is the one the contours refer to. A line without points
// gets the header and the end mark only.
void writelinerecord(tmapwriter &out, const tline &l)
{
    // The sign of the width is dropped. The end mark of the line section relies on this, as it
    // starts with -1 in the width's place.
    out.fixed(std::fabs(l.width), 1, 5);
    out << ' ';
    out.integer(l.number);
    out << ' ';
    out.integer(l.linetype, 3);
    out << ' ';
    out.integer(l.patterned);
    out << ' ';
    out.integer(l.side);
    out << ' ';
    out.fixed(l.dashphase, 2);
    // The width of 2 supplies the blank between the fields: a phase of 0.25 and a flag of 1 come
    // out as "0.25 1". The flag is written inverted, 0 when storedflag is set.
    out.integer(l.storedflag ? 0 : 1, 2);
    out << ' ';
    out.integer(l.levelmask);
    out << ' ';
    out.integer(l.range.low);
    out << ' ';
    out.integer(l.range.high);
    // The label is optional and closes the header line. Compartment 12, sub-compartment 3, at 10
    // and 20.5, shown as 1, gives " 12/3/10.00/20.50/1".
    if (const tlinelabel *label = l.label.get()) {
        out << ' ' << label->compartment << '/' << label->subcompartment << '/';
        out.fixed(label->x, 2, 2);
        out << '/';
        out.fixed(label->y, 2, 2);
        out << '/';
        out.integer(label->shown);
    }
    out.endline();
    const int32_t n = l.pointcount();
    for (int32_t i = 0; i < n; ++i) {
        float x = 0, y = 0;
        l.pointstore->getxy(l.firstpoint + i, x, y);
        out.fixed(x, 2);
        out << ' ';
        out.fixed(y, 2);
        out << ' ';
        // Five points to a row. With seven points the last two share their row with the "-1 -1"
        // that follows; with exactly five the end mark stands on its own line.
        if ((i + 1) % 5 == 0)
            out.endline();
    }
    out.line("-1 -1");
}

// Walks the lists in the same order as numberlines did and puts the unlisted lines last, so the
// records stand in the file by rising number from 1 without gaps.
void writelines(tmapwriter &out, const tafile &map, const std::vector<tline *> &unlisted)
{
    for (int t = 0; t < tafile::linetypes; ++t)
        for (const tline *l = map.lines(uint8_t(t)).head; l; l = l->next)
            writelinerecord(out, *l);
    for (const tline *l : unlisted)
        writelinerecord(out, *l);
    out.line("-1 1 1 3 0");
}

// Writes a name line, a line with label position, strip, area label and optional parent, and then
// the ring as signed line numbers ended by 0. The name comes in separately because hunting
// contours are written under their idtext().
void writecontour(tmapwriter &out, const tcontour &c, std::string_view nameline, int32_t linecount,
                  bool hunting)
{
    out.line(nameline);
    out.fixed(c.labelx, 0);
    out << ' ';
    out.fixed(c.labely, 0);
    out << ' ';
    out.integer(c.strip);
    out << ' ';
    out.integer(c.arealabel);
    if (c.parent)
        out << ' ' << c.parent->compartment << '/' << c.parent->subcompartment;
    out.endline();
    int32_t written = 0;
    for (const tlinelink &link : c.ring()) {
        // A link whose line the file lacked has nothing to point at.
        const int32_t number = link.line ? link.line->number : 0;
        // Such a side is left out of the ring and counted, and the rest of the contour is still
        // written. For compartment contours a number past linecount is treated as missing too,
        // since no record carries it.
        if (number <= 0 || (!hunting && number > linecount)) {
            // The increment comes after the comparison, so only the first missing side of the
            // whole file sets the name; the later ones are just counted.
            if (out.missingsides++ == 0)
                out.firstmissing = miktowin(std::string(nameline));
            continue;
        }
        out.integer(link.forward ? number : -number);
        out << ' ';
        // Rows are broken by the sides written, not by the links walked, so a skipped side does
        // not shorten a row.
        if (++written % 10 == 0)
            out.endline();
    }
    out.line("0");
}

// Two lists of the same layout, compartments first and hunting regions second. Each group closes
// with "$$" and each list with "$$$", and the list's mark is written even when the list is empty.
void writecontours(tmapwriter &out, const tafile &map, int32_t linecount)
{
    for (int32_t i = 0; i < map.otdels().count(); ++i) {
        const totdel &e = *map.otdels().at(i);
        out.line(e.name);
        out.fixed(e.labelx, 0);
        out << ' ';
        out.fixed(e.labely, 0);
        out.endline();
        for (const tcontour *c = e.contours; c; c = c->next)
            writecontour(out, *c, c->name, linecount, false);
        out.line("$$");
    }
    out.line("$$$");
    for (int32_t i = 0; i < map.lovrajons().count(); ++i) {
        const tlovrajon &r = *map.lovrajons().region(i);
        out.line(r.name);
        // A hunting region has no label position to write; the zeros keep its second line in the
        // same form as a compartment's.
        out.line("0 0");
        for (const tcontour *c = r.contours; c; c = c->next)
            writecontour(out, *c, static_cast<const thuntcontour *>(c)->idtext(), linecount, true);
        out.line("$$");
    }
    out.line("$$$");
}

// Each type that has texts gets a heading with its number and name, then two lines per text: the
// numbers and the text itself. Empty types are skipped, so a section is known by its number and
// not by its place.
void writetexts(tmapwriter &out, const tafile &map)
{
    for (int t = 0; t < tafile::texttypecount; ++t) {
        const ttextbucket &bucket = map.texts(uint8_t(t));
        if (bucket.empty())
            continue;
        out.integer(t, 3);
        out << ' ';
        out.line(texttypes()[t].name);
        for (const ttext *x : bucket) {
            out.fixed(x->x(), 2);
            out << ' ';
            out.fixed(x->y(), 2);
            out << ' ';
            // Angles are held in radians and written in degrees, so pi/2 goes out as 90.00. The
            // slant and the second angle of the style below are turned in the same way.
            out.fixed(x->angle() * degrees, 2);
            out << ' ';
            out.fixed(x->spacing(), 3);
            out << ' ';
            out.integer(x->placement());
            // Only texts of type 0 carry their own style in the file; for the other types the line
            // ends after the placement.
            if (t == 0) {
                const ttextstyle &s = x->style();
                out << ' ';
                out.integer(s.color);
                out << ' ';
                out.fixed(s.height, 2);
                out << ' ';
                out.fixed(s.width, 2);
                out << ' ';
                out.fixed(s.slant * degrees, 2);
                out << ' ';
                out.fixed(s.angle2 * degrees, 2);
                out << ' ';
                // The text's own pen: the nomenclature's would replace it on every save.
                out.integer(s.pen);
                out << ' ';
                out.integer(s.font);
            }
            out.endline();
            out.line(x->text());
        }
        out.line("-1 -1 1 1 1 1 1 1 1 ");
    }
    out.line("-1");
}

// Same scheme as the texts: a heading with number and name for each sign number in use, one line
// per sign, an end line per group and "-1" for the section.
void writesigns(tmapwriter &out, const tafile &map)
{
    for (int n = 0; n < tafile::signnumbers; ++n) {
        const tbucket<tsign> &bucket = map.signs(n);
        if (bucket.empty())
            continue;
        out.integer(n, 3);
        out << ' ';
        out.line(signtypes()[n].name);
        for (const tsign &s : bucket) {
            out.fixed(s.x(), 2);
            out << ' ';
            out.fixed(s.y(), 2);
            out << ' ';
            out.fixed(s.angle(), 4);
            // A scale of exactly 1 is left out, which gives a line of three numbers. Any other
            // scale is written twice, which gives five.
            if (s.scale() != 1.0f) {
                out << ' ';
                out.fixed(s.scale(), 3);
                out << ' ';
                out.fixed(s.scale(), 3);
            }
            out.endline();
        }
        out.line("-1 -1 ");
    }
    out.line("-1");
}

// Each fraction takes three lines: position, numerator, denominator. The two texts fill whole
// lines, which is why unwritabletext refuses line breaks in them.
void writefractions(tmapwriter &out, const tafile &map)
{
    for (int k = 0; k < tafile::fractionkinds; ++k) {
        const tbucket<tdrob> &bucket = map.fractions(uint8_t(k));
        if (bucket.empty())
            continue;
        out.integer(k, 3);
        out << ' ';
        out.line(drobtypes()[k].name);
        for (const tdrob &d : bucket) {
            out.fixed(d.x(), 2);
            out << ' ';
            out.fixed(d.y(), 2);
            out.endline();
            out.line(d.numerator());
            out.line(d.denominator());
        }
        out.line("-1 -1 ");
    }
    out.line("-1");
}

// Writes "key=value" lines between PARAMETERS and ENDPARA. The keys from mapparamkeys() are
// already in the file's code page, so they go out as bytes without conversion.
void WriteMapParameters(tmapwriter &out, const tafile &map)
{
    const tmapparamkeys &keys = mapparamkeys();
    out.line("PARAMETERS");
    out << keys.scale << "=1:";
    // The scale comes from mapscale() and not from the map that is passed in; 10000 gives
    // "1:10000".
    out.fixed(mapscale(), 0);
    out.endline();
    // A sheet kind outside the name table falls back to entry 0 instead of reading past the end.
    out << keys.sheet << '=' << sheetkindnames[map.sheetkind < sheetkindnames.size() ? map.sheetkind : 0]
        << ' ';
    out.fixed(map.originx, 2, 10);
    out << ' ';
    out.fixed(map.originy, 2, 10);
    out.endline();
    out << keys.gs << '=';
    out.line(map.gs().code());
    out << keys.zemfile << '=';
    out.line(map.exchangefile);
    out << keys.zemfirm << '=';
    out.line(map.exchangefirm);
    out << keys.zemdate << '=';
    out.line(map.exchangedate);
    out << keys.zemprog << '=';
    out.line(map.exchangeprogram);
    out << "COORDSYSTEM=";
    out.integer(map.csystem);
    out.endline();
    for (int32_t i = 0; i < map.rasters().count(); ++i)
        out.line("BITMAP=" + bitmapparam(*map.rasters().at(i)));
    out << "LASTBOX=";
    out.fixed(map.lastview.Left, 2, 10);
    out << ',';
    out.fixed(map.lastview.Top, 2, 10);
    out << ',';
    out.fixed(map.lastview.Right, 2, 10);
    out << ',';
    out.fixed(map.lastview.Bottom, 2, 10);
    out.endline();
    for (int32_t i = 0; i < map.cadastres().count(); ++i) {
        const tafilec &file = *map.cadastres().at(i);
        // The running index is part of the key: the first cadastre gives a line starting "file0=",
        // the next "file1=". The name is shortened against the data folder before it is
        // uppercased, and the shown flag follows after a blank.
        out << "file";
        out.integer(i);
        out << '=' << cp1251::uppercase(relativetodatadir(file.name())) << ' ';
        out.integer(file.shown() ? 1 : 0);
        out.endline();
    }
    out.line("ENDPARA");
}

// Puts the sections together in their fixed order. The map is not const because numberlines stores
// the file's numbers in its lines. Returns the text and leaves the count of missing sides in out
// for save.
std::string buildmapfile(tafile &map, tmapwriter &out)
{
    out << afilebanner << afileversion << ' ';
    out.line(datetext());
    out.line(map.header1);
    out.line(map.header2);
    out.line(map.header3);
    out.line(map.header4);
    WriteMapParameters(out, map);
    out.fixed(map.extents.Left, 0);
    out << ' ';
    out.fixed(map.extents.Top, 0);
    out << ' ';
    out.fixed(map.extents.Right, 0);
    out << ' ';
    out.fixed(map.extents.Bottom, 0);
    out.endline();
    for (int i = 0; i < 4; ++i) {
        out.fixed(map.refx[i], 2);
        out << ' ';
        out.fixed(map.refy[i], 2);
        out << ' ';
    }
    out.endline();

    // Must come before writelines and writecontours, as both only read the numbers set here.
    const std::vector<tline *> unlisted = numberlines(map);
    // Counts the listed lines and adds the unlisted ones, which equals the highest number given
    // out, so writecontour can use it as the upper bound.
    int32_t linecount = 0;
    for (int t = 0; t < tafile::linetypes; ++t)
        for (const tline *l = map.lines(uint8_t(t)).head; l; l = l->next)
            ++linecount;
    linecount += static_cast<int32_t>(unlisted.size());
    try {
        writelines(out, map, unlisted);
    } catch (const std::exception &e) {
        // Going on would write contours whose sides are missing and call the
        // file saved: the save stops here.
        throw tgeneralerror(std::string("wrlines ") + e.what());
    }
    writecontours(out, map, linecount);
    writetexts(out, map);
    writesigns(out, map);
    writefractions(out, map);
    // The block writers take a standard stream, so their output is collected apart and then
    // appended in one piece.
    std::ostringstream blocks;
    WriteBlockDefs(map.blockdefs(), blocks);
    WriteBlocks(map.blocks(), blocks);
    out << blocks.str();
    // The first header is repeated as the very last line of the file.
    out.line(map.header1);
    // A member is not moved on return by itself; without the move the whole file text would be
    // copied.
    return std::move(out.text);
}

// The old file becomes the ".BAK"; it stays under its own name too until the
// new one has been written whole.
void keepbackup(const fs::path &target, const std::string &enginename)
{
    // On a first save there is no file to keep. Errors of the remove and the copy end in ec and
    // are not reported, so a backup that fails does not stop the save.
    std::error_code ec;
    if (!fs::is_regular_file(target, ec))
        return;
    // The backup's name is made from the name as the program knows it and only then resolved by
    // findfile: "plan.map" gives "plan.BAK".
    const fs::path backup = findfile(changeext(enginename, ".BAK"));
    fs::remove(backup, ec);
    fs::copy_file(target, backup, fs::copy_options::overwrite_existing, ec);
}

} // namespace

const tmapparamkeys &mapparamkeys()
{
    // Built once, on the first call, and shared afterwards. The initialisers are positional, so
    // their order must follow the fields of tmapparamkeys.
    static const tmapparamkeys keys{
        wintomik("МАЩАБ"_w),        wintomik("КартенЛист"_w), wintomik("Горско.стопанство"_w),
        wintomik("ZEM файл"_w),     wintomik("ZEM фирма"_w),  wintomik("ZEM дата"_w),
        wintomik("ZEM програма"_w),
    };
    return keys;
}

// Replaces the extension, or appends ext when there is none; ext brings its own dot. Only a dot
// after the last separator counts, so "a.b/plan" with ".BAK" gives "a.b/plan.BAK" and the folder
// name stays whole.
std::string changeext(std::string_view name, std::string_view ext)
{
    const std::size_t sep = name.find_last_of("/\\");
    const std::size_t dot = name.rfind('.');
    if (dot != std::string_view::npos && (sep == std::string_view::npos || dot > sep))
        name = name.substr(0, dot);
    return std::string(name) + std::string(ext);
}

// Takes the data folder off the front of a name. The comparison ignores case and treats both
// slashes alike, but the result keeps the spelling of the name: with the folder "C:/DATA/",
// "c:\data\maps\a.map" becomes "maps\a.map". Other names come back unchanged.
std::string relativetodatadir(std::string_view name)
{
    auto normal = [](std::string_view s) {
        std::string u = cp1251::uppercase(s);
        replacechar(u, '\\', '/');
        return u;
    };
    const std::string dir = normal(datafolder());
    if (!dir.empty() && name.size() >= dir.size() && normal(name.substr(0, dir.size())) == dir)
        return std::string(name.substr(dir.size()));
    return std::string(name);
}

// Checks, builds, logs missing sides, backs up, writes, and only then updates the document. Every
// std::exception on the way ends in a message and false; saved and name are set after the write
// has succeeded, so a failed write does not make the document look saved.
bool tafile::save(const std::string &filename)
{
    try {
        if (const std::string bad = unwritabletext(*this); !bad.empty())
            throw tgeneralerror(bad);
        tmapwriter out;
        const std::string content = buildmapfile(*this, out);
        // Sides a ring names but the map lacks are left out of the file: said
        // once a save in the run's log, with their count.
        if (out.missingsides > 0)
            appendrunlog(std::string("Липсва страна в "_w) + std::to_string(out.missingsides) +
                         std::string(" връзки на контури при записа на "_w) + filename +
                         std::string(", първата в "_w) + out.firstmissing);
        const fs::path target = findfile(filename);
        // Has to precede the write: afterwards the target would already hold the new content and
        // the backup would be a copy of it.
        keepbackup(target, filename);
        std::string error;
        if (!writefileatomic(target, content, error))
            throw tgeneralerror(std::string("Файлът "_w) + filename +
                                std::string(" не може да бъде записан: "_w) + error);
        calcareas(true);
        saved = 1;
        name = filename;
        return true;
    } catch (const std::exception &e) {
        showmsg(std::string("save ") + e.what());
        return false;
    }
}
