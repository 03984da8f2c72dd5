/*
 * Checks stroke fonts from bytes to drawing: reading a font image into a record, decoding its
 * 16-bit words, then drawing and measuring characters. chrbuilder makes an image in memory,
 * install loads it into text font 1 or symbol font 1, and the drawing functions run against
 * tcallcanvas, which logs calls in world coordinates. The font records are global, so the fixture
 * saves them before a test and restores them after it. Expected sizes rest on one rule: a font
 * unit is the scale divided by the font height, 10 for symbols and the file's own for text.
 */
#include "foundation/strokefont.h"

#include "foundation/cp1251.h"
#include "foundation/realcanvas.h"
#include "foundation/recordcanvas.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

// A font file laid out as the loader reads it: the header text with its 0x1A,
// the data size after it, the character tables and the stroke words.
struct chrbuilder {
    int first = 32;
    int height = 20;
    std::vector<std::vector<uint16_t>> chars; // one word list per code from first
    std::vector<uint8_t> widths;

    // Writes 144 header bytes, a two-byte offset and a one-byte width per character, then the
    // words. shortby alters only the stated data size: positive makes it too small, negative too
    // large.
    std::vector<uint8_t> bytes(int shortby = 0) const
    {
        const int n = int(chars.size());
        std::vector<uint8_t> data;
        std::vector<uint16_t> offsets;
        for (const auto &c : chars) {
            // Taken before the character's words are added, so it is the byte where they begin:
            // two characters of three words get 0 and 6.
            offsets.push_back(uint16_t(data.size()));
            for (uint16_t w : c) {
                data.push_back(uint8_t(w & 0xFF));
                data.push_back(uint8_t(w >> 8));
            }
        }
        std::vector<uint8_t> f(144, 0);
        const char text[] = "PK\b\bTest font";
        std::copy(text, text + sizeof text - 1, f.begin());
        // 13 characters without the closing zero, so 0x1A lands at 13 and the data size at 20 and
        // 21.
        const size_t k = sizeof text - 1;
        f[k] = 0x1A;
        // Counts what follows byte 128: 16 bytes of font header, 3 table bytes per character and
        // the words. One character of two words gives 16 + 3 + 4 = 23.
        const unsigned datasize = unsigned(16 + 3 * n + data.size() - shortby);
        f[k + 7] = uint8_t(datasize & 0xFF);
        f[k + 8] = uint8_t(datasize >> 8);
        f[128] = '+';
        f[129] = uint8_t(n & 0xFF);
        f[130] = uint8_t((n >> 8) & 0xFF);
        f[132] = uint8_t(first);
        f[136] = uint8_t(int8_t(height));
        for (uint16_t o : offsets) {
            f.push_back(uint8_t(o & 0xFF));
            f.push_back(uint8_t(o >> 8));
        }
        // Characters without a width of their own get 10.
        for (int i = 0; i < n; ++i)
            f.push_back(i < int(widths.size()) ? widths[i] : 10);
        f.insert(f.end(), data.begin(), data.end());
        return f;
    }
};

// Packs x into the low byte with bit 7 set, and y into the high byte, where bit 7 tells a draw
// from a move. Both are seven-bit signed numbers, -64 to 63. mv(2, 0) is 0x0082 and dr(5, 5) is
// 0x8585.
constexpr uint16_t pt(int x, int y, bool draw)
{
    return uint16_t((0x80 | (x & 0x7F)) | (((draw ? 0x80 : 0) | (y & 0x7F)) << 8));
}
constexpr uint16_t mv(int x, int y)
{
    return pt(x, y, false);
}
constexpr uint16_t dr(int x, int y)
{
    return pt(x, y, true);
}
// The radius must be 1 to 127: 0 would be the end word, and 128 would set the bit that marks a
// point.
constexpr uint16_t circleword(int r)
{
    return uint16_t(r);
}
// The kind goes in the high byte and must not be 0, or the word would be a circle. The next word
// has to hold the angles.
constexpr uint16_t arcword(int r, int kind = 1)
{
    return uint16_t(r | (kind << 8));
}
// Angles count in 256ths of a turn, so angleword(0, 64) is a quarter turn.
constexpr uint16_t angleword(int start, int end)
{
    return uint16_t((start << 8) | end);
}

