/*
 * Loads, converts, scales and writes the cadastral nomenclature: line, text, sign, fraction, fill
 * and pen rows held in one program-wide set of tables. At start-up the program folder is set,
 * default tables are built and the file for scale 1000 is loaded. Loading picks a file, chooses a
 * row reader by the version in the banner, and writes an old layout back at once in the current
 * one. The readers take columns strictly in the order cadnomtext writes them, so a column changed
 * in one must change in the other. Scaling comes last, because it derives its sizes from the
 * values just read.
 */
#include "mapdoc/nomenclature/cadnom.h"

#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/numtext.h"
#include "foundation/strutil.h"
#include "foundation/utils.h"
#include "mapdoc/nomenclature/nomreader.h"
#include "mapdoc/nomenclature/nomtables.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <vector>

namespace
{

constexpr char crlf[] = "\r\n";

// Lengths count bytes, which are also characters in the single-byte text kept here.
std::string cut(std::string text, size_t length)
{
    if (text.size() > length)
        text.resize(length);
    return text;
}

// Width 0 and no decimals give the bare number: 1000.0 becomes "1000", used both as the file name
// and as the scale in the banner.
std::string scaletext(float scale)
{
    return floatstr(scale, 0, 0);
}

// Builds default tables on first need, so functions that go through here work before cadnomalloc
// has been called. The reference lasts only until the next cadnomalloc, which replaces the whole
// object.
tcadnom &tables()
{
    tcadnomstate &s = cadnomstate();
    if (!s.tables)
        cadnomalloc();
    return *s.tables;
}

// Angles are degrees in the file and radians in the tables: 90 is read as about 1.5708, and
// todegrees turns it back for cadnomtext.
float toradians(float degrees)
{
    return degrees * std::numbers::pi_v<float> / 180.0f;
}

float todegrees(float radians)
{
    return radians * 180.0f / std::numbers::pi_v<float>;
}

// Keeps the low eight bits, so a number out of range wraps instead of being refused: 256 becomes 0
// and -1 becomes 255.
uint8_t lowbyte(int32_t value)
{
    return static_cast<uint8_t>(value & 0xFF);
}

// The limit keeps the result of lround within int32_t; a larger value, an infinity or a NaN, for
// which the comparison is false, gives 0. Halves round away from zero, so 2.5 gives 3.
int32_t roundint(float value)
{
    return std::fabs(value) < 2e9f ? static_cast<int32_t>(std::lround(value)) : 0;
}

// Pen numbers that do not name a pen of the table are not taken.
void takepen(uint8_t &pen, int32_t value)
{
    if (value >= 0 && value < cadpencount)
        pen = static_cast<uint8_t>(value);
}

// pen + 100 x second pen, or one number for both.
void takepencode(tcadnomline &l, int32_t code)
{
    if (code > 100) {
        // For 205 the second pen is 2 and the pen is 5. The remainder is at most 99 and fits the
        // table by itself; only the second pen needs the check, and when it fails both pens stay
        // as they were.
        const int32_t second = code / 100, pen = code % 100;
        if (second < cadpencount) {
            l.pen2 = static_cast<uint8_t>(second);
            l.pen = static_cast<uint8_t>(pen);
        }
    } else if (code >= 0) {
        // Codes 0 to 100 come here, so 100 means pen 100 for both; a negative code changes
        // nothing.
        l.pen = l.pen2 = static_cast<uint8_t>(code);
    }
}

// Splits off exactly count words at blanks. When the text runs out the missing words come back
// empty, so takewords can index them without checking. What follows goes to rest without its
// leading blanks.
std::vector<std::string> words(std::string_view text, size_t count, std::string &rest)
{
    std::vector<std::string> out;
    size_t pos = 0;
    while (out.size() < count) {
        while (pos < text.size() && text[pos] == ' ')
            ++pos;
        const size_t start = pos;
        while (pos < text.size() && text[pos] != ' ')
            ++pos;
        out.emplace_back(text.substr(start, pos - start));
    }
    rest = ltrim(text.substr(std::min(pos, text.size())));
    return out;
}

bool ismaskword(std::string_view w)
{
    return w.size() == 16 && w.find_first_not_of("01") == std::string_view::npos;
}

// The words after a row's numbers: source, CAD code, layer mask, name. A row
// written with an empty source has only three words before the name; its
// layer mask, always 16 figures, shows where the source was left out.
void takewords(tcadnomentry &e, int number, std::string_view text, bool withcad, std::string *suffix,
               bool mik)
{
    std::string rest;
    std::vector<std::string> w = words(text, withcad ? 3 : 2, rest);
    // A row with CAD code 12, its mask and the name "Stone wall" splits into 12, the mask and
    // "Stone", with "wall" left over. The name is joined again and an empty source is put in
    // front, so the lines below find each word in its usual place.
    if (withcad && !ismaskword(w[2]) && ismaskword(w[1])) {
        rest = ltrim(w[2] + (rest.empty() ? "" : " " + rest));
        w = {"", w[0], w[1]};
    }
    std::string source = w[0];
    e.source = cut(padcode4(source), 4);
    if (withcad) {
        e.cadcode = valint(w[1]);
        e.layermask = bitsmask(w[2]);
    } else {
        // Without a CAD code column the mask is the second word, and cadcode keeps the 0 of the
        // fresh tables.
        e.layermask = bitsmask(w[1]);
    }
    rest = cut(rest, 41);
    if (suffix) {
        const size_t comma = rest.find(',');
        // The suffix leaves the name at the first comma, and cadnomtext puts it back behind one. A
        // row without a comma keeps the suffix the entry had.
        if (comma != std::string::npos) {
            *suffix = cut(rest.substr(comma + 1), 2);
            rest.resize(comma);
        }
    }
    if (mik) {
        rest = miktowin(rest);
        e.source = miktowin(e.source);
        if (suffix)
            *suffix = miktowin(*suffix);
    }
    // The prefix takes 3 + 1 + 3 + 1 = 8 characters, so at most 32 remain for the name itself.
    // tail drops those 8 again, and cadnomtext treats a name of fewer than 9 as an entry with
    // nothing to write.
    e.name = cut(intstr(number, 3) + ' ' + intstr(e.cadcode, 3) + ' ' + rest, 40);
}

template <class T, size_t n> T *row(std::array<T, n> &table, int32_t number)
{
    return number >= 0 && number < static_cast<int32_t>(n) ? &table[number] : nullptr;
}

// Reads rows until -1 or the end; each row through body(number, reader),
// which reads up to the rest of its line. Rows out of range are passed over.
void readpens(tnomreader &r, tcadnom &t)
{
    // Pen 0 lies outside the range and keeps its defaults.
    readsection(r, 1, cadpencount - 1, [&](int32_t n) {
        tcadnompen &p = t.pens[n];
        p.width = r.readreal();
        p.red = lowbyte(r.readint());
        p.green = lowbyte(r.readint());
        p.blue = lowbyte(r.readint());
        r.skipline();
    });
}

// Fill rows begin with two numbers, group and entry, so this loop checks the end mark and the
// ranges itself. The old layout has no plotter colour and no thickness column; reading either one
// there would shift the columns after it.
void readfills(tnomreader &r, tcadnom &t, bool old)
{
    while (!r.atend()) {
        const int32_t group = r.readint();
        if (group == -1) {
            r.skipline();
            return;
        }
        const int32_t entry = r.readint();
        // Group 0 is refused along with numbers beyond the table. The rest of the line is skipped
        // so that the next read starts on a new row.
        if (group < 1 || group >= cadfillgroups || entry < 0 || entry >= cadfillentries) {
            r.skipline();
            continue;
        }
        tcadnomfill &f = t.fills[group].entries[entry];
        f.color = r.readint();
        if (!old)
            f.plotcolor = r.readint();
        takepen(f.pen, r.readint());
        f.value = r.readint();
        f.value1 = r.readreal();
        f.value2 = r.readreal();
        if (!old)
            f.thickness = r.readreal();
        // Only these two groups carry two more numbers before the name; left unread, they would
        // end up in it.
        if (group == 21 || group == 23) {
            f.extra1 = r.readint();
            f.extra2 = r.readint();
        }
        // One blank parts the name from the numbers and only that one is dropped, so further
        // blanks stay in the name. No number prefix is added to it here.
        std::string rest = r.restofline();
        rest = rest.empty() ? rest : cut(rest.substr(1), 40);
        f.name = old ? miktowin(rest) : rest;
        if (old)
            f.color = cadnomcolor(f.color);
    }
}

// The sections have to be read in the order of the file: lines, texts, signs, fractions, pens,
// fills. Rows are written over the tables in place, so an entry without a row keeps what it held.
void readv405(tnomreader &r, tcadnom &t)
{
    readsection(r, 0, cadlinecount - 1, [&](int32_t n) {
        tcadnomline &l = t.lines[n];
        l.color = r.readint();
        l.plotcolor = r.readint();
        takepencode(l, r.readint());
        l.kind = lowbyte(r.readint());
        l.area = r.readint() != 0;
        l.hatch = r.readreal();
        l.interval = r.readreal();
        l.distance = r.readreal();
        l.points = r.readint();
        l.transverse = r.readreal();
        // A whole-number copy of transverse: 2.6 gives 3.
        l.itransverse = roundint(l.transverse);
        l.thickness = r.readreal();
        takewords(l, n, r.restofline(), true, nullptr, false);
    });
    readsection(r, 0, cadtextcount - 1, [&](int32_t n) {
        tcadnomtext &x = t.texts[n];
        x.textcolor = r.readint();
        x.color = x.textcolor;
        x.plotcolor = r.readint();
        takepen(x.textpen, r.readint());
        x.height = r.readreal();
        x.width = r.readreal();
        x.slant = toradians(r.readreal());
        x.angle2 = toradians(r.readreal());
        x.font = lowbyte(r.readint());
        x.thickness = r.readreal();
        takewords(x, n, r.restofline(), true, nullptr, false);
    });
    readsection(r, 0, cadsigncount - 1, [&](int32_t n) {
        tcadnomsign &s = t.signs[n];
        s.color = r.readint();
        s.plotcolor = r.readint();
        takepen(s.pen, r.readint());
        s.font = lowbyte(r.readint());
        // The blank between font and symbol is taken off as a character, and so is the symbol,
        // because it may be a digit, which reading a number would swallow.
        r.readchar();
        s.symbol = r.readchar();
        s.scale = r.readreal();
        s.thickness = r.readreal();
        takewords(s, n, r.restofline(), true, nullptr, false);
    });
    readsection(r, 0, cadfractioncount - 1, [&](int32_t n) {
        tcadnomfraction &f = t.fractions[n];
        f.color = r.readint();
        f.plotcolor = r.readint();
        takepen(f.pen, r.readint());
        f.sign = static_cast<int16_t>(r.readint());
        f.numtype = lowbyte(r.readint());
        f.dentype = lowbyte(r.readint());
        f.thickness = r.readreal();
        takewords(f, n, r.restofline(), true, &f.suffix, false);
    });
    readpens(r, t);
    readfills(r, t, false);
}

// Old line rows may give a code from 1 to 6 in place of a width: 3 becomes 0.35. A value that
// rounds to another number, such as 0 or 7, is kept as the width itself.
float oldthickness(float value)
{
    static constexpr float widths[] = {0.18f, 0.25f, 0.35f, 0.4f, 0.5f, 0.6f};
    const int32_t k = roundint(value);
    return k >= 1 && k <= 6 ? widths[k - 1] : value;
}

// Variants 1 to 4 stand for V4.01 to V4.04. Line thickness is present from 2, the sign font from 3
// and the CAD code from 4. A column the variant lacks leaves its field alone, which is why
// cadnomread builds fresh default tables before calling this.
void readold(tnomreader &r, tcadnom &t, int variant)
{
    const bool withcad = variant >= 4;
    readsection(r, 0, cadlinecount - 1, [&](int32_t n) {
        tcadnomline &l = t.lines[n];
        l.color = cadnomcolor(r.readint());
        takepencode(l, r.readint());
        l.kind = lowbyte(r.readint());
        l.area = r.readint() != 0;
        l.hatch = r.readreal();
        l.interval = r.readreal();
        l.distance = r.readreal();
        l.points = r.readint();
        l.transverse = r.readreal();
        l.itransverse = roundint(l.transverse);
        if (variant >= 2)
            l.thickness = oldthickness(r.readreal());
        takewords(l, n, r.restofline(), withcad, nullptr, true);
    });
    readsection(r, 0, cadtextcount - 1, [&](int32_t n) {
        tcadnomtext &x = t.texts[n];
        x.textcolor = cadnomcolor(r.readint());
        x.color = x.textcolor;
        takepen(x.textpen, r.readint());
        // frompen below looks up the base field pen, so the text's own pen has to be copied there.
        x.pen = x.textpen;
        x.height = r.readreal();
        x.width = r.readreal();
        x.slant = toradians(r.readreal());
        x.angle2 = toradians(r.readreal());
        x.font = lowbyte(r.readint());
        takewords(x, n, r.restofline(), withcad, nullptr, true);
    });
    readsection(r, 0, cadsigncount - 1, [&](int32_t n) {
        tcadnomsign &s = t.signs[n];
        s.color = cadnomcolor(r.readint());
        takepen(s.pen, r.readint());
        if (variant >= 3)
            s.font = lowbyte(r.readint());
        r.readchar();
        s.symbol = r.readchar();
        s.scale = r.readreal();
        takewords(s, n, r.restofline(), withcad, nullptr, true);
    });
    readsection(r, 0, cadfractioncount - 1, [&](int32_t n) {
        tcadnomfraction &f = t.fractions[n];
        f.color = cadnomcolor(r.readint());
        takepen(f.pen, r.readint());
        f.sign = static_cast<int16_t>(r.readint());
        f.numtype = lowbyte(r.readint());
        f.dentype = lowbyte(r.readint());
        takewords(f, n, r.restofline(), withcad, &f.suffix, true);
    });
    readpens(r, t);
    readfills(r, t, true);

    // Old files have no plotter colours, so each entry takes the colour of its pen. That has to
    // wait for readpens, since the pens stand after the entries in the file. The index fits the
    // table, because takepen and takepencode store no pen number above 100.
    auto frompen = [&t](tcadnomentry &e) { e.plotcolor = t.pens[e.pen].color(); };
    for (auto &e : t.lines)
        frompen(e);
    for (auto &e : t.texts)
        frompen(e);
    for (auto &e : t.signs)
        frompen(e);
    for (auto &e : t.fractions)
        frompen(e);
    for (auto &g : t.fills)
        for (auto &e : g.entries) {
            frompen(e);
            e.thickness = t.pens[e.pen].width;
        }
}

// Numbers wider than their column would run into the one before them and
// read back as one token: such a number gets a blank in front.
std::string joinfields(std::initializer_list<std::string> fields)
{
    std::string row;
    for (const std::string &f : fields) {
        if (!row.empty() && !f.empty() && row.back() != ' ' && f.front() != ' ')
            row += ' ';
        row += f;
    }
    return row;
}

// The source fills four columns even when it is empty. Four blanks then read back as a missing
// word, the case takewords recognises by the position of the mask.
std::string tail(const tcadnomentry &e)
{
    return ' ' + padright(e.source, 4).substr(0, 4) + intstr(e.cadcode, 4) + ' ' + maskbits(e.layermask) +
           ' ' + (e.name.size() > 8 ? e.name.substr(8) : std::string());
}

std::string real(float value, int width)
{
    return floatstr(value, width, 2);
}

} // namespace

