/*
 * Reads a workbook in a forked child and carries the result back through a pipe. The child runs
 * the reader held by childreader, by default readinplace over libfreexl, and serialize turns its
 * outcome into one byte string. The parent gathers the bytes until end of file or a deadline,
 * reaps the child and rebuilds the book with deserialize. serialize and deserialize must agree on
 * the order and width of the fields, as nothing in the stream names them. The caller's book is
 * filled only when the child exited with 0, the stream parsed to its last byte and the reader
 * reported success.
 */
#include "platform/xls/xlsread.h"

#include "foundation/cp1251.h"

#include <freexl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

namespace xls
{

const ReadCell ReadSheet::empty_;

const ReadCell &ReadSheet::cell(int32_t row, int32_t column) const
{
    const auto found = cells.find({row, column});
    return found == cells.end() ? empty_ : found->second;
}

namespace
{
// Closes the library's handle on each way out of readinplace, the early error returns included.
struct Handle {
    const void *handle = nullptr;
    ~Handle()
    {
        if (handle)
            freexl_close(handle);
    }
};

std::string failure(const char *what, int code)
{
    return std::string(what) + " (" + std::to_string(code) + ")";
}
} // namespace

namespace
{
// Builds the book in a local and moves it to the argument at the end, so a failure on a later
// sheet leaves the caller's book empty rather than half filled.
bool readinplace(const std::filesystem::path &file, ReadBook &book, std::string &error, int32_t maxrows,
                 int32_t maxcolumns)
{
    book.sheets.clear();
    ReadBook read;
    Handle xl;
    if (const int rc = freexl_open(file.c_str(), &xl.handle); rc != FREEXL_OK) {
        error = failure("not a workbook that can be read", rc);
        return false;
    }
    unsigned int value = 0;
    if (freexl_get_info(xl.handle, FREEXL_BIFF_PASSWORD, &value) == FREEXL_OK &&
        value == FREEXL_BIFF_OBFUSCATED) {
        error = "the workbook is protected by a password";
        return false;
    }
    unsigned int sheets = 0;
    if (const int rc = freexl_get_info(xl.handle, FREEXL_BIFF_SHEET_COUNT, &sheets); rc != FREEXL_OK) {
        error = failure("the workbook's sheets cannot be read", rc);
        return false;
    }
    // Sheet numbers are passed on as uint16_t, so the bound keeps s from wrapping. It also gives
    // at most 0xFFFF sheets, the largest count deserialize accepts.
    for (unsigned int s = 0; s < sheets && s < 0xFFFF; ++s) {
        ReadSheet sheet;
        const char *name = nullptr;
        if (freexl_get_worksheet_name(xl.handle, uint16_t(s), &name) == FREEXL_OK && name)
            sheet.name = cp1251::fromutf8(name);
        // The library's size and cell calls work on the active sheet, so this selection has to
        // come before them.
        if (const int rc = freexl_select_active_worksheet(xl.handle, uint16_t(s)); rc != FREEXL_OK) {
            error = failure("a sheet cannot be read", rc);
            return false;
        }
        unsigned int rows = 0;
        unsigned short columns = 0;
        if (const int rc = freexl_worksheet_dimensions(xl.handle, &rows, &columns); rc != FREEXL_OK) {
            error = failure("a sheet's size cannot be read", rc);
            return false;
        }
        // The sheet records the clipped size, not the file's: 70 rows with maxrows 50 give 50. A
        // negative limit counts as 0.
        sheet.rows = int32_t(std::min<unsigned int>(rows, unsigned(std::max(maxrows, 0))));
        sheet.columns = int32_t(std::min<unsigned int>(columns, unsigned(std::max(maxcolumns, 0))));
        for (int32_t r = 0; r < sheet.rows; ++r)
            for (int32_t c = 0; c < sheet.columns; ++c) {
                FreeXL_CellValue v{};
                if (freexl_get_cell_value(xl.handle, unsigned(r), uint16_t(c), &v) != FREEXL_OK)
                    continue;
                ReadCell cell;
                switch (v.type) {
                case FREEXL_CELL_INT:
                    cell.kind = ReadCell::Kind::number;
                    cell.number = v.value.int_value;
                    break;
                case FREEXL_CELL_DOUBLE:
                    cell.kind = ReadCell::Kind::number;
                    cell.number = v.value.double_value;
                    break;
                // The library hands dates and times over as strings, so they are kept as text and
                // not as numbers.
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME:
                    cell.kind = ReadCell::Kind::text;
                    if (v.value.text_value)
                        cell.text = cp1251::fromutf8(v.value.text_value);
                    break;
                default:
                    // Goes on with the next column, so an empty cell gets no entry in the map and
                    // cell() answers it with empty_.
                    continue;
                }
                sheet.cells[{r, c}] = std::move(cell);
            }
        read.sheets.push_back(std::move(sheet));
    }
    book = std::move(read);
    return true;
}

// The book as the child hands it over: numbers in the machine's own layout,
// texts with their lengths.
void put(std::string &out, const void *p, size_t n)
{
    out.append(static_cast<const char *>(p), n);
}
// Every number takes eight bytes whatever type it came from. The machine's own byte order is
// enough because writer and reader are the same program.
void putnumber(std::string &out, uint64_t v)
{
    put(out, &v, sizeof v);
}
// The text "ab" becomes eight bytes holding 2 and then the two letters, ten bytes in all.
void puttext(std::string &out, const std::string &t)
{
    putnumber(out, t.size());
    out += t;
}

// A cursor over bytes it does not own, which must outlive it. Each read checks what is left before
// moving at_, so at_ never passes the end and the subtraction from the size cannot wrap.
class treader
{
  public:
    explicit treader(std::string_view bytes) : bytes_(bytes) {}
    bool number(uint64_t &v)
    {
        if (bytes_.size() - at_ < sizeof v)
            return false;
        std::memcpy(&v, bytes_.data() + at_, sizeof v);
        at_ += sizeof v;
        return true;
    }
    bool text(std::string &t)
    {
        uint64_t n = 0;
        // The length is compared with the bytes left, not added to at_, since a huge length from a
        // broken stream could overflow the sum.
        if (!number(n) || n > bytes_.size() - at_)
            return false;
        t.assign(bytes_.data() + at_, size_t(n));
        at_ += size_t(n);
        return true;
    }
    bool real(double &d)
    {
        uint64_t v = 0;
        if (!number(v))
            return false;
        std::memcpy(&d, &v, sizeof d);
        return true;
    }
    bool done() const { return at_ == bytes_.size(); }

