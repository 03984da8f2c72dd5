// The sketch document: the layout read, filled and laid out, the map picture
// painted through the world canvas into a PNG.
#include "reports/sketch.h"

#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/dates.h"
#include "foundation/files.h"
#include "foundation/numtext.h"
#include "foundation/qpaintcanvas.h"
#include "foundation/strutil.h"
#include "foundation/utils.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/document/gs.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/otdels.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/paint/paint.h"
#include "mapdoc/services/shellsvc.h"
#include "platform/richtext/document.h"
#include "platform/richtext/rtfescape.h"
#include "platform/richtext/rtflayout.h"
#include "project/checks/sitetypes.h"
#include "project/tables/dmnom.h"
#include "project/tables/otdpod.h"
#include "project/tables/projtables.h"
#include "shell/sketchparams.h"

#include <QBuffer>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

namespace reports
{

namespace fs = std::filesystem;

namespace
{

// A literal of the code page as a string.
std::string str(std::string_view text)
{
    return std::string(text);
}

// An inch is 1440 twips and 2.54 cm, so a centimetre is 566.93 twips, rounded to 567 below. The
// sheet's 21 cm thus become 11907 twips.
constexpr double a4width = 21.0, a4height = 29.7;
constexpr long twipspercm = 567;
// Of a line of the layout's text, about; the word processor lays the text out.
constexpr double lineheight = 0.5;

long twips(double cm)
{
    return std::lround(cm * twipspercm);
}

// Gives null both when the project has no such table and when the table's file is of another type
// than T, so a caller has one test to make before it uses the result.
template <class T> T *projecttable(tafile &map, tgstable which)
{
    tprojecttable *table = map.gs().table(which);
    return table ? dynamic_cast<T *>(table->dbfile()) : nullptr;
}

std::string codename(T_dmNom *nom, std::string_view component, int64_t code)
{
    // Without a nomenclature the name is empty. Trimming makes a name of blanks alone empty too,
    // and joined() relies on that to leave it out.
    return nom ? trimblanks(nom->codename(component, int32_t(code))) : std::string();
}

std::string joined(const std::vector<std::string> &parts)
{
    std::string out;
    for (const std::string &p : parts) {
        // Skipping empty parts before the comma is added keeps commas from doubling or standing at
        // an end: "a", "", "b" gives "a,b".
        if (p.empty())
            continue;
        if (!out.empty())
            out += ',';
        out += p;
    }
    return out;
}

// "dd.mm.yyyy".
std::string today()
{
    // The date is what stands before the first blank; if there is no blank, find gives npos and
    // substr takes the whole text.
    const std::string text = datetext();
    return text.substr(0, text.find(' '));
}

std::string positive(int64_t value)
{
    // Zero and negative values become an empty cell, not "0".
    return value > 0 ? std::to_string(value) : std::string();
}

std::string positivew(int64_t value, int width)
{
    return value > 0 ? inttostrw(int32_t(value), width) : std::string();
}

std::string onedecimal(double value)
{
    return doubletostr(value, 0, 1);
}

std::string yesno(bool value)
{
    return std::string(value ? str("Да"_w) : str("Не"_w));
}

std::string readbytes(const fs::path &file, bool &ok)
{
    // The error_code form reports a failing path as "not a regular file" instead of throwing. A
    // folder is refused here as well, before a stream is opened on it.
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) {
        ok = false;
        return {};
    }
    std::ifstream in(file, std::ios::binary);
    // Success is judged by the opening, so an empty file counts as read and gives an empty string
    // with ok true. Callers must look at ok, not at the string.
    ok = bool(in);
    return ok ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string();
}

std::string ownname(std::string_view file)
{
    // Both kinds of slash are accepted, as a path may be written in either style: "a\b/c.rtf"
    // gives "c.rtf". A name without a slash is returned whole.
    const size_t slash = file.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? file : file.substr(slash + 1));
}

// Fills every placeholder of the list that the text holds.
void fill(richtext::RtfLayout &layout, const tplaceholders &values)
{
    for (const auto &[name, value] : values)
        layout.replace(name, value);
}

