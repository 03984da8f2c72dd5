/*
 * Reads and writes dBase tables held whole in memory: load() takes the file's bytes into a Rows
 * block, fields are views cut from it, and edits go through a one-record buffer that post() copies
 * back. Tables over one file share a version number; sync() compares it and reads the file again
 * after another Table's write. One Rows block may serve several Tables until ownrows() gives a
 * writer its own. Changed records wait in unwritten_ and reach the file ahead of the header's
 * count. Tags keep sorted record numbers for searches, ranges and navigation, and are rebuilt at
 * every load.
 */
#include "platform/db/dbf.h"
#include "platform/db/dbfdetail.h"

#include "foundation/cp1251.h"
#include "foundation/files.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <mutex>
#include <utility>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace db
{

using namespace detail;

namespace
{

// The length of the header's fixed part and also of one field descriptor after it, so the first
// descriptor starts at byte 32.
constexpr size_t descriptorlength = 32;
// Stands where the next descriptor would begin and ends the list of fields.
constexpr char terminator = 0x0D;
// Ends the table's records, and also ends a memo text in the dBase III form.
constexpr char eofmark = 0x1A;
// A number's key: a marker byte and the eight bytes of an order-keeping
// transform of the double.
constexpr size_t numerickeylength = 9;
// The stream's buffer, and how many record bytes wait before they are sent.
constexpr size_t writebuffersize = size_t(1) << 16;
// The longest memo read: the memo file is outside input, its lengths are not
// believed beyond this.
constexpr size_t maxmemolength = size_t(16) << 20;
// Atomic because Tables may be opened and closed on more than one thread.
std::atomic<int> opentables = 0;
// A search may read tables on a worker thread of its own while the window's
// thread holds others open: the list of files and of the tables over each
// is kept under this lock.
std::recursive_mutex registry;

bool samename(std::string_view a, std::string_view b)
{
    return cp1251::sametext(a, b);
}

// Little-endian: the bytes 34 12 give 0x1234. The cast to uint8_t keeps a byte above 0x7F from
// spreading its sign into the high bits. The caller makes sure that b holds at + 2 bytes.
uint32_t get16(std::string_view b, size_t at)
{
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8;
}

uint32_t get32(std::string_view b, size_t at)
{
    return get16(b, at) | get16(b, at + 2) << 16;
}

void put16(std::string &b, size_t at, uint32_t v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
}

// Low half first, to match get32: 0x00012345 is stored as 45 23 01 00.
void put32(std::string &b, size_t at, uint32_t v)
{
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}

// Sets header bytes 1 to 3 to today's local date. The year is counted from 1900 and kept in one
// byte, so 2024 is stored as 124.
void stampdate(std::string &header)
{
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    header[1] = char(tm.tm_year % 256);
    header[2] = char(tm.tm_mon + 1);
    header[3] = char(tm.tm_mday);
}

// The failures of the field accessors stand in functions of their own, so that building the
// message adds no code to the inlined paths that run for each field.
[[noreturn, gnu::cold, gnu::noinline]] void fieldoutofrange()
{
    fail(Error::Code::field, "Field index out of range");
}

[[noreturn, gnu::cold, gnu::noinline]] void memonotwritten(const Field &f)
{
    fail(Error::Code::field, "Memo field " + f.name + " cannot be written");
}

[[noreturn, gnu::cold, gnu::noinline]] void noteditmode()
{
    fail(Error::Code::state, "Dataset not in edit or insert mode");
}

[[noreturn]] void damaged(const fs::path &path, const std::string &what)
{
    fail(Error::Code::damaged, "Damaged table " + path.string() + ": " + what);
}

// Accepts exactly eight digits, YYYYMMDD, that name a day of the calendar. Blanks are refused
// here, so callers test for an empty date first.
bool validdate(std::string_view s)
{
    if (s.size() != 8 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    int y = std::stoi(std::string(s.substr(0, 4)));
    int m = std::stoi(std::string(s.substr(4, 2)));
    int d = std::stoi(std::string(s.substr(6, 2)));
    // February is let through with 29 days; the leap year test below then settles it.
    static constexpr int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1 || m < 1 || m > 12 || d < 1 || d > days[m - 1])
        return false;
    // 20000229 passes since 2000 divides by 400; 19000229 fails since 1900 divides by 100 but not
    // by 400.
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return !(m == 2 && d == 29 && !leap);
}

// Whole numbers below this in magnitude are written from their digits.
constexpr int64_t wholelimit = 1'000'000'000'000'000;

// The text of a whole number: its digits, then the decimals' zeros; answers
// its length. text holds at least 32 + 256 bytes.
int wholetext(int64_t v, int decimals, char *text)
{
    // An int64_t takes at most 20 characters with its sign, so 32 is enough and the result needs
    // no error check.
    char *end = std::to_chars(text, text + 32, v).ptr;
    if (decimals > 0) {
        *end++ = '.';
        // The value is whole, so its decimals are plain zeros: 42 with two decimals becomes
        // "42.00" and the answer is 5.
        end = std::fill_n(end, decimals, '0');
    }
    return int(end - text);
}

// Right-aligns n characters of text in the field: "42" in a width of 5 becomes three blanks and
// "42". The check comes before the first write, so dst is untouched when the value does not fit. A
// negative n is how formatnumber reports a failed conversion.
void placenumber(const Field &f, const char *text, int n, char *dst)
{
    if (n < 0 || n > f.width)
        fail(Error::Code::field, "Field " + f.name + ": value out of range");
    std::memset(dst, ' ', size_t(f.width - n));
    std::memcpy(dst + (f.width - n), text, size_t(n));
}

// The value right-aligned in the field's width; Code::field when it does not fit.
void formatnumber(const Field &f, double v, char *dst)
{
    // Infinity and NaN have no digits to store, and must be refused before the conversion to
    // int64_t below.
    if (!std::isfinite(v))
        fail(Error::Code::field, "Field " + f.name + ": not a number");
    // Exact and correctly rounded like printf's "%*.*f", without its cost.
    char text[400];
    // Negative zero is kept off the whole-number path because int64_t would drop its sign, and the
    // two paths would then write different text.
    int n = -1;
    if (v == std::trunc(v) && std::fabs(v) < double(wholelimit) && !(v == 0 && std::signbit(v)) &&
        f.decimals >= 0 && f.decimals <= 255) {
        // A whole number, as most are.
        n = wholetext(int64_t(v), f.decimals, text);
    } else {
        // Fixed notation can need 309 digits before the point. When text is too short for digits
        // and decimals together, ec is set and n becomes -1, which placenumber refuses.
        auto [end, ec] = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, f.decimals);
        n = ec == std::errc() ? int(end - text) : -1;
    }
    placenumber(f, text, n, dst);
}

// Checks a field that is about to be created. The limits are narrower than those parsefields
// accepts from existing files: a numeric width of 24 can be read but not created here.
void validatefield(const Field &f)
{
    auto bad = [&](const std::string &why) { fail(Error::Code::field, "Field " + f.name + ": " + why); };
    switch (f.type) {
    case FieldType::Character:
        if (f.width < 1 || f.width > 254)
            bad("width must be 1 to 254");
        break;
    case FieldType::Numeric:
    case FieldType::Float:
        // Decimals need room for the point and one digit before it: width 5 allows 3 decimals, as
        // in "0.123", but not 4.
        if (f.width < 1 || f.width > 20 || f.decimals < 0 || (f.decimals > 0 && f.decimals > f.width - 2))
            bad("bad width or decimals");
        break;
    case FieldType::Date:
    case FieldType::Logical:
        break;
    case FieldType::Memo:
        bad("memo fields are not written");
    }
}

// Turns a definition into fields with their offsets and gives back the record's length. The first
// bad entry throws, so callers get either a complete list or none.
std::vector<Field> makefields(std::span<const tdefrec> definition, size_t &recordlength,
                              Table::Names names = Table::Names::upper)
{
    if (definition.empty())
        fail(Error::Code::field, "A table needs at least one field");
    std::vector<Field> fields;
    // Byte 0 of a record is its deletion mark, so the first field starts at 1. A text of 10
    // followed by a number of 8 gives offsets 1 and 11 and a record length of 19.
    size_t offset = 1;
    for (const tdefrec &d : definition) {
        Field f;
        f.name = names == Table::Names::upper ? upper(d.name) : d.name;
        f.type = d.fieldtype;
        // The descriptor has 11 bytes for the name; ten characters leave a zero to end it. A zero
        // inside the name would cut it short when the header is read back.
        if (f.name.empty() || f.name.size() > 10 || f.name.find('\0') != std::string::npos)
            fail(Error::Code::field, "Bad field name \"" + d.name + "\"");
        // Names are compared in upper case even when they are stored as given, since findfield
        // could not tell two such fields apart.
        for (const Field &g : fields)
            if (upper(g.name) == upper(f.name))
                fail(Error::Code::field, "Duplicate field name " + f.name);
        switch (d.fieldtype) {
        case FieldType::Character:
            f.width = d.size;
            break;
        case FieldType::Numeric:
        case FieldType::Float:
            // For numbers the definition's precision is the width and its size is the count of
            // decimals, while for texts size is the width.
            f.width = d.precision;
            f.decimals = d.size;
            break;
        case FieldType::Date:
            f.width = 8;
            break;
        case FieldType::Logical:
            f.width = 1;
            break;
        case FieldType::Memo:
            f.width = 10;
            break;
        default:
            fail(Error::Code::field, "Unknown field type of " + f.name);
        }
        validatefield(f);
        f.offset = offset;
        offset += size_t(f.width);
        fields.push_back(f);
    }
    recordlength = offset;
    return fields;
}

// The whole file as bytes. The unique_ptr closes the stream on the throwing paths too.
std::string readall(const fs::path &path)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> in(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!in)
        fail(Error::Code::io, "Cannot open " + path.string() + ": " + std::strerror(errno));
    // In blocks, not byte by byte: tables run to tens of megabytes.
    std::string bytes;
    std::error_code ec;
    // The size only spares reallocations. The loop below reads until the file ends, so a wrong or
    // missing size does no harm to the result.
    if (const uintmax_t size = fs::file_size(path, ec); !ec)
        bytes.reserve(size_t(size));
    char block[1 << 16];
    for (size_t n; (n = std::fread(block, 1, sizeof block, in.get())) > 0;)
        bytes.append(block, n);
    if (std::ferror(in.get()))
        fail(Error::Code::io, "Cannot read " + path.string() + ": " + std::strerror(errno));
    return bytes;
}