// Keeps the world-coordinate calls the fonts make.
class tcallcanvas : public trealcanvas
{
  public:
    // The overrides below log their calls and pass nothing on, so those calls do not reach the
    // null device.
    tcallcanvas() : trealcanvas(nullptr, tdevicerect{0, 0, 100, 100}, floatrect(0, 0, 100, 100)) {}
    void line(double x1, double y1, double x2, double y2) override { add("line", {x1, y1, x2, y2}); }
    void moveto(double x, double y) override { add("moveto", {x, y}); }
    void lineto(double x, double y) override { add("lineto", {x, y}); }
    void circle(double x, double y, double r) override { add("circle", {x, y, r}); }
    void arc(double x, double y, double r, double a, double b) override { add("arc", {x, y, r, a, b}); }
    void setcolor(tcolor c) override { add("color", {double(c)}); }

    struct call {
        std::string name;
        std::vector<double> v;
    };
    std::vector<call> calls;
    std::vector<call> named(const std::string &name) const
    {
        std::vector<call> out;
        for (const call &c : calls)
            if (c.name == name)
                out.push_back(c);
        return out;
    }

  private:
    void add(const char *name, std::vector<double> v) { calls.push_back({name, std::move(v)}); }
};

std::string resourcefolder()
{
    // Goes up two levels: /r/tests/fixtures gives /r/resources/. The closing slash matches the
    // folder text the missing-file test gives to the same loader.
    return std::filesystem::path(KV_FIXTURES).parent_path().parent_path().string() + "/resources/";
}

class StrokeFont : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Record numbers start at 1, the array at 0. A record left changed would carry over into
        // the tests that follow.
        for (int i = 0; i < fontrecordcount; ++i)
            saved_[i] = fontrecord(i + 1);
    }
    void TearDown() override
    {
        for (int i = 0; i < fontrecordcount; ++i)
            fontrecord(i + 1) = saved_[i];
    }

    // Loads the builder's font into text font 1 or symbol font 1.
    void install(const chrbuilder &b, bool symbol)
    {
        // The load goes straight into the global record, since the drawing functions take a font
        // number and not a record.
        tstrokefont &f = symbol ? *symbolfont(1) : textfont(1);
        ASSERT_EQ(readchrfont(f, b.bytes(), "test", symbol), "");
    }

    // One character at code 'A'.
    static chrbuilder onechar(std::vector<uint16_t> words, int width = 10)
    {
        chrbuilder b;
        b.first = 'A';
        b.chars = {std::move(words)};
        b.widths = {uint8_t(width)};
        return b;
    }

    std::array<tstrokefont, fontrecordcount> saved_;
};

TEST_F(StrokeFont, LoadsCodesFromFirstAndReadsTheHeight)
{
    chrbuilder b;
    b.height = 25;
    // 95 codes from 32 end at 126, so 31 and 127 are the nearest ones without strokes.
    b.chars.assign(95, {mv(0, 0), dr(5, 5), 0});
    b.widths.assign(95, 12);
    tstrokefont f;
    ASSERT_EQ(readchrfont(f, b.bytes(), "x", false), "");
    EXPECT_EQ(f.height, 25.0f);
    EXPECT_TRUE(f.defined(32));
    EXPECT_TRUE(f.defined(126));
    EXPECT_FALSE(f.defined(31));
    EXPECT_FALSE(f.defined(127));
    EXPECT_EQ(f.offsets[33], 3); // word index, halved from the byte offset
    // Unlike the offsets, the size stays in bytes.
    EXPECT_EQ(f.strokesize, 95 * 3 * 2);

    textfont(1) = f;
    tcallcanvas c;
    drawtextchar(c, 31, 7, 4, 5, 1, 1, 1);
    ASSERT_EQ(c.calls.size(), 1u); // the colour, nothing drawn
    // A code without strokes measures as an empty box at the drawing position.
    tfloatrect r = textcharbounds(31, 1, 4, 5, 1, 1);
    EXPECT_TRUE(r.equals(floatrect(4, 5, 4, 5)));
}

