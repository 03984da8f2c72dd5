// The snapshot file: a written stream reads back equal, and every kind of
// damage (a cut at any byte, counts and lengths beyond the file, numbers out
// of range, unknown kinds) is a clean error, never a read past the bytes.
#include "platform/report/render.h"
#include "platform/report/snapshot.h"
#include "tests/platform/report/sampledoc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <unistd.h>

namespace
{

using namespace report;
namespace fs = std::filesystem;

// Every kind of item with every field a kind stores set away from its default,
// after the pages of a short generated table.
Document everything()
{
    // The field names of the rows repeat those that sample::table() gives its columns, so the
    // short table prints through the same column set as the long sample.
    report::Builder b;
    auto rows = report::ListRows({"OTDEL", "POD", "ZEMLNAME", "LAREA"},
                                 {{"1", "a", "Z", "1.5"}, {"2", "b", "Y", "2"}});
    auto tp = sample::table();
    tp.print(b, rows);
    Document doc = b.finish(std::string("Списък"_w));
    Page extra;
    extra.width = 297;
    extra.height = 210;
    Item t;
    t.kind = Item::Kind::text;
    // A negative coordinate lies within the range the reader accepts, so it must survive the trip
    // like a positive one.
    t.x = -1.5;
    t.y = 2.25;
    t.w = 30;
    t.h = 4;
    t.text = std::string("Таксационно описание\n\x01"_w);
    t.font = {"Courier New", 10.5, true, true, true};
    t.align = Align::right;
    t.clip = true;
    t.color = 0x123456;
    t.pen = 0.3;
    Item l;
    l.kind = Item::Kind::line;
    l.x = 10;
    l.y = 20;
    // A width below zero must be read back too; among the sizes, the refusals tested below concern
    // pages, pens and fonts.
    l.w = -5;
    l.h = 0;
    l.pen = 0.5;
    Item r;
    r.kind = Item::Kind::rect;
    r.x = 1;
    r.y = 2;
    r.w = 3;
    r.h = 4;
    r.fill = shade(20);
    r.color = nofill;
    Item i;
    i.kind = Item::Kind::image;
    i.x = 5;
    i.w = 10;
    i.h = 10;
    // The length is given because the data holds a zero byte: built from the bare literal, the
    // string would end after the fourth byte and the test would no longer cover zeros inside an
    // image.
    i.image = std::string("\x89PNG\0\1\2", 7);
    extra.items = {t, l, r, i};
    doc.pages.push_back(extra);
    // The reader refuses a page of zero width, so this page reads back only as long as the
    // defaults of Page are valid sizes.
    doc.pages.emplace_back(); // an empty page
    return doc;
}

TEST(Snapshot, WrittenStreamReadsBackEqual)
{
    for (const Document &doc : {sample::document(), everything()})
        EXPECT_EQ(readsnapshot(snapshotbytes(doc)), doc);
    const Document doc = everything();
    const std::string bytes = snapshotbytes(doc);
    EXPECT_EQ(readsnapshot(bytes), doc);
    // Comparing the bytes as well catches a field that is lost in reading but that the comparison
    // of documents does not look at.
    EXPECT_EQ(snapshotbytes(readsnapshot(bytes)), bytes);

    // The process id keeps test processes that run at the same time from writing to each other's
    // file.
    const fs::path file = fs::temp_directory_path() / ("kvsnap-" + std::to_string(::getpid()) + ".ndr");
    writesnapshot(doc, file);
    EXPECT_EQ(loadsnapshot(file), doc);
    fs::remove(file);
    // With the file gone, the loader must throw rather than return an empty document.
    EXPECT_THROW(loadsnapshot(file), tgeneralerror);
}

TEST(Snapshot, EveryCutIsACleanError)
{
    const std::string bytes = snapshotbytes(everything());
    // The view is cut but the bytes behind it stay in memory, so a reader that ran past the cut
    // would find valid data, throw nothing and fail here.
    for (size_t n = 0; n < bytes.size(); ++n)
        EXPECT_THROW(readsnapshot(std::string_view(bytes).substr(0, n)), SnapshotError) << n;
    // The stream must also end exactly after its last page: one byte more is refused.
    EXPECT_THROW(readsnapshot(bytes + '\0'), SnapshotError);
}

// Offsets of the fields of a small stream: one page with one text item.
struct Layout {
    // Each offset is the previous one plus that field's size, so the numbers hold only for the
    // stream small() makes. With the one-byte title, 12 + 4 + 1 gives 17 for the page count; a
    // longer title would shift everything after it.
    static constexpr size_t version = 8;
    static constexpr size_t reserved = 10;
    static constexpr size_t title = 12;    // u32 length, then "T"
    static constexpr size_t pages = 17;    // u32
    static constexpr size_t width = 21;    // f64
    static constexpr size_t height = 29;   // f64
    static constexpr size_t items = 37;    // u32
    static constexpr size_t kind = 41;     // u8
    static constexpr size_t x = 42;        // f64
    // The 36 bytes from x to here also hold fields that no case below damages.
    static constexpr size_t pen = 78;      // f64
    static constexpr size_t align = 86;    // u8
    static constexpr size_t flags = 87;    // u8
    static constexpr size_t size = 88;     // f64
    static constexpr size_t fontname = 96; // u32
};

std::string small()
{
    // Title and font name are one byte each; the offsets in Layout and the check of the name's
    // length depend on it.
    Document doc;
    doc.title = "T";
    Page page;
    Item t;
    t.text = "abc";
    t.font.name = "F";
    page.items.push_back(t);
    doc.pages.push_back(page);
    return snapshotbytes(doc);
}

// Writes the value lowest byte first whatever the machine's own order, so 2 becomes 02 00 00 00.
// The bytes come in by value, so the caller's good stream stays untouched and each case starts
// from it afresh.
std::string put32(std::string bytes, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
    return bytes;
}

std::string putf64(std::string bytes, size_t at, double v)
{
    uint64_t bits;
    // Copying the bit pattern lets NaN and infinity through unchanged; the shifts then fix the
    // byte order as in put32.
    std::memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 8; ++i)
        bytes[at + size_t(i)] = char((bits >> (8 * i)) & 0xFF);
    return bytes;
}