  private:
    std::string_view bytes_;
    size_t at_ = 0;
};

// Writes the flag, the error and the sheet count, then for each sheet its name, size and cell
// count followed by its cells. A refused file takes the same path, so its reason travels as data
// and not as an exit status.
std::string serialize(bool ok, const std::string &error, const ReadBook &book)
{
    std::string out;
    putnumber(out, ok ? 1 : 0);
    puttext(out, error);
    putnumber(out, book.sheets.size());
    for (const ReadSheet &s : book.sheets) {
        puttext(out, s.name);
        putnumber(out, uint64_t(uint32_t(s.rows)));
        putnumber(out, uint64_t(uint32_t(s.columns)));
        putnumber(out, s.cells.size());
        for (const auto &[at, c] : s.cells) {
            putnumber(out, uint64_t(uint32_t(at.first)));
            putnumber(out, uint64_t(uint32_t(at.second)));
            putnumber(out, uint64_t(c.kind));
            uint64_t bits = 0;
            std::memcpy(&bits, &c.number, sizeof bits);
            putnumber(out, bits);
            puttext(out, c.text);
        }
    }
    return out;
}

// Fills its outputs as it goes, so they mean something only when it returns true; readworkbook
// passes locals for that reason.
bool deserialize(std::string_view bytes, bool &ok, std::string &error, ReadBook &book)
{
    treader in(bytes);
    uint64_t flag = 0, sheets = 0;
    if (!in.number(flag) || !in.text(error) || !in.number(sheets) || sheets > 0xFFFF)
        return false;
    ok = flag == 1;
    for (uint64_t i = 0; i < sheets; ++i) {
        ReadSheet s;
        uint64_t rows = 0, columns = 0, cells = 0;
        if (!in.text(s.name) || !in.number(rows) || !in.number(columns) || !in.number(cells))
            return false;
        s.rows = int32_t(rows);
        s.columns = int32_t(columns);
        for (uint64_t k = 0; k < cells; ++k) {
            uint64_t r = 0, c = 0, kind = 0;
            ReadCell cell;
            // 2 is Kind::text, the last kind, and the check must come before the cast. A new kind
            // needs a higher bound here.
            if (!in.number(r) || !in.number(c) || !in.number(kind) || kind > 2 || !in.real(cell.number) ||
                !in.text(cell.text))
                return false;
            cell.kind = ReadCell::Kind(kind);
            s.cells[{int32_t(r), int32_t(c)}] = std::move(cell);
        }
        book.sheets.push_back(std::move(s));
    }
    // Bytes left over after the last cell also count as damage.
    return in.done();
}

// A pipe may take only part of the bytes: of 100000 a call may write 65536, and the loop goes on
// with the other 34464. A call interrupted by a signal is repeated.
bool writeall(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(size_t(n));
    }
    return true;
}

// The fork copies this with the rest of the memory, so a reader set in the parent beforehand is
// the one the child runs.
std::function<bool(const std::filesystem::path &, ReadBook &, std::string &, int32_t, int32_t)> &childreader()
{
    static std::function<bool(const std::filesystem::path &, ReadBook &, std::string &, int32_t, int32_t)>
        reader = readinplace;
    return reader;
}

constexpr const char *damaged = "the workbook is damaged";
} // namespace

