/*
 * Reads a forestry exchange file line by line into the map and records findings in an error table.
 * ReadExchangeFile takes the first field of a line and hands over to the header, layer, control or
 * table reader, which reads on to its own end line. The header comes first because its version,
 * origin offset and zone govern how later blocks are read. Within a layer, lines must precede the
 * contours that name them. Forest and cadastre contours wait in an index by identifier until
 * something gives them an owner; finishmap then settles names and neighbours, and the closing
 * checks run before the map is saved.
 */
#include "project/exchange/zemreader.h"

#include "foundation/ask.h"
#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/numtext.h"
#include "foundation/objects.h"
#include "foundation/pointstore.h"
#include "foundation/pump.h"
#include "foundation/strutil.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/edit/overlap.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/levels.h"
#include "mapdoc/elements/lines.h"
#include "mapdoc/elements/otdels.h"
#include "mapdoc/elements/signs.h"
#include "mapdoc/elements/texts.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/paint/contourpaint.h"
#include "project/checks/checkrun.h"
#include "project/checks/contourchecks.h"
#include "project/checks/geomchecks.h"
#include "project/exchange/zemtables.h"
#include "project/findings/errdbfile.h"
#include "project/findings/errors.h"
#include "project/tables/dbfile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <system_error>
#include <utility>

namespace
{

// Highest codes the lookup tables cover. Each table is made one entry longer, so a code from the
// file is its own index and entry 0 stays unused.
constexpr int32_t signcodecount = 746;
constexpr int32_t linecodecount = 605;
constexpr int32_t textcodecount = 552;
// Types used when a code in the file has no type of its own: the object is reported and still
// read, with this look.
constexpr int32_t defaultsigntype = 2;
constexpr uint8_t defaultlinetype = 70;
constexpr uint8_t defaulttexttype = 2;

// Compartment of the contours that no PODOTDELI row described: kept in the
// map so that the user sees and describes them; "*" keeps it out of lists.
constexpr std::string_view undescribedotdel = "*";

// The key of a contour index entry; searches pass a stack entry.
const tcontourentry &entryof(const void *key)
{
    // The cast goes back in two steps because searches pass the address as a tbaseobj; going from
    // void straight to the derived type would be undefined if the base did not lie at its start.
    return *static_cast<const tcontourentry *>(static_cast<const tbaseobj *>(key));
}

// The key of a line index search.
// A contour that never reached the map: its count goes with it.
struct tcontourdiscard {
    void operator()(tcontour *contour) const
    {
        --contourcounters().contours;
        delete contour;
    }
};

// Coordinates beyond the single range are held at its edge rather than
// converted undefinedly.
float single(double value)
{
    // The limit is a double so that the comparison happens before narrowing: 1e300 becomes about
    // 3.4e38, and values inside the range only lose precision.
    constexpr double limit = std::numeric_limits<float>::max();
    return static_cast<float>(std::clamp(value, -limit, limit));
}

// The number of a coordinate field; false for a text that names no finite
// number ("nan", "inf", or a number beyond the double range), which the
// number reader would take as 0. Other malformed text reads as it does there.
bool finitefield(std::string_view field, double &value)
{
    const std::string_view text = trimmedview(field);
    // from_chars does not take a leading plus, so it is stepped over here; a minus is left for the
    // parse.
    const std::size_t start = !text.empty() && text.front() == '+' ? 1 : 0;
    double parsed = 0;
    const std::errc error = std::from_chars(text.data() + start, text.data() + text.size(), parsed).ec;
    if (error == std::errc::result_out_of_range) {
        // Out of range downwards (a negative exponent) is a number near 0.
        const std::size_t exponent = text.find_first_of("eE");
        // The same error code covers both ends of the range. "1e400" is too large and refused,
        // while "1e-400" has a minus after the exponent letter, passes, and ends up as 0 below.
        const bool tiny = exponent != std::string_view::npos && text.substr(exponent + 1, 1) == "-";
        if (!tiny)
            return false;
    } else if (error == std::errc() && !std::isfinite(parsed))
        return false;
    // The number reader cuts a text to 255 characters; a shorter one it reads
    // with the same parse, where the text starts as a number.
    if (text.size() > 255) {
        value = valdouble(text);
        return true;
    }
    // Index where digits must begin, after one sign at most. For "-5" it is 1 and the value
    // stands; for "+-5" it is also 1 but points at the minus, so the text reads as 0 although the
    // parse succeeded.
    const std::size_t first = start == 0 && !text.empty() && text.front() == '-' ? 1 : start;
    const bool number =
        first < text.size() && ((text[first] >= '0' && text[first] <= '9') || text[first] == '.');
    // Malformed text is not a failure: "abc" gives 0 and "12abc" gives 12, both with a true
    // result.
    value = error == std::errc() && number ? parsed : 0;
    return true;
}

// The first blank-separated field of line, which loses it and the blanks after it.
std::string_view takeview(std::string_view &line)
{
    // Leading blanks are not skipped, so a line that starts with one yields an empty field;
    // callers strip them first. From "7  12" the field is "7" and the line becomes "12".
    const std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos)
        return std::exchange(line, std::string_view());
    const std::string_view field = line.substr(0, blank);
    const std::size_t next = line.find_first_not_of(' ', blank);
    line = next == std::string_view::npos ? std::string_view() : line.substr(next);
    return field;
}

// The line number a contour's list names: the absolute value, held to 32 bits.
int32_t linenumberoftoken(std::string_view token)
{
    const int64_t value = valint64(token);
    if (value <= -int64_t(INT32_MAX) || value >= int64_t(INT32_MAX))
        return INT32_MAX;
    return int32_t(value < 0 ? -value : value);
}