// The block between the first two markers as a piece of RTF, cut out of the
// layout with its markers (and the line end after the second). A block with
// one marker runs to the end; without one it is empty.
std::string cutblock(richtext::RtfLayout &layout, std::string_view marker)
{
    // Positions below count characters of the plain text. With a one-character marker M,
    // "aM\nhdr\nM\nb" has first = 1, from = 3, second = 7 and cutend = 9: the block is "hdr\n" and
    // the layout keeps "ab". The positions hold only until the splice, so the block is taken
    // before it.
    const std::string &text = layout.text();
    const size_t first = layout.find(marker);
    if (first == std::string::npos)
        return {};
    size_t from = first + marker.size();
    if (from < text.size() && text[from] == '\n')
        ++from;
    const size_t second = layout.find(marker, from);
    // These defaults serve the block with one marker: both the block and the cut run to the end of
    // the text.
    size_t cutend = text.size(); // characters
    size_t blockend = text.size();
    if (second != std::string::npos) {
        blockend = second;
        cutend = second + marker.size();
        if (cutend < text.size() && text[cutend] == '\n')
            ++cutend;
    }
    // Turns a character position into a byte position in the RTF source, which is what the
    // layout's editing calls take. The position past the last character has no beginning of its
    // own, so the end of the last one is used; the text holds at least the marker here, so size()
    // - 1 cannot wrap round.
    const auto bytesat = [&](size_t character) {
        return character < text.size() ? layout.sourcebegin(character) : layout.sourceend(text.size() - 1);
    };
    // The block keeps the look it had where it stood.
    const std::string block =
        from < blockend ? layout.formatting(bytesat(from)) + layout.balanced(bytesat(from), bytesat(blockend))
                        : std::string();
    // The cut is wider than the block: it starts at the first marker itself, not after it, and
    // takes in the second.
    const size_t cutfrom = layout.sourcebegin(first), cutto = bytesat(cutend);
    size_t closes = 0, opens = 0;
    // Called for its two counts only, the returned text being dropped. The cut range may close
    // groups opened before it and open groups closed after it.
    layout.balanced(cutfrom, cutto, &closes, &opens);
    std::string error;
    // Those unmatched braces are put back in place of the cut, closing ones first, so the groups
    // around it still pair up. A range holding "x} {y" leaves "}{" behind.
    layout.splice(cutfrom, cutto, std::string(closes, '}') + std::string(opens, '{'), error);
    return block;
}

// A piece of RTF filled as a layout of its own.
std::string fillpiece(const std::string &piece, const tplaceholders &values, const std::string &pagecount)
{
    // An empty piece stays empty, not an empty RTF group, so RvSystemNewPage can tell by empty()
    // that there is no footer to write.
    if (piece.empty())
        return {};
    richtext::RtfLayout layout;
    std::string error;
    // A piece is only a fragment, so it is wrapped as a whole document for the reader. The
    // wrapping must stay in step with the lengths taken off at the end of the function.
    if (!layout.read("{\\rtf1 " + piece + "}", error))
        return {};
    fill(layout, values);
    // The page count is already RTF (a field and escaped text), so it goes in by replacertf and
    // not as plain text through fill().
    layout.replacertf("$брой.страници$"_w, pagecount);
    const std::string &rtf = layout.rtf();
    // Takes the wrapping off again: "{\rtf1 " is 7 characters and the closing brace 1, hence 8 in
    // all. From "{\rtf1 abc}", 11 characters long, substr(7, 3) gives "abc".
    return rtf.substr(7, rtf.size() - 8);
}

// The lines a block of the layout takes.
size_t blocklines(const std::string &piece)
{
    if (piece.empty())
        return 0;
    richtext::RtfLayout block;
    std::string error;
    if (!block.read("{\\rtf1 " + piece + "}", error))
        return 0;
    const std::string &text = block.text();
    // A last line without a line end counts too: "a\nb" and "a\nb\n" both give 2. A piece that has
    // RTF but no text still gives 1; an empty or unreadable piece has given 0 above.
    return size_t(std::count(text.begin(), text.end(), '\n')) + (text.empty() || text.back() != '\n');
}

std::string hexbytes(const std::string &bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    // Two digits a byte, and a line end after each full 64 bytes: 100 bytes need 201 characters
    // and 202 are reserved, so the string does not grow while it is filled.
    out.reserve(bytes.size() * 2 + bytes.size() / 64 + 1);
    for (size_t i = 0; i < bytes.size(); ++i) {
        // A plain char may be negative, and shifting it would give an index outside digits. As
        // unsigned, the byte 0xa7 gives 10 and 7, so "a7".
        const auto b = static_cast<unsigned char>(bytes[i]);
        out += digits[b >> 4];
        out += digits[b & 15];
        if (i % 64 == 63)
            out += '\n';
    }
    return out;
}

// One table: its cell texts (title row first), the columns printed, their
// widths in inches and alignments; the title row centred.
struct tprintedcolumn {
    size_t column;
    double inches;
    char align; // 'l' or 'r'
};

// Each grid row becomes one RTF table row. The columns choose which grid cells are printed and in
// what order, so a grid may hold more columns than are shown. A column's number indexes the grid
// row, not the printed table.
std::string tablertf(const std::vector<std::vector<std::string>> &grid,
                     const std::vector<tprintedcolumn> &columns)
{
    // The outer group keeps the table's formatting from reaching the text after it, and \par
    // leaves an empty line before the table. \fs counts half points, so 16 is 8 points.
    std::string out = "{\\pard\\plain\\fs16\\par\n";
    for (size_t r = 0; r < grid.size(); ++r) {
        out += "\\trowd\\trgaph57\\trleft0";
        long x = 0;
        for (const tprintedcolumn &c : columns) {
            // \cellx wants the right edge of the cell measured from the row's start, not its
            // width, so the widths are summed in twips: columns of 0.45 and 1 inch give 648 and
            // 2088.
            x += std::lround(c.inches * 1440);
            out +=
                "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10\\clbrdrr\\brdrs"
                "\\brdrw10\\cellx" +
                std::to_string(x);
        }
        out += "\n";
        for (const tprintedcolumn &c : columns) {
            // The fullness column keeps its right alignment in the title row.
            const bool right = c.align == 'r';
            const char *align = r == 0 && c.column != 5 ? "\\qc" : right ? "\\qr" : "\\ql";
            // The grid pads its numbers to their widths; the cell aligns them itself.
            const std::string text =
                c.column < grid[r].size() ? trimblanks(grid[r][c.column]) : std::string();
            // A \cell is written for each \cellx above, even where the grid row is too short and
            // the text is empty; the two counts must agree for the row to be a proper one.
            out += std::string("\\pard\\plain\\intbl") + align + "\\fs16 " + richtext::rtfescape(text) +
                   "\\cell\n";
        }
        out += "\\row\n";
    }
    out += "\\pard\\par}";
    return out;
}