TEST_F(StrokeFont, SymbolFontHeightIsTenWhateverTheFileSays)
{
    chrbuilder b = onechar({mv(0, 0), 0});
    b.height = 7;
    tstrokefont f;
    ASSERT_EQ(readchrfont(f, b.bytes(), "s", true), "");
    EXPECT_EQ(f.height, 10.0f);
}

TEST_F(StrokeFont, DamagedFilesAreRefusedWithAMessage)
{
    // Each kind of damage gives this same text, with .chr added to the name passed in.
    const std::string damaged = std::string("Файла "_w) + "bad.chr" + std::string(" е повреден."_w);
    struct damage {
        const char *what;
        std::vector<uint8_t> bytes;
        bool symbol = false;
    };
    std::vector<damage> cases;
    {
        chrbuilder b = onechar({mv(0, 0), 0});
        b.first = 250;
        b.chars.assign(7, {0}); // 250 + 7 > 256
        cases.push_back({"first + n beyond 256", b.bytes()});
    }
    {
        std::vector<uint8_t> f = onechar({mv(0, 0), 0}).bytes();
        f[129] = 0xFF;
        f[130] = 0xFF; // n = -1
        cases.push_back({"negative count", f});
    }
    {
        // Data size below the tables: 16-bit arithmetic would make the block 65 KB.
        std::vector<uint8_t> f = onechar({mv(0, 0), 0}).bytes();
        // The length of the header text, as in the builder. The size of 4 set below, less 16
        // header bytes and 3 table bytes, is -15, which is 65521 in 16 unsigned bits.
        const size_t k = 13;
        f[k + 7] = 4;
        f[k + 8] = 0;
        cases.push_back({"wrapped size", f});
    }
    // The header states 4 bytes more than the file holds.
    cases.push_back({"file shorter than its header says", onechar({mv(0, 0), 0}).bytes(-4)});
    cases.push_back({"strokes without an end word", onechar({mv(0, 0), dr(3, 3)}).bytes()});
    cases.push_back({"arc without its angle word", onechar({mv(0, 0), arcword(3)}).bytes()});
    {
        chrbuilder b = onechar({mv(0, 0), 0});
        std::vector<uint8_t> f = b.bytes();
        // Byte 144 is the low byte of the first offset. The data are two words, 4 bytes in all, so
        // 40 lies well outside.
        f[144] = 40; // the offset of 'A' points past the data
        cases.push_back({"offset beyond the data", f});
    }
    {
        std::vector<uint8_t> f = onechar({mv(0, 0), 0}).bytes();
        // 100 bytes end before the font header, which starts at 128.
        f.resize(100);
        cases.push_back({"shorter than the header", f});
    }
    {
        chrbuilder b = onechar({mv(0, 0), 0});
        // Text sizes are divided by the height, so 0 cannot be accepted. Symbol fonts do not use
        // the file's height.
        b.height = 0;
        cases.push_back({"text font without a height", b.bytes()});
    }
    for (const damage &d : cases) {
        tstrokefont f;
        // The files here say 20 or 0, so finding 3 afterwards shows that the refused load wrote
        // nothing to the height.
        f.height = 3;
        EXPECT_EQ(readchrfont(f, d.bytes, "bad", d.symbol), damaged) << d.what;
        EXPECT_EQ(f.height, 3.0f) << d.what << ": the record is left as it was";
    }
    // An arc word in a symbol font only with b1 1 or 4: a fill marker at the
    // end of the data needs no angle word.
    tstrokefont f;
    // Taken for an arc, 0x0203 would use up the 0 as its angles and leave the strokes without an
    // end word.
    EXPECT_EQ(readchrfont(f, onechar({mv(0, 0), 0x0203, 0}).bytes(), "ok", true), "");
}