// The declared area as text of at most 8 characters: one decimal when it
// fits, else whole square metres, else in exponent form, never cut.
std::string declaredtext(double area)
{
    // snprintf cuts a huge number to the buffer, but such a text is longer than 8 and the next
    // format is tried. 123456.7 fits as it is, 1234567.8 becomes "1234568", and 123456789 becomes
    // "1.23E+08".
    char buffer[64];
    for (const char *format : {"%.1f", "%.0f", "%.2E", "%.1E", "%.0E"}) {
        std::snprintf(buffer, sizeof buffer, format, area);
        if (std::string_view(buffer).size() <= 8)
            return buffer;
    }
    return buffer;
}

// Walks left branch, entry, right branch, so entries come in ascending identifier order. The
// visitor must not add or remove entries, as the walk holds plain pointers into the tree.
void visitentries(const tavlnode *node, const std::function<void(tcontourentry &)> &visit)
{
    if (!node)
        return;
    visitentries(node->left.get(), visit);
    visit(*static_cast<tcontourentry *>(node->item));
    visitentries(node->right.get(), visit);
}

// Every contour of the index, the first of each entry before the others.
template <class F> void eachcontour(const tcontourindex &index, F visit)
{
    // Contours that repeat an identifier are visited too; a caller that wants just the one that
    // find leads to must use the index's own foreach and the entry's first.
    index.foreach ([&](tcontourentry &entry) {
        if (entry.first)
            visit(entry.first);
        for (tcontour *c : entry.others)
            visit(c);
    });
}

} // namespace

// Contour index.

int32_t tcontourindex::compare(const void *key, const tbaseobj *item) const
{
    // The identifiers are compared, not subtracted: the difference of two 64-bit values can
    // overflow and give the wrong order.
    const int64_t a = entryof(key).id, b = static_cast<const tcontourentry *>(item)->id;
    return a < b ? -1 : (a > b ? 1 : 0);
}

tcontourentry *tcontourindex::find(int64_t id) const
{
    tcontourentry key;
    key.id = id;
    tbaseobj *item = nullptr;
    if (!search(static_cast<const tbaseobj *>(&key), item))
        return nullptr;
    return static_cast<tcontourentry *>(item);
}

tcontourentry *tcontourindex::add(int64_t id, tcontour *contour, bool &duplicate)
{
    // The index keeps the contour in both cases, so the caller must give up its hold on it
    // beforehand. A repeated identifier goes to the others of the existing entry, and lookups by
    // identifier keep leading to the first contour.
    if (tcontourentry *entry = find(id)) {
        duplicate = true;
        entry->others.push_back(contour);
        return entry;
    }
    duplicate = false;
    auto *entry = new tcontourentry;
    entry->id = id;
    entry->first = contour;
    return static_cast<tcontourentry *>(insert(entry));
}

void tcontourindex::foreach (const std::function<void(tcontourentry &)> &visit) const
{
    visitentries(root(), visit);
}

// Line index.

int32_t tlineindex::compare(const void *key, const tbaseobj *item) const
{
    // The key is the number a search looks for, or a line being inserted.
    const int32_t a =
        key == &wanted_ ? wanted_ : static_cast<const tline *>(static_cast<const tbaseobj *>(key))->number;
    const int32_t b = static_cast<const tline *>(item)->number;
    return a < b ? -1 : (a > b ? 1 : 0);
}

tline *tlineindex::find(int32_t number) const
{
    // compare tells a search from an insertion by the address of wanted_, so the number must be
    // put there and that very address passed; the address of a local copy would be read as a
    // tline. This also means that a find changes the index and two must not run at once.
    wanted_ = number;
    tbaseobj *item = nullptr;
    if (!search(&wanted_, item))
        return nullptr;
    return static_cast<tline *>(item);
}

void tlineindex::add(tline *line)
{
    // A repeated number keeps the first line; the tree owns nothing.
    insert(line);
}

// The reader.

tforestreader::tforestreader(std::string filename, tafile &map)
    : filename_(std::move(filename)), currentindex_(&lesoindex_), map_(map)
{
    errors_ = std::make_unique<Terrdbfile>(filename_);
    errors_->zap();
    static constexpr std::array<std::string_view, mistablecount> names = {
        "PODOTDELI", "PODOTDELI1", "WOODTYPE", "COMPOSITE", "HRAJON", "HUNTINGS"};
    // Every expected table starts as missing. cleartablemark takes the mark off by name, and done
    // reports those still marked.
    for (int i = 0; i < mistablecount; ++i)
        mistables_[size_t(i)] = tmistable{true, names[size_t(i)]};
    prepareexchangefields(version_);
}

// The owner field decides who deletes a contour: one with an owner belongs to the map, one without
// is deleted here.
tforestreader::~tforestreader()
{
    try {
        done();
    } catch (...) {
        // A finaliser must not throw; the table reports its own failures.
    }
    // Contours never placed in the map (the cadastre layer's, or all of them
    // when reading stopped early) belong to nobody else.
    for (tcontourindex *index : {&lesoindex_, &cadastreindex_}) {
        // The contours are gathered first and deleted after the walk, so no entry is being visited
        // while its contours go.
        std::vector<tcontour *> orphans;
        eachcontour(*index, [&](tcontour *c) {
            if (!c->owner)
                orphans.push_back(c);
        });
        for (tcontour *c : orphans)
            tcontourdiscard()(c);
    }
}