std::string pagefield(const char *instruction, const std::string &result)
{
    // The result is the text shown until the word processor works the field out, so it should be a
    // plausible value already.
    return std::string("{\\field{\\*\\fldinst ") + instruction + "}{\\fldrslt " + result + "}}";
}

} // namespace

tlayoutblocks cutblocks(richtext::RtfLayout &layout)
{
    tlayoutblocks blocks;
    // The header is cut first and the footer is looked for in what is left. A header block with a
    // single marker runs to the end of the text and takes the footer block along with it.
    blocks.header = cutblock(layout, str("$глава$"_w));
    blocks.footer = cutblock(layout, str("$пета$"_w));
    return blocks;
}

int32_t expectedpages(size_t lines, double firstpage, double page)
{
    // Example: 80 lines are 40 cm; with 10 cm on the first page and 25 on the others, 30 cm
    // remain, and 1 + ceil(30 / 25) gives 3 pages.
    const double height = double(lines) * lineheight;
    // The second test guards the division: margins that leave a page no room for more than a line,
    // or a negative height, give one page.
    if (height <= firstpage || page <= lineheight)
        return 1;
    return 1 + int32_t(std::ceil((height - std::max(0.0, firstpage)) / page));
}

std::string pagecounttext(int32_t pages)
{
    return std::to_string(pages) + std::string(pages == 1 ? str(" страница"_w) : str(" страници"_w));
}

tsketchgeometry sketchgeometry(const tsketchparams &params, double w, double h, double header, double footer)
{
    tsketchgeometry g;
    // Everything is measured from the sheet's left and top edges, downwards for top and bottom.
    // Margins of 2 cm left and 1.5 cm right give a frame from 2.2 to 19.3.
    g.left = params.lmargin + 0.2;
    g.right = a4width - params.rmargin - 0.2;
    g.top = params.tmargin + 0.2;
    g.bottom = a4height - params.bmargin - 0.2;
    // The footer block stands below the picture inside the frame, so its height lifts the
    // picture's foot, though not above the top of the frame.
    g.picbottom = std::max(g.top, g.bottom - footer);
    // The larger of two values is the lower edge on the page, so a picture too tall is cut at the
    // header's foot. With top 2.2, header 1.5 and picbottom 26.5, h = 10 gives 16.5, while h = 30
    // gives 3.7. The inner min keeps the height from going negative when the header is taller than
    // the space.
    g.pictop = std::max(std::min(g.top + header, g.picbottom), g.picbottom - h);
    const double minleft = g.left + 0.5, maxright = g.right - 0.5;
    if (params.razshirenie) {
        g.picleft = minleft;
        g.picright = maxright;
    } else {
        // For a frame from 2.2 to 19.3 the centre is 10.75: w = 10 gives 5.75 to 15.75, and w = 20
        // is cut to 2.7 and 18.8.
        const double centre = (g.left + g.right) / 2;
        g.picleft = std::max(minleft, centre - w / 2);
        g.picright = std::min(maxright, centre + w / 2);
    }
    return g;
}

// A failed lookup does not throw: it leaves a message in error_, and found() must be asked before
// the sketch is used. entry_ stays null when the compartment is missing; contour_ is set only for
// a sub-compartment that was found.
TFrvskica::TFrvskica(tafile &map, const std::string &otdel, const std::string &pod)
    : map_(map), otdel_(otdel), pod_(pod), podflag_(!pod.empty())
{
    totdel *entry = map.curotdel;
    // The map's current compartment is kept when its name is exactly the one asked for. Otherwise
    // the exact name is looked up, and only then the name without its blanks.
    if (!entry || entry->name != otdel) {
        entry = nullptr;
        if (!map.findotdel(otdel, entry) && !map.findotdeltrim(trimblanks(otdel), entry))
            entry = nullptr;
        if (entry)
            map.curotdel = entry;
    }
    if (!entry) {
        error_ = std::string("Отдел "_w) + trimblanks(otdel) + std::string(" не е намерен в картата."_w);
        return;
    }
    entry_ = entry;
    if (!podflag_)
        return;
    tcontour *contour = map.curcontour;
    // The owner is compared as well as the name, since sub-compartments of different compartments
    // may share a name such as "а".
    if (!contour || contour->owner != entry || trimblanks(contour->name) != trimblanks(pod)) {
        contour = nullptr;
        if (!map.findcontourinotdel(pod, entry, contour))
            contour = nullptr;
    }
    if (!contour) {
        error_ = std::string("Подотдел "_w) + trimblanks(otdel) + "/" + miktowin(trimblanks(pod)) +
                 std::string(" не е намерен в картата."_w);
        return;
    }
    contour_ = contour;
    // picture() hands paintcontoursketch the map but no contour, so the choice has to be left in
    // the map's own state.
    map.curcontour = contour;
}