// The state is built on the first call, so it can be used from other static initialisers too.
tcadnomstate &cadnomstate()
{
    static tcadnomstate state;
    return state;
}

// The name is only the number, at most three characters for these tables. Until a row is read, the
// length test in cadnomtext therefore leaves a line, text or fraction out of the file.
void tcadnomentry::initentry(int n)
{
    number = n;
    name = intstr(n, 2);
}

tcolor cadnomcolor(tcolor value)
{
    return value == 0 ? 0 : palettecolor(value);
}

// Mask 96 has bits 5 and 6 set and gives "0000011000000000".
std::string maskbits(uint16_t mask)
{
    std::string bits(16, '0');
    for (int i = 0; i < 16; ++i)
        if (mask & (1u << i))
            bits[i] = '1';
    return bits;
}

// A character other than "1" counts as 0, and a short text leaves the upper bits clear: "011"
// gives 2 + 4 = 6.
uint16_t bitsmask(std::string_view text)
{
    uint16_t mask = 0;
    for (size_t i = 0; i < text.size() && i < 16; ++i)
        if (text[i] == '1')
            mask |= static_cast<uint16_t>(1u << i);
    return mask;
}

// A wildcard works only for a whole part, "*" as the name or ".*" as the extension; a name like
// "a*" is compared as it stands. Both sides are compared in upper case. A folder that cannot be
// opened lists nothing, and the result is true.
bool deletefiles(const std::string &mask)
{
    std::string folder, name, extension;
    splitpathname(mask, folder, name, extension);
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path dir = folder.empty() ? fs::path(".") : findfile(folder);
    std::vector<fs::path> found;
    for (const auto &entry : fs::directory_iterator(dir, ec)) {
        if (!entry.is_regular_file(ec))
            continue;
        const std::string fname = enginepath(entry.path().filename());
        std::string fstem, fext, dummy;
        splitpathname(fname, dummy, fstem, fext);
        auto upper = [](std::string s) {
            for (char &c : s)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            return s;
        };
        if ((name == "*" || upper(name) == upper(fstem)) &&
            (extension == ".*" || upper(extension) == upper(fext)))
            found.push_back(entry.path());
    }
    // Removal waits until the listing is complete, because it is unspecified whether a directory
    // iterator notices changes made while it runs. The first failure ends the loop and the files
    // after it stay.
    for (const fs::path &p : found)
        if (!fs::remove(p, ec))
            return false;
    return true;
}