void tforestreader::done()
{
    if (done_)
        return;
    // Set before anything is written, so that the destructor does not report the tables a second
    // time after an explicit call, even one that threw halfway.
    done_ = true;
    for (const tmistable &t : mistables_) {
        if (!t.missing)
            continue;
        // These two tables are expected from version 2.12 on, so their absence from an older file
        // is no finding.
        if ((t.name == "HRAJON" || t.name == "HUNTINGS") && version_ != zemversion212)
            continue;
        terror e(120);
        e.spara = std::string(t.name);
        append(e);
    }
    errors_->close();
}

void tforestreader::open()
{
    const std::filesystem::path path = findfile(filename_);
    if (progress_) {
        // With a progress window the file is read twice: this first pass counts the lines, so that
        // linecounter_ can serve directly as the position. Without a window the count is not
        // needed and the pass is left out.
        std::ifstream counter(path, std::ios::binary);
        if (!counter)
            throw tgeneralerror("Cannot open file " + filename_);
        std::string text;
        int32_t count = 0;
        while (std::getline(counter, text))
            ++count;
        totallines_ = count;
        progress_->setmaximum(count);
        progress_->setposition(0);
    }
    file_.open(path, std::ios::binary);
    if (!file_)
        throw tgeneralerror("Cannot open file " + filename_);
}

void tforestreader::close()
{
    if (file_.is_open())
        file_.close();
}

// A line of 0 stands for the line being read. Callers that have already read further pass the
// number they kept from the start of the record.
void tforestreader::report(int32_t code, int32_t value, int32_t line)
{
    terror e(code);
    e.ipara = value;
    e.line = line == 0 ? linecounter_ : line;
    append(e);
}

void tforestreader::append(const terror &e)
{
    errors_->append(e);
}

bool tforestreader::nextline()
{
    line_.clear();
    // At the end of the file line_ is left empty and ended_ stays set. Block readers rely on the
    // empty line to stop, and ReadExchangeFile relies on the flag to tell a block that was cut off
    // from one that was closed.
    if (!file_.is_open() || !std::getline(file_, line_)) {
        line_.clear();
        ended_ = true;
        return false;
    }
    // The file is opened in binary mode, so the carriage return of a Windows line end is still
    // there; left in place it would stick to the last field and spoil comparisons with key words.
    if (!line_.empty() && line_.back() == '\r')
        line_.pop_back();
    ++linecounter_;
    progressstep();
    return true;
}

void tforestreader::skipto(std::string_view endkey, bool strip)
{
    // Also stops at the end of the file, with ended_ set, so the caller need not be told whether
    // the end line was found. Without strip, an indented end line is not recognised.
    while (nextline()) {
        std::string rest = line_;
        if (strip)
            stripleading(rest);
        if (takefield(rest) == endkey)
            return;
    }
}

void tforestreader::progressstep()
{
    if (progress_) {
        progress_->setposition(linecounter_);
        // Messages are handled once per line so that the window stays responsive during a long
        // file.
        progress_->pump();
    } else
        pumpmessages();
}

void tforestreader::pump()
{
    if (progress_)
        progress_->pump();
    else
        pumpmessages();
}

void tforestreader::setlabels(std::string_view line1, std::string_view line2)
{
    if (!progress_)
        return;
    progress_->setline1(line1);
    progress_->setline2(line2);
}

void tforestreader::cleartablemark(std::string_view name)
{
    for (tmistable &t : mistables_)
        if (t.name == name)
            t.missing = false;
}

double tforestreader::declaredarea(const tcontour *contour) const
{
    const auto it = declared_.find(contour);
    // A contour with no declared area counts as declared 0, so checkareas compares its whole drawn
    // area with nothing.
    return it == declared_.end() ? 0.0 : it->second;
}

void tforestreader::buildcodetables()
{
    // Turns the type tables round, from type to code into code to type. An entry of -1 means no
    // type has that code; where several types share one, the first keeps it, and codes outside the
    // table are passed over.
    signcodes_.assign(signcodecount + 1, -1);
    linecodes_.assign(linecodecount + 1, -1);
    textcodes_.assign(textcodecount + 1, -1);
    for (int32_t t = 0; t < signtypecount; ++t) {
        const int32_t code = signtypes()[size_t(t)].exchangecode;
        if (code >= 1 && code <= signcodecount && signcodes_[size_t(code)] < 0)
            signcodes_[size_t(code)] = t;
    }
    for (int32_t t = 0; t < linetypecount; ++t) {
        const int32_t code = linetypes()[size_t(t)].exchangecode;
        if (code >= 1 && code <= linecodecount && linecodes_[size_t(code)] < 0)
            linecodes_[size_t(code)] = t;
    }
    // Starts at 1, unlike the signs and lines, so text type 0 is not reached from a code in the
    // file.
    for (int32_t t = 1; t < texttypecount; ++t) {
        const int32_t code = texttypes()[size_t(t)].exchangecode;
        if (code >= 1 && code <= textcodecount && textcodes_[size_t(code)] < 0)
            textcodes_[size_t(code)] = t;
    }
}

int32_t tforestreader::signtypeof(int32_t code) const
{
    // Returns -1 for an unknown code, where the line and text lookups below return their default:
    // readsign needs to see the miss in order to report it before choosing the default itself.
    if (code < 1 || code > signcodecount)
        return -1;
    return signcodes_[size_t(code)];
}

uint8_t tforestreader::linetypeof(int32_t code) const
{
    if (code < 1 || code > linecodecount || linecodes_[size_t(code)] < 0)
        return defaultlinetype;
    return uint8_t(linecodes_[size_t(code)]);
}