std::string TFrvskica::title() const
{
    // Only the sub-compartment's name goes through miktowin, because the map keeps it in MIK while
    // the title is Windows-1251.
    if (podflag_)
        return std::string("Схема на подотдел "_w) + trimblanks(otdel_) + "/" + miktowin(trimblanks(pod_));
    return std::string("Схема на отдел "_w) + trimblanks(otdel_);
}

tplaceholders TFrvskica::headervalues() const
{
    // The date and the scale must stay the first two entries: bodyvalues() removes them by
    // position. A placeholder written with a blank after its second dollar sign takes that blank
    // out of the text along with itself.
    const tgs &gs = map_.gs();
    return {
        {str("$дата$"_w), today()},
        {str("$мащаб$"_w), std::to_string(std::lround(mapscale()))},
        {str("$отдел$ "_w), trimblanks(otdel_)},
        {str("$подотдел$ "_w), miktowin(trimblanks(pod_))},
        {str("$лесничейство.код$"_w), gs.code()},
        {str("$лесничейство.име$"_w), trimblanks(gs.name())},
        {str("$руг.име$"_w), trimblanks(gs.rdgname())},
    };
}

tplaceholders TFrvskica::footervalues() const
{
    return {{str("$мащаб$"_w), std::to_string(std::lround(mapscale()))}, {str("$дата$"_w), today()}};
}