// At most n bytes of the file from offset at; fewer at its end.
std::string readpart(const fs::path &path, uint64_t at, size_t n)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> in(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!in)
        fail(Error::Code::io, "Cannot open " + path.string() + ": " + std::strerror(errno));
    std::string bytes(n, '\0');
    // fseek takes a long, so a larger offset is refused before the cast could change it.
    if (at > uint64_t(std::numeric_limits<long>::max()) || std::fseek(in.get(), long(at), SEEK_SET) != 0)
        fail(Error::Code::io, "Cannot read " + path.string() + ": " + std::strerror(errno));
    // A short read is not an error here: the string is cut to what came, and callers compare its
    // size with what they need.
    bytes.resize(std::fread(bytes.data(), 1, n, in.get()));
    if (std::ferror(in.get()))
        fail(Error::Code::io, "Cannot read " + path.string() + ": " + std::strerror(errno));
    return bytes;
}

// A stored value moved into another field: blank stays blank, texts are cut
// to width, numbers are written anew; what the target type cannot hold is left blank.
void convertvalue(const Field &from, std::string_view raw, const Field &to, char *dst)
{
    // dst must already hold blanks, because returning without writing is how a field is left
    // blank. restructure() and appendfrom() pass records filled with blanks.
    if (trim(raw).empty() || from.type == FieldType::Memo)
        return;
    switch (to.type) {
    case FieldType::Character: {
        // Text keeps its leading blanks. Other types lose them, so a right-aligned number starts
        // at the left of the new text field.
        std::string_view text = from.type == FieldType::Character ? trimright(raw) : trim(raw);
        std::memcpy(dst, text.data(), std::min(text.size(), size_t(to.width)));
        break;
    }
    case FieldType::Numeric:
    case FieldType::Float: {
        double v = 0;
        // Text that is no number leaves the field blank, but a number too wide for the target
        // throws from formatnumber and ends the whole conversion.
        if (parsenumber(raw, v))
            formatnumber(to, v, dst);
        break;
    }
    case FieldType::Date:
        if (validdate(trim(raw)))
            std::memcpy(dst, trim(raw).data(), 8);
        break;
    case FieldType::Logical:
        if (from.type == FieldType::Logical)
            *dst = raw[0];
        break;
    case FieldType::Memo:
        break;
    }
}

// Makes keys whose order as unsigned bytes is the order of the numbers. A blank or unreadable
// number gives the single byte 0, which sorts below the marker byte 1 of real values.
std::string encodenumber(std::string_view raw)
{
    double v = 0;
    if (!parsenumber(raw, v))
        return std::string(1, '\0');
    if (v == 0)
        v = 0; // -0 sorts with 0
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    // Positive numbers get the top bit set and negative ones are inverted, because a larger
    // magnitude must sort lower. 1.0 goes from 3FF0... to BFF0..., -1.0 from BFF0... to 400F...,
    // and -2.0 from C000... to 3FFF..., so -2 < -1 < 1 holds for the bytes.
    bits = (bits >> 63) ? ~bits : bits | (uint64_t(1) << 63);
    std::string key(numerickeylength, '\1');
    // The highest byte goes first, so that the first differing byte decides a comparison.
    for (int i = 0; i < 8; ++i)
        key[size_t(1 + i)] = char((bits >> (56 - 8 * i)) & 0xFF);
    return key;
}

} // namespace

// ---- files

// Every Table over one file shares this: writes through one make the others
// read the file again before their next use, and writes held in a buffer
// reach the file before anyone else reads it.
struct Table::Shared {
    // Raised by each change to the file; a Table whose seen_ differs reads again in sync().
    uint64_t version = 0;
    // Not owned: a Table adds itself at the end of loading and takes itself out in its destructor.
    std::vector<Table *> tables;
    // The rows the last Table to read the file got, for the next one to
    // share while nobody has written and the file is as it was.
    std::weak_ptr<Rows> offered;
};