uint8_t tforestreader::texttypeof(int32_t code) const
{
    if (code < 1 || code > textcodecount || textcodes_[size_t(code)] < 0)
        return defaulttexttype;
    return uint8_t(textcodes_[size_t(code)]);
}

bool tforestreader::ReadExchangeFile()
{
    buildcodetables();
    prepareexchangefields(version_);
    // The absolute path is kept, so the record of the source does not depend on the current
    // folder.
    map_.exchangefile = enginepath(std::filesystem::absolute(nativepath(filename_)));
    // The tables are closed however the reading ends.
    struct tclosetables {
        // A reference to the member, not a pointer taken over, so that the destructor closes
        // whatever is open at the moment of leaving, by return or by exception.
        std::unique_ptr<tzemproject> &tables;
        ~tclosetables() { tables.reset(); }
    } closetables{tableproject_};
    while (nextline()) {
        setlabels(line_, {});
        std::string rest = line_;
        stripleading(rest);
        const std::string key = takefield(rest);
        // Each block reader stops at its end line; one that met the end of
        // the file instead had the rest of its block cut off.
        if (key == "HEADER") {
            // A false result has two causes. A refused version has already shown its own message;
            // only a file that ended inside the header still needs one.
            if (!readheader()) {
                if (ended_)
                    incomplete("END_HEADER");
                return false;
            }
        } else if (key == "LAYER") {
            readlayer(rest);
            if (ended_)
                return incomplete("END_LAYER");
        } else if (key == "CONTROL") {
            readcontrol();
            if (ended_)
                return incomplete("END_CONTROL");
        } else if (key == "TABLE") {
            const std::string name = takefield(rest);
            readtable(name);
            if (ended_)
                return incomplete("END_TABLE", name);
        } else if (!key.empty())
            report(12, 0);
        // A table the folder refuses has said so once; the rest of the file
        // would be read for nothing.
        if (ttablerun::anyrefused())
            return false;
    }
    // The tables are closed before the map is finished; the guard above then finds nothing left to
    // close.
    tableproject_.reset();
    finishmap();

    setlabels("Проверка на площите"_w, {});
    pump();
    // checkareas reads the net areas, so they are calculated before it runs.
    map_.calcareas(false);
    checkareas();
    map_.calclabelpoints();
    CheckInnerContours(map_, progress_, *errors_);
    CheckContoursAndAreas(map_, progress_, *errors_);
    CheckDatabase(map_, progress_, *errors_);
    CheckDistantContours(map_, progress_, *errors_);
    CheckOverlaps(map_, progress_, *errors_);
    CheckSelfIntersections(map_, progress_, *errors_);

    map_.calcextents();
    map_.setfilename(map_.name);
    // Findings that could not be written leave no project to accept.
    if (ttablerun::anyrefused())
        return false;
    setlabels("Запис на файла"_w, {});
    pump();
    // A map that could not be written (the save has said why) is not an
    // imported project: nothing may register a file that is not there.
    return map_.save(map_.name);
}

// Always returns false, so that the caller can report the cut-off block and leave in one
// statement.
bool tforestreader::incomplete(std::string_view endkey, std::string_view table)
{
    // A table's own finding names it; the other blocks share one that names the end line.
    if (endkey == "END_TABLE")
        append(terror(215, {}, {}, linecounter_, tablekindof(table), 0, 0, 0, table, {}, {}));
    else
        append(terror(15, {}, {}, linecounter_, 0, 0, 0, 0, endkey, {}, {}));
    std::string folder, name, extension;
    splitfilename(filename_, folder, name, extension);
    showmsg(std::string("Файлът "_w) + name + extension + std::string(" е непълен: липсва "_w) +
            std::string(endkey));
    return false;
}

// Header.

void tforestreader::setcoordtype(const std::string &rest)
{
    std::string zone = rest, system, datum;
    nextfield(zone, ',', system);
    nextfield(zone, ',', datum);
    if (trimblanks(system) == "2005")
        map_.csystem = 13;
    static constexpr std::array<std::pair<std::string_view, int32_t>, 6> zones = {
        {{"K3", 0}, {"K5", 1}, {"K7", 2}, {"K9", 3}, {"34", 8}, {"35", 9}}};
    const std::string z = trimblanks(zone);
    // Runs after the test for 2005, so a known zone replaces the 13 set there: "K9" gives 3. A
    // text not in the list leaves csystem alone, and if it is still -1 the end of the header tries
    // to guess it.
    for (const auto &[text, number] : zones)
        if (z == text)
            map_.csystem = number;
}