tplaceholders TFrvskica::bodyvalues(T_dmNom *nom)
{
    tplaceholders v = headervalues();
    v.erase(v.begin(), v.begin() + 2); // the date and the scale are the header's and the footer's
    v.push_back(
        {str("$лесничейство.вид$"_w), std::string(map_.gs().kind() == 1 ? str("ДЛС"_w) : str("ДГС"_w))});

    totdrec orec;
    // Without the table the record gets the defaults of newotdrec, so the fields read from it
    // further down have values either way.
    if (auto *o = projecttable<todbfile>(map_, tgstable::otd))
        o->readrec(otdel_, orec);
    else
        newotdrec(otdel_, orec);
    std::string tuname;
    if (auto *tu = projecttable<ttudbfile>(map_, tgstable::tu))
        tuname = trimblanks(tu->getname(orec.tu));
    v.push_back({str("$гсу$"_w), tuname});

    auto *po = projecttable<tpodbfile>(map_, tgstable::pod);
    tpodrec rec;
    // The record starts with defaults, and the sub-compartment's row is read over them if there is
    // one. A missing row or table therefore gives a sketch of default values, not a failure.
    newpodrec(otdel_, miktowin(pod_), rec);
    // -1 stands for "not known" and keeps the name below empty; 0 is accepted as a code.
    int32_t zeml = -1;
    if (podflag_) {
        if (po && po->readrec(otdel_, pod_, true, rec))
            zeml = rec.zeml;
    } else if (entry_) {
        // A compartment has no row of its own in this table, so the code comes from its first
        // contour with a name that is not blank. The search ends at that contour even if its row
        // cannot be read.
        for (tcontour *c = entry_->contours; c; c = c->next)
            if (!trimblanks(c->name).empty()) {
                tpodrec first;
                if (po && po->readrec(otdel_, c->name, true, first))
                    zeml = first.zeml;
                break;
            }
    }
    std::string zemlname;
    if (auto *ze = projecttable<tzedbfile>(map_, tgstable::ze); ze && zeml >= 0) {
        std::string ekatte;
        ze->read(zeml, ekatte, zemlname);
        zemlname = trimblanks(zemlname);
    }
    v.push_back({str("$землище.име$"_w), zemlname});

    // A compartment's sketch ends here with its area, worked out from the map and not read from a
    // table: 254000 is shown as 25.4. The placeholders of a sub-compartment are not filled for it.
    if (!podflag_) {
        double area = 0;
        if (entry_) {
            entry_->calcarea();
            area = entry_->area;
        }
        v.push_back({str("$площ$"_w), onedecimal(area / 10000)});
        return v;
    }

    const auto name = [&](std::string_view component, int64_t code) {
        return codename(nom, component, code);
    };
    const std::string pochva = name("tNPOCHVA", rec.pochva), mehs = name("tNMEHSAST", rec.mehs),
                      kamen = name("tNKAMEN", rec.kamen), platnost = name("tNDENS", rec.platnost),
                      depth = name("tNDEPTH", rec.depth), wlajnost = name("tNVL", rec.wlajnost),
                      erozia = name("tNEROZIA", rec.erozia), osnskala = name("tNOSS", rec.osnskala),
                      bogat = name("tNBOG", rec.bogat), oblast = name("tNOBLAST", rec.oblast),
                      izl = name("tNIZL", rec.izl), relef = name("tNRELEF", rec.relef);
    std::string mesto = name("tNMESTO", rec.mestoraste);
    // The name may hold semicolons; commas make it read like the other lists in the layout.
    std::replace(mesto.begin(), mesto.end(), ';', ',');
    std::vector<std::string> cuts;
    for (int32_t s : rec.secharr)
        cuts.push_back(name("tNSECH", s));
    // This code is read from the table by its field name and joins the codes of secharr in one
    // list. When it cannot be read nothing is added, and codes without a name drop out later in
    // joined().
    int32_t sech10 = 0;
    if (po && po->getint(otdel_, pod_, true, "SECH10", sech10))
        cuts.push_back(name("tNSECH", sech10));
    std::vector<std::string> purposes;
    for (int32_t p : rec.pred)
        purposes.push_back(name("tNPRED", p));
    const std::string purpose = joined(purposes);
    // The degrees are followed by the name of their class, so the text for 15 is "наклон 15
    // градуса," and then the class name with no blank between them.
    const std::string slope = std::string("наклон "_w) + std::to_string(rec.naklon) +
                              std::string(" градуса,"_w) + slopename(slopeclass(rec.naklon));

    // The list holds single values and ready-made sums of them, so a layout can use either. In the
    // sum for the position a height of zero or less is left out, while its own placeholder still
    // shows the number.
    const tplaceholders sub = {
        {str("$площ$"_w), onedecimal(rec.larea)},
        {str("$вид подотдел$"_w), name("tNVP", rec.vp)},
        {str("$вид територия$"_w), name("tNVT", rec.vt)},
        {str("$група гори$"_w), name("tNVG", rec.vg)},
        {str("$вид гори$"_w), name("tnvg18", rec.vg18)},
        {str("$пожарна опасност$"_w), name("tNPO", orec.po)},
        {str("$охранителен участък$"_w), std::to_string(rec.secsect)},
        {str("$вид собственост$"_w), name("tNVS", rec.vs)},
        {str("$стопански клас$"_w), name("tNKLAS", rec.klas)},
        {str("$подобласт$"_w), oblast},
        {str("$подпояс$"_w), name("tNPODPOAS", rec.podpoas)},
        {str("$надморска височина$"_w), std::to_string(rec.wiso)},
        {str("$изложение$"_w), izl},
        {str("$релеф$"_w), relef},
        {str("$месторастене$"_w), mesto},
        {str("$наклон$"_w), std::to_string(rec.naklon)},
        {str("$строеж$"_w), name("tNSTROEJ", rec.stroej)},
        {str("$състояние$"_w), name("tNSAST", rec.status)},
        {str("$правостъбленост$"_w), std::to_string(rec.stalk)},
        {str("$схема$"_w), trimblanks(rec.shema)},
        {str("$почва вид$"_w), pochva},
        {str("$механичен състав$"_w), mehs},
        {str("$каменливост$"_w), kamen},
        {str("$плътност$"_w), platnost},
        {str("$дълбочина$"_w), depth},
        {str("$влажност$"_w), wlajnost},
        {str("$ерозия$"_w), erozia},
        {str("$основна скала$"_w), osnskala},
        {str("$богатство$"_w), bogat},
        {str("$почва$"_w), joined({pochva, mehs, kamen, platnost, depth, wlajnost, osnskala, bogat, erozia})},
        {str("$положение$"_w),
         joined({oblast, rec.wiso > 0 ? std::to_string(rec.wiso) + str("м.н.в."_w) : std::string(), izl,
                 relef, slope})},
        {str("$сеч %$"_w), std::to_string(rec.sech)},
        {str("$сеч година$"_w),
         [&] {
             // A missing table or an unreadable field gives "0", the same text as a stored zero.
             int32_t year = 0;
             return po && po->getint(otdel_, pod_, true, "SECHGOD", year) ? std::to_string(year)
                                                                          : std::string("0");
         }()},
        {str("$сечи$"_w), joined(cuts)},
        {str("$насока$"_w), std::to_string(rec.nasoka)},
        {str("$почвообработка$"_w), name("tNPPOD", rec.pcp1)},
        {str("$смесване$"_w), name("tNSMES", rec.merge)},
        {str("$схема на залесяване$"_w), trimblanks(rec.shemal)},
        {str("$цел$"_w), name("tNSTCEL", rec.purpos)},
        {str("$паша$"_w), name("tNPASHA", rec.pasha)},
        {str("$предназначение$"_w), purpose},
        {str("$функция$"_w), purpose},
        {str("$Натура 2000 хабитат$"_w), yesno(rec.naturah)},
        {str("$Натура 2000 птици$"_w), yesno(rec.naturab)},
        {str("$Натура местообитание$"_w), name("tnnatob", rec.mestoob)},
        {str("$Натура хабитат$"_w), name("tNN2kH", rec.zonanh)},
        {str("$Натура птици$"_w), name("tNN2kB", rec.zonanb)},
        {str("$насока на стопанисване$"_w), name("tnns", rec.nasokist)},
    };
    v.insert(v.end(), sub.begin(), sub.end());
    return v;
}