void cadnomstartup()
{
    tcadnomstate &s = cadnomstate();
    std::string folder = enginepath(programfolder());
    // File names are appended straight to progfolder elsewhere, so it must end with the slash.
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    s.progfolder = folder;
    // The file "first" marks a first run; erasing it keeps the clean-up from being repeated at the
    // next start.
    if (fileexist("first")) {
        deletefiles(s.progfolder + "*.mdx");
        erasefile("first");
    }
}

// Replaces the tables as a whole. References into the former ones dangle afterwards, so a caller
// has to fetch the tables again, as cadnomread does.
void cadnomalloc()
{
    tcadnomstate &s = cadnomstate();
    s.tables = std::make_unique<tcadnom>();
    tcadnom &t = *s.tables;
    for (int i = 0; i < cadlinecount; ++i)
        t.lines[i].initentry(i);
    for (int i = 0; i < cadtextcount; ++i) {
        t.texts[i].initentry(i);
        // 96 is bits 5 and 6, 32 is bit 5, 4 is bit 2 and 2 is bit 1; the other texts keep all
        // sixteen bits. A row read from a file replaces these masks.
        switch (i) {
        case 1:
            t.texts[i].layermask = 96;
            break;
        case 2:
            t.texts[i].layermask = 32;
            break;
        case 7:
            t.texts[i].layermask = 4;
            break;
        case 8:
            t.texts[i].layermask = 2;
            break;
        case 9:
            t.texts[i].layermask = 32;
            break;
        default:
            break;
        }
    }
    for (int i = 0; i < cadsigncount; ++i)
        t.signs[i].initentry(i);
    for (int i = 0; i < cadfractioncount; ++i)
        t.fractions[i].initentry(i);
    for (auto &g : t.fills)
        for (int i = 0; i < cadfillentries; ++i)
            g.entries[i].initentry(i);
}