bool tforestreader::readheader()
{
    while (nextline()) {
        std::string rest = line_;
        stripleading(rest);
        const std::string key = takefield(rest);
        if (key == "END_HEADER") {
            // Guessed only when no COORDTYPE settled it, and only at the end line, because the
            // guess needs the window and the origin from earlier header lines. Zones 3, 5, 7 and 9
            // get the same numbers 0 to 3 as K3 to K9. If the guess fails too, the user is told
            // and reading goes on.
            if (map_.csystem == -1) {
                switch (guessmapzone(map_.extents, map_.originx, map_.originy)) {
                case 3:
                    map_.csystem = 0;
                    break;
                case 5:
                    map_.csystem = 1;
                    break;
                case 7:
                    map_.csystem = 2;
                    break;
                case 9:
                    map_.csystem = 3;
                    break;
                default:
                    break;
                }
            }
            if (map_.csystem == -1)
                showmsg(
                    "Зоната в система 1970 г. не може да се определи. Въведете я ръчно в системата след теста."_w);
            return true;
        }
        if (key == "VERSION") {
            const std::string value = takefield(rest);
            if (value == "2.10")
                version_ = zemversion210;
            else if (value == "2.11")
                version_ = zemversion211;
            else if (value == "2.12")
                version_ = zemversion212;
            else {
                // The finding holds an integer, so a version is stored times a hundred: 2.13
                // becomes 213. The clamp keeps an absurd number within 32 bits.
                report(1, int32_t(std::lround(std::clamp(valdouble(value) * 100, -2e9, 2e9))));
                showmsg(std::string("Грешна версия на файла "_w) + value);
                return false;
            }
            map_.project.zemver = value;
            // Repeated here because the fields prepared earlier were those of the version assumed
            // before this line was read.
            prepareexchangefields(version_);
        } else if (key == "EKNM")
            eknm_ = takefield(rest).substr(0, 5);
        else if (key == "PROGRAM")
            map_.exchangeprogram = rest;
        else if (key == "DATE")
            map_.exchangedate = rest;
        else if (key == "FIRM")
            map_.exchangefirm = rest;
        else if (key == "REFERENCE") {
            const double r1 = valdouble(takefield(rest));
            const double r2 = valdouble(takefield(rest));
            // The first field is the north value, the second the east. An empty map takes them as
            // its origin and needs no shift. A map that has an origin keeps it, and the difference
            // is added to each position read: with an origin north of 1000 and a reference of
            // 1500, every north value grows by 500.
            if (map_.originx != 0 || map_.originy != 0) {
                offsetnorth_ = r1 - map_.originy;
                offseteast_ = r2 - map_.originx;
            } else {
                offsetnorth_ = offseteast_ = 0;
                map_.originy = r1;
                map_.originx = r2;
            }
        } else if (key == "WINDOW") {
            const float w1 = single(valdouble(takefield(rest)));
            const float w2 = single(valdouble(takefield(rest)));
            const float w3 = single(valdouble(takefield(rest)));
            const float w4 = single(valdouble(takefield(rest)));
            map_.extents.Top = w1;
            map_.extents.Left = w2;
            map_.extents.Bottom = w3;
            map_.extents.Right = w4;
        } else if (key == "COORDTYPE")
            setcoordtype(rest);
    }
    // Reached only when the file ends before END_HEADER.
    return false;
}

// Layers.

bool tforestreader::acceptlayer(std::string_view name)
{
    // The file may not have been converted from MIK, so the layer name is compared in both
    // encodings.
    static const std::string cadastermik = wintomik("КАДАСТЪР"_w);
    if (name == "CADASTER" || name == "КАДАСТЪР"_w || name == cadastermik) {
        currentindex_ = &cadastreindex_;
        return true;
    }
    if (name == "LESO") {
        currentindex_ = &lesoindex_;
        return true;
    }
    // A hunting layer leaves currentindex_ as it was, because its contours go straight into their
    // regions and not into an index. The control block and finishmap therefore keep working on the
    // last forest or cadastre layer.
    return name == "HUNTING" && version_ == zemversion212;
}

void tforestreader::readlayer(std::string &rest)
{
    const std::string name = takefield(rest);
    if (!acceptlayer(name)) {
        report(10, 0);
        skipto("END_LAYER", true);
        return;
    }
    const bool hunting = name == "HUNTING";
    // Line numbers count within one layer, so each layer starts an empty index; a contour cannot
    // pick up a line of the same number from an earlier layer.
    lineindex_ = std::make_unique<tlineindex>();
    // The layer's points come in one run: the index is built once at its end.
    tpointbulkload bulk(map_.points());
    nextline();
    // Each record reader returns with line_ already on the first line it did not use, so the loop
    // reads a new line itself only after an unknown or empty one. At the end of the file line_ is
    // empty and the failed nextline ends the loop.
    for (;;) {
        std::string fields = line_;
        stripleading(fields);
        const std::string key = takefield(fields);
        if (key == "END_LAYER") {
            bulk.finish();
            return;
        }
        if (key == "P")
            readpoint(fields);
        else if (key == "S")
            readsign(fields);
        else if (key == "T")
            readtext(fields);
        else if (key == "L")
            readline(fields);
        else if (key == "C")
            readcontour(fields, hunting);
        else {
            if (!key.empty())
                report(109, 0);
            if (!nextline())
                return;
        }
    }
}

bool tforestreader::takeposition(std::string &rest, float &x, float &y)
{
    std::string_view view = rest;
    const bool ok = takeposition(view, x, y);
    // Only the remaining length is used: fields are cut from the front, and an emptied view may no
    // longer point into the string.
    rest.erase(0, rest.size() - view.size());
    return ok;
}

bool tforestreader::takeposition(std::string_view &rest, float &x, float &y)
{
    // North comes before east in the file, so the first field becomes y and the second x. Both are
    // taken before either is judged, so that after a bad number the next field is still the right
    // one, such as the bearing of a sign.
    const std::string_view ytext = takeview(rest);
    const std::string_view xtext = takeview(rest);
    double north = 0, east = 0;
    bool ok = finitefield(ytext, north) && finitefield(xtext, east);
    if (ok) {
        // The shift is added in double precision and before the range test, so that the limit
        // applies to the coordinate that is stored.
        north += offsetnorth_;
        east += offseteast_;
        // Within the single range, and within what the contour overlaps take:
        // beyond it the checks that end the reading could not measure them.
        constexpr double limit = largestoverlapcoordinate;
        static_assert(limit < double(std::numeric_limits<float>::max()));
        ok = std::fabs(north) <= limit && std::fabs(east) <= limit;
    }
    if (!ok) {
        report(123, 0);
        return false;
    }
    x = static_cast<float>(east);
    y = static_cast<float>(north);
    return true;
}