namespace
{

// What tells a file changed by anyone: its identity, size and times.
struct Filestamp {
    dev_t device = 0;
    ino_t inode = 0;
    // Stays -1 when the file could not be examined; settled() answers false for such a stamp.
    off_t size = -1;
    int64_t modified = 0, changed = 0; // nanoseconds
    bool operator==(const Filestamp &) const = default;
};

// A failed stat gives the default stamp rather than an error; opening the file afterwards reports
// the trouble.
Filestamp stampof(const fs::path &path)
{
    struct stat st {
    };
    if (::stat(path.c_str(), &st) != 0)
        return {};
    return {st.st_dev, st.st_ino, st.st_size, int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
            int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

// Whether a change after the stamp is sure to change it: a write takes the
// clock's time as the file's, and file systems keep that time coarsely (to
// the tick, or to two seconds), so a file written in the last moments may
// be written again and keep its stamp.
bool settled(const Filestamp &stamp)
{
    // A file written at 12:00:00 and stamped at 12:00:02 is not settled, and at 12:00:04 it is. A
    // modification time in the future gives a negative age and so is not settled either.
    constexpr int64_t margin = int64_t(3) * 1000000000;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return stamp.size >= 0 && int64_t(now.tv_sec) * 1000000000 + now.tv_nsec - stamp.modified > margin;
}

} // namespace

// The contents of a file at one reading, possibly held by several Tables at once. Changes to
// header, data or count after loading are made through ownrows(), which first makes sure nobody
// else holds the block.
struct Table::Rows {
    std::string header;
    std::string data;
    // May be higher than the count in header, when load() found records after the counted ones.
    uint32_t count = 0;
    Filestamp stamp;
    uint64_t version = 0; // of the Shared when read
    // Whether the stamp tells every change since the rows were read; rows
    // read just after a write are shared once a later read finds them so.
    std::atomic<bool> sure = false;
    std::mutex mutex; // over derived
    // Values computed from these rows, by the caller's key. They hold only for the present data,
    // so ownrows() empties the map.
    std::map<std::string, std::shared_ptr<const void>> derived;
};

// The view of the rows for reading; a later ownrows() may replace or change the block, so views
// into it must not be kept across an edit.
const std::string &Table::data() const
{
    return rows_->data;
}

// Must be called before any change to the rows, and its reference used for the change. It gives
// this Table a block no other holds, copying only when the present one is shared.
std::string &Table::ownrows()
{
    {
        // load() takes the offered rows under the same lock. So another Table has either been
        // counted as a holder by now, which forces the copy, or finds nothing offered.
        std::lock_guard lock(registry);
        // Rows about to change are offered to nobody; rows nobody else holds
        // change in place.
        if (shared_->offered.lock() == rows_)
            shared_->offered.reset();
        if (rows_.use_count() > 1) {
            auto copy = std::make_shared<Rows>();
            copy->header = rows_->header;
            copy->data = rows_->data;
            copy->count = rows_->count;
            rows_ = std::move(copy);
        }
    }
    std::lock_guard lock(rows_->mutex);
    // The caller is about to change the bytes that these values were computed from.
    rows_->derived.clear();
    return rows_->data;
}

// Computes a value from the rows once and lets Tables sharing the rows share it too. The result is
// owned by the caller as well, so it outlives later edits. A null result is not remembered: make
// runs again at the next call.
std::shared_ptr<const void> Table::derived(const std::string &key,
                                           const std::function<std::shared_ptr<const void>()> &make)
{
    sync();
    // A holder of its own, declared before the lock, so the block and its mutex outlive the lock.
    const std::shared_ptr<Rows> rows = rows_;
    std::lock_guard lock(rows->mutex);
    std::shared_ptr<const void> &made = rows->derived[key];
    // make runs with the rows' mutex held, and that mutex is not recursive: it must not ask for
    // another derived value of the same rows or change them.
    if (!made)
        made = make();
    return made;
}

Table::Table(const fs::path &path, Mode mode) : path_(findpath(path)), readonly_(mode == Mode::readonly)
{
    std::error_code ec;
    if (!fs::is_regular_file(path_, ec))
        fail(Error::Code::notfound, "Table does not exist: " + path.string());
    shared_ = sharedfile(path_);
    // Records that other Tables still hold back must be in the file before load() reads it.
    flushothers();
    reopenfile();
    load();
    {
        // Listed after load() has succeeded: the destructor does not run for a constructor that
        // throws, and the list would keep a pointer to a dead object.
        std::lock_guard lock(registry);
        shared_->tables.push_back(this);
    }
    ++opentables;
    first();
}

// The flush comes while the Table is still listed. Its error must be caught, since an exception
// leaving a destructor ends the program.
Table::~Table()
{
    try {
        flush();
    } catch (const Error &) {
        // Nowhere to report it; the header keeps the last count that reached the file.
    }
    {
        std::lock_guard lock(registry);
        std::erase(shared_->tables, this);
    }
    --opentables;
}

// Finds or makes the Shared of a file. The map holds weak pointers, so a Shared lives as long as
// some Table or caller holds it.
std::shared_ptr<Table::Shared> Table::sharedfile(const fs::path &path)
{
    static std::map<std::string, std::weak_ptr<Shared>> files;
    std::lock_guard lock(registry);
    std::error_code ec;
    // Different spellings of a path, relative or through links, must lead to one Shared, or writes
    // through one Table would go unnoticed by another. If the path cannot be resolved it is used
    // as given.
    fs::path canonical = fs::weakly_canonical(path, ec);
    std::string key = (ec ? path : canonical).string();
    // Entries whose Tables are gone are dropped on the way, which keeps the map from growing with
    // each file ever opened.
    for (auto it = files.begin(); it != files.end();)
        it = it->second.expired() ? files.erase(it) : std::next(it);
    std::shared_ptr<Shared> s = files[key].lock();
    if (!s) {
        s = std::make_shared<Shared>();
        files[key] = s;
    }
    return s;
}

// Brings the file up to date before this Table reads it. This Table's own pending records are left
// alone.
void Table::flushothers()
{
    std::lock_guard lock(registry);
    for (Table *t : shared_->tables)
        if (t != this)
            t->flush();
}

// Tells the other Tables to read again while marking the change as seen here, so this Table does
// not reload its own write. It must follow a sync(): otherwise another's earlier change would be
// marked as seen without having been read.
void Table::changed()
{
    seen_ = ++shared_->version;
}

// Called at the start of the public operations that move, search or change. It costs one
// comparison while nobody else has written; otherwise the file is opened and read anew and the
// position is restored by record number.
void Table::sync()
{
    if (seen_ == shared_->version)
        return;
    flushothers();
    uint32_t keep = current_;
    size_t length = recordlength_;
    // Opened by path again, because restore() or rewrite() may have put another file in the place
    // of the one held.
    reopenfile();
    load();
    // buffer_ was laid out for the old record length, so the edit cannot go on and is dropped with
    // an error.
    if (state_ != State::browse && recordlength_ != length) {
        state_ = State::browse;
        fail(Error::Code::state, "Table restructured while a record was being edited: " + path_.string());
    }
    // The record may have been deleted, cut off or excluded by now; then the Table goes to its
    // first accepted record, or to the end when there is none.
    if (keep != none && keep < count_ && record(keep)[0] != '*' && accepted(keep)) {
        current_ = keep;
    } else {
        current_ = edge(true);
        eof_ = current_ == none;
    }
}

// Sends waiting records, then the end mark, then the header. If this stops halfway, the old count
// still describes complete records, and load() can pick up whole ones beyond it.
void Table::flush()
{
    if (!pending_ || !file_)
        return;
    stampdate(header_);
    put32(header_, 4, count_);
    std::FILE *f = file_.get();
    bool ok = writeunwritten();
    // The writes below move the stream away from the records, so the next writeunwritten() has to
    // seek.
    filepos_ = -1;
    // Only the first 8 header bytes change in a flush: the version byte, the date and the count.
    ok = ok && std::fseek(f, long(headerlength_ + size_t(count_) * recordlength_), SEEK_SET) == 0 &&
         std::fputc(eofmark, f) != EOF && std::fseek(f, 0, SEEK_SET) == 0 &&
         std::fwrite(header_.data(), 1, 8, f) == 8 && std::fflush(f) == 0;
    // Cleared on failure too, so the error is reported once and the destructor does not try the
    // same write again.
    pending_ = false;
    writerefused_ = !ok;
    if (!ok)
        fail(Error::Code::io, "Cannot write " + path_.string() + ": " + std::strerror(errno));
}

int Table::opencount()
{
    return opentables;
}

// Puts copy in the place of the table; copy is gone afterwards. Being a rename, it needs both on
// one file system.
void Table::restore(const fs::path &path, const fs::path &copy)
{
    const fs::path target = findpath(path);
    std::shared_ptr<Shared> shared = sharedfile(target);
    // Flushed before the swap, so that no Table is left with records pending for a file that has
    // lost its name.
    for (Table *t : shared->tables)
        t->flush();
    std::error_code ec;
    fs::rename(copy, target, ec);
    if (ec)
        fail(Error::Code::io, "Cannot restore " + target.string() + ": " + ec.message());
    // The others hold the file replaced: they open the new one on their next move.
    ++shared->version;
}

// Forgets the write queue, so whatever has to reach the file must have been flushed or included in
// a rewrite before this is called.
void Table::reopenfile()
{
    pending_ = false;
    unwritten_.clear();
    filepos_ = -1;
    file_.reset(std::fopen(path_.c_str(), readonly_ ? "rb" : "r+b"));
    // The buffer has to be set before the first read or write on the stream.
    if (file_)
        std::setvbuf(file_.get(), nullptr, _IOFBF, writebuffersize);
    if (!file_)
        // EPERM: a file the system keeps from writing (immutable), like one without the right.
        fail(errno == EACCES || errno == EROFS || errno == EPERM ? Error::Code::readonly : Error::Code::io,
             "Cannot open " + path_.string() + ": " + std::strerror(errno));
}

namespace
{

// The field descriptors of a header of the given lengths.
std::vector<Field> parsefields(std::string_view header, size_t headerlength, size_t recordlength,
                               const fs::path &path)
{
    std::vector<Field> fields;
    size_t at = descriptorlength;
    for (;;) {
        // headerlength must not exceed header's size; callers check that first. The loop itself
        // ends at the terminator, and a header without one runs into this test.
        if (at >= headerlength)
            damaged(path, "field descriptors past the header");
        if (header[at] == terminator)
            break;
        if (at + descriptorlength > headerlength)
            damaged(path, "field descriptors past the header");
        std::string_view d(header.data() + at, descriptorlength);
        Field f;
        // The name ends at its first zero byte, or fills its 11 bytes.
        f.name = std::string(d.substr(0, std::min(d.substr(0, 11).find('\0'), size_t(11))));
        f.type = FieldType(d[11]);
        f.width = uint8_t(d[16]);
        f.decimals = uint8_t(d[17]);
        switch (f.type) {
        case FieldType::Character:
            // Wide texts keep the high byte of the width in the decimals byte.
            f.width += f.decimals * 256;
            f.decimals = 0;
            break;
        case FieldType::Numeric:
        case FieldType::Float:
        case FieldType::Date:
        case FieldType::Logical:
        case FieldType::Memo:
            break;
        default:
            damaged(path, "unknown type of field " + f.name);
        }
        if (f.name.empty() || f.width == 0)
            damaged(path, "bad field descriptor");
        // Widths the types cannot have would be written past their field.
        // Shapefile tables hold reals 24 wide; a number's text is made in 32.
        const bool numeric = f.type == FieldType::Numeric || f.type == FieldType::Float;
        if ((numeric && (f.width > 32 || f.decimals >= f.width)) ||
            (f.type == FieldType::Date && f.width != 8) || (f.type == FieldType::Logical && f.width != 1))
            damaged(path, "bad width of field " + f.name);
        // Offsets are summed from the widths, beginning after the deletion mark; nothing in the
        // descriptor is used for them.
        f.offset = fields.empty() ? 1 : fields.back().offset + size_t(fields.back().width);
        // Guarantees that rawfield() and the setters stay inside one record. A record longer than
        // its fields is accepted.
        if (f.offset + size_t(f.width) > recordlength)
            damaged(path, "fields longer than the record");
        fields.push_back(f);
        at += descriptorlength;
    }
    if (fields.empty())
        damaged(path, "no fields");
    return fields;
}

} // namespace

// Reads the header alone, without opening a Table or loading rows: first the 32 fixed bytes for
// the two lengths, then the whole header.
std::vector<Field> Table::describe(const fs::path &path)
{
    const fs::path file = findpath(path);
    const std::string head = readpart(file, 0, descriptorlength);
    if (head.size() < descriptorlength)
        damaged(file, "short header");
    const size_t headerlength = get16(head, 8), recordlength = get16(head, 10);
    const std::string header = readpart(file, 0, headerlength);
    // The smallest header is the fixed part and a terminator, 33 bytes. A header cut off by the
    // file's end shows as a short read.
    if (headerlength < descriptorlength + 1 || headerlength > header.size())
        damaged(file, "header length beyond the file");
    if (recordlength < 2)
        damaged(file, "bad record length");
    return parsefields(header, headerlength, recordlength, file);
}

// Takes the rows another Table read, when they are known to be current; reads the file and keeps
// the offered rows if the bytes agree; or else builds and offers new ones. In each case
// parseheader() then sets this Table's own shape and indexes.
void Table::load()
{
    // The remembered search names a tag and a record of the old rows.
    lastfind_.tag = nullptr;
    // Taken before the file is read: a change during the reading then gives a different stamp the
    // next time, and is not missed.
    const Filestamp stamp = stampof(path_);
    std::shared_ptr<Rows> rows;
    uint64_t version = 0;
    {
        std::lock_guard lock(registry);
        version = shared_->version;
        rows = shared_->offered.lock();
    }
    // Offered rows are out of date if a Table has written since, or if the file differs on disk.
    if (rows && (rows->version != version || rows->stamp != stamp))
        rows.reset();
    if (rows && rows->sure) {
        rows_ = std::move(rows);
        seen_ = version;
        parseheader(rows_->header, rows_->count);
        return;
    }
    std::string bytes = readall(path_);
    // The stamp agrees but was taken too soon after a write to be relied on. Now that it is old
    // enough, equal bytes prove the rows, and sure lets later Tables skip the reading.
    if (rows && settled(stamp) && bytes.size() >= rows->header.size() + rows->data.size() &&
        bytes.compare(0, rows->header.size(), rows->header) == 0 &&
        bytes.compare(rows->header.size(), rows->data.size(), rows->data) == 0 &&
        rows->count == get32(bytes, 4)) {
        rows->sure = true;
        rows_ = std::move(rows);
        seen_ = version;
        parseheader(rows_->header, rows_->count);
        return;
    }
    rows = std::make_shared<Rows>();
    rows->stamp = stamp;
    rows->version = version;
    // Rows read within moments of a write are offered too, but the next Table compares them with
    // the file first.
    rows->sure = settled(stamp);
    if (bytes.size() < descriptorlength + 1)
        damaged(path_, "short header");
    version_ = uint8_t(bytes[0]);
    production_ = uint8_t(bytes[productionindexoffset]);
    language_ = uint8_t(bytes[languagedriveroffset]);
    count_ = get32(bytes, 4);
    headerlength_ = get16(bytes, 8);
    recordlength_ = get16(bytes, 10);
    // Checked before parsefields(), which reads headerlength_ bytes without looking at the size.
    if (headerlength_ < descriptorlength + 1 || headerlength_ > bytes.size())
        damaged(path_, "header length beyond the file");
    if (recordlength_ < 2)
        damaged(path_, "bad record length");

    fields_ = parsefields(bytes, headerlength_, recordlength_, path_);
    // In 64 bits, because a count near 2^32 times a record length up to 65535 would overflow 32.
    uint64_t datasize = uint64_t(count_) * recordlength_;
    if (headerlength_ + datasize > bytes.size())
        damaged(path_, "record count beyond the end of the file");
    // Whole records after the counted ones, each marked live or deleted, are
    // rows whose count never reached the header (a write cut short): they are
    // taken, not overwritten by the next append.
    while (
        headerlength_ + datasize + recordlength_ <= bytes.size() &&
        (bytes[headerlength_ + size_t(datasize)] == ' ' || bytes[headerlength_ + size_t(datasize)] == '*')) {
        // With a header of 65 bytes, records of 10 and a count of 3, data ends at 95. If byte 95
        // is a blank and the file has at least 105 bytes, the count becomes 4. An end mark at that
        // place stops the loop.
        ++count_;
        datasize += recordlength_;
    }
    rows->header = bytes.substr(0, headerlength_);
    rows->count = count_;
    // Cuts off the end mark and anything after it, then the header, so record r starts at r times
    // the record length.
    bytes.resize(headerlength_ + size_t(datasize));
    bytes.erase(0, headerlength_);
    rows->data = std::move(bytes);
    rows_ = rows;
    seen_ = version;
    {
        std::lock_guard lock(registry);
        // Offered only if no Table wrote while this one was reading; otherwise the rows are
        // already old for everybody else.
        if (shared_->version == version)
            shared_->offered = rows;
    }
    parseheader(rows_->header, rows_->count);
}

// The table's shape from the header of rows read, and its memo file and indexes.
void Table::parseheader(const std::string &header, uint32_t count)
{
    // The count comes separately because the header's own number may be lower than the records
    // found; flush() corrects the header at the next write.
    header_ = header;
    version_ = uint8_t(header[0]);
    production_ = uint8_t(header[productionindexoffset]);
    language_ = uint8_t(header[languagedriveroffset]);
    count_ = count;
    headerlength_ = get16(header, 8);
    recordlength_ = get16(header, 10);
    fields_ = parsefields(header, headerlength_, recordlength_, path_);

    memopath_.clear();
    memosize_ = 0;
    if (std::any_of(fields_.begin(), fields_.end(),
                    [](const Field &f) { return f.type == FieldType::Memo; })) {
        // A memo field without its .dbt makes the whole table unreadable here, even if no record
        // has a memo.
        fs::path dbt = findpath(fs::path(path_).replace_extension(".dbt"));
        std::error_code ec;
        if (!fs::is_regular_file(dbt, ec))
            damaged(path_, "memo file missing");
        const std::string head = readpart(dbt, 0, 22);
        memopath_ = dbt;
        memosize_ = fs::file_size(dbt, ec);
        if (ec)
            fail(Error::Code::io, "Cannot read " + dbt.string() + ": " + ec.message());
        memoblock_ = 512;
        // With version byte 0x8B the block size is read from byte 20 of the memo file; a value
        // below 64 is ignored and 512 stays.
        if (version_ == 0x8B && head.size() >= 22 && get16(head, 20) >= 64)
            memoblock_ = get16(head, 20);
    }
    // Comes last, since tags look up their fields by name in the new fields_ and take keys from
    // the new rows.
    rebuildindexes();
}

// Builds the header of an empty table; the zero fill supplies the record count and the padding of
// the names.
std::string Table::headerbytes(std::span<const tdefrec> definition, Names names)
{
    size_t recordlength = 0;
    std::vector<Field> fields = makefields(definition, recordlength, names);
    // The header keeps the record length in two bytes.
    if (recordlength > 0xFFFF)
        fail(Error::Code::field, "Record too long");
    // One 32-byte block for the fixed part, one for each field, and the terminator: two fields
    // make 97.
    size_t headerlength = descriptorlength * (fields.size() + 1) + 1;
    std::string b(headerlength, '\0');
    b[0] = 0x03;
    stampdate(b);
    put16(b, 8, uint32_t(headerlength));
    put16(b, 10, uint32_t(recordlength));
    b[productionindexoffset] = 0; // no .MDX
    b[languagedriveroffset] = char(bulgariandriver);
    size_t at = descriptorlength;
    for (const Field &f : fields) {
        std::memcpy(&b[at], f.name.data(), f.name.size());
        b[at + 11] = char(f.type);
        b[at + 16] = char(f.width);
        b[at + 17] = char(f.decimals);
        at += descriptorlength;
    }
    b[at] = terminator;
    return b;
}

void Table::create(const fs::path &path, std::span<const tdefrec> definition, Names names)
{
    // An empty table is the header and the end mark. The definition is checked while the bytes are
    // made, before anything is written.
    std::string bytes = headerbytes(definition, names) + eofmark;
    std::string error;
    if (!writefileatomic(path, bytes, error))
        fail(Error::Code::io, "Cannot create " + path.string() + ": " + error);
}

void Table::rename(const fs::path &from, const fs::path &to)
{
    fs::path source = findpath(from);
    std::error_code ec;
    if (!fs::is_regular_file(source, ec))
        fail(Error::Code::notfound, "Table does not exist: " + from.string());
    // Checked beforehand, because the rename would silently replace an existing file.
    if (fs::exists(findpath(to), ec))
        fail(Error::Code::exists, "File exists: " + to.string());
    fs::rename(source, to, ec);
    if (ec)
        fail(Error::Code::io, "Cannot rename " + from.string() + ": " + ec.message());
    fs::path memo = findpath(fs::path(source).replace_extension(".dbt"));
    if (fs::is_regular_file(memo, ec))
        fs::rename(memo, fs::path(to).replace_extension(".dbt"), ec);
}

void Table::writeheaderbyte(const fs::path &path, size_t offset, uint8_t value)
{
    // Limits the change to the fixed part, so this call cannot alter the field descriptors.
    if (offset >= descriptorlength)
        fail(Error::Code::field, "Offset outside the fixed header");
    fs::path p = findpath(path);
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> f(std::fopen(p.c_str(), "r+b"), &std::fclose);
    if (!f)
        fail(Error::Code::io, "Cannot open " + path.string() + ": " + std::strerror(errno));
    std::fseek(f.get(), 0, SEEK_END);
    if (std::ftell(f.get()) < long(descriptorlength))
        damaged(p, "short header");
    if (std::fseek(f.get(), long(offset), SEEK_SET) != 0 || std::fputc(value, f.get()) == EOF ||
        std::fflush(f.get()) != 0)
        fail(Error::Code::io, "Cannot write " + path.string());
    // Rows read before the byte changed are not shared from now on.
    std::lock_guard lock(registry);
    // Tables open on the file also fall behind this version and read the new header at their next
    // sync().
    ++sharedfile(p)->version;
}

// Records written since the last flush wait in the rows and are sent in the
// order of the file, a run of neighbouring records at a time, once they fill
// a stream's buffer: a record edited again before that is sent once, and
// edits between appends make no seek each. The count in the header and the
// end-of-file mark follow at flush(), so that the file on disk always holds
// a header that matches records that are there.
void Table::writerecord(uint32_t r)
{
    pending_ = true;
    writerefused_ = false;
    unwritten_.push_back(r);
    // Repeated edits of one record count each time. With records of 100 bytes the 656th entry
    // reaches the 65536 limit.
    if (unwritten_.size() * recordlength_ >= writebuffersize && !writeunwritten())
        fail(Error::Code::io, "Cannot write " + path_.string() + ": " + std::strerror(errno));
}

bool Table::writeunwritten()
{
    if (unwritten_.empty())
        return true;
    // Sorting brings neighbours and repeats together for the loop below.
    std::sort(unwritten_.begin(), unwritten_.end());
    std::FILE *f = file_.get();
    bool ok = f != nullptr;
    for (size_t i = 0; ok && i < unwritten_.size();) {
        const uint32_t first = unwritten_[i];
        uint32_t end = first + 1;
        // The list 3 4 4 5 9 gives one run of records 3 to 5, then one of record 9; repeats fall
        // inside the run without lengthening it.
        while (i < unwritten_.size() && unwritten_[i] <= end)
            end = std::max(end, unwritten_[i++] + 1);
        // A record rolled back after its write was asked for is not there.
        end = std::min(end, count_);
        if (first >= end)
            continue;
        const long at = long(headerlength_ + size_t(first) * recordlength_);
        const size_t length = size_t(end - first) * recordlength_;
        // A run that starts where the last one ended needs no seek, and so leaves the stream's
        // buffer to go on filling.
        ok = (filepos_ == at || std::fseek(f, at, SEEK_SET) == 0) &&
             std::fwrite(data().data() + size_t(first) * recordlength_, 1, length, f) == length;
        // After a failure the stream's position is unknown, so the next write must seek.
        filepos_ = ok ? at + long(length) : -1;
    }
    // The queue is emptied on failure too; the result tells the caller.
    unwritten_.clear();
    writerefused_ = !ok;
    return ok;
}

std::string Table::wholefile() const
{
    std::string h = header_;
    stampdate(h);
    put32(h, 4, count_);
    return h + data() + eofmark;
}

// Replaces the whole file and starts over from it. Records still queued are dropped by
// reopenfile(), so bytes must already include them.
void Table::rewrite(std::string bytes)
{
    std::string error;
    writerefused_ = !writefileatomic(path_, bytes, error);
    if (writerefused_)
        fail(Error::Code::io, "Cannot write " + path_.string() + ": " + error);
    // Before load(), so that rows offered under the old version are refused and the rows read now
    // carry the new one.
    changed();
    reopenfile();
    load();
    first();
}

// Empties the table for good; an edit in progress is discarded, not posted.
void Table::zap()
{
    sync();
    needwritable();
    state_ = State::browse;
    count_ = 0;
    ownrows().clear();
    rewrite(wholefile());
}

// Removes the records marked deleted. The ones behind them move up and get new numbers: if records
// 2 and 4 of five are deleted, the old 5 becomes 3.
void Table::pack()
{
    sync();
    needwritable();
    state_ = State::browse;
    std::string kept;
    uint32_t n = 0;
    for (uint32_t r = 0; r < count_; ++r)
        if (record(r)[0] != '*') {
            kept += record(r);
            ++n;
        }
    // Gathered in a separate string first, because record() reads from the rows being replaced.
    ownrows() = std::move(kept);
    count_ = n;
    rewrite(wholefile());
}

// Carries fields over by name: new names start blank, names no longer listed are lost, and deleted
// records are left out. The new file is put together in memory, so a value that does not fit
// throws before the table's file is touched.
void Table::restructure(std::span<const tdefrec> definition)
{
    sync();
    needwritable();
    state_ = State::browse;
    size_t newlength = 0;
    std::vector<Field> target = makefields(definition, newlength);
    std::string bytes = headerbytes(definition);
    std::vector<int> source(target.size());
    for (size_t i = 0; i < target.size(); ++i)
        source[i] = findfield(target[i].name);
    uint32_t n = 0;
    for (uint32_t r = 0; r < count_; ++r) {
        if (record(r)[0] == '*')
            continue;
        std::string rec(newlength, ' ');
        for (size_t i = 0; i < target.size(); ++i)
            if (source[i] >= 0)
                convertvalue(fields_[size_t(source[i])], rawfield(r, source[i]), target[i],
                             &rec[target[i].offset]);
        bytes += rec;
        ++n;
    }
    // headerbytes() left the count at zero; it is known only now.
    put32(bytes, 4, n);
    bytes += eofmark;
    rewrite(std::move(bytes));
}

// Copies the live records of source, matching fields by name. Fields that source lacks stay blank.
void Table::appendfrom(Table &source)
{
    sync();
    source.sync();
    needwritable();
    if (state_ != State::browse)
        post();
    std::vector<int> from(fields_.size());
    for (size_t i = 0; i < fields_.size(); ++i)
        from[i] = source.findfield(fields_[i].name);
    // If source is another Table sharing these rows, this makes a copy, and source goes on reading
    // the unchanged ones.
    std::string &rows = ownrows();
    for (uint32_t r = 0; r < source.count_; ++r) {
        if (source.record(r)[0] == '*')
            continue;
        std::string rec(recordlength_, ' ');
        for (size_t i = 0; i < fields_.size(); ++i)
            if (from[i] >= 0)
                convertvalue(source.fields_[size_t(from[i])], source.rawfield(r, from[i]), fields_[i],
                             &rec[fields_[i].offset]);
        rows += rec;
        // Counted before the two calls below: writeunwritten() leaves out records at or past
        // count_, and indexinsert() sizes the keys by it.
        ++count_;
        writerecord(count_ - 1);
        indexinsert(count_ - 1);
    }
    // One version step covers the whole batch; the other Tables read again once.
    changed();
    first();
}

// ---- records and fields

std::string_view Table::record(uint32_t r) const
{
    return std::string_view(data()).substr(size_t(r) * recordlength_, recordlength_);
}

std::string_view Table::rawfield(uint32_t r, int f) const
{
    const Field &fd = fields_[size_t(f)];
    return record(r).substr(fd.offset, size_t(fd.width));
}

// The field accessors run for every column of every row read or written:
// kept inline, with their failures out of the way.
inline const Field &Table::checkedfield(int f) const
{
    if (f < 0 || size_t(f) >= fields_.size()) [[unlikely]]
        fieldoutofrange();
    return fields_[size_t(f)];
}

// Where the accessors get their bytes: the edit buffer while editing, otherwise the record named
// by probe_ if set, or else the current one. Without a record the view is empty, which the readers
// take as blank.
inline std::string_view Table::currentfield(int f) const
{
    const Field &fd = checkedfield(f);
    if (state_ != State::browse)
        return std::string_view(buffer_).substr(fd.offset, size_t(fd.width));
    uint32_t r = probe_ != none ? probe_ : current_;
    return r == none ? std::string_view() : rawfield(r, f);
}

// The plain lookup, answering -1 for an unknown name; fieldindex() is the same with an error
// instead.
int Table::findfield(std::string_view name) const
{
    const std::string_view wanted = trim(name);
    for (size_t i = 0; i < fields_.size(); ++i)
        if (samename(fields_[i].name, wanted))
            return int(i);
    return -1;
}

int Table::fieldindex(std::string_view name) const
{
    int f = findfield(name);
    if (f < 0)
        fail(Error::Code::field, "Field '" + std::string(name) + "' not found");
    return f;
}

bool Table::isnull(int field) const
{
    std::string_view raw = currentfield(field);
    // An undecided logical may be stored as a question mark as well as a blank.
    if (fields_[size_t(field)].type == FieldType::Logical)
        return raw.empty() || raw[0] == ' ' || raw[0] == '?';
    return trim(raw).empty();
}

std::string Table::asstring(int field) const
{
    const Field &f = checkedfield(field);
    std::string_view raw = currentfield(field);
    switch (f.type) {
    case FieldType::Character:
        // Leading blanks of a text are part of its value; other types are trimmed on both sides.
        return std::string(trimright(raw));
    case FieldType::Memo:
        return readmemo(f, trim(raw));
    default:
        return std::string(trim(raw));
    }
}

std::string Table::readmemo(const Field &f, std::string_view digits) const
{
    if (digits.empty())
        return {};
    double block = 0;
    // A block number past any memo file is damage, not an offset to wrap.
    if (!parsenumber(digits, block) || block < 0 || block > 4294967295.0 || block != std::floor(block))
        damaged(path_, "bad memo block of field " + f.name);
    // Block 0 is the memo file's header: no memo starts there.
    if (block == 0)
        return {};
    // Block 3 with blocks of 512 starts at byte 1536. Both factors are small enough for 64 bits.
    const uint64_t at = uint64_t(block) * memoblock_;
    if (at >= memosize_)
        damaged(path_, "memo block beyond the memo file");
    const uint64_t rest = memosize_ - at;
    const std::string head = readpart(memopath_, at, 8);
    // The first 8 bytes decide the form: a fixed mark, read as a little-endian number, followed by
    // the length.
    if (head.size() == 8 && get32(head, 0) == 0x0008FFFFu) {
        // dBase IV: the length, header included, stands before the text.
        const uint32_t length = get32(head, 4);
        // The length counts its own 8 bytes, so a stored 20 means 12 bytes of text. Below 8 the
        // subtraction would wrap round.
        if (length < 8 || length > rest || length - 8 > maxmemolength)
            damaged(path_, "memo longer than the memo file");
        return readpart(memopath_, at + 8, length - 8);
    }
    // dBase III: the text runs to its end mark, in blocks, within the limit.
    std::string text;
    for (uint64_t from = at; from < memosize_;) {
        // Up to 64 KB at a time, so a short memo does not cause the rest of a large file to be
        // read.
        const std::string piece =
            readpart(memopath_, from, size_t(std::min<uint64_t>(memosize_ - from, 1 << 16)));
        if (piece.empty())
            break;
        const size_t end = piece.find(eofmark);
        // Without an end mark end is npos, and min takes the whole piece.
        text.append(piece, 0, std::min(end, piece.size()));
        // Tested after each piece, so a missing end mark cannot make the text grow far past the
        // limit.
        if (text.size() > maxmemolength)
            damaged(path_, "memo of field " + f.name + " without its end within the limit");
        if (end != std::string::npos)
            break;
        from += piece.size();
    }
    return text;
}

double Table::asfloat(int field) const
{
    const Field &f = checkedfield(field);
    std::string_view raw = currentfield(field);
    // Text fields are accepted too, if their content reads as a number. A blank counts as 0, while
    // other unreadable text is an error.
    if (f.type != FieldType::Numeric && f.type != FieldType::Float && f.type != FieldType::Character)
        fail(Error::Code::field, "Field " + f.name + " is not a number");
    if (trim(raw).empty())
        return 0;
    double v = 0;
    if (!parsenumber(raw, v))
        fail(Error::Code::field, "'" + std::string(trim(raw)) + "' is not a valid number");
    return v;
}

int64_t Table::asinteger(int field) const
{
    // Digits alone, as most whole numbers are stored, are read as they stand:
    // up to 15 of them a double holds exactly, so the value is the same.
    const Field &f = checkedfield(field);
    if (f.type == FieldType::Numeric || f.type == FieldType::Float || f.type == FieldType::Character) {
        std::string_view digits = trim(currentfield(field));
        const bool negative = !digits.empty() && digits.front() == '-';
        if (negative)
            digits.remove_prefix(1);
        // "-42" is read here as 42 and negated. "12.50" has a point and goes on to asfloat(),
        // where llround makes it 13.
        if (!digits.empty() && digits.size() <= 15 &&
            std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            int64_t v = 0;
            for (const char c : digits)
                v = v * 10 + (c - '0');
            return negative ? -v : v;
        }
    }
    double v = asfloat(field);
    // Keeps the value inside int64_t before rounding. Written as a negated test so that NaN, which
    // fails both comparisons, is refused too.
    if (!(v > -9.2e18 && v < 9.2e18))
        fail(Error::Code::field, "Value out of range");
    return std::llround(v);
}

bool Table::asboolean(int field) const
{
    const Field &f = checkedfield(field);
    if (f.type != FieldType::Logical)
        fail(Error::Code::field, "Field " + f.name + " is not logical");
    std::string_view raw = currentfield(field);
    // strchr also finds the zero that ends its list, so a zero byte has to be ruled out
    // separately.
    return !raw.empty() && std::strchr("TtYy", raw[0]) != nullptr && raw[0] != '\0';
}

// Answers YYYYMMDD, or an empty string for a blank date; a stored value that is no calendar day is
// an error.
std::string Table::asdate(int field) const
{
    const Field &f = checkedfield(field);
    if (f.type != FieldType::Date)
        fail(Error::Code::field, "Field " + f.name + " is not a date");
    std::string_view raw = trim(currentfield(field));
    if (raw.empty())
        return {};
    if (!validdate(raw))
        fail(Error::Code::field, "'" + std::string(raw) + "' is not a valid date");
    return std::string(raw);
}

// The single way for setters to reach the buffer: it checks the edit state, the index and the type
// before giving out a pointer. The pointer holds until buffer_ is assigned again.
inline char *Table::bufferfield(int f)
{
    needediting();
    const Field &fd = checkedfield(f);
    if (fd.type == FieldType::Memo) [[unlikely]]
        memonotwritten(fd);
    return &buffer_[fd.offset];
}

void Table::clear(int field)
{
    char *dst = bufferfield(field);
    std::memset(dst, ' ', size_t(fields_[size_t(field)].width));
}

void Table::setstring(int field, std::string_view value)
{
    const Field &f = checkedfield(field);
    switch (f.type) {
    case FieldType::Character: {
        // Blanked first, so a shorter text leaves nothing of the old one behind; a longer one is
        // cut to the width.
        clear(field);
        std::memcpy(bufferfield(field), value.data(), std::min(value.size(), size_t(f.width)));
        break;
    }
    case FieldType::Numeric:
    case FieldType::Float: {
        double v = 0;
        if (trim(value).empty()) {
            clear(field);
            break;
        }
        if (!parsenumber(value, v))
            fail(Error::Code::field, "'" + std::string(value) + "' is not a valid number");
        // The number is written anew in the field's format, so "1.5" is stored as "1.50" in a
        // field with two decimals.
        setfloat(field, v);
        break;
    }
    case FieldType::Date:
        if (trim(value).empty()) {
            clear(field);
            break;
        }
        // No trimming here: the eight digits must stand alone, since they are copied as they are.
        if (!validdate(value))
            fail(Error::Code::field, "'" + std::string(value) + "' is not a valid date");
        std::memcpy(bufferfield(field), value.data(), 8);
        break;
    case FieldType::Logical:
        if (trim(value).empty())
            clear(field);
        else
            setboolean(field, std::strchr("TtYy", value[0]) != nullptr);
        break;
    case FieldType::Memo:
        // Called for its error: bufferfield() throws for memo fields.
        bufferfield(field);
    }
}

void Table::setfloat(int field, double value)
{
    const Field &f = checkedfield(field);
    if (!isnumeric(f.type))
        fail(Error::Code::field, "Field " + f.name + " is not a number");
    char *dst = bufferfield(field);
    // Wide enough for any field: parsefields() refuses numeric widths over 32, and placenumber
    // writes exactly the field's width.
    char text[32];
    formatnumber(f, value, text);
    std::memcpy(dst, text, size_t(f.width));
}

void Table::setinteger(int field, int64_t value)
{
    const Field &f = checkedfield(field);
    // Within the limit the number converts to a double and back exactly, so
    // its digits are what setfloat would write, without the way through it.
    if (!isnumeric(f.type) || value <= -wholelimit || value >= wholelimit || f.decimals < 0 ||
        f.decimals > 255) {
        setfloat(field, double(value));
        return;
    }
    char *dst = bufferfield(field);
    if (f.decimals == 0 && value >= 0) {
        // A count or a code, as most are: its digits set from the field's end
        // and blanks before them, the bytes placenumber would write.
        uint64_t v = uint64_t(value);
        int digits = 1;
        for (uint64_t rest = v; rest >= 10; rest /= 10)
            ++digits;
        // 1234 in a width of 6 is set from the right and gets two blanks before it. A number too
        // long for the field falls through to placenumber, which reports it.
        if (digits <= f.width) {
            char *p = dst + f.width;
            // Runs at least once, so that 0 is written as a digit and not left blank.
            do {
                *--p = char('0' + v % 10);
                v /= 10;
            } while (v != 0);
            while (p != dst)
                *--p = ' ';
            return;
        }
    }
    char text[400];
    // Takes negative numbers and fields with decimals: -5 with two decimals becomes "-5.00".
    placenumber(f, text, wholetext(value, f.decimals, text), dst);
}

void Table::setboolean(int field, bool value)
{
    const Field &f = checkedfield(field);
    if (f.type != FieldType::Logical)
        fail(Error::Code::field, "Field " + f.name + " is not logical");
    *bufferfield(field) = value ? 'T' : 'F';
}

void Table::setdate(int field, int year, int month, int day)
{
    char text[16];
    // The clamps keep the text at eight characters. A month or day out of range still fails below:
    // month 150 becomes 99, which validdate refuses.
    std::snprintf(text, sizeof text, "%04d%02d%02d", std::clamp(year, 0, 9999), std::clamp(month, 0, 99),
                  std::clamp(day, 0, 99));
    const Field &f = checkedfield(field);
    if (f.type != FieldType::Date)
        fail(Error::Code::field, "Field " + f.name + " is not a date");
    if (!validdate(text))
        fail(Error::Code::field, std::string("'") + text + "' is not a valid date");
    setstring(field, text);
}

// ---- editing

void Table::needwritable()
{
    writerefused_ = readonly_;
    if (readonly_)
        fail(Error::Code::readonly, "Table is read only: " + path_.string());
}

inline void Table::needediting() const
{
    if (state_ == State::browse) [[unlikely]]
        noteditmode();
}

void Table::needbrowse() const
{
    if (state_ != State::browse)
        fail(Error::Code::state, "Dataset in edit or insert mode");
}

// Starts a blank record in the buffer; the rows and the current position stay as they are until
// post(). An edit already in progress is posted first.
void Table::append()
{
    sync();
    needwritable();
    if (state_ != State::browse)
        post();
    buffer_.assign(recordlength_, ' ');
    state_ = State::insert;
}

void Table::edit()
{
    sync();
    needwritable();
    // A second call during an edit keeps the buffer with the values set so far.
    if (state_ != State::browse)
        return;
    if (current_ == none)
        fail(Error::Code::state, "No current record");
    // The record is copied, and setters change the copy only. That is why cancel() has nothing to
    // undo but the state.
    buffer_.assign(record(current_));
    state_ = State::edit;
}

void Table::cancel()
{
    state_ = State::browse;
}

// Moves the buffer into the rows, the write queue and the tags. If the write fails, rows and tags
// are put back and the Table stays in its editing state with the buffer intact.
void Table::post()
{
    sync();
    needediting();
    // Marks the record live.
    buffer_[0] = ' ';
    if (state_ == State::insert) {
        uint32_t r = count_;
        std::string &rows = ownrows();
        // The row must be in place and counted before writerecord(), which may send it at once;
        // the handler below takes both back.
        rows += buffer_;
        ++count_;
        try {
            writerecord(r);
        } catch (...) {
            rows.resize(rows.size() - recordlength_);
            --count_;
            throw;
        }
        indexinsert(r);
        current_ = r;
        changed();
    } else {
        uint32_t r = current_;
        // A copy, since record() is a view of the bytes about to be overwritten.
        std::string old(record(r));
        // Before the row changes: the old key is needed to find the entry in each tag, and the new
        // buffer tells which keys stay the same.
        indexerase(r, buffer_);
        std::string &rows = ownrows();
        rows.replace(size_t(r) * recordlength_, recordlength_, buffer_);
        try {
            writerecord(r);
        } catch (...) {
            rows.replace(size_t(r) * recordlength_, recordlength_, old);
            // Makes the entries again from the restored row and clears the kept marks that
            // indexerase() set.
            indexinsert(r);
            throw;
        }
        indexinsert(r);
        changed();
    }
    state_ = State::browse;
    eof_ = bof_ = false;
}

// Marks the current record deleted; its bytes stay in the file until pack(). The position moves to
// the next record, or to the previous one if there is none.
void Table::remove()
{
    sync();
    needwritable();
    needbrowse();
    if (current_ == none)
        fail(Error::Code::state, "No current record");
    uint32_t r = current_;
    // Both neighbours are found before the record is marked and leaves the tags.
    uint32_t next = step(r, true);
    uint32_t prev = next == none ? step(r, false) : none;
    std::string &rows = ownrows();
    rows[size_t(r) * recordlength_] = '*';
    try {
        writerecord(r);
    } catch (...) {
        rows[size_t(r) * recordlength_] = ' ';
        throw;
    }
    // Without a new row given, the record leaves the tags whatever its key.
    indexerase(r);
    changed();
    current_ = next != none ? next : prev;
    eof_ = next == none;
    bof_ = current_ == none;
}

// ---- indexes

void Table::key(std::string_view rec, const Tag &tag, char *dst) const
{
    if (tag.numeric) {
        const Field &f = fields_[size_t(tag.fields[0])];
        std::string k = encodenumber(rec.substr(f.offset, size_t(f.width)));
        k.resize(numerickeylength, '\0'); // a blank number: "\0" and zeros, below every value
        std::memcpy(dst, k.data(), numerickeylength);
        return;
    }
    for (int i : tag.fields) {
        const Field &f = fields_[size_t(i)];
        std::memcpy(dst, rec.data() + f.offset, size_t(f.width));
        dst += f.width;
    }
}

// Makes a search key comparable with what key() stores. Fewer values than fields are allowed and
// give a shorter key, which matches on the leading fields.
std::string Table::keyofvalues(const Tag &tag, const std::vector<std::string> &values) const
{
    if (values.empty() || values.size() > tag.fields.size())
        fail(Error::Code::index, "Key does not match the index " + tag.name);
    if (tag.numeric) {
        if (trim(values[0]).empty())
            return std::string(1, '\0');
        double v = 0;
        // Checked here because encodenumber() would turn unreadable text into the key of a blank
        // number.
        if (!parsenumber(values[0], v))
            fail(Error::Code::field, "'" + values[0] + "' is not a valid number");
        return encodenumber(values[0]);
    }
    std::string k;
    k.reserve(tag.keylength);
    for (size_t i = 0; i < values.size(); ++i) {
        const Field &f = fields_[size_t(tag.fields[i])];
        // Each part is made in place at the end of the key.
        const size_t at = k.size(), width = size_t(f.width);
        k.append(width, ' ');
        char *part = k.data() + at;
        std::string_view v = values[i];
        if (isnumeric(f.type)) {
            double d = 0;
            if (!trim(v).empty()) {
                if (!parsenumber(v, d))
                    fail(Error::Code::field, "'" + values[i] + "' is not a valid number");
                // Formatted as in the record so that the bytes agree: 7 in a width of 4 becomes
                // three blanks and "7".
                formatnumber(f, d, part);
            }
        } else {
            std::memcpy(part, v.data(), std::min(v.size(), width));
        }
    }
    return k;
}

// Adds an order over one or more fields joined by plus signs, as in "CITY+NAME". The expression is
// also the tag's name, and asking for a known one does nothing.
void Table::addindex(std::string_view expression)
{
    sync();
    for (const auto &t : tags_)
        if (samename(t->name, expression))
            return;
    auto tag = std::make_unique<Tag>();
    tag->name = std::string(expression);
    std::string_view rest = expression;
    for (;;) {
        size_t plus = rest.find('+');
        std::string_view name = trim(rest.substr(0, plus));
        int f = findfield(name);
        if (f < 0 || fields_[size_t(f)].type == FieldType::Memo)
            fail(Error::Code::index, "Bad index expression \"" + std::string(expression) + "\"");
        // The names are kept beside the numbers so that rebuildindexes() can find the fields again
        // when their places change.
        tag->fieldnames.push_back(fields_[size_t(f)].name);
        tag->fields.push_back(f);
        if (plus == std::string_view::npos)
            break;
        rest.remove_prefix(plus + 1);
    }
    // The other tags are current already.
    buildtag(*tag);
    // Added once it is complete, so a bad expression leaves the list as it was. The Tag stays at
    // its address when the vector grows, which lastfind_.tag relies on.
    tags_.push_back(std::move(tag));
}

std::vector<std::string> Table::tags() const
{
    std::vector<std::string> out;
    for (const auto &t : tags_)
        out.push_back(t->name);
    return out;
}

void Table::rebuildindexes()
{
    // A tag may be destroyed below, and the remembered pointer with it.
    lastfind_.tag = nullptr;
    // After a restructure a tag's fields may have moved or gone.
    for (auto it = tags_.begin(); it != tags_.end();) {
        Tag &tag = **it;
        bool whole = true;
        for (size_t i = 0; i < tag.fieldnames.size(); ++i) {
            int f = findfield(tag.fieldnames[i]);
            whole = whole && f >= 0 && fields_[size_t(f)].type != FieldType::Memo;
            if (whole)
                tag.fields[i] = f;
        }
        if (!whole) {
            // If the selected tag goes, the Table falls back to the order of record numbers.
            if (tagname_ == tag.name)
                tagname_.clear();
            it = tags_.erase(it);
            continue;
        }
        buildtag(tag);
        ++it;
    }
}

void Table::buildtag(Tag &tag)
{
    // Only a lone numeric field is ordered by value; in a joined key a number counts by its
    // right-aligned text.
    tag.numeric = tag.fields.size() == 1 && isnumeric(fields_[size_t(tag.fields[0])].type);
    tag.order.clear();
    tag.keylength = 0;
    for (int f : tag.fields)
        tag.keylength += size_t(fields_[size_t(f)].width);
    if (tag.numeric)
        tag.keylength = numerickeylength;
    // Keys lie in one block, that of record r at r times keylength: with 9 bytes, record 4 begins
    // at 36. Deleted records get a key too but no place in order, so step() can still start from
    // one.
    tag.keys.assign(size_t(count_) * tag.keylength, '\0');
    std::vector<uint32_t> live;
    live.reserve(count_);
    for (uint32_t r = 0; r < count_; ++r) {
        key(record(r), tag, tag.keys.data() + size_t(r) * tag.keylength);
        if (record(r)[0] != '*')
            live.push_back(r);
    }
    // Inserted in key order, each at the end: no search per record, and the
    // nodes lie in memory in the order the walks and searches visit them.
    if (!std::is_sorted(live.begin(), live.end(), tag.order.key_comp()))
        std::sort(live.begin(), live.end(), tag.order.key_comp());
    for (uint32_t r : live)
        tag.order.insert(tag.order.end(), r);
}

// Puts record r in the tags under its present key. The row must be in the rows and count_ must
// include it, as the key block is sized from count_.
void Table::indexinsert(uint32_t r)
{
    for (auto &t : tags_) {
        // indexerase() found this key unchanged and left the entry in place; the mark is used up
        // here.
        if (std::exchange(t->kept, false))
            continue;
        t->keys.resize(size_t(count_) * t->keylength);
        key(record(r), *t, t->keys.data() + size_t(r) * t->keylength);
        // Rows are mostly appended in the order of a tag: then the place at
        // the end is taken without a search, else the search is made.
        t->order.insert(t->order.end(), r);
    }
}

// Takes r out of the tags ahead of a change. Given the new row, it leaves tags whose key does not
// change, so editing a field outside the index moves nothing. A call with a new row must be
// followed by indexinsert(), which clears the marks.
void Table::indexerase(uint32_t r, std::string_view next)
{
    std::string probe;
    for (auto &t : tags_) {
        t->kept = false;
        // A deleted record is not listed, so its entry cannot be kept.
        if (!next.empty() && record(r)[0] != '*') {
            probe.resize(t->keylength);
            key(next, *t, probe.data());
            t->kept = probe == t->keyof(r);
        }
        if (!t->kept)
            t->order.erase(r);
    }
}

// Null means no order is selected, and records are then walked by number.
Table::Tag *Table::currenttag() const
{
    if (tagname_.empty())
        return nullptr;
    for (const auto &t : tags_)
        if (t->name == tagname_)
            return t.get();
    return nullptr;
}

void Table::setindex(std::string_view tag)
{
    sync();
    if (state_ != State::browse)
        post();
    // The range's bounds are keys of the former tag and mean nothing in another.
    ranged_ = false;
    if (trim(tag).empty()) {
        tagname_.clear();
        return;
    }
    for (const auto &t : tags_)
        if (samename(t->name, trim(tag))) {
            tagname_ = t->name;
            return;
        }
    fail(Error::Code::index, "Index does not exist: " + std::string(tag));
}

// Goes to the first accepted record with the key. When none is found, the current record and the
// end marks stay as they are.
bool Table::findkey(const std::vector<std::string> &values)
{
    sync();
    if (state_ != State::browse)
        post();
    Tag *tag = currenttag();
    if (!tag)
        fail(Error::Code::index, "No index selected");
    std::string k = keyofvalues(*tag, values);
    // Without a filter or a range the answer depends on the rows, the tag and
    // the key alone: a row read and then written is searched twice, and the
    // second search is answered from the first while no row has changed.
    const bool plain = !filtered_ && !ranged_;
    // The version covers writes by any Table over the file. A remembered miss is answered too.
    if (plain && lastfind_.tag == tag && lastfind_.version == shared_->version && lastfind_.key == k) {
        if (lastfind_.record == none)
            return false;
        current_ = lastfind_.record;
        eof_ = bof_ = false;
        return true;
    }
    uint32_t found = none;
    // Not equal_range: its transparent form walks the whole run of equal keys.
    const Tag::Less &less = tag->order.key_comp();
    // lower_bound gives the first entry not below k, and the walk goes on while k does not sort
    // before the entry, that is through the equal ones.
    for (auto it = tag->order.lower_bound(Tag::Probe{k}); it != tag->order.end() && !less(Tag::Probe{k}, *it);
         ++it)
        if (accepted(*it)) {
            found = *it;
            break;
        }
    if (plain) {
        lastfind_.tag = tag;
        lastfind_.key = std::move(k);
        lastfind_.version = shared_->version;
        lastfind_.record = found;
    }
    if (found == none)
        return false;
    current_ = found;
    eof_ = bof_ = false;
    return true;
}

// Goes to the first accepted record whose key is equal or higher; when there is none, to the last
// record.
void Table::findnearest(const std::vector<std::string> &values)
{
    sync();
    if (state_ != State::browse)
        post();
    Tag *tag = currenttag();
    if (!tag)
        fail(Error::Code::index, "No index selected");
    std::string k = keyofvalues(*tag, values);
    for (auto it = tag->order.lower_bound(Tag::Probe{k}); it != tag->order.end(); ++it)
        if (accepted(*it)) {
            current_ = *it;
            eof_ = bof_ = false;
            return;
        }
    last();
}

// Limits the Table to keys from low to high, both included. Bounds with fewer values than the tag
// has fields limit the leading fields alone.
void Table::setrange(const std::vector<std::string> &low, const std::vector<std::string> &high)
{
    sync();
    Tag *tag = currenttag();
    if (!tag)
        fail(Error::Code::index, "No index selected");
    rangelow_ = keyofvalues(*tag, low);
    rangehigh_ = keyofvalues(*tag, high);
    ranged_ = true;
    first();
}

void Table::cancelrange()
{
    sync();
    ranged_ = false;
    first();
}

// ---- navigation

bool Table::inrange(uint32_t r) const
{
    Tag *tag = currenttag();
    if (!ranged_ || !tag)
        return true;
    std::string_view k = tag->keyof(r);
    // Each bound is compared with as much of the key as it has bytes. With a tag of a 3-wide and a
    // 5-wide field and both bounds "SOF", the second field is not looked at.
    return comparebytes(k.substr(0, rangelow_.size()), rangelow_) >= 0 &&
           comparebytes(k.substr(0, rangehigh_.size()), rangehigh_) <= 0;
}

uint32_t Table::step(uint32_t from, bool forward) const
{
    Tag *tag = currenttag();
    if (!tag) {
        // Going back from record 0 wraps to the largest uint32_t, which fails the test against
        // count_ and ends the loop.
        for (uint32_t r = forward ? from + 1 : from - 1; r < count_; forward ? ++r : --r)
            if (accepted(r))
                return r;
        return none;
    }
    // From a record that is no longer listed too: its key still places it.
    // Within a range the walk ends at the range's edge, not the index's.
    const auto &o = tag->order;
    if (forward) {
        for (auto it = o.upper_bound(from); it != o.end(); ++it) {
            if (ranged_ && comparebytes(tag->keyof(*it).substr(0, rangehigh_.size()), rangehigh_) > 0)
                break;
            if (accepted(*it))
                return *it;
        }
    } else {
        for (auto it = o.lower_bound(from); it != o.begin();) {
            --it;
            if (ranged_ && comparebytes(tag->keyof(*it).substr(0, rangelow_.size()), rangelow_) < 0)
                break;
            if (accepted(*it))
                return *it;
        }
    }
    return none;
}

// The first accepted record in the present order, or the last when forward is false; none if
// nothing is accepted.
uint32_t Table::edge(bool forward) const
{
    Tag *tag = currenttag();
    if (!tag) {
        // In an empty table count_ - 1 wraps to the largest number, and the loop does not start.
        for (uint32_t r = forward ? 0 : count_ - 1; r < count_; forward ? ++r : --r)
            if (accepted(r))
                return r;
        return none;
    }
    const auto &o = tag->order;
    auto lo = o.begin(), hi = o.end();
    if (ranged_) {
        lo = o.lower_bound(Tag::Probe{rangelow_});
        hi = o.upper_bound(Tag::Probe{rangehigh_});
        // With bounds from "M" to "C" hi would lie before lo, and the walk from lo would miss hi
        // and run off the end. Both are made equal, which is an empty range.
        if (hi != o.end() && (lo == o.end() || o.key_comp()(*hi, *lo)))
            hi = lo; // a low bound above the high one
    }
    if (forward) {
        for (auto it = lo; it != hi; ++it)
            if (accepted(*it))
                return *it;
    } else {
        for (auto it = hi; it != lo;)
            if (accepted(*--it))
                return *it;
    }
    return none;
}

// Posts an edit in progress, as the other moves do. bof_ is set even when there is a record; eof_
// tells that there is none.
void Table::first()
{
    sync();
    if (state_ != State::browse)
        post();
    current_ = edge(true);
    bof_ = true;
    eof_ = current_ == none;
}

void Table::last()
{
    sync();
    if (state_ != State::browse)
        post();
    current_ = edge(false);
    eof_ = true;
    bof_ = current_ == none;
}

// At the end the current record stays and eof_ is set, so a loop can read a record, call next()
// and test eof_.
void Table::next()
{
    sync();
    if (state_ != State::browse)
        post();
    uint32_t r = current_ == none ? none : step(current_, true);
    if (r == none) {
        eof_ = true;
        return;
    }
    current_ = r;
    eof_ = bof_ = false;
}

bool Table::moveto(uint32_t recno)
{
    sync();
    if (state_ != State::browse)
        post();
    // Record numbers count from 1 for the caller and from 0 inside, so 0 is refused before the
    // subtraction. A refused number leaves the position unchanged.
    if (recno == 0 || recno > count_ || !accepted(recno - 1))
        return false;
    current_ = recno - 1;
    eof_ = bof_ = false;
    return true;
}

void Table::prior()
{
    sync();
    if (state_ != State::browse)
        post();
    uint32_t r = current_ == none ? none : step(current_, false);
    if (r == none) {
        bof_ = true;
        return;
    }
    current_ = r;
    eof_ = bof_ = false;
}

// Counts the accepted records by visiting them, so its cost grows with the table. With a range,
// only the part of the tag inside it is walked.
int Table::recordcount() const
{
    // Counting must see other Tables' writes, and the reload they may require changes this object.
    const_cast<Table *>(this)->sync();
    Tag *tag = currenttag();
    int n = 0;
    if (tag && ranged_) {
        for (uint32_t r = edge(true); r != none; r = step(r, true))
            ++n;
        return n;
    }
    for (uint32_t r = 0; r < count_; ++r)
        n += accepted(r) ? 1 : 0;
    return n;
}

// Searches from the first record in the present order, wherever the Table stands, for one that
// matches in each named field. Names are separated by semicolons; a miss leaves the position as it
// was.
bool Table::locate(std::string_view fieldnames, const std::vector<std::string> &values)
{
    sync();
    if (state_ != State::browse)
        post();
    std::vector<int> fs;
    std::string_view rest = fieldnames;
    for (;;) {
        size_t semi = rest.find(';');
        fs.push_back(fieldindex(rest.substr(0, semi)));
        if (semi == std::string_view::npos)
            break;
        rest.remove_prefix(semi + 1);
    }
    if (fs.size() != values.size())
        fail(Error::Code::field, "Locate needs one value per field");
    auto matches = [&](uint32_t r) {
        for (size_t i = 0; i < fs.size(); ++i) {
            const Field &f = fields_[size_t(fs[i])];
            std::string_view raw = rawfield(r, fs[i]);
            double a = 0, b = 0;
            // Numbers are compared by value, so "7" finds a stored "7.00". If either side does not
            // read as a number, as with a blank, the trimmed texts are compared instead.
            if (isnumeric(f.type) && parsenumber(raw, a) && parsenumber(values[i], b)) {
                if (a != b)
                    return false;
            } else if (f.type == FieldType::Character ? trimright(raw) != trimright(values[i])
                                                      : trim(raw) != trim(values[i])) {
                return false;
            }
        }
        return true;
    };
    for (uint32_t r = edge(true); r != none; r = step(r, true))
        if (matches(r)) {
            current_ = r;
            eof_ = bof_ = false;
            return true;
        }
    return false;
}

} // namespace db