void cadnomscale(float scale)
{
    tcadnom &t = tables();
    // Scaled fields are computed from the file's own values and never from earlier scaled ones, so
    // another call with a new scale does not add up. At 500 the factor is 0.5 and a thickness of
    // 0.18 becomes 0.09.
    const float a = scale / 1000.0f;
    for (tcadnomline &l : t.lines) {
        l.sthickness = l.thickness * a;
        l.shatch = l.hatch * a;
        l.sinterval = l.interval * a;
        l.sdistance = l.distance * a;
        l.stransverse = l.transverse * a;
        const int k = l.kind;
        const bool styled = k == 2 || (k >= 4 && k <= 14) || (k >= 16 && k <= 23);
        // Kinds 0, 1, 3, 15 and those from 24 up keep the plain products, zeros included.
        if (!styled)
            continue;
        // The substitute is not multiplied by the factor, so it is 1.0 at every scale.
        if (l.shatch <= 0 && k != 5 && k != 10)
            l.shatch = 1.0f;
        if (l.sinterval <= 0 && k != 1 && k != 9 && k != 12 && k != 15 && k != 19 && k != 22 && k != 23)
            l.shatch = 1.0f;
    }
    for (tcadnomsign &s : t.signs) {
        s.sthickness = s.thickness * a;
        s.sscale = s.scale * a;
    }
    for (int i = 1; i < cadtextcount; ++i) {
        tcadnomtext &x = t.texts[i];
        x.sthickness = x.thickness * a;
        x.sheight = x.height * a;
        x.swidth = x.width * a;
    }
}