TEST_F(StrokeFont, MissingFileNamesItAndTheFirstMissingFontStopsLoading)
{
    namespace fs = std::filesystem;
    fs::path dir = kvtest::uniquetempdir("kvfonts");
    fs::create_directories(dir);
    const std::string folder = dir.string() + "/";
    tstrokefont f;
    // The loader adds .chr itself, and the message gives the whole path.
    EXPECT_EQ(loadchrfont(f, folder + "fon9"),
              std::string("Файла "_w) + folder + "fon9.chr" + std::string(" не е намерен."_w));

    std::vector<uint8_t> good = onechar({mv(0, 0), 0}).bytes();
    for (const char *name : {"fon1", "fon2", "FON3", "fon4", "sym1", "sym2"}) {
        std::ofstream out(dir / (std::string(name) + ".chr"), std::ios::binary);
        out.write(reinterpret_cast<const char *>(good.data()), std::streamsize(good.size()));
    }
    // FON3 is found whatever its case; sym3 is the first file missing.
    EXPECT_EQ(loadfontsfrom(folder),
              std::string("Файла "_w) + folder + "sym3.chr" + std::string(" не е намерен."_w));
    // sym2 comes before the missing file and stays loaded, with the fixed symbol height instead of
    // the 20 in its image.
    EXPECT_EQ(symbolfont(2)->height, 10.0f);
    fs::remove_all(dir);
}

TEST_F(StrokeFont, ProgramFontsLoadAndUseEveryStrokeWord)
{
    ASSERT_EQ(loadfontsfrom(resourcefolder()), "");
    for (int font = 1; font <= 4; ++font) {
        EXPECT_EQ(textfont(font).height, 21.0f);
        // Latin, Bulgarian capitals and small letters are all there.
        for (unsigned char ch : std::string("AZaz09") + std::string("АЯаяЪъЁё"_w))
            EXPECT_TRUE(textfont(font).defined(ch)) << font << " " << int(ch);
    }
    // Gathered over all symbol fonts together, as a single font need not use each kind of stroke.
    std::set<tstrokeop> ops;
    for (int font = 1; font <= symbolfontcount; ++font) {
        const tstrokefont &f = *symbolfont(font);
        EXPECT_EQ(f.height, 10.0f);
        EXPECT_TRUE(f.defined('!'));
        // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not
        // end.
        for (int ch = 0; ch < 256; ++ch) {
            if (!f.defined(uint8_t(ch)))
                continue;
            tstrokereader r(f, uint8_t(ch));
            tstroke s;
            while (r.next(s))
                ops.insert(s.op);
        }
    }
    for (tstrokeop op : {tstrokeop::move, tstrokeop::draw, tstrokeop::circle, tstrokeop::arc,
                         tstrokeop::fillopen, tstrokeop::fillclose})
        EXPECT_TRUE(ops.count(op)) << int(op);
}