void tforestreader::readpoint(std::string &rest)
{
    const int32_t code = valint(takefield(rest));
    takefield(rest);
    float x = 0, y = 0;
    const bool placed = takeposition(rest, x, y);
    const int32_t number = pointsignnumber(code);
    if (number < 0)
        report(104, code);
    else if (placed) {
        auto sign = std::make_unique<tsign>(uint16_t(number));
        sign->MoveTo(x, y);
        sign->CalcBounds();
        // The map owns the sign only when it accepts it; otherwise the pointer here still holds it
        // and deletes it on leaving.
        if (map_.insertsign(sign.get(), number))
            sign.release();
    }
    nextline();
}

void tforestreader::readsign(std::string &rest)
{
    int32_t code = valint(takefield(rest));
    takefield(rest);
    float x = 0, y = 0;
    const bool placed = takeposition(rest, x, y);
    const double bearing = valdouble(takefield(rest));
    // These two codes are replaced before the lookup, so a finding about them would show the new
    // code.
    if (code == 195)
        code = 542;
    else if (code == 51)
        code = 52;
    int32_t type = signtypeof(code);
    // An unknown sign is kept with the default type, unlike an unknown point in readpoint, which
    // is reported and dropped.
    if (type < 0) {
        report(103, code);
        type = defaultsigntype;
    }
    if (placed) {
        auto sign = std::make_unique<tsign>(uint16_t(type));
        sign->MoveTo(x, y);
        sign->SetAngle(single(bearingtoangle(bearing)));
        sign->CalcBounds();
        if (map_.insertsign(sign.get(), type))
            sign.release();
    }
    nextline();
}

void tforestreader::readtext(std::string &rest)
{
    const int32_t code = valint(takefield(rest));
    takefield(rest);
    float x = 0, y = 0;
    const bool placed = takeposition(rest, x, y);
    const std::string bearing = takefield(rest);
    if (code < 1 || code > textcodecount || textcodes_[size_t(code)] < 0)
        report(101, code);
    auto text = std::make_unique<ttext>(defaulttexttype);
    text->setplacement(0);
    text->MoveTo(x, y);
    // A missing bearing gives angle 0 directly, while a written one, 0 included, goes through the
    // conversion.
    text->SetAngle(bearing.empty() ? 0.0f : single(bearingtoangle(valdouble(bearing))));
    nextline();
    // The body is on the next line and is read even when the text will not be placed; otherwise
    // readlayer would take it for a record of its own.
    std::string body = line_;
    stripleading(body);
    if (!body.empty() && body.front() == '"')
        text->settext(readquoted(body));
    else {
        const std::string kind = takefield(body);
        // The body either starts with the quoted text or has three fields before it: a kind and
        // two that are not used. An unknown kind is reported, but its text is still read.
        if (kind != "P" && kind != "L" && kind != "C" && kind != "S")
            report(102, 0);
        takefield(body);
        takefield(body);
        text->settext(readquoted(body));
    }
    // Texts of code 503 are read through but not put on the map.
    if (code != 503 && placed) {
        const uint8_t type = texttypeof(code);
        text->settexttype(type);
        text->CalcBounds();
        if (map_.inserttext(text.get(), type))
            text.release();
    }
    nextline();
}

void tforestreader::readline(std::string &rest)
{
    int32_t code = valint(takefield(rest));
    const int32_t number = valint(takefield(rest));
    takefield(rest);
    const double width = valdouble(takefield(rest));
    bool strip = false;
    // These two codes stand for types 73 and 74 with the pattern flag set, and the report of
    // unknown codes is skipped for them.
    if (code == 535 || code == 536) {
        code = code == 535 ? 73 : 74;
        strip = true;
    } else if (code < 1 || code > linecodecount || linecodes_[size_t(code)] < 0)
        report(105, code);
    const uint8_t type = linetypeof(code);
    // Kept because the counter moves on with the point lines, while a finding about the line
    // should name the record's first one.
    const int32_t recordline = linecounter_;
    std::unique_ptr<tline> line(newline(&map_.points()));
    line->number = number;
    line->width = single(width);
    line->patterned = strip ? 1 : 0;
    if (code == 175)
        line->storedflag = 0;
    bool any = false;
    while (nextline()) {
        // Read in place: a layer holds most of the file's numbers.
        std::string_view points = line_;
        // find_first_not_of gives npos for a blank line; the smaller of it and the size removes
        // everything instead of running past the end.
        points.remove_prefix(std::min(points.find_first_not_of(' '), points.size()));
        // A line that does not begin with a digit ends the record and stays in line_ for
        // readlayer.
        if (points.empty() || points.front() < '0' || points.front() > '9')
            break;
        while (!points.empty()) {
            const std::size_t semicolon = points.find(';');
            std::string_view part = points.substr(0, semicolon);
            points = semicolon == std::string_view::npos ? std::string_view() : points.substr(semicolon + 1);
            part.remove_prefix(std::min(part.find_first_not_of(' '), part.size()));
            if (part.empty())
                continue;
            // Each part between semicolons has a leading field that is dropped, then north and
            // east. A part with a bad position has been reported by takeposition and is left out;
            // the line goes on with its other points.
            takeview(part);
            float x = 0, y = 0;
            if (!takeposition(part, x, y))
                continue;
            // The points live in the map's shared store and the line keeps only its first and last
            // index there, so nothing else may add points while a line is being read.
            const int32_t index = map_.points().add(x, y);
            if (!any)
                line->firstpoint = index;
            line->lastpoint = index;
            any = true;
        }
    }
    // A line without a point has no place on the map; contours that name it
    // find no line of that number.
    if (!any) {
        report(124, number, recordline);
        return;
    }
    line->calcbounds();
    // The index must get the line before release hands it to the map. When a number repeats, both
    // lines are drawn but contours find the first.
    lineindex_->add(line.get());
    map_.insertline(line.release(), type);
}