std::string cadnomread(std::string_view text, const std::string &path, bool &rewrite)
{
    rewrite = false;
    const size_t eol = text.find_first_of("\r\n");
    const std::string_view line1 = text.substr(0, eol);
    std::string version = "V1.00";
    // The V must open the line or follow a blank; otherwise the one inside "MURVWIN" would be
    // taken for the version.
    for (size_t i = 0; i < line1.size(); ++i)
        if (line1[i] == 'V' && (i == 0 || line1[i - 1] == ' ')) {
            version = std::string(line1.substr(i, 5));
            break;
        }
    tnomreader r(text, false);
    // Skips the banner, three empty lines and the column headings, as cadnomtext writes them.
    for (int i = 0; i < 5; ++i)
        r.skipline();
    // Versions are short texts of one form, so comparing them as strings orders them like numbers.
    // Below V4.01, or with no version found, nothing is read and no message is returned.
    if (version < "V4.01")
        return {};
    if (version < "V4.05") {
        const int variant = version < "V4.02" ? 1 : version < "V4.03" ? 2 : version < "V4.04" ? 3 : 4;
        cadnomalloc();
        readold(r, tables(), variant);
        rewrite = true;
        return {};
    }
    if (version < "V4.06") {
        readv405(r, tables());
        return {};
    }
    return std::string("Грешна версия на "_w) + path;
}