std::string put8(std::string bytes, size_t at, uint8_t v)
{
    bytes[at] = char(v);
    return bytes;
}

TEST(Snapshot, DamagedFieldsAreRefused)
{
    const std::string good = small();
    // The undamaged stream has to read first, or the refusals below would prove nothing about the
    // damaged field.
    ASSERT_EQ(readsnapshot(good).pages.at(0).items.at(0).text, "abc");
    // The layout above matches the writer: the font name's length is 1.
    ASSERT_EQ(good[Layout::fontname], 1);
    // NaN compares false with everything, so a check written as "refuse if below or equal to zero"
    // would let it pass.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Each case changes one field and leaves the rest valid. The title that eats the rest gets the
    // length good.size() - 12 - 4, which is exactly what follows the length field: the title
    // itself fits, but nothing remains for the page count. The counts of 2 are plausible numbers
    // with bytes for only one page or item.
    const std::vector<std::pair<const char *, std::string>> cases = {
        {"not a snapshot", "KVRSNAP\x1b" + good.substr(8)},
        {"other version", put8(good, Layout::version, 2)},
        {"reserved bits", put8(good, Layout::reserved, 1)},
        {"title longer than the file", put32(good, Layout::title, 0xFFFFFFF0u)},
        {"title eats the rest", put32(good, Layout::title, uint32_t(good.size() - Layout::title - 4))},
        {"huge page count", put32(good, Layout::pages, 0xFFFFFFFFu)},
        {"page count beyond the bytes", put32(good, Layout::pages, 2)},
        {"huge item count", put32(good, Layout::items, 0x7FFFFFFFu)},
        {"item count beyond the bytes", put32(good, Layout::items, 2)},
        {"zero page width", putf64(good, Layout::width, 0)},
        {"NaN page height", putf64(good, Layout::height, nan)},
        {"infinite x", putf64(good, Layout::x, inf)},
        {"far x", putf64(good, Layout::x, 1e9)},
        {"negative pen", putf64(good, Layout::pen, -1)},
        {"unknown kind", put8(good, Layout::kind, 4)},
        {"unknown alignment", put8(good, Layout::align, 3)},
        {"unknown font flags", put8(good, Layout::flags, 0x10)},
        {"zero font size", putf64(good, Layout::size, 0)},
        {"font name beyond the bytes", put32(good, Layout::fontname, 1000)},
    };
    for (const auto &[what, bytes] : cases)
        EXPECT_THROW(readsnapshot(bytes), SnapshotError) << what;
}

} // namespace
