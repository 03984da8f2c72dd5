// Reader and writer of the report snapshot file.
#include "platform/report/snapshot.h"

#include "foundation/cp1251.h"
#include "foundation/files.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

namespace report
{

namespace
{

// The explicit length of 8 leaves the closing zero of the literal out.
constexpr std::string_view magic{"KVRSNAP\x1a", 8};
// The reader accepts exactly this number, so files of a changed layout need another one.
constexpr uint16_t version = 1;

// The smallest page and item as stored: what a count may claim at most.
constexpr size_t minpage = 8 + 8 + 4;
// 45 bytes: kind, four coordinates, colour and pen. A line item stores just these, the other kinds
// add to them.
constexpr size_t minitem = 1 + 4 * 8 + 4 + 8;

constexpr double maxcoord = 1e6;   // mm
constexpr double maxpaper = 10000; // mm
constexpr double maxsize = 1000;   // points, mm of pen

// Builds the bytes by shifting, lowest byte first, so the file does not depend on the machine's
// byte order.
class Writer
{
  public:
    void u8(uint8_t v) { out_ += char(v); }
    void u16(uint16_t v)
    {
        for (int i = 0; i < 2; ++i)
            out_ += char((v >> (8 * i)) & 0xFF);
    }
    void u32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            out_ += char((v >> (8 * i)) & 0xFF);
    }
    void f64(double v)
    {
        // Shifts work on integers only, so the bits are copied over first. 1.0 is written as six
        // zero bytes, then F0 and 3F.
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        for (int i = 0; i < 8; ++i)
            out_ += char((bits >> (8 * i)) & 0xFF);
    }
    void str(std::string_view s)
    {
        // The length in bytes goes first and no terminator follows, so a text or picture may
        // contain zero bytes.
        u32(static_cast<uint32_t>(s.size()));
        out_ += s;
    }
    void raw(std::string_view s) { out_ += s; }
    std::string take() { return std::move(out_); }

  private:
    std::string out_;
};

[[noreturn]] void damaged()
{
    throw SnapshotError(std::string("Файлът на отчета е повреден."_w));
}

// Holds only a view, so the bytes must outlive the reader. Each read goes through raw(), which
// checks before it moves on; at_ therefore never passes the end and left() cannot wrap.
class Reader
{
  public:
    explicit Reader(std::string_view bytes) : in_(bytes) {}
    size_t left() const { return in_.size() - at_; }
    void need(size_t n) const
    {
        // Compares with what is left instead of adding n to at_, a sum that could overflow for a
        // huge n.
        if (n > left())
            damaged();
    }
    std::string_view raw(size_t n)
    {
        need(n);
        std::string_view s = in_.substr(at_, n);
        at_ += n;
        return s;
    }
    uint8_t u8() { return static_cast<uint8_t>(raw(1)[0]); }
    uint16_t u16()
    {
        const std::string_view s = raw(2);
        return uint16_t(uint8_t(s[0]) | (uint8_t(s[1]) << 8));
    }
    uint32_t u32()
    {
        const std::string_view s = raw(4);
        uint32_t v = 0;
        // Goes from the highest byte down: the bytes 01 02 00 00 give 0x0201, which is 513.
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | uint8_t(s[size_t(i)]);
        return v;
    }
    double f64(double low, double high)
    {
        const std::string_view s = raw(8);
        uint64_t bits = 0;
        for (int i = 7; i >= 0; --i)
            bits = (bits << 8) | uint8_t(s[size_t(i)]);
        double v;
        std::memcpy(&v, &bits, sizeof v);
        // A NaN would slip through both range comparisons, as they are false for it; hence the
        // separate isfinite.
        if (!std::isfinite(v) || v < low || v > high)
            damaged();
        return v;
    }
    std::string str()
    {
        const uint32_t n = u32();
        // raw() checks the length before the copy is made, so a false length ends in an error and
        // not in a huge allocation.
        return std::string(raw(n));
    }
    // A count of records of at least the given size each.
    uint32_t count(size_t each)
    {
        const uint32_t n = u32();
        // Dividing avoids the overflow a multiplication could have: with 100 bytes left, at most 2
        // items of 45 bytes are believed. The callers reserve memory by this count.
        if (n > left() / each)
            damaged();
        return n;
    }

