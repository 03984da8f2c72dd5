/*
 * Turns the TABLE blocks of an exchange file into rows of the project tables. A dispatcher picks a
 * table reader by block name; that reader collects the F lines as field definitions and, at the
 * first D row, maps them to the expected fields, so rows are read by expected position whatever
 * order the file uses. Each D row is split, its values handed to the fields, and then passed to
 * the readrow of the concrete reader. The project tables hang on the tforestreader, so successive
 * blocks share them while the project code stays the same, and they are flushed after each block.
 */
#include "project/exchange/zemtables.h"

#include "foundation/ask.h"
#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/numtext.h"
#include "foundation/strutil.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/document/gs.h"
#include "project/checks/checkrun.h"
#include "project/exchange/zemreader.h"
#include "project/findings/errdbfile.h"
#include "project/findings/errors.h"
#include "project/tables/hunting.h"
#include "project/tables/otdpod.h"
#include "project/tables/projtables.h"

#include <array>
#include <exception>
#include <initializer_list>
#include <utility>

namespace
{

// Tables the import knows and leaves alone.
constexpr std::array<std::string_view, 6> skippedtables = {"IMOTI",   "ZEMIMOTI", "SOBSTVENOST",
                                                           "PERSONS", "SGRADI",   "ULIC"};

bool isskipped(std::string_view name)
{
    for (std::string_view s : skippedtables)
        if (s == name)
            return true;
    return false;
}

// The code becomes part of the project's file names: two letters or digits.
bool validcode(std::string_view code)
{
    // Counted in bytes: in Windows-1251 a Cyrillic letter is one byte, so two bytes are two
    // characters.
    if (code.size() != 2)
        return false;
    for (char ch : code) {
        // Where char is signed, Cyrillic bytes are negative and would fail the comparison with 192
        // without this cast.
        const auto b = static_cast<unsigned char>(ch);
        const bool ascii = (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
        // In Windows-1251 the letters А to я fill 192 to 255; Ё (168) and ё (184) lie below and
        // are refused.
        if (!ascii && b < 192)
            return false;
    }
    return true;
}

// Blank, "*", "-", a digit or a Cyrillic letter.
bool validpodchar(char ch)
{
    const auto b = static_cast<unsigned char>(ch);
    return ch == ' ' || ch == '*' || ch == '-' || (b >= '0' && b <= '9') || b >= 192;
}

} // namespace

// ---- the dispatcher

void tforestreader::readtable(std::string_view name)
{
    if (progress())
        progress()->setline1(std::string("Таблица "_w).append(name));
    std::unique_ptr<ttablereader> table;
    // In any other version HRAJON and HUNTINGS fall through to the unknown names and get finding
    // 13.
    const bool hunting = version() == zemversion212;
    // Returns ahead of cleartablemark, so a skipped table leaves the missing marks as they are.
    if (isskipped(name)) {
        skipto("END_TABLE", false);
        return;
    }
    if (name == "PODOTDELI")
        table = std::make_unique<tpodotdelireader>(*this);
    else if (name == "PODOTDELI1")
        table = std::make_unique<tpodotdeli1reader>(*this);
    else if (name == "WOODTYPE")
        table = std::make_unique<twoodtypereader>(*this);
    else if (name == "COMPOSITE")
        table = std::make_unique<tcompositereader>(*this);
    else if (name == "SECTIONS")
        table = std::make_unique<tsectionsreader>(*this);
    else if (name == "HRAJON" && hunting)
        table = std::make_unique<thrajonreader>(*this);
    else if (name == "HUNTINGS" && hunting)
        table = std::make_unique<thuntingsreader>(*this);
    else if (!name.empty()) {
        report(13, 0);
        // The block is consumed here, otherwise the main loop would meet its F and D lines as
        // records of its own.
        skipto("END_TABLE", false);
        return;
    } else
        return;
    // SECTIONS has no mark; for the others the mark goes even when every row fails.
    cleartablemark(name);
    table->read();
    // A row the folder refused shows after the block, as when each block
    // closed its own tables.
    if (tableproject_)
        tableproject_->flush();
}

// ---- field definitions

tfielddef::tfielddef(std::string_view name, char type, int32_t width, int32_t decimals,
                     const ttablereader *owner, int32_t line)
    : name_(cp1251::uppercase(name)), type_(type), width_(width), decimals_(decimals), owner_(owner),
      line_(line)
{
}

int32_t tfielddef::asinteger() const
{
    return vallong(value_);
}

double tfielddef::asreal() const
{
    return valdouble(trimblanks(value_));
}

bool tfielddef::asflag() const
{
    // Tests the first character as it stands. splitrow has dropped leading blanks, but a quoted
    // "1" starts with its quote and reads as false.
    return !value_.empty() && (value_.front() == '1' || value_.front() == 'T');
}

std::string tfielddef::astext() const
{
    // The type is the one the file's F line declares, not the expected one: a text field declared
    // with another type keeps its quotes, besides its finding 202.
    return type_ == 'C' ? readquoted(value_) : value_;
}

const tfielddef &dummyfield()
{
    // One constant object shared by all readers. Its value stays the single blank every field
    // starts with, so a test for an empty text has to trim first, as readkeys does.
    static const tfielddef dummy("DUMMY", 'S', 10, 0, nullptr, 0);
    return dummy;
}

// ---- D row values

namespace
{
// Whether the text ends with a double quote of its own, not one that a
// backslash makes part of the text; from marks where the scan starts.
bool closesquote(std::string_view text, std::size_t from)
{
    const std::size_t last = text.find_last_not_of(' ');
    if (last == std::string_view::npos)
        return false;
    for (std::size_t i = from; i <= last; ++i) {
        // Steps over the escaped character too: in ab\" the backslash takes the quote with it, the
        // loop runs out and the text counts as still open.
        if (text[i] == '\\')
            ++i;
        else if (text[i] == '"' && i == last)
            return true;
    }
    return false;
}

bool opensquote(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(' ');
    return first != std::string_view::npos && text[first] == '"';
}
} // namespace

std::vector<std::string> splitrow(std::string_view row, std::size_t fields, bool &malformed)
{
    std::vector<std::string> values;
    values.resize(splitrow(row, fields, malformed, values));
    return values;
}

// Cuts at every comma first and repairs quoted texts afterwards. With 3 fields, 5,"a,b",7 gives
// the pieces 5, "a, b" and 7; the second opens a quote without closing it, the third closes it,
// and joining them leaves 3 values: 5, "a,b" and 7.
std::size_t splitrow(std::string_view row, std::size_t fields, bool &malformed,
                     std::vector<std::string> &values)
{
    // Views into the row: each value is copied once, when it is made.
    std::vector<std::string_view> pieces;
    // One more than the fields, for the blank piece after a trailing comma.
    pieces.reserve(fields + 1);
    for (std::size_t start = 0;;) {
        const std::size_t comma = row.find(',', start);
        pieces.push_back(row.substr(start, comma == std::string_view::npos ? comma : comma - start));
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    // A trailing comma ends the row.
    if (pieces.size() > 1 && pieces.back().find_first_not_of(' ') == std::string_view::npos)
        pieces.pop_back();

    // Each value is made in a string of an earlier row where there is one.
    std::size_t count = 0;
    // The reference holds only until the next call, which may grow the vector and move its
    // strings. Clearing a string normally keeps its memory, which is what makes the reuse
    // worthwhile.
    auto next = [&]() -> std::string & {
        if (count == values.size())
            values.emplace_back();
        std::string &value = values[count++];
        value.clear();
        return value;
    };
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const std::string_view piece = pieces[i];
        const std::size_t first = piece.find_first_not_of(' ');
        std::string &value = next();
        // A blank piece still counts as an empty value, so the values after it keep their places.
        if (first == std::string_view::npos)
            continue;
        value.assign(piece.substr(first));
        // The scan starts at 1 so that the opening quote is not taken for the closing one; a lone
        // quote therefore counts as open.
        if (value.front() == '"' && !closesquote(value, 1)) {
            // Joined only up to a piece that closes the text, and never across
            // the start of the next quoted text.
            std::size_t close = i + 1;
            while (close < pieces.size() && !opensquote(pieces[close]) && !closesquote(pieces[close], 0))
                ++close;
            // When no closing piece is found, or another quoted text begins first, nothing is
            // joined: the piece stays as cut and the following ones become values of their own.
            if (close < pieces.size() && !opensquote(pieces[close])) {
                for (std::size_t j = i + 1; j <= close; ++j)
                    value.append(",").append(pieces[j]);
                // The loop's own increment then moves on to the piece after the closing one.
                i = close;
            }
        }
    }
    // Only a surplus is malformed. A short row passes, and takerow empties the fields it does not
    // reach.
    malformed = count > fields;
    return count;
}

// ---- project tables

tzemproject::tzemproject(std::string code, std::string mapname)
    : code_(std::move(code)), mapname_(std::move(mapname))
{
}

// Defined here because the header only declares the table classes, and unique_ptr needs the
// complete types to delete them.
tzemproject::~tzemproject() = default;

namespace
{
// The map name goes before the code, the reverse of the tzemproject constructor. Both are strings,
// so the compiler would not notice a swap.
template <class T> T &made(std::unique_ptr<T> &table, const std::string &mapname, const std::string &code)
{
    if (!table)
        table = std::make_unique<T>(mapname, code);
    return *table;
}
} // namespace

tpodbfile &tzemproject::pod()
{
    return made(pod_, mapname_, code_);
}
todbfile &tzemproject::otd()
{
    return made(otd_, mapname_, code_);
}
tdvdbfile &tzemproject::dv()
{
    return made(dv_, mapname_, code_);
}
tcodbfile &tzemproject::co()
{
    return made(co_, mapname_, code_);
}
ttudbfile &tzemproject::tu()
{
    return made(tu_, mapname_, code_);
}
tzedbfile &tzemproject::ze()
{
    return made(ze_, mapname_, code_);
}
tlrdbfile &tzemproject::lr()
{
    return made(lr_, mapname_, code_);
}
tvddbfile &tzemproject::vd()
{
    return made(vd_, mapname_, code_);
}
tlovdbfile &tzemproject::lov()
{
    return made(lov_, mapname_, code_);
}
tlcdbfile &tzemproject::lc()
{
    return made(lc_, mapname_, code_);
}

// Members are destroyed in reverse order of declaration, so a table added to the class belongs at
// the mirrored place in this list. Tables never asked for are null and are passed over.
void tzemproject::flush()
{
    // The order in which closing them would flush them.
    for (tdbfile *table :
         std::initializer_list<tdbfile *>{lc_.get(), lov_.get(), vd_.get(), lr_.get(), ze_.get(), tu_.get(),
                                          co_.get(), dv_.get(), otd_.get(), pod_.get()})
        if (table)
            table->flush();
}

// ---- the table reader

ttablereader::ttablereader(tforestreader &reader, std::string_view name, int32_t kind)
    : name_(name), expected_(expectedfields(kind, reader.version())), reader_(reader), kind_(kind),
      tableline_(reader.linecounter()), map_(reader.map())
{
    fields_.reserve(10);
}

ttablereader::~ttablereader() = default;

// Ends at END_TABLE, at the TABLE line of another block or at the end of the file; finish runs in
// the first two cases only.
void ttablereader::read()
{
    bool datarows = false;
    while (reader_.nextline()) {
        // A copy, since takefield eats its text while the reader's current line stays whole.
        std::string rest = reader_.line();
        const std::string key = takefield(rest);
        // Once data rows have begun the field order is fixed, so a later F line is not added; its
        // finding 205 carries the line of the TABLE record, not its own.
        if (key == "F") {
            if (datarows)
                reader_.append(terror(205, {}, {}, tableline_, kind_, 0, 0, 0, {}, {}, {}));
            else
                addfield(rest);
        } else if (key == "D") {
            // Waits for the first D row because only then are the F lines complete. A block
            // without data rows therefore gets no findings from the field comparison.
            if (!datarows) {
                checkfields();
                datarows = true;
            }
            takerow(rest);
            // Only readrow is covered: an exception while splitting the row leaves read whatever
            // the label says.
            try {
                readrow();
            } catch (const std::exception &e) {
                // Without a label the original exception goes on to the caller; with one, the row
                // is given up with a message and the loop takes the next line.
                if (rowerrorlabel().empty())
                    throw;
                std::string m(rowerrorlabel());
                m.append(e.what()).append(rowerrorplace());
                showmsg(m);
            }
        } else if (key == "END_TABLE") {
            finish();
            return;
        } else if (key == "TABLE") {
            // The block lacks its END_TABLE. The table that starts here is not read: its lines are
            // skipped through the next END_TABLE and finding 215 records it.
            finish();
            reader_.append(terror(215, {}, {}, reader_.linecounter(), kind_, 0, 0, 0, name_, {}, {}));
            reader_.skipto("END_TABLE", false);
            return;
        } else if (!key.empty())
            reader_.append(terror(206, {}, {}, reader_.linecounter(), kind_, 0, 0, 0, name_, {}, {}));
    }
}

void ttablereader::addfield(std::string &rest)
{
    // Each call takes the next field off the line, so these stay separate statements; as arguments
    // of one call their order of evaluation would be unspecified.
    const std::string name = takefield(rest);
    const std::string type = takefield(rest);
    const int32_t width = vallong(takefield(rest));
    const int32_t decimals = vallong(takefield(rest));
    fields_.push_back(std::make_unique<tfielddef>(name, type.empty() ? ' ' : type.front(), width, decimals,
                                                  this, reader_.linecounter()));
}

void ttablereader::takerow(std::string &rest)
{
    bool malformed = false;
    // The loop below must go by count, not by the size of values_, which can still hold strings of
    // a longer earlier row.
    const std::size_t count = splitrow(miktowin(rest), fields_.size(), malformed, values_);
    // The strings go round between the fields and values_: no row allocates
    // its values once the rows before it have made them.
    for (std::size_t i = 0; i < fields_.size(); ++i)
        if (i < count)
            fields_[i]->takevalue(values_[i]);
        else
            fields_[i]->setvalue({});
    // More values than fields: a text was cut at a comma and the values after
    // it moved, which is reported rather than taken silently. A table without
    // field lines has its findings for them and reads as empty.
    if (malformed && !fields_.empty())
        rowfinding(terror(206, {}, {}, 0, 0, 0, 0, 0, name_, {}, {}));
}

// Leaves order_ with exactly one entry for each expected field. Differences in type, width or
// decimals are only reported; the field is used all the same. With two F lines of one name the
// first wins.
void ttablereader::checkfields()
{
    order_.clear();
    for (std::size_t i = 0; i < expected_.size(); ++i) {
        const tmyfield &want = expected_[i];
        const int32_t nom = int32_t(i + 1);
        const tfielddef *found = nullptr;
        for (const auto &f : fields_)
            if (f->name() == want.name) {
                found = f.get();
                break;
            }
        if (!found) {
            // The placeholder keeps the positions aligned: without it, every field after the
            // missing one would be read one place too early.
            order_.push_back(&dummyfield());
            reader_.append(terror(201, {}, {}, tableline_, kind_, 0, 0, nom, want.name, {}, {}));
            continue;
        }
        order_.push_back(found);
        if (found->type() != want.type)
            reader_.append(terror(202, {}, {}, found->line(), kind_, 0, 0, nom, want.name, {}, {}));
        if (found->width() != want.width)
            reader_.append(terror(203, {}, {}, found->line(), kind_, 0, 0, nom, want.name, {}, {}));
        if (found->decimals() != want.decimals)
            reader_.append(terror(204, {}, {}, found->line(), kind_, 0, 0, nom, want.name, {}, {}));
    }
}

const tfielddef &ttablereader::field(int32_t n) const
{
    // Before checkfields has run order_ is empty, so every position gives the placeholder.
    if (n < 1 || n > int32_t(order_.size()))
        return dummyfield();
    return *order_[std::size_t(n - 1)];
}

// Takes the finding by value to fill it in: the table is overwritten in every case, the line only
// when it is 0.
void ttablereader::rowfinding(terror e) const
{
    e.table = kind_;
    if (e.line == 0)
        e.line = reader_.linecounter();
    reader_.append(e);
}

bool ttablereader::openproject(std::string_view dl, bool empty)
{
    if (!validcode(dl))
        return false;
    tgs &gs = map_.gs();
    // A map that already has a project keeps it, and DL is not compared with its code. Emptying
    // belongs to the opening only, or each later row would wipe out the rows written before it.
    if (!gs.hascode()) {
        gs.open(dl, map_.name);
        if (empty)
            gs.refreshtables();
    }
    return gs.hascode();
}

tzemproject *ttablereader::project()
{
    const tgs &gs = map_.gs();
    if (!gs.hascode())
        return nullptr;
    std::unique_ptr<tzemproject> &shared = reader_.tableproject();
    // A change of code replaces the shared tables and destroys the old ones, so fetch the pointer
    // anew for each row rather than keep it.
    if (!shared || shared->code() != gs.code())
        shared = std::make_unique<tzemproject>(gs.code(), map_.name);
    return shared.get();
}

// ---- rows of the sub-compartment tables

tlesotablereader::tlesotablereader(tforestreader &reader, std::string_view name, int32_t kind)
    : ttablereader(reader, name, kind), index_(reader.lesoindex())
{
}

void tlesotablereader::readkeys()
{
    // PODOTDELI carries IDENT in front of DL, OTDEL and PODOTDEL.
    const int32_t first = kind() == tkpodotdeli ? 2 : 1;
    // In PODOTDELI these are positions 3 and 4, with DL at 2; in the other tables 2 and 3, with DL
    // at 1.
    plainotdel_ = trimblanks(textfield(first + 1));
    plainpod_ = trimblanks(textfield(first + 2));
    otdel_ = normotdel(plainotdel_);
    pod_ = normpod(plainpod_);
    star_ = pod_.find('*') != std::string::npos;

    for (char ch : pod_)
        if (!validpodchar(ch)) {
            // The break limits this to one finding per row, however many characters are wrong. The
            // keys have to be set by now, because keyfinding copies them.
            keyfinding(223, 3);
            break;
        }

    if (tcheckprogress *p = reader().progress())
        p->setline2(otdel_);

    // Anything past two characters is cut, so "ABC" becomes "AB"; a single character stays short,
    // fails validcode and gives finding 207.
    dl_ = trimblanks(textfield(first)).substr(0, 2);
    // Cleared before the early return, since one reader serves all rows and would otherwise keep
    // the answer of the previous row.
    writes_ = false;
    if (dl_.empty() || !openproject(dl_, true)) {
        keyfinding(207);
        return;
    }
    writes_ = project() != nullptr;
}

// Both keys are tested even when the first is blank, so one row can get both findings.
bool tlesotablereader::checkkeys()
{
    bool missing = false;
    if (trimblanks(otdel_).empty()) {
        keyfinding(208);
        missing = true;
    }
    if (trimblanks(pod_).empty()) {
        keyfinding(209);
        missing = true;
    }
    return missing;
}

void tlesotablereader::required(int32_t n, double value) const
{
    // A field the file does not define reads as 0, so it brings this finding on each row without
    // "*", besides the single 201 for the block.
    if (value == 0 && !star_)
        keyfinding(221, n);
}

int32_t tlesotablereader::checkint(int32_t n, int32_t value, int32_t lo, int32_t hi) const
{
    // Both bounds are allowed values. Nothing is clamped: with 0..10, a value of 11 is reported
    // and still returned as 11.
    if (value < lo || value > hi)
        keyfinding(210, n, value);
    return value;
}

double tlesotablereader::checkreal(int32_t n, double value, double lo, double hi) const
{
    if (value < lo || value > hi)
        keyfinding(213, n, 0, value);
    return value;
}

void tlesotablereader::keyfinding(int32_t cod, int32_t nom, int32_t ipara, double rpara) const
{
    // Table and line go in as 0, and rowfinding fills in both.
    rowfinding(terror(cod, otdel_, pod_, 0, 0, ipara, rpara, nom, {}, {}, {}));
}

std::string tlesotablereader::rowerrorplace() const
{
    return " " + otdel_ + " " + pod_;
}

// ---- the hunting tables

void thuntingtablereader::takeregion(bool dash)
{
    std::string nomer = trimblanks(textfield(1));
    letter_ = nomer.substr(0, 1);
    // The size test matters for an empty NOMER, where substr(1) would throw.
    nomerrest_ = nomer.size() > 1 ? nomer.substr(1) : std::string();
    std::string part;
    if (dash)
        nextfield(nomerrest_, '-', part);
    else
        part = std::exchange(nomerrest_, {});
    std::string region;
    nextfield(part, '.', region);
    region_ = vallong(region);
    subnumber_ = vallong(part);
}