void tforestreader::readcontour(std::string &rest, bool hunting)
{
    takefield(rest);
    const std::string identifier = takefield(rest);
    // The label point is placed anew once the map is finished: a bad one is
    // reported and the contour kept.
    float x = 0, y = 0;
    takeposition(rest, x, y);
    // The same object seen as its own type, for the hunting fields below. The smart pointer beside
    // it is the owner, and this one is null for other contours.
    thuntcontour *huntcontour = hunting ? newlovcontour() : nullptr;
    std::unique_ptr<tcontour, tcontourdiscard> contour(hunting ? huntcontour : newpodcontour());
    // A hunting identifier has several parts and is taken apart by parsehuntid further down, so it
    // has no single number to keep.
    const int64_t id = hunting ? 0 : valint64(identifier);
    // A marker: finishmap takes a contour that still has this name as one that no table row
    // described.
    contour->name = std::string(notdescribed);
    contour->exchangenumber = id;
    contour->labelx = x;
    contour->labely = y;

    // The links are collected first and attached only when the whole list is known to be good, so
    // a contour that is dropped leaves nothing behind on its lines.
    std::vector<tlinelink> links;
    bool missing = false;
    while (nextline()) {
        std::string_view numbers = line_;
        numbers.remove_prefix(std::min(numbers.find_first_not_of(' '), numbers.size()));
        if (numbers.empty() || (numbers.front() != '-' && (numbers.front() < '0' || numbers.front() > '9')))
            break;
        while (!numbers.empty()) {
            const std::string_view token = takeview(numbers);
            if (token.empty())
                continue;
            const int32_t number = linenumberoftoken(token);
            tline *line = lineindex_->find(number);
            if (!line) {
                report(106, number);
                missing = true;
                continue;
            }
            tlinelink link{line, 1};
            // The direction of the first line is unknown until the second shows which of its ends
            // they share. Pairing 1 means the two starts meet, 2 the first's start and the
            // second's end, 3 the first's end and the second's start, and otherwise the two ends
            // meet. With 1 the first runs backward and the second forward.
            if (links.size() == 1) {
                double distance = 0;
                const int32_t pairing = links[0].line->nearestends(*line, distance);
                if (pairing == 1 || pairing == 2)
                    links[0].forward = 0;
                link.forward = pairing == 1 || pairing == 3 ? 1 : 0;
            } else if (links.size() > 1) {
                const tlinelink &last = links.back();
                // From the third line on, the ring's free end is fixed by the last link, and the
                // new line is turned so that its nearer end comes first. If its first point is 0
                // away and its last 40, it runs forward; equal distances give backward.
                const tfloatpoint end =
                    last.line->pointat(last.forward ? last.line->lastpoint : last.line->firstpoint);
                const tfloatpoint a = line->pointat(line->firstpoint), b = line->pointat(line->lastpoint);
                const double da = std::hypot(double(a.x) - end.x, double(a.y) - end.y);
                const double db = std::hypot(double(b.x) - end.x, double(b.y) - end.y);
                link.forward = db > da ? 1 : 0;
            }
            links.push_back(link);
        }
    }
    if (links.empty()) {
        report(108, int32_t(hunting ? valint(identifier) : id), linecounter_ - 1);
        return;
    }
    // Without one of its lines the ring would have a gap, so the contour is dropped; each absent
    // line has been reported above.
    if (missing)
        return;
    for (const tlinelink &link : links)
        contour->appendlink(link.line, link.forward != 0);

    if (hunting) {
        const thuntid parts = parsehuntid(identifier);
        huntcontour->prefix = parts.prefix;
        huntcontour->region = parts.region;
        huntcontour->subnumber = parts.subnumber;
        huntcontour->areanumber = parts.areanumber;
        huntcontour->contournumber = parts.contournumber;
        tlovrajon *region = nullptr;
        // The region is made the first time a contour names it, and later contours with the same
        // region and subnumber join it.
        if (!map_.findlovrajon(parts.region, parts.subnumber, region))
            region = map_.addlovrajon(parts.region, parts.subnumber);
        region->addcontour(huntcontour);
        // A line may occur twice in one ring; the test keeps the contour from being listed twice
        // on it. Unlike other contours, a hunting contour has its place at once, so its lines may
        // learn of it here.
        for (const tlinelink &link : links)
            if (!link.line->usedbycontour(huntcontour))
                link.line->addcontour(huntcontour);
        contour.release();
        return;
    }
    // Lines learn of the contour only once it is placed in the map (finishmap),
    // so that a contour left unplaced never stays behind in a line's list.
    bool duplicate = false;
    // Ownership passes to the index even for a repeated identifier, so the contour must not be
    // used through the old pointer afterwards.
    currentindex_->add(id, contour.release(), duplicate);
    if (duplicate)
        report(107, int32_t(id));
}

// Control block.

