// The cadastral exchange file reader: grammar, HEADER, main loop, the steps
// after the last line, the reading log and the TABLE dispatch.
#include "cadastre/import/tincadfile.h"

#include "cadastre/files/afilec.h"
#include "cadastre/import/cadtable.h"
#include "cadastre/register/temptables.h"
#include "foundation/ask.h"
#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/dates.h"
#include "foundation/progress.h"
#include "foundation/pump.h"
#include "foundation/strutil.h"
#include "geodesy/csystem.h"
#include "layers/mapframe.h"
#include "mapdoc/nomenclature/nomfile.h"
#include "mapdoc/nomenclature/nomtables.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <utility>

#include <unistd.h>

namespace fs = std::filesystem;

namespace cadimport
{

// Grammar helpers.

std::string upperlatin(std::string_view text)
{
    // Only the bytes a to z change, so Cyrillic letters in a single-byte code page pass through
    // untouched and the text can still be converted afterwards, as readheader does.
    std::string out(text);
    for (char &c : out)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return out;
}

// Only spaces are cut. A tab stays, and a line of nothing but spaces becomes empty.
void stripleft(std::string &line)
{
    size_t i = 0;
    while (i < line.size() && line[i] == ' ')
        ++i;
    line.erase(0, i);
}

// Cuts the first word off the line and returns it. The blanks after it go too, so the line then
// starts at the next word and repeated calls walk along the fields; an exhausted line gives an
// empty token.
std::string taketoken(std::string &line)
{
    stripleft(line);
    std::string token;
    nexttoken(line, ' ', token);
    stripleft(line);
    return token;
}

double readreal(std::string_view text)
{
    text = trimmedview(text);
    // std::from_chars refuses a leading plus sign, so it is removed first.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double value = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    // Text that is no number, a value out of range, an infinity or a NaN all give 0, so the caller
    // can't tell these from a written zero. Conversion stops at the first character that doesn't
    // fit: "12.5m" gives 12.5.
    if (r.ec != std::errc() || !std::isfinite(value))
        return 0;
    return value;
}

// Works like readreal but for whole numbers: "+15" gives 15, "12.7" gives 12, and text without
// digits or a number too large for 64 bits gives 0.
int64_t readinteger(std::string_view text)
{
    text = trimmedview(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    int64_t value = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    if (r.ec != std::errc())
        return 0;
    return value;
}

// Versions are compared as hundredths, so 4.03 in the file is 403 here. 210 is absent on purpose
// of the check in readheader, which answers it with a message of its own.
bool knownversion(int32_t version)
{
    switch (version) {
    case 100:
    case 200:
    case 300:
    case 301:
    case 302:
    case 303:
    case 400:
    case 401:
    case 402:
    case 403:
        return true;
    default:
        return false;
    }
}

tcadreaderoptions &cadreaderoptions()
{
    // One set of options for the whole process, made on the first call. It is returned by
    // reference, so a change made through it is seen by later readings.
    static tcadreaderoptions options;
    return options;
}

tlogopener &cadlogopener()
{
    // Holds no function until one is assigned, which is why read tests it before calling. The
    // function gets the log's file name and returns an error text, empty on success.
    static tlogopener opener;
    return opener;
}

std::map<std::string, ttablefactory, std::less<>> &cadtablereaders(bool cadvariant)
{
    // Two separate registries, so the same table name can have a different reader in each variant.
    // The transparent std::less<> lets maketable look up by string_view without building a string.
    static std::map<std::string, ttablefactory, std::less<>> cad, zem;
    return cadvariant ? cad : zem;
}

// When the code is not in the map, stored keeps what the caller had in it.
bool tcodemapping::find(std::string_view filecode, std::string &stored) const
{
    const auto it = map_.find(filecode);
    if (it == map_.end())
        return false;
    stored = it->second;
    return true;
}

// The reading log.

bool ttempdbf::Init(const std::string &filename)
{
    // Closes a log still open from an earlier use, so the object can be started again with another
    // name.
    Done();
    filename_ = filename;
    // Binary mode keeps the "\r\n" of writeline as written on any platform. An existing log of
    // that name is emptied.
    out_.open(filename, std::ios::binary | std::ios::trunc);
    return out_.is_open();
}

void ttempdbf::writeline(std::string_view text)
{
    // With no open file the line is dropped silently. A log that could not be created therefore
    // doesn't stop the reading, and read ignores the result of Init.
    if (out_.is_open())
        out_ << text << "\r\n";
}

void ttempdbf::Done()
{
    if (out_.is_open())
        out_.close();
}

// The reader.

TinCadfile::TinCadfile(const std::string &filename, bool detect, tprogress *progress,
                       cadfiles::tafilec *target)
    : filename_(filename), target_(target), progress_(progress)
{
    // Without detection codepage_ keeps its initial value, and tomik works from that.
    if (detect)
        codepage_ = textcodepage(filename);
}

TinCadfile::~TinCadfile()
{
    // The temporary tables exist only if documents() or addresses() was called, so each is erased
    // only when it was made.
    if (documents_)
        documents_->erase();
    if (addresses_)
        addresses_->erase();
}

namespace
{
// A name no other reading of this process or another uses at the same time.
std::string tempbase(char kind)
{
    // The serial is shared by the kinds: in process 4711 the first two names could be D4711_1 and
    // A4711_2. The process number separates programs running side by side.
    static int32_t serial = 0;
    return std::string(1, kind) + std::to_string(::getpid()) + "_" + std::to_string(++serial);
}
} // namespace

cadreg::tdocsdbfile &TinCadfile::documents()
{
    // Made on first use and emptied at once, so a file without such rows creates no temporary
    // table. Later calls return the same table with its rows; it lives until the reader is
    // destroyed.
    if (!documents_) {
        documents_ = std::make_unique<cadreg::tdocsdbfile>(tempbase('D'));
        documents_->zap();
    }
    return *documents_;
}

cadreg::taddrdbfile &TinCadfile::addresses()
{
    if (!addresses_) {
        addresses_ = std::make_unique<cadreg::taddrdbfile>(tempbase('A'));
        addresses_->zap();
    }
    return *addresses_;
}

// Opens the file, counts its lines for the progress range and leaves it open at the start. It has
// to succeed before read, which doesn't open the file itself: with no open file nextline returns
// false at once and read would finish without having read a line.
bool TinCadfile::countlines()
{
    file_.close();
    file_.clear();
    file_.open(filename_, std::ios::binary);
    if (!file_.is_open())
        return false;
    linecount_ = 0;
    std::string s;
    while (std::getline(file_, s))
        ++linecount_;
    // Counting ran into the end of the file and left the stream failed. seekg does nothing on a
    // failed stream, so the state must be cleared before going back to the start.
    file_.clear();
    file_.seekg(0);
    if (progress_)
        progress_->setrange(linecount_);
    linenumber_ = 0;
    return true;
}

void TinCadfile::closefile()
{
    file_.close();
}

// Moves to the next line and keeps linenumber_ in step, counted from 1, so messages can name the
// current line. At the end of the file line_ is left empty rather than holding the last line.
bool TinCadfile::nextline()
{
    line_.clear();
    if (!file_.is_open() || !std::getline(file_, line_))
        return false;
    // The file is opened in binary mode, so the carriage return of a Windows line end is still
    // there and would stick to the last word.
    if (!line_.empty() && line_.back() == '\r')
        line_.pop_back();
    ++linenumber_;
    if (progress_)
        progress_->stepit();
    // Lets the window messages through once a line, so the program keeps responding during a long
    // reading.
    pumpmessages();
    return true;
}

void TinCadfile::log(std::string_view text)
{
    log_.writeline(text);
}

void TinCadfile::showmessage(std::string_view text)
{
    // The progress window stays as it is: the message is modal over it.
    plainmessage(text);
}

// Starts with the line after the current one, so it must not be called when line_ is already the
// end line: it would run on to the next such line or to the end of the file. The key is given in
// capitals, while the file may use either case.
void TinCadfile::skipto(std::string_view endkey)
{
    while (nextline()) {
        // A copy is cut up, so line_ still holds the whole end line on return.
        std::string rest = line_;
        if (upperlatin(taketoken(rest)) == endkey)
            return;
    }
}

void TinCadfile::skiptable()
{
    skipto("END_TABLE");
}

// Codepage 1 is Windows-1251 and 2 is CP866; with another value the text is taken as it is.
std::string TinCadfile::tomik(std::string_view text) const
{
    switch (codepage_) {
    case 1:
        return wintomik(text);
    case 2:
        return cp866tomik(text);
    default:
        return std::string(text);
    }
}

// Copies the district's table files to a temporary folder before they are emptied. kept_ pairs
// each original with its copy, for restoreregister to put back or dropregister to throw away.
void TinCadfile::keepregister(cadfiles::tzeml &zeml)
{
    dropregister();
    if (!zeml.tables())
        return;
    std::error_code ec;
    const fs::path folder = fs::temp_directory_path(ec) / ("kvkeep" + tempbase('R'));
    fs::create_directories(folder, ec);
    if (ec)
        return;
    keptfolder_ = folder.string();
    int32_t n = 0;
    for (cadreg::tcaddbfile *t : zeml.tables()->all()) {
        // The table is closed first, so that its files are copied while it isn't holding them
        // open.
        t->close();
        // Both spellings of the extensions are tried because file names may be case sensitive. A
        // file that doesn't exist, such as the memo file of a table without one, is passed over.
        for (const char *ext : {".dbf", ".DBF", ".dbt", ".DBT"}) {
            const fs::path file = t->filename() + ext;
            if (!fs::exists(file, ec))
                continue;
            // The running number keeps copies apart even when two tables in different folders
            // share a name.
            const fs::path copy = folder / (std::to_string(++n) + ext);
            fs::copy_file(file, copy, ec);
            if (!ec)
                kept_.emplace_back(file.string(), copy.string());
        }
    }
}

void TinCadfile::restoreregister()
{
    // Nothing was set aside unless the user chose to replace, so after a failed merge this returns
    // here and the rows already added stay.
    if (kept_.empty())
        return;
    // The tables are closed before their files are overwritten underneath them.
    if (target_)
        if (cadfiles::tzeml *zeml = target_->currentzeml(); zeml && zeml->tables())
            for (cadreg::tcaddbfile *t : zeml->tables()->all())
                t->close();
    std::error_code ec;
    for (const auto &[file, copy] : kept_)
        fs::copy_file(copy, file, fs::copy_options::overwrite_existing, ec);
    dropregister();
}

void TinCadfile::dropregister()
{
    kept_.clear();
    // The folder name is empty when nothing is kept, so calling this again does no harm.
    if (!keptfolder_.empty()) {
        std::error_code ec;
        fs::remove_all(keptfolder_, ec);
        keptfolder_.clear();
    }
}

bool TinCadfile::read()
{
    // Guards run in reverse order of declaration: keep restores or drops the register first, then
    // the log is closed. Both also run when an exception leaves read.
    struct tcloselog {
        ttempdbf &log;
        ~tcloselog() { log.Done(); }
    } closelog{log_};
    // A replacing reading that does not finish gives the district its old
    // register back.
    struct tkeep {
        TinCadfile &reader;
        bool finished = false;
        ~tkeep()
        {
            if (finished)
                reader.dropregister();
            else
                reader.restoreregister();
        }
    } keep{*this};

    // Said once a run: the nomenclature stays the same from one reading to
    // the next, and the reading goes on either way.
    static bool toldoldnom = false;
    // The flag is only set when the nomenclature really is in the old format, because && evaluates
    // std::exchange last.
    if (linetypes()[2].exchangecode == 2 && !std::exchange(toldoldnom, true)) {
        char scale[32];
        std::snprintf(scale, sizeof scale, "%.0f", double(mapscale()));
        showmessage(scale + std::string(".NOM файла е стар формат"_w));
    }
    buildtypemaps();
    // The log takes the target's name when it has one, otherwise the name of the file read, with
    // the extension changed: "plan.cad" gives "plan.txt".
    const std::string base = target_ && !target_->name().empty() ? target_->name() : filename_;
    log_.Init(fs::path(base).replace_extension(".txt").string());
    log(std::string("Протокол от четене на "_w) + filename_ + std::string(" на "_w) + todaytext());

    bool result = true;
    while (nextline()) {
        // The whole line is put in capitals before it is split, so the parameters that readlayer,
        // readcontrol and readtable receive are in capitals too.
        std::string rest = upperlatin(line_);
        const std::string key = taketoken(rest);
        if (key == "HEADER") {
            if (!readheader()) {
                result = false;
                break;
            }
            // Built a second time because the header may have changed the version, the producer
            // flag or the loaded nomenclature since the first call.
            buildtypemaps();
        } else if (key == "LAYER") {
            // The block readers take their parameters from line_, so the keyword is cut off first.
            // readtable is called the same way.
            line_ = rest;
            readlayer();
        } else if (key == "CONTROL") {
            readcontrol(taketoken(rest));
        } else if (key == "TABLE") {
            line_ = rest;
            readtable();
        } else if (!key.empty()) {
            // Only this line is reported. The lines inside an unknown block come through the same
            // loop and are reported one by one; blank lines pass without a word.
            log(std::string("Непознат блок "_w) + key + std::string(" в ред "_w) +
                std::to_string(linenumber_));
        }
    }
    if (result && target_)
        finish();
    // Set only after finish has returned, so an exception in the closing steps also gives the
    // district its old register back.
    keep.finished = result;
    if (!quiet && openlog && cadlogopener()) {
        const std::string error = cadlogopener()(log_.filename());
        if (!error.empty())
            showmessage(error);
    }
    return result;
}

// The steps build on each other: references are resolved before the extents are calculated, and
// the full extents are copied from that result.
void TinCadfile::finish()
{
    resolvecuts();
    afterread();
    target_->calcextents(nullptr, false);
    target_->setfullextents(target_->extents());
    target_->markchanged();
    target_->setlevels(true, progress_);
    target_->testtables(progress_);
}

// Returns true only at END_HEADER with a district chosen. Refusal by the user, a wrong version, a
// read-only base or a file that ends inside the header give false, and read then stops and
// restores a replaced register.
bool TinCadfile::readheader()
{
    merge = false;
    bool district = false;
    while (nextline()) {
        std::string rest = tomik(upperlatin(line_));
        stripleft(rest);
        // Kept before the key is cut off, so the log shows the whole line, converted back to
        // Windows-1251.
        const std::string shown = rest;
        const std::string key = taketoken(rest);
        if (key == "END_HEADER") {
            if (!district)
                log("Липсва ЕКНМ на населено място"_w);
            return district;
        }
        log(miktowin(shown));
        const std::string at = std::string(" на ред "_w) + std::to_string(linenumber_);
        if (key == "VERSION") {
            const std::string value = taketoken(rest);
            if (target_)
                target_->source = (cadvariant_ ? "CAD " : "ZEM ") + value;
            // Rounding matters because a decimal fraction times 100 can land just beside the whole
            // number: "4.03" has to become 403 and not be cut to 402.
            const int32_t v = int32_t(std::lround(readreal(value) * 100));
            if (knownversion(v)) {
                version_ = v;
            } else if (v == 210) {
                log(std::string("Грешна версия "_w) + value + at);
                showmessage(std::string("Грешна версия "_w) + value + std::string(" на файла"_w));
                return false;
            } else {
                version_ = 500;
                log(std::string("Грешна версия "_w) + value + at);
                showmessage(std::string("Грешна версия на файла"_w) + value);
                return false;
            }
        } else if (key == "EKNM" || key == "EKATTE") {
            // Without a target the line is ignored, district stays false and the header fails at
            // END_HEADER.
            if (!target_)
                continue;
            const std::string code = taketoken(rest);
            target_->setzeml(code);
            cadfiles::tzeml *zeml = target_->currentzeml();
            if (!zeml)
                return false;
            zeml->reopen(target_->name());
            district = true;
            // A district that already has data needs a decision. A quiet reading can only merge,
            // after one question; otherwise the choice is 0 for cancel, 1 for replace and 2 for
            // merge, and the last two are confirmed once more.
            if (!zeml->isempty()) {
                const std::string add =
                    std::string("Желаете ли да добавите към данните за "_w) + zeml->name + "?";
                if (quiet) {
                    if (showmsgdlg(add, mtConfirmation, mbYesNo, 0) != mrYes)
                        return false;
                    merge = true;
                } else {
                    const int choice = askchoice(
                        std::string("В директорията вече има данни за землището "_w) + zeml->name,
                        {std::string("Отказ"_w), std::string("Заместваване"_w), std::string("Смесване"_w)},
                        1);
                    if (choice == 1) {
                        if (showmsgdlg("Сигурни ли сте, че искате да изтриете старите данни?"_w,
                                       mtConfirmation, mbYesNo, 0) != mrYes)
                            return false;
                        // The copy must be taken before zap empties the tables, as it is what a
                        // reading that fails later is restored from.
                        keepregister(*zeml);
                        zeml->zap();
                        merge = false;
                    } else if (choice == 2) {
                        if (showmsgdlg(add, mtConfirmation, mbYesNo, 0) != mrYes)
                            return false;
                        merge = true;
                    } else {
                        return false;
                    }
                }
            }
            if (zeml->isreadonly()) {
                showmessage("Базата данни е Readonly"_w);
                return false;
            }
        } else if (key == "PROGRAM") {
            // An empty producer in the options switches the remapping off. Otherwise the rest of
            // the line must equal it, apart from the case of Latin letters and outer blanks.
            const std::string &producer = cadreaderoptions().producer;
            producerremap_ = !producer.empty() && upperlatin(trimblanks(rest)) == upperlatin(producer);
        } else if (key == "SCALE") {
            const std::string value = taketoken(rest);
            // The first two characters are the "1:" of the scale, so "1:1000" gives 1000. A
            // shorter value gives 0. The nomenclature is reloaded only when the result differs
            // from the current map scale.
            const double scale = value.size() > 2 ? readreal(std::string_view(value).substr(2)) : 0;
            if (scale != double(mapscale()))
                reloaddefaultnom();
        } else if (key == "REFERENCE") {
            if (!target_)
                continue;
            // The file gives north before east, while the target holds east in originx and north
            // in originy. An origin with both values 0 counts as not yet set.
            const double north = readreal(taketoken(rest));
            const double east = readreal(taketoken(rest));
            if (target_->originx != 0 || target_->originy != 0) {
                eastoffset_ = target_->originx - (east + eastoffset_);
                northoffset_ = target_->originy - (north + northoffset_);
            } else {
                target_->originx = east + eastoffset_;
                target_->originy = north + northoffset_;
            }
        } else if (key == "WINDOW") {
            if (!target_)
                continue;
            // Two corners, each north before east: the first becomes Top and Left, the second
            // Bottom and Right. The offsets are applied as they stand at this line, so a REFERENCE
            // counts here only if it came earlier.
            const double n1 = readreal(taketoken(rest));
            const double e1 = readreal(taketoken(rest));
            const double n2 = readreal(taketoken(rest));
            const double e2 = readreal(taketoken(rest));
            tfloatrect r;
            r.Left = float(e1 + eastoffset_);
            r.Top = float(n1 + northoffset_);
            r.Right = float(e2 + eastoffset_);
            r.Bottom = float(n2 + northoffset_);
            target_->setextents(r);
        } else if (key == "COORDTYPE") {
            if (target_)
                setcoordtype(rest);
        }
    }
    // The file ended before END_HEADER.
    return false;
}

// Takes three comma-separated fields: the first must begin a system's long name and the third must
// equal its zone name, while the second is read only to get past it. Needs a target, which
// readheader checks.
void TinCadfile::setcoordtype(std::string rest)
{
    std::string first, second, third;
    cutcommafield(rest, first);
    cutcommafield(rest, second);
    cutcommafield(rest, third);
    first = upperlatin(trimblanks(first));
    third = upperlatin(trimblanks(third));
    for (int32_t i = firstcoordsys; i <= lastcoordsys; ++i) {
        // A negative index stands for no system, so it can't be looked up.
        if (i < 0)
            continue;
        const Tprojection &p = coordsys(i);
        const std::string name = upperlatin(cp1251::uppercase(p.longname));
        if (name.compare(0, first.size(), first) == 0 && upperlatin(cp1251::uppercase(p.zonename)) == third)
            target_->setcsystem(i);
    }
    // Guessing is the last resort, for a target that had no system before and found no match here.
    if (target_->csystem() < 0)
        target_->guesssystem();
}

// The TABLE dispatch.

namespace
{
// The first kind is read, the second is read unless oldproperties is set, and the third is passed
// over without a line in the log.
enum class troute { reader, readerskippedold, skipped };

struct troutedtable {
    std::string_view name;
    troute route;
};

// Names are matched in capitals and in full. A name missing here is logged as unknown, and so is
// one marked for reading that has no factory in cadtablereaders, so a new table needs both
// entries.
constexpr troutedtable cadtables[] = {
    {"IMOTI", troute::reader},
    {"POZEML_IMOTI", troute::reader},
    {"POZEMLIMOTI", troute::reader},
    {"ZEMIMOTI", troute::readerskippedold},
    {"OGRPIMO", troute::readerskippedold},
    {"SERVITUTI", troute::readerskippedold},
    {"SOBSTVENOST", troute::reader},
    {"PRAVA", troute::reader},
    {"PERSONS", troute::reader},
    {"SGRADI", troute::readerskippedold},
    {"ULIC", troute::reader},
    {"MESTNOSTI", troute::reader},
    {"IZDATELI", troute::reader},
    {"REGCONTURI", troute::readerskippedold},
    {"OTREGDANE", troute::readerskippedold},
    {"ZAPOVEDI", troute::reader},
    {"APARTS", troute::readerskippedold},
    {"DOCS", troute::reader},
    {"ADDRESS", troute::reader},
    {"HISTORY", troute::readerskippedold},
    {"CADRAJON", troute::skipped},
    {"PRIMESTA", troute::skipped},
    {"SECHENIA", troute::skipped},
    {"CODMER", troute::skipped},
    {"REGRAJON", troute::skipped},
    {"ZAPODOBR", troute::skipped},
    {"PODOTDELI", troute::skipped},
    {"GORIMOTI", troute::skipped},
    {"KATEGORIA", troute::skipped},
    {"IMOTKATEG", troute::skipped},
};

// The ZEM variant routes some names differently: SGRADI and HISTORY, for example, are read here
// even when oldproperties is set.
constexpr troutedtable zemtables[] = {
    {"IMOTI", troute::reader},       {"ZEMIMOTI", troute::reader},       {"PODOTDELI1", troute::reader},
    {"SOBSTVENOST", troute::reader}, {"DOCS1", troute::reader},          {"PERSONS", troute::reader},
    {"DOCS", troute::reader},        {"MESTNOSTI", troute::reader},      {"IZDATELI", troute::reader},
    {"ULIC", troute::reader},        {"NISKINIVA", troute::reader},      {"SGRADI", troute::reader},
    {"DOGOVORI", troute::reader},    {"SERV", troute::readerskippedold}, {"HISTORY", troute::reader},
    {"PODOTDELI", troute::skipped},  {"OGR", troute::skipped},           {"SKICI", troute::skipped},
    {"GORIMOTI", troute::skipped},   {"RESTRICTIONS", troute::skipped},  {"PROMENI", troute::skipped},
    {"ACTS", troute::skipped},       {"TEJESTI", troute::skipped},       {"IPOTEKI", troute::skipped},
    {"REMARKS", troute::skipped},    {"PROTOCOL1", troute::skipped},     {"OPERATORI", troute::skipped},
    {"DOCTYPE", troute::skipped},    {"PROTOCOL", troute::skipped},      {"HISTORY1", troute::skipped},
};

template <size_t N> const troutedtable *findroute(const troutedtable (&list)[N], std::string_view name)
{
    // The result points into a constant table and stays valid for the whole run; null means the
    // name is not listed.
    for (const troutedtable &t : list)
        if (t.name == name)
            return &t;
    return nullptr;
}

// The reader of a routed table, or null when it has none yet.
std::unique_ptr<tcadtable> maketable(TinCadfile &reader, bool cad, std::string_view name)
{
    const auto &readers = cadtablereaders(cad);
    const auto it = readers.find(name);
    // An entry holding an empty factory counts as no reader, since calling an empty std::function
    // would throw.
    if (it == readers.end() || !it->second)
        return nullptr;
    return it->second(reader, name);
}
} // namespace

void TinCadfile::readtable()
{
    std::string rest = line_;
    const std::string name = upperlatin(taketoken(rest));
    if (progress_)
        progress_->setcaption("Table " + name);
    const troutedtable *route = findroute(cadtables, name);
    // Built before any further line is read, so the number is that of the TABLE line itself.
    const std::string unknown =
        std::string("Непозната таблица "_w) + name + std::string(" на ред "_w) + std::to_string(linenumber_);
    if (!route) {
        log(unknown);
        skiptable();
        return;
    }
    if (route->route == troute::skipped || (route->route == troute::readerskippedold && oldproperties)) {
        skiptable();
        return;
    }
    // Rows go to the current district's tables: without a district there is
    // nowhere to put them.
    std::unique_ptr<tcadtable> table;
    if (target_ && target_->currentzeml() && target_->currentzeml()->tables())
        table = maketable(*this, true, name);
    if (!table) {
        log(unknown);
        skiptable();
        return;
    }
    // A failing table is logged with the line it failed on, the rest of it
    // is passed over and the reading goes on with the next block.
    try {
        table->readblock();
    } catch (const std::exception &e) {
        log(std::string("Грешка в таблица "_w) + name + std::string(" на ред "_w) +
            std::to_string(linenumber_) + ": " + e.what());
        // If the failure came on the closing line itself, skipping would swallow the blocks up to
        // the next END_TABLE, so the rest is passed over only when that line has not been reached.
        if (upperlatin(trimblanks(line_)).rfind("END_TABLE", 0) != 0)
            skiptable();
    }
}

void TinCadfile::afterread()
{
    // The steps depend on the file's version. 403 resolves documents, addresses, streets and
    // localities; 300 resolves streets, ownership and localities; 301 leaves out ownership; 100
    // has only streets. Placements are applied last in each case.
    if (version_ >= 400) {
        resolvedocuments();
        resolveaddresses();
    }
    resolvestreets();
    if (version_ >= 200 && version_ <= 300)
        resolveownership();
    if (version_ >= 200)
        resolvelocalities();
    applyplacements();
}

// The ZEM variant.

TinZemfile::TinZemfile(cadfiles::tafilec *target, tprogress *progress, const std::string &filename,
                       bool detect)
    : TinCadfile(filename, detect, progress, target)
{
    // Set in the body because a base class member can't be initialised in this constructor's list.
    // It marks the source as "ZEM " in readheader.
    cadvariant_ = false;
}

// Follows the same steps as the CAD dispatch with its own routes and factories, but catches
// nothing: an exception from readblock leaves read, whose guards restore a replaced register and
// close the log.
void TinZemfile::readtable()
{
    std::string rest = line();
    const std::string name = upperlatin(taketoken(rest));
    if (progress())
        progress()->setcaption(name);
    const troutedtable *route = findroute(zemtables, name);
    const std::string unknown = std::string("Непозната таблица "_w) + name;
    if (!route) {
        log(unknown);
        skiptable();
        return;
    }
    if (route->route == troute::skipped || (route->route == troute::readerskippedold && oldproperties)) {
        skiptable();
        return;
    }
    std::unique_ptr<tcadtable> table;
    if (target() && target()->currentzeml())
        table = maketable(*this, false, name);
    if (!table) {
        log(unknown);
        skiptable();
        return;
    }
    // An error inside a ZEM table ends the reading; the import routes catch it.
    table->readblock();
}

void TinZemfile::afterread()
{
    // Unlike the CAD variant these steps don't depend on the version, and localities are resolved
    // before streets. Addresses and ownership have no step here.
    resolvedocuments();
    resolvelocalities();
    resolvestreets();
    applyplacements();
}

} // namespace cadimport