  private:
    std::string_view in_;
    size_t at_ = 0;
};

// The order of the fields is the file format: readitem must read them in the same order, and the
// kind decides which fields follow the pen.
void writeitem(Writer &w, const Item &item)
{
    w.u8(uint8_t(item.kind));
    w.f64(item.x);
    w.f64(item.y);
    w.f64(item.w);
    w.f64(item.h);
    w.u32(item.color);
    w.f64(item.pen);
    switch (item.kind) {
    case Item::Kind::text:
        w.u8(uint8_t(item.align));
        // Four flags in one byte: a bold, clipped text has 1 + 8 = 9.
        w.u8(uint8_t((item.font.bold ? 1 : 0) | (item.font.italic ? 2 : 0) | (item.font.underline ? 4 : 0) |
                     (item.clip ? 8 : 0)));
        w.f64(item.font.size);
        w.str(item.font.name);
        w.str(item.text);
        break;
    case Item::Kind::rect:
        w.u32(item.fill);
        break;
    case Item::Kind::image:
        w.str(item.image);
        break;
    case Item::Kind::line:
        break;
    }
}

Item readitem(Reader &r)
{
    Item item;
    const uint8_t kind = r.u8();
    // Checked before the cast, so that no value outside the enumeration reaches the switch; image
    // has to stay the last kind for this.
    if (kind > uint8_t(Item::Kind::image))
        damaged();
    item.kind = Item::Kind(kind);
    item.x = r.f64(-maxcoord, maxcoord);
    item.y = r.f64(-maxcoord, maxcoord);
    item.w = r.f64(-maxcoord, maxcoord);
    item.h = r.f64(-maxcoord, maxcoord);
    item.color = r.u32();
    item.pen = r.f64(0, maxsize);
    switch (item.kind) {
    case Item::Kind::text: {
        const uint8_t align = r.u8();
        if (align > uint8_t(Align::right))
            damaged();
        item.align = Align(align);
        const uint8_t flags = r.u8();
        // A bit beyond the four known flags counts as damage.
        if (flags & ~0x0F)
            damaged();
        item.font.bold = flags & 1;
        item.font.italic = flags & 2;
        item.font.underline = flags & 4;
        item.clip = flags & 8;
        item.font.size = r.f64(0.5, maxsize);
        item.font.name = r.str();
        item.text = r.str();
        break;
    }
    case Item::Kind::rect:
        item.fill = r.u32();
        break;
    case Item::Kind::image:
        item.image = r.str();
        break;
    case Item::Kind::line:
        break;
    }
    return item;
}

} // namespace

std::string snapshotbytes(const Document &document)
{
    Writer w;
    w.raw(magic);
    w.u16(version);
    // A field that is always 0; the reader refuses anything else.
    w.u16(0);
    w.str(document.title);
    w.u32(static_cast<uint32_t>(document.pages.size()));
    for (const Page &page : document.pages) {
        w.f64(page.width);
        w.f64(page.height);
        w.u32(static_cast<uint32_t>(page.items.size()));
        for (const Item &item : page.items)
            writeitem(w, item);
    }
    return w.take();
}

Document readsnapshot(std::string_view bytes)
{
    // Tested before the reader starts, so a foreign or very short file is reported as no snapshot
    // and not as a damaged one.
    if (bytes.size() < magic.size() || bytes.substr(0, magic.size()) != magic)
        throw SnapshotError(std::string("Файлът не е запис на отчет."_w));
    Reader r(bytes);
    r.raw(magic.size());
    // The version comes before everything that depends on the layout.
    if (r.u16() != version)
        throw SnapshotError(std::string("Записът на отчета е от непозната версия."_w));
    if (r.u16() != 0)
        damaged();
    Document document;
    document.title = r.str();
    const uint32_t pages = r.count(minpage);
    document.pages.reserve(pages);
    for (uint32_t p = 0; p < pages; ++p) {
        Page page;
        page.width = r.f64(1, maxpaper);
        page.height = r.f64(1, maxpaper);
        const uint32_t items = r.count(minitem);
        page.items.reserve(items);
        for (uint32_t i = 0; i < items; ++i)
            page.items.push_back(readitem(r));
        document.pages.push_back(std::move(page));
    }
    // Bytes after the last item mean that the counts and the contents disagree.
    if (r.left() != 0)
        damaged();
    return document;
}

void writesnapshot(const Document &document, const std::filesystem::path &path)
{
    std::string error;
    if (!writefileatomic(path, snapshotbytes(document), error))
        throw tgeneralerror(std::string("Файлът не може да се запише: "_w) + enginepath(path) + " (" + error +
                            ")");
}

Document loadsnapshot(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw tgeneralerror(std::string("Файлът не може да се отвори: "_w) + enginepath(path));
    std::ostringstream bytes;
    // An empty file leaves the buffer empty without marking the input bad, and is then refused by
    // readsnapshot for its missing magic.
    bytes << in.rdbuf();
    if (in.bad())
        throw tgeneralerror(std::string("Файлът не може да се прочете: "_w) + enginepath(path));
    // The temporary string lives until readsnapshot returns, and the document holds copies of its
    // texts, so no view is left dangling.
    return readsnapshot(bytes.str());
}

} // namespace report