std::vector<std::vector<std::string>> TFrvskica::presentgrid(T_dmNom *nom)
{
    std::vector<std::vector<std::string>> grid;
    if (!podflag_)
        return grid;
    // The title row fixes the order of the 17 columns. The rows below must follow it, and
    // RvSystemPrint picks its columns by these positions, so a column put in or moved here has to
    // be matched there.
    grid.push_back({str("Етаж"_w), str("Дървесен вид сегашен състав"_w), str("Участие"_w), str("Произход"_w),
                    str("Възраст."_w), str("Пълнота"_w), str("Височина."_w), str("Бонитет"_w),
                    str("Диаметър"_w), str("Запас"_w), str("Запас на ха"_w), str("Запас метод"_w),
                    str("Запас с клони"_w), str("Ползване"_w), str("Ползване с клони"_w), str("Повреди"_w),
                    str("Повреди"_w)});
    auto *dv = projecttable<tdvdbfile>(map_, tgstable::dv);
    // Without the table the grid is the title row alone. It is then not empty, so the table is
    // still printed with its titles.
    if (!dv)
        return grid;
    const std::unique_ptr<tdvrowlist> rows = dv->readrows(otdel_, pod_);
    for (int32_t i = 0; rows && i < rows->count(); ++i) {
        const tdvrow &r = *rows->row(i);
        // The values are texts with their units already added. The fullness is stored in tenths,
        // so 8 becomes 0.8; a share or a class of zero leaves its cell blank.
        grid.push_back({
            codename(nom, "tNETAJDV", r.et),
            codename(nom, "tNDV", r.dv),
            positivew(r.u, 2),
            codename(nom, "tNPROIZ", r.pr),
            inttostrw(r.w, 3) + str(" г"_w),
            doubletostr(r.p / 10.0, 3, 1),
            doubletostr(r.h, 4, 1) + str(" м"_w),
            positive(r.b),
            std::to_string(r.d) + str(" см"_w),
            doubletostr(r.hoard, 4, 0),
            doubletostr(r.hoardh, 4, 0),
            std::to_string(r.hoardm),
            doubletostr(r.hoardk, 4, 0),
            doubletostr(r.usage, 4, 0),
            doubletostr(r.usagek, 4, 0),
            trimblanks(r.damrange),
            std::to_string(r.damage),
        });
    }
    return grid;
}

std::vector<std::vector<std::string>> TFrvskica::futuregrid(T_dmNom *nom)
{
    std::vector<std::vector<std::string>> grid;
    if (!podflag_)
        return grid;
    grid.push_back({str("Дървесен вид бъдещ състав"_w), str("Участие"_w), str("Бонитет"_w), str("Площ"_w),
                    str("Схема"_w)});
    auto *co = projecttable<tcodbfile>(map_, tgstable::co);
    if (!co)
        return grid;
    // findrow is given the converted name, while readrows in presentgrid gets the name as the map
    // keeps it.
    const std::string pod = miktowin(pod_);
    // Rows are asked for by number from 1 to 15. A number without a row is passed over and does
    // not end the search, so gaps in the numbering do no harm.
    for (int32_t number = 1; number <= 15; ++number) {
        tcorec r;
        if (!co->findrow(otdel_, pod, r, number))
            continue;
        grid.push_back({codename(nom, "tNDV", r.dv), positivew(r.u, 2), positive(r.b),
                        onedecimal(r.ar) + str(" ха"_w), trimblanks(r.shemal)});
    }
    return grid;
}

std::string TFrvskica::picture(double width, double height, double dotspercm, bool fill)
{
    if (!found() || width <= 0 || height <= 0)
        return {};
    // A picture the memory refuses is made coarser until it is not.
    QImage image;
    // Each round lowers the resolution and the loop ends with the first image that can be
    // allocated. For 16.1 cm at 100 dots, the first try is 1610 pixels wide and the second, with
    // divisor 1.2, is 1342.
    for (double divisor = 1; divisor < 10 && image.isNull(); divisor += 0.2) {
        const double dots = dotspercm / divisor;
        image = QImage(int(std::lround(width * dots)), int(std::lround(height * dots)), QImage::Format_RGB32);
        if (image.isNull())
            continue;
        image.fill(Qt::white);
        // The resolution follows the dots really used, 254 an inch for 100 a centimetre, so a
        // coarser picture still shows the map at the same scale.
        const double dpi = dots * 2.54;
        // Sub-compartments named with "*" are left unlabelled on a sketch.
        bool &star = shellsettings().starnamesshown;
        // star refers to a setting shared by the whole program, not a copy, so the old value is
        // kept and put back once the painting is done.
        const bool starshown = star;
        star = false;
        {
            // The inner block ends the canvas's life before the image is saved below.
            tqpaintcanvas device(&image);
            const tdevicerect rect{0, 0, image.width(), image.height()};
            const bool abort = false;
            if (podflag_)
                paintcontoursketch(map_, abort, device, rect, dpi, dpi, fill);
            else
                paintotdelsketch(map_, abort, device, rect, dpi, dpi, entry_->name, fill);
            device.flush();
        }
        star = starshown;
    }
    if (image.isNull())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The PNG is written to memory, since the caller puts its bytes into the RTF.
    image.save(&buffer, "PNG");
    return std::string(bytes.constData(), size_t(bytes.size()));
}