TEST_F(StrokeFont, DecodesEachKindOfWord)
{
    struct wordcase {
        uint16_t word;
        bool symbol;
        tstrokeop op;
        int x, y, radius;
    };
    // In 0x3FC5 the low byte 0xC5 has bit 7 set, so it is a point: 0x45 is 69, and 69 - 128 = -59.
    // The high byte 0x3F is y 63 with the draw bit clear; 0xBFC5 is the same point with that bit
    // set.
    const wordcase cases[] = {
        {0x3FC5, false, tstrokeop::move, -59, 63, 0},  {0xBFC5, false, tstrokeop::draw, -59, 63, 0},
        {0x80FF, false, tstrokeop::draw, -1, 0, 0},    {0x0005, false, tstrokeop::circle, 0, 0, 5},
        {0x0705, false, tstrokeop::arc, 0, 0, 5}, // any b1 is an arc in a text font
        {0x0205, false, tstrokeop::arc, 0, 0, 5},      {0x0105, true, tstrokeop::arc, 0, 0, 5},
        {0x0405, true, tstrokeop::arc, 0, 0, 5},       {0x0205, true, tstrokeop::fillopen, 0, 0, 5},
        {0x0305, true, tstrokeop::fillclose, 0, 0, 5}, {0x0705, true, tstrokeop::skip, 0, 0, 5},
    };
    for (const wordcase &c : cases) {
        tstrokefont f;
        // The second word suits both readings. As angles it is start 10 and end 0x94; as a point,
        // 0x0A94 has x 0x14 = 20 and y 10 with the draw bit clear.
        ASSERT_EQ(readchrfont(f, onechar({c.word, angleword(10, 0x94), 0}).bytes(), "w", c.symbol), "");
        tstrokereader r(f, 'A');
        tstroke s;
        ASSERT_TRUE(r.next(s)) << std::hex << c.word;
        EXPECT_EQ(s.op, c.op) << std::hex << c.word;
        EXPECT_EQ(s.x, c.x) << std::hex << c.word;
        EXPECT_EQ(s.y, c.y) << std::hex << c.word;
        EXPECT_EQ(s.radius, c.radius) << std::hex << c.word;
        if (s.op == tstrokeop::arc) {
            EXPECT_EQ(s.start, 10);
            EXPECT_EQ(s.end, 0x94);
            EXPECT_FALSE(r.next(s)); // the angle word went with the arc
        } else {
            // The next word is read as a word of its own: a move to (20, 10).
            ASSERT_TRUE(r.next(s));
            EXPECT_EQ(s.op, tstrokeop::move);
            EXPECT_EQ(s.x, 20);
        }
        EXPECT_FALSE(r.overrun());
    }
}

TEST_F(StrokeFont, SymbolArcsUseTheTurnOf361AndRoundToDegrees)
{
    // Both kinds of font get the same words, so the arcs differ only by each kind's height and
    // angle rules.
    install(onechar({mv(2, 0), arcword(5), angleword(0, 64), arcword(5, 4), angleword(128, 200), 0}), true);
    install(onechar({mv(2, 0), arcword(5), angleword(0, 64), arcword(5, 4), angleword(128, 200), 0}), false);
    tcallcanvas s, t;
    drawsymbol(s, 'A', 1, 100, 50, 2, 2, 0);
    drawtextchar(t, 'A', 0, 100, 50, 2, 2, 1);
    auto sa = s.named("arc"), ta = t.named("arc");
    ASSERT_EQ(sa.size(), 2u);
    ASSERT_EQ(ta.size(), 2u);
    // Symbol: 64/256*361 = 90.25 -> 90; 128 -> 180.5 -> 180 (halves to even); 200 -> 281.95 -> 282.
    EXPECT_NEAR(sa[0].v[0], 100.4, 1e-9);
    // With ten units to the height, the centre is at 100 + 2 / 10 * 2 = 100.4 and the radius is 5
    // / 10 * 2 = 1.
    EXPECT_EQ(sa[0].v[2], 1.0);
    EXPECT_EQ(sa[0].v[3], 0);
    EXPECT_EQ(sa[0].v[4], 90);
    EXPECT_EQ(sa[1].v[3], 180);
    EXPECT_EQ(sa[1].v[4], 282);
    // Text font (height 20): a full turn of 360, not rounded.
    EXPECT_DOUBLE_EQ(ta[0].v[2], 0.5);
    EXPECT_EQ(ta[0].v[4], 90);
    EXPECT_EQ(ta[1].v[4], 281.25);

    // Through a matrix the symbol angles are not rounded: the arc starts at 180.5 degrees.
    tcallcanvas m;
    tmatrix id{1, 0, 0, 0, 1, 0};
    // Radius 10 over height 10 is 1, so points on the arc are the plain cosine and sine.
    install(onechar({mv(0, 0), arcword(10, 4), angleword(128, 200), 0}), true);
    drawrotsymbol(m, id, 'A', 1, 1, 0);
    auto moves = m.named("moveto");
    ASSERT_EQ(moves.size(), 2u); // the character's first point, then the arc's
    // Half of 361 is 180.5 degrees. Rounding it to 180 would shift the sine by about 0.0087, far
    // more than the tolerance.
    const double a = 128 / 256.0 * 361 * std::acos(-1.0) / 180;
    EXPECT_NEAR(moves[1].v[0], std::cos(a), 1e-6);
    EXPECT_NEAR(moves[1].v[1], std::sin(a), 1e-6);
    EXPECT_EQ(m.named("line").size(), 36u);
}