void tforestreader::readcontrol()
{
    while (nextline()) {
        std::string rest = line_;
        stripleading(rest);
        const std::string key = takefield(rest);
        if (key == "END_CONTROL")
            return;
        if (key != "CONTUR_SURROUND" && key != "CONTUR_AREA")
            continue;
        const std::string idtext = trimblanks(takefield(rest)).substr(0, 10);
        const int64_t id = valint64(idtext);
        // Searches the index of the last forest or cadastre layer, so the control block must
        // follow the layer it describes. With a repeated identifier the values go to the first
        // contour.
        tcontourentry *entry = currentindex_->find(id);
        if (!entry || !entry->first) {
            report(11, int32_t(id));
            continue;
        }
        if (key == "CONTUR_SURROUND") {
            tcontour *c = entry->first;
            if (!c->parent)
                c->parent = newparentref();
            // For now the subcompartment holds the exchange identifier of the surrounding contour,
            // not a name. finishmap exchanges it for the real compartment and name once all
            // contours have theirs.
            c->parent->compartment.clear();
            c->parent->subcompartment = trimblanks(takefield(rest)).substr(0, 10);
        } else
            declared_[entry->first] = valdouble(takefield(rest));
    }
}

// After the last line.

void tforestreader::finishmap()
{
    if (tcontourentry *outline = currentindex_->find(enterpriseoutline); outline && outline->first) {
        tcontour *c = outline->first;
        // A table row may have placed the outline already; it must leave that list before it is
        // linked into compartment 999, since a contour sits in one list at a time.
        if (c->owner)
            c->owner->unlink(c);
        totdel *entry = nullptr;
        if (!map_.findotdel("999", entry))
            entry = map_.addotdel("999");
        // The outline is named by the code from the header's EKNM line, which also takes away the
        // marker, so the loop below does not report it as undescribed.
        c->name = eknm_;
        map_.insertcontour(entry, c);
    }

    currentindex_->foreach ([this](tcontourentry &entry) {
        if (!entry.first)
            return;
        entry.first->calcbounds();
        // One finding for each identifier, as only the first contour is looked at. The marker is
        // cleared so that it does not show up as a name on the map.
        if (entry.first->name == notdescribed) {
            append(terror(114, {}, {}, 0, 0, int32_t(entry.id), 0, 0, {}, {}, {}));
            entry.first->name.clear();
        }
    });

    // Contours no row described stay in the map, named by their identifier.
    eachcontour(lesoindex_, [this](tcontour *c) {
        // Only the forest index is walked: a cadastre contour without an owner stays out of the
        // map and is deleted with the reader. Repeats of an identifier are included, so they
        // become visible to the user as well.
        if (c->owner)
            return;
        totdel *entry = nullptr;
        if (!map_.findotdel(undescribedotdel, entry))
            entry = map_.addotdel(undescribedotdel);
        c->name = std::to_string(c->exchangenumber).substr(0, tcontour::namecapacity);
        map_.insertcontour(entry, c);
    });

    for (tcontourindex *index : {&lesoindex_, &cadastreindex_})
        eachcontour(*index, [](tcontour *c) {
            // Lines are told of a contour only if it has an owner. A contour without one will be
            // deleted by the destructor, and a line that listed it would be left with a dangling
            // pointer.
            if (!c->owner)
                return;
            for (const tlinelink &link : c->ring())
                if (link.line && !link.line->usedbycontour(c))
                    link.line->addcontour(c);
            c->calcbounds();
        });

    tfloatrect box;
    for (int32_t i = 0; i < map_.otdels().count(); ++i) {
        totdel *entry = map_.otdels().at(i);
        box = tfloatrect{};
        otdelbounds(*entry, box);
        entry->labelx = (box.Left + box.Right) / 2;
        entry->labely = (box.Top + box.Bottom) / 2;
    }
    setlinelevels(map_);

    for (int32_t i = 0; i < map_.otdels().count(); ++i) {
        const totdel *entry = map_.otdels().at(i);
        for (tcontour *c = entry->contours; c; c = c->next) {
            if (!c->parent)
                continue;
            // Copied because the fields of the reference are overwritten below. Until then the
            // text is an identifier: "125" is looked up as 125, and the reference ends up with
            // that contour's compartment and name. If nothing is found, the user sees the contour
            // and the identifier, and the reference keeps the text.
            const std::string surround = c->parent->subcompartment;
            tcontourentry *found = currentindex_->find(valint64(surround));
            if (found && found->first) {
                c->parent->compartment = found->first->compartment;
                c->parent->subcompartment = found->first->name;
            } else
                showmsg(entry->name + "/" + miktowin(c->name) + " " + surround);
        }
    }
    map_.calclabelpoints();
    // Runs last, when all contours that belong to the map have been placed and their lines know
    // them.
    map_.linkinnercontours();
}

void tforestreader::checkareas()
{
    for (int32_t i = 0; i < map_.otdels().count(); ++i) {
        const totdel *entry = map_.otdels().at(i);
        if (progress_)
            progress_->setline2(entry->name);
        for (const tcontour *c = entry->contours; c; c = c->next) {
            const double drawn = c->netarea;
            const double declared = declaredarea(c);
            // A difference equal to the limit is already reported. Because a missing declaration
            // counts as 0, a contour without one is reported once its drawn area reaches the
            // limit.
            if (std::fabs(drawn - declared) >= maxdeclaredareadiff) {
                terror e(110);
                // The texts are cut to the widths of the finding's fields, so a long compartment
                // or contour name is shortened in the table.
                e.otdel = findingotdel(entry->name).substr(0, terror::otdelwidth);
                e.pod = findingpod(*c).substr(0, terror::podwidth);
                e.ipara = int32_t(c->exchangenumber);
                e.rpara = drawn;
                // The finding's one real number holds the drawn area, so the declared area travels
                // as text in pod1; that is why declaredtext keeps to 8 characters.
                e.pod1 = declaredtext(declared);
                append(e);
            }
            pump();
        }
    }
}