bool TFrvskica::RvSystemBeforePrint(const tsketchparams &params, T_dmNom *nom, std::string &message)
{
    // The layout: its own place, then the program folder under its name.
    const std::string file = params.layoutfile();
    std::string reason;
    bool read = false;
    std::string bytes = readbytes(findfile(file), read);
    // An empty name never counts as read, whatever the lookup returned for it.
    if (!file.empty() && read)
        read = layout_.read(bytes, reason);
    const std::string second = enginepath(programfolder() / nativepath(ownname(file)));
    // The second place is tried not only when the first file is missing but also when it was found
    // and could not be read as a layout.
    if (!read) {
        bytes = readbytes(findfile(second), read);
        if (!file.empty() && read)
            read = layout_.read(bytes, reason);
    }
    if (!read) {
        message = std::string("Не може да се отвори файла "_w) + second;
        if (!reason.empty())
            message += "\n" + reason;
        return false;
    }

    // The blocks leave the layout before it is measured and filled: they get their own values, and
    // their lines must not count as lines of the body.
    const tlayoutblocks blocks = cutblocks(layout_);
    double w = 0, h = 0;
    sketchsize(map_, 1.0 / 3, podflag_ ? std::string_view() : std::string_view(entry_->name), w, h);
    // The header has the line of the program's mark and the page above the block.
    geometry_ = sketchgeometry(params, w, h, (1 + blocklines(blocks.header)) * lineheight,
                               blocklines(blocks.footer) * lineheight);
    // The tables are read only if the layout asks for them, and empty rows make RvSystemPrint
    // leave a table out. The question must be put before the placeholders are removed below.
    if (layout_.find(str("$сегашен състав$"_w)) != std::string::npos)
        presentrows_ = presentgrid(nom);
    if (layout_.find(str("$бъдещ състав$"_w)) != std::string::npos)
        futurerows_ = futuregrid(nom);

    // The word processor counts the pages (a field); the word after the count
    // agrees with the pages the document is expected to take.
    const size_t lines = size_t(std::count(layout_.text().begin(), layout_.text().end(), '\n')) +
                         presentrows_.size() * 3 + futurerows_.size() + 4;
    const tsketchgeometry &g = geometry_;
    const int32_t pages = expectedpages(lines, g.pictop - g.top, g.bottom - g.top);
    // The field supplies the number, so the digits are cut off the front of "3 страници" and only
    // " страници" follows it. The expected number is the field's first result.
    const std::string pagecount =
        pagefield("NUMPAGES", std::to_string(pages)) +
        richtext::rtfescape(pagecounttext(pages).substr(std::to_string(pages).size()));
    header_ = fillpiece(blocks.header, headervalues(), pagecount);
    footer_ = fillpiece(blocks.footer, footervalues(), pagecount);

    fill(layout_, bodyvalues(nom));
    layout_.replacertf("$брой.страници$"_w, pagecount);
    // These placeholders only ask for the tables; the tables themselves go after the body, not
    // where the placeholders stand.
    layout_.replace("$сегашен състав$"_w, "");
    layout_.replace("$бъдещ състав$"_w, "");
    // The paired markers went out with their blocks; this clears further ones that stand before a
    // line end.
    layout_.replace("$глава$\n"_w, "");
    layout_.replace("$пета$\n"_w, "");
    layout_.replace("pplyBrkRules", "");
    return true;
}

void TFrvskica::RvSystemPrint()
{
    // The tables after the body, at 8 points, in the columns' widths (inches).
    static const std::vector<tprintedcolumn> TablePrinterdv = {
        {0, 0.45, 'l'}, {1, 1, 'l'},    {2, 0.25, 'r'}, {3, 1.15, 'l'}, {4, 0.4, 'r'},
        {5, 0.3, 'r'},  {6, 0.45, 'r'}, {7, 0.2, 'r'},  {8, 0.45, 'r'}, {9, 0.4, 'r'},
        {10, 0.3, 'r'}, {12, 0.4, 'r'}, {13, 0.4, 'r'}, {14, 0.4, 'r'},
    };
    // The fifth column of the grid, the scheme, is not printed here, just as columns 11, 15 and 16
    // of the present composition are left out above.
    static const std::vector<tprintedcolumn> TablePrinterco = {
        {0, 1, 'l'}, {1, 1, 'r'}, {2, 1, 'r'}, {3, 1, 'r'}};
    std::string tables;
    if (!presentrows_.empty())
        tables += tablertf(presentrows_, TablePrinterdv);
    if (!futurerows_.empty())
        tables += tablertf(futurerows_, TablePrinterco);
    std::string error;
    if (!tables.empty()) {
        // The last brace closes the document, so an insertion before it is the last thing inside.
        // The equal bounds mean that nothing is replaced.
        const size_t last = layout_.rtf().rfind('}');
        layout_.splice(last, last, tables, error);
    }
}