TEST_F(StrokeFont, DrawsMovesLinesAndCirclesInOrder)
{
    // Height 20, scale 10 in x and 20 in y: a font unit is 0.5 by 1.
    install(onechar({mv(2, 0), dr(2, 4), dr(6, 4), circleword(4), 0}), false);
    tcallcanvas c;
    drawtextchar(c, 'A', 0x00FF00, 10, 20, 10, 20, 1);
    ASSERT_EQ(c.calls.size(), 5u);
    EXPECT_EQ(c.calls[0].name, "color");
    EXPECT_EQ(c.calls[0].v[0], 0x00FF00);
    EXPECT_EQ(c.calls[1].name, "moveto"); // only the first point moves the pen
    EXPECT_EQ(c.calls[1].v, (std::vector<double>{11, 20}));
    EXPECT_EQ(c.calls[2].name, "line");
    // The point (2, 4) lands at 10 + 2 * 0.5 = 11 and 20 + 4 * 1 = 24.
    EXPECT_EQ(c.calls[2].v, (std::vector<double>{11, 20, 11, 24}));
    EXPECT_EQ(c.calls[3].v, (std::vector<double>{11, 24, 13, 24}));
    EXPECT_EQ(c.calls[4].name, "circle");
    // The radius follows the x scale: 4 * 0.5 = 2, where the y scale would give 4.
    EXPECT_EQ(c.calls[4].v, (std::vector<double>{13, 24, 2}));
}

TEST_F(StrokeFont, TwoCirclesAfterOneMoveAreConcentricAlsoThroughAMatrix)
{
    install(onechar({mv(5, 0), circleword(2), circleword(4), 0}), true);
    tcallcanvas c;
    drawsymbol(c, 'A', 1, 0, 0, 10, 10, 0);
    auto circles = c.named("circle");
    ASSERT_EQ(circles.size(), 2u);
    // Scale 10 over height 10 leaves font units unchanged. The next circle has the same centre
    // because drawing a circle does not move the pen.
    EXPECT_EQ(circles[0].v, (std::vector<double>{5, 0, 2}));
    EXPECT_EQ(circles[1].v, (std::vector<double>{5, 0, 4}));

    tcallcanvas r;
    tmatrix m;
    m.rotation(std::acos(-1.0) / 2);
    // c and f are the shift in x and y, added after the turn.
    m.c = 100;
    m.f = 200;
    drawrotsymbol(r, m, 'A', 3, 1, 0);
    circles = r.named("circle");
    ASSERT_EQ(circles.size(), 2u);
    // (0.5, 0) turned a quarter: (0, 0.5) from the translation; radii times the circle scale.
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_NEAR(circles[i].v[0], 100, 1e-6);
        EXPECT_NEAR(circles[i].v[1], 200.5, 1e-6);
    }
    // 2 / 10 * 3 for the first radius and 4 / 10 * 3 for the second.
    EXPECT_DOUBLE_EQ(circles[0].v[2], 0.6);
    EXPECT_DOUBLE_EQ(circles[1].v[2], 1.2);
}