void setworkbookreader(
    std::function<bool(const std::filesystem::path &, ReadBook &, std::string &, int32_t, int32_t)> reader)
{
    childreader() = reader ? std::move(reader) : readinplace;
}

bool readworkbook(const std::filesystem::path &file, ReadBook &book, std::string &error, int32_t maxrows,
                  int32_t maxcolumns)
{
    book.sheets.clear();
    // The library is not safe on damaged input: it reads in a child process,
    // whose crash or time-out is a damaged file, and the program goes on.
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        error = "the workbook cannot be read (no pipe)";
        return false;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipe[0]);
        ::close(pipe[1]);
        error = "the workbook cannot be read (no process)";
        return false;
    }
    // The child leaves by _exit, which skips the exit handlers and stream buffers inherited from
    // the parent. A result that could not be written whole gives status 1.
    if (child == 0) {
        ::close(pipe[0]);
        ReadBook read;
        std::string reason;
        const bool ok = childreader()(file, read, reason, maxrows, maxcolumns);
        const bool written = writeall(pipe[1], serialize(ok, reason, read));
        ::_exit(written ? 0 : 1);
    }
    ::close(pipe[1]);
    std::string bytes;
    bool timedout = false;
    // A workbook of the read-back's size reads in well under a second.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The pipe is drained before waitpid. A large book fills the pipe, and a child blocked in
    // write would never exit if the parent waited for it first.
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedout = true;
            break;
        }
        pollfd p{pipe[0], POLLIN, 0};
        // Waits a second at most, or less near the deadline: 300 ms left gives a wait of 300. A
        // wait with no data only goes round again; the deadline check above ends the loop.
        const int ready = ::poll(&p, 1, int(std::min<int64_t>(left.count(), 1000)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            break;
        if (ready == 0)
            continue;
        char buffer[65536];
        const ssize_t n = ::read(pipe[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero is end of file, reached when the child's write end is closed; the parent closed its
        // own before the loop for this.
        if (n <= 0)
            break;
        bytes.append(buffer, size_t(n));
    }
    ::close(pipe[0]);
    // Killed before the wait below, which would otherwise block on a hung child. The wait itself
    // is needed on every outcome, or the child stays a zombie.
    if (timedout)
        ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    bool ok = false;
    ReadBook read;
    std::string reason;
    // The exit status has a meaning only after WIFEXITED, which is false for a child ended by a
    // signal, so the order of these tests matters.
    if (timedout || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || !deserialize(bytes, ok, reason, read)) {
        error = damaged;
        return false;
    }
    // The reader ran to its end but refused the file, so its own reason is passed on.
    if (!ok) {
        error = reason;
        return false;
    }
    book = std::move(read);
    return true;
}

} // namespace xls