std::string cadnomload(float scale)
{
    tcadnomstate &s = cadnomstate();
    tcadnom &t = tables();
    // cadnomtext leaves out pens of colour 0, and a V4.05 file is read over the existing tables,
    // so a pen from an earlier load would otherwise survive.
    t.pens.fill(tcadnompen{});
    const std::string fallback = s.progfolder + "1000.nom";
    s.path = s.progfolder + scaletext(scale) + ".nom";
    if (!fileexist(s.path))
        s.path = fallback;
    // Built after the path is chosen, so when neither file exists the message names the fall-back.
    const std::string notfound = std::string("Файла "_w) + s.path + std::string(" не е намерен"_w);
    if (!fileexist(s.path))
        return notfound;
    std::ifstream in(findfile(s.path), std::ios::binary);
    // A file that exists but does not open gets the same fall-back; a successful open clears the
    // stream's failed state.
    if (!in) {
        s.path = fallback;
        in.open(findfile(s.path), std::ios::binary);
        if (!in)
            return notfound;
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Closed before the rewrite, which may replace this very file; on Windows an open handle can
    // prevent that.
    in.close();
    bool rewrite = false;
    std::string message = cadnomread(text, s.path, rewrite);
    // The new file is named by the scale, not by what was read: an old "1000.nom" taken as
    // fall-back for scale 500 is saved as "500.nom".
    if (rewrite)
        cadnomwrite(scale);
    if (message.empty())
        cadnomscale(scale);
    return message;
}

// Sections carry no names of their own: a row beginning with -1 ends one, and the rest of that row
// is the heading of the next. Entries not in use are left out.
std::string cadnomtext(float scale)
{
    const tcadnom &t = tables();
    std::string out;
    auto line = [&out](std::string_view text) {
        out += text;
        out += crlf;
    };
    line(std::string("MURVWIN V4.05 Номенклатура на линии, текст и условни знаци за мащаб 1:"_w) +
         scaletext(scale));
    line("");
    line("");
    line("");
    line(
        "Номер цвят ЦвятПлотер Писец тип площ щрих интервал разстояние точки Напречни Дебелина Истр. CAD Слой име"_w);
    for (int n = 0; n < cadlinecount; ++n) {
        const tcadnomline &l = t.lines[n];
        if (l.name.size() < 9)
            continue;
        // Pen 5 with second pen 2 is written as 205, which takepencode takes apart again; equal
        // pens are written as one number.
        const int32_t pencode = l.pen2 == l.pen ? l.pen : l.pen + 100 * l.pen2;
        line(joinfields({intstr(n, 3), std::string(1, ' '), intstr(l.color, 8), std::string(1, ' '),
                         intstr(l.plotcolor, 8), intstr(pencode, 5), intstr(l.kind, 3), intstr(l.area, 2),
                         real(l.hatch, 6), real(l.interval, 6), real(l.distance, 6), intstr(l.points, 3),
                         real(l.transverse, 6), real(l.thickness, 6), tail(l)}));
    }
    line("-1 Номер цвят цвятПлотер Писец Височина Ширина Наклон Шрифт Дебелина Истр. CAD Слой име"_w);
    for (int n = 0; n < cadtextcount; ++n) {
        const tcadnomtext &x = t.texts[n];
        if (x.name.size() < 9)
            continue;
        line(joinfields({intstr(n, 3), std::string(1, ' '), intstr(x.textcolor, 8), std::string(1, ' '),
                         intstr(x.plotcolor, 8), std::string(1, ' '), intstr(x.textpen, 5),
                         std::string(1, ' '), real(x.height, 6), std::string(1, ' '), real(x.width, 6),
                         std::string(1, ' '), real(todegrees(x.slant), 6), std::string(1, ' '),
                         real(todegrees(x.angle2), 6), intstr(x.font, 3), std::string(1, ' '),
                         real(x.thickness, 6), tail(x)}));
    }
    line("-1 Номер цвят ЦвятПлотер Писец Фонт Символ Машаб Дебелина Истр. CAD Слой име"_w);
    for (int n = 0; n < cadsigncount; ++n) {
        const tcadnomsign &s = t.signs[n];
        if (s.symbol == ' ')
            continue;
        line(joinfields({intstr(n, 3), std::string(1, ' '), intstr(s.color, 8), std::string(1, ' '),
                         intstr(s.plotcolor, 8), intstr(s.pen, 5), intstr(s.font, 3), std::string(1, ' '),
                         std::string(1, s.symbol), real(s.scale, 6), real(s.thickness, 6), tail(s)}));
    }
    line("-1 Номер цвят ЦвятПлотер Писец Знак Числите Знаменател Дебелина Истр. CAD Слой име"_w);
    for (int n = 0; n < cadfractioncount; ++n) {
        const tcadnomfraction &f = t.fractions[n];
        if (f.name.size() < 9)
            continue;
        line(joinfields({intstr(n, 3), std::string(1, ' '), intstr(f.color, 8), std::string(1, ' '),
                         intstr(f.plotcolor, 8), intstr(f.pen, 5), intstr(f.sign, 4), intstr(f.numtype, 3),
                         intstr(f.dentype, 3), real(f.thickness, 6), tail(f) + ',' + f.suffix}));
    }
    line("-1 Номер Дебелина ЦвятПлотер"_w);
    for (int n = 0; n < cadpencount; ++n) {
        const tcadnompen &p = t.pens[n];
        if (p.color() == 0)
            continue;
        line(joinfields({intstr(n, 3), std::string(1, ' '), real(p.width, 6), intstr(p.red, 4),
                         intstr(p.green, 4), intstr(p.blue, 4)}));
    }
    line("-1 Номер"_w);
    for (int g = 0; g < cadfillgroups; ++g)
        for (int n = 0; n < cadfillentries; ++n) {
            const tcadnomfill &f = t.fills[g].entries[n];
            if (f.value == 0)
                continue;
            std::string row =
                joinfields({intstr(g, 3), intstr(n, 3), std::string(1, ' '), intstr(f.color, 8),
                            std::string(1, ' '), intstr(f.plotcolor, 8), intstr(f.pen, 5), intstr(f.value, 4),
                            real(f.value1, 7), real(f.value2, 7), real(f.thickness, 6)});
            // The extra numbers go between thickness and name, where readfills expects them.
            if (g == 21 || g == 23)
                row = joinfields({row, intstr(f.extra1, 6), intstr(f.extra2, 6)});
            line(row + ' ' + f.name);
        }
    line("-1");
    return out;
}

// The folder comes from the file last opened, or is the program folder when that path has none.
// The error text is dropped; the caller learns only whether the write succeeded.
bool cadnomwrite(float scale)
{
    tcadnomstate &s = cadnomstate();
    std::string folder, name, extension;
    splitpathname(s.path, folder, name, extension);
    if (folder.empty())
        folder = s.progfolder;
    std::string error;
    return writefileatomic(findfile(folder + scaletext(scale) + ".nom"), cadnomtext(scale), error);
}

// cadnomstartup has to run first, since cadnomload builds its paths from progfolder.
std::string cadnomstartupstep()
{
    cadnomstartup();
    cadnomalloc();
    return cadnomload(1000);
}