TEST_F(StrokeFont, RotatedCharactersPassOverCurvesAndFallBackToFontOne)
{
    // The last stroke comes after the circle and the arc, so its start shows that neither they nor
    // the angle word moved the pen.
    install(onechar({mv(0, 0), dr(20, 0), circleword(3), arcword(3, 9), angleword(0, 64), dr(20, 20), 0}),
            false);
    tcallcanvas c;
    // Doubles, then shifts by (10, 30). The point (20, 0) is (1, 0) in units of the height and
    // lands at (12, 30).
    tmatrix m{2, 0, 10, 0, 2, 30};
    // The font number is out of range, so the strokes come from font 1 installed above.
    drawrotchar(c, m, 'A', 5, 7);
    std::vector<std::string> names;
    for (auto &call : c.calls)
        names.push_back(call.name);
    EXPECT_EQ(names, (std::vector<std::string>{"color", "moveto", "line", "line"}));
    EXPECT_EQ(c.calls[2].v, (std::vector<double>{10, 30, 12, 30}));
    EXPECT_EQ(c.calls[3].v, (std::vector<double>{12, 30, 12, 32}));
}

TEST_F(StrokeFont, WidthsAndBoundsOfAKnownText)
{
    chrbuilder b;
    b.first = 'A';
    b.height = 20;
    // A: a line up 10 and over 8; B: a circle of radius 4 around (4, 4).
    b.chars = {{mv(0, 0), dr(0, 10), dr(8, 10), 0}, {mv(4, 4), circleword(4), 0}};
    b.widths = {10, 6};
    install(b, false);

    // Widths are in units of the height: 10 / 20 for A, and (10 + 6) / 20 for AB.
    EXPECT_FLOAT_EQ(textcharwidth(1, 'A'), 0.5f);
    EXPECT_FLOAT_EQ(textstrwidth(1, "AB"), 0.8f);
    EXPECT_FLOAT_EQ(textstrwidth(1, "AZ"), (10 + 255) / 20.0f); // a lacking code counts 255
    EXPECT_FLOAT_EQ(textstrwidth(9, "AB"), 0.8f);               // out of range: font 1

    // Scale 2: A spans (0,0)-(0.8,1); B's circle (0.4,0.4) r 0.4.
    tfloatrect a = textcharbounds('A', 1, 10, 20, 2, 2);
    EXPECT_TRUE(a.equals(floatrect(10, 20, 10.8f, 21))) << a.Left << " " << a.Top << " " << a.Right;
    tfloatrect bb = textcharbounds('B', 1, 10, 20, 2, 2);
    EXPECT_TRUE(bb.equals(floatrect(10, 20, 10.8f, 20.8f)));
    // Spacing 0.5 at scale 2: pitch 3; "ABA" ends with A at 16.
    tfloatrect s = textstrbounds("ABA", 1, 10, 20, 2, 2, 0.5);
    // The pitch is (1 + 0.5) * 2 = 3 whatever the widths, so the third character starts at 10 + 2
    // * 3 = 16 and its strokes reach 0.8 further.
    EXPECT_FLOAT_EQ(s.Left, 10);
    EXPECT_FLOAT_EQ(s.Top, 20);
    EXPECT_FLOAT_EQ(s.Right, 16.8f);
    EXPECT_FLOAT_EQ(s.Bottom, 21);
}