std::string TFrvskica::RvSystemNewPage() const
{
    // The margins, the frame round the text, the line of the program's mark
    // and the page number over the header block, and the footer block.
    const tsketchgeometry &g = geometry_;
    // The measures are given twice, for the document and for its section. Right and bottom margins
    // count from the far edges of the sheet, so a frame ending at 19.3 cm has a right margin of
    // 1.7 cm, or 964 twips. The header starts at the frame's top, as does the text.
    std::string page =
        "\\paperw" + std::to_string(twips(a4width)) + "\\paperh" + std::to_string(twips(a4height)) +
        "\\margl" + std::to_string(twips(g.left)) + "\\margr" + std::to_string(twips(a4width - g.right)) +
        "\\margt" + std::to_string(twips(g.top)) + "\\margb" + std::to_string(twips(a4height - g.bottom)) +
        "\\pgwsxn" + std::to_string(twips(a4width)) + "\\pghsxn" + std::to_string(twips(a4height)) +
        "\\marglsxn" + std::to_string(twips(g.left)) + "\\margrsxn" +
        std::to_string(twips(a4width - g.right)) + "\\margtsxn" + std::to_string(twips(g.top)) +
        "\\margbsxn" + std::to_string(twips(a4height - g.bottom)) + "\\headery" +
        std::to_string(twips(g.top)) + "\\footery" + std::to_string(twips(a4height - g.bottom)) +
        "\\pgbrdrt\\brdrs\\brdrw10\\brsp113\\pgbrdrb\\brdrs\\brdrw10\\brsp113"
        "\\pgbrdrl\\brdrs\\brdrw10\\brsp113\\pgbrdrr\\brdrs\\brdrw10\\brsp113\n";
    // A right-aligned tab at the full width of the text puts the page number flush with the
    // frame's right side.
    const long tab = twips(g.right - g.left);
    page += "{\\header\\pard\\plain\\tqr\\tx" + std::to_string(tab) + "\\fs16 Kvellorn\\tab " +
            richtext::rtfescape("стр. "_w) + pagefield("PAGE", "1") + richtext::rtfescape(" от "_w) +
            pagefield("NUMPAGES", "1") + "\\par\n" + header_ + "}\n";
    if (!footer_.empty())
        page += "{\\footer " + footer_ + "}\n";
    return page;
}

// Needs the geometry worked out by RvSystemBeforePrint.
std::string TFrvskica::ReportShell1RowPrint(const tsketchparams &params)
{
    // The map picture in a frame of its own at its place on the first page.
    const tsketchgeometry &g = geometry_;
    // The frame and the picture take the same size, so the map is neither stretched nor shrunk on
    // paper.
    const double picwidth = g.picright - g.picleft, picheight = g.picbottom - g.pictop;
    constexpr double dotspercm = 100; // 254 dots an inch
    const std::string png = picture(picwidth, picheight, dotspercm, params.zapalvane);
    uint32_t pw = 0, ph = 0;
    // The pixel size is read back from the PNG, because picture() may have settled for a coarser
    // image. Without a picture the document is still made.
    if (png.empty() || !richtext::pngsize(png, pw, ph))
        return {};
    // The position is measured from the page, not the margins, and the minus sign after \absh
    // makes the height exact. \picw and \pich are pixels, while the goal sizes are twips on paper.
    return "{\\pard\\plain\\phpg\\posx" + std::to_string(twips(g.picleft)) + "\\pvpg\\posy" +
           std::to_string(twips(g.pictop)) + "\\absw" + std::to_string(twips(picwidth)) + "\\absh-" +
           std::to_string(twips(picheight)) +
           "\\dxfrtext0\\dfrmtxtx0\\dfrmtxty0\\box\\brdrs\\brdrw10 {\\pict\\pngblip\\picw" +
           std::to_string(pw) + "\\pich" + std::to_string(ph) + "\\picwgoal" +
           std::to_string(twips(picwidth)) + "\\pichgoal" + std::to_string(twips(picheight)) + "\n" +
           hexbytes(png) + "}\\par}\n";
}

// The order of the steps matters: the first reads the layout and sets the geometry and the filled
// blocks that the later ones use. On failure rtf is left as it was.
bool TFrvskica::make(const tsketchparams &params, T_dmNom *nom, std::string &rtf, std::string &message)
{
    if (!found()) {
        message = error_;
        return false;
    }
    // RvSystemBeforePrint fills these only when the layout asks for them, so rows of an earlier
    // call would otherwise be printed again.
    presentrows_.clear();
    futurerows_.clear();
    if (!RvSystemBeforePrint(params, nom, message))
        return false;
    RvSystemPrint();
    // The page set-up, header, footer and picture go before the body's first text.
    const std::string page = RvSystemNewPage() + ReportShell1RowPrint(params);
    const std::string &text = layout_.text();
    // If the text has nothing but line ends, the page set-up goes before the document's closing
    // brace.
    size_t at = layout_.rtf().rfind('}');
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] != '\n') {
            // The first character that is not a line end decides the place, so empty lines at the
            // start of the layout stay ahead of the inserted part.
            at = layout_.toplevel(layout_.sourcebegin(i));
            break;
        }
    if (!layout_.splice(at, at, page, message))
        return false;
    rtf = layout_.rtf();
    return true;
}

bool writesketch(tafile &map, const std::string &otdel, const std::string &pod, const tsketchparams &params,
                 T_dmNom *nom, const fs::path &file, std::string &message)
{
    // The document is made whole in memory first, so a failure there returns before the file is
    // touched.
    TFrvskica sketch(map, otdel, pod);
    std::string rtf;
    if (!sketch.make(params, nom, rtf, message))
        return false;
    return writefileatomic(file, rtf, message);
}

fs::path sketchfile(const tafile &map, const std::string &title)
{
    std::string name;
    for (const char c : title) {
        // Cyrillic letters of the code page lie above 0x7f and would be negative as signed chars,
        // so below 0x20, and would be replaced like control characters. The title "Схема на
        // подотдел 12/а" gives "Схема на подотдел 12-а.rtf".
        const auto u = static_cast<unsigned char>(c);
        name += u < 0x20 || std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos ? '-' : c;
    }
    return nativepath(map.name).parent_path() / nativepath(name + ".rtf");
}

} // namespace reports