TEST_F(StrokeFont, StringsGoAtAFixedPitchToTheDevice)
{
    install(onechar({mv(0, 0), dr(0, 20), 0}), false);
    tcallcanvas c;
    drawtextstr(c, "AA", 0, 1, 1, 2, 2, 0.5, 1);
    auto moves = c.named("moveto");
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_DOUBLE_EQ(moves[1].v[0] - moves[0].v[0], 3.0);

    // Through a screen canvas: world 0..100 on a 200 x 200 device, y up.
    trecordcanvas device;
    trealcanvas screen(&device, tdevicerect{0, 0, 200, 200}, floatrect(0, 0, 100, 100));
    // The pitch is (1 + 1) * 10 = 20, so the strokes stand at world x 10, 30 and 50, doubled on
    // the device. World y 10 and 20 become 200 - 20 = 180 and 200 - 40 = 160.
    drawtextstr(screen, "AAA", 255, 10, 10, 10, 10, 1, 1);
    EXPECT_EQ(device.segments(),
              (std::vector<std::string>{"20,180-20,160", "60,180-60,160", "100,180-100,160"}));
}

TEST_F(StrokeFont, SymbolsGuardCharacterZeroAndUnknownFonts)
{
    // The horizontal stroke would show up as a line if a guard let a call through. 0x0214 is a
    // fill marker of radius 0x14 = 20.
    install(onechar({mv(0, 0), dr(10, 0), circleword(10), 0x0214, 0}), true);
    tcallcanvas c;
    drawsymbol(c, 0, 1, 0, 0, 1, 1, 3);
    drawsymbol(c, 'A', 9, 0, 0, 1, 1, 3);
    drawrotsymbol(c, tmatrix{1, 0, 0, 0, 1, 0}, 'A', 1, 0, 3);
    EXPECT_TRUE(c.named("line").empty());

    // Odd starting values tell the two guards apart: character 0 leaves the box alone, while an
    // unknown font shrinks it to the given point.
    tfloatrect r = floatrect(1, 2, 3, 4);
    symbolbounds(0, 1, 50, 50, 1, 1, r);
    EXPECT_TRUE(r.equals(floatrect(1, 2, 3, 4)));
    symbolbounds('A', 9, 50, 50, 1, 1, r);
    EXPECT_TRUE(r.equals(floatrect(50, 50, 50, 50)));
    // The circle of radius 1 at (51, 50), and the fill marker's radius 20 counts as a circle of 2.
    symbolbounds('A', 1, 50, 50, 1, 1, r);
    EXPECT_FLOAT_EQ(r.Left, 49.0f);
    EXPECT_FLOAT_EQ(r.Right, 53.0f);
    EXPECT_FLOAT_EQ(r.Top, 48.0f);
    EXPECT_FLOAT_EQ(r.Bottom, 52.0f);
}

TEST_F(StrokeFont, MatrixArcRunsCounterClockwiseThroughZero)
{
    tcallcanvas c;
    tmatrix m{2, 0, 0, 0, 2, 0};
    // The end angle is below the start, so the arc runs the 20 degrees through 0, not 340 back.
    // The matrix doubles radius 1 to 2.
    matrixarc(c, m, 1, 0, 0, 1, 350, 10);
    auto moves = c.named("moveto");
    auto lines = c.named("line");
    ASSERT_EQ(moves.size(), 1u);
    ASSERT_EQ(lines.size(), 36u);
    const double rad = std::acos(-1.0) / 180;
    EXPECT_NEAR(moves[0].v[0], 2 * std::cos(-10 * rad), 1e-6);
    EXPECT_NEAR(moves[0].v[1], 2 * std::sin(-10 * rad), 1e-6);
    EXPECT_NEAR(lines.back().v[2], 2 * std::cos(10 * rad), 1e-6);
    EXPECT_NEAR(lines.back().v[3], 2 * std::sin(10 * rad), 1e-6);
    // Each piece spans 20 / 36 degrees, and piece 17, counted from 0, ends after 18 of them: 10
    // degrees on from -10.
    EXPECT_NEAR(lines[17].v[3], 0, 1e-6); // the middle of the arc is at 0 degrees
}

} // namespace
