/*
 * Reads, writes and draws block lists and block definitions. While reading, ttextreader supplies
 * letters and numbers, ReadBlocks and ReadBlockDefs drive the loops, and ReadMapElement turns a
 * kind letter into an item, with line points going into the shared point store. The writers emit
 * the same records, so the field order of a reader and its writer has to change together. Drawing
 * recurses through drawitems, drawblockref and drawdefinition, which share one tdrawchain to stop
 * cycles and limit copies. After ReadBlockDefs, resolveblockrefs has to run, or references to
 * definitions read later stay unbound and are not drawn.
 */
#include "mapdoc/elements/blocks.h"

#include "foundation/numtext.h"
#include "foundation/pointstore.h"
#include "foundation/realcanvas.h"
#include "foundation/strutil.h"
#include "mapdoc/elements/lines.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/elements/signs.h"
#include "mapdoc/elements/texts.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

namespace
{

// Written out in full, so the output stream must be binary: a text mode stream on Windows would
// turn it into CR CR LF.
constexpr std::string_view crlf = "\r\n";
// Degrees per radian: multiply when writing an angle held in radians, divide when reading it back.
constexpr double degrees = 180 / std::numbers::pi;
// Longer than any number the writers produce; a longer token is damage.
constexpr std::size_t maxtoken = 64;

std::string f2(double value)
{
    return doubletostr(value, 0, 2);
}

std::string f3(double value)
{
    return doubletostr(value, 0, 3);
}

std::string i0(int32_t value)
{
    return intstr(value, 0);
}

// Succeeds only when the whole token is a number in range: "12x" fails although value may already
// hold 12, so callers must test the result. The leading plus is removed because from_chars does
// not accept one.
template <class T> bool parsewhole(std::string_view token, T &value)
{
    if (!token.empty() && token.front() == '+')
        token.remove_prefix(1);
    const char *end = token.data() + token.size();
    auto [ptr, ec] = std::from_chars(token.data(), end, value);
    return !token.empty() && ec == std::errc() && ptr == end;
}

// Fields of block and definition lines: a field that is not a number gives 0.
float fieldsingle(std::string_view field)
{
    // from_chars also accepts "inf" and "nan", hence the finite test; a value such as 1e39 that no
    // float can hold gives 0 as well.
    double v = 0;
    if (!parsewhole(field, v) || !std::isfinite(v) || std::fabs(v) > std::numeric_limits<float>::max())
        return 0;
    return static_cast<float>(v);
}

int32_t fieldint(std::string_view field)
{
    int32_t v = 0;
    return parsewhole(field, v) ? v : 0;
}

// Takes the next blank-separated field off the front of rest, so the order of the calls is the
// order of the fields in the record.
std::string nextfield(std::string &rest)
{
    std::string field;
    cutfield(rest, ' ', field);
    return field;
}

[[noreturn]] void numericerror()
{
    throw tgeneralerror("Invalid numeric format");
}

// The number readers throw in the middle of a record. With these deleters a half-read element is
// then released through its own dispose function instead of a plain delete.
struct tlinedisposer {
    void operator()(tline *line) const { disposeline(line); }
};
struct ttextdisposer {
    void operator()(ttext *text) const { disposetext(text); }
};
struct tsigndisposer {
    void operator()(tsign *sign) const { disposesign(sign); }
};

tblockitem *readline(ttextreader &in, const tblocksource &map, double shiftx, double shifty)
{
    std::unique_ptr<tline, tlinedisposer> line(newline(&map.store));
    line->linetype = static_cast<uint8_t>(in.readint());
    line->width = in.readsingle();
    line->number = in.readint();
    line->patterned = in.readint() != 0 ? 1 : 0;
    line->side = static_cast<int8_t>(in.readint());
    line->dashphase = in.readsingle();
    in.readint(); // the stored-flag code: a line read here keeps its flag
    const int32_t n = in.readint();
    in.skipline();
    // The range starts empty, last being one before first, and grows with each point. With 40
    // points in the store, a line of three gets 40 to 42. The points must stay consecutive, so
    // nothing else may add to the store during this loop.
    line->firstpoint = map.store.count();
    line->lastpoint = line->firstpoint - 1;
    for (int32_t i = 0; i < n; ++i) {
        // The shift is added in double and the sum is narrowed only once, which loses less
        // precision than adding two floats.
        const double x = in.readdouble() + shiftx;
        const double y = in.readdouble() + shifty;
        line->lastpoint = map.store.add(static_cast<float>(x), static_cast<float>(y));
    }
    in.skipline();
    line->calcbounds();
    return new tblockitem(line.release());
}

tblockitem *readtext(ttextreader &in, double shiftx, double shifty)
{
    const int32_t type = in.readint();
    const double x = in.readdouble() + shiftx;
    const double y = in.readdouble() + shifty;
    // The file holds degrees and the text holds radians: 90 becomes about 1.5708.
    const float angle = static_cast<float>(in.readsingle() / degrees);
    const float spacing = in.readsingle();
    const int32_t placement = in.readint();
    ttextstyle style;
    // Only type 0 carries its own style. These fields stand between the placement and the string,
    // so they must be consumed before readrest takes the remainder of the line as the text.
    if (type == 0) {
        style.color = palettecolor(in.readint());
        // The record has no plotter colour: the text plots as it shows.
        style.plotcolor = style.color;
        style.height = in.readsingle();
        style.width = in.readsingle();
        style.slant = static_cast<float>(in.readsingle() / degrees);
        style.angle2 = static_cast<float>(in.readsingle() / degrees);
        style.pen = static_cast<uint8_t>(in.readint());
        style.font = static_cast<uint8_t>(in.readint());
        // Derived sizes that the file does not hold: a height of 2.5 with mapscale() at 2000 gives
        // 5.
        style.sheight = style.height * mapscale() / 1000;
        style.swidth = style.width * mapscale() / 1000;
    }
    // Read before the type is checked, so that a dropped record still finishes its line and the
    // next letter comes from the next record.
    const std::string string = unquotestr(trimblanks(in.readrest()));
    // A type beyond the table has no style to draw with: the record is dropped.
    if (type < 0 || type >= texttypecount)
        return nullptr;
    ttext *raw = nullptr;
    newtext(raw, static_cast<uint8_t>(type));
    std::unique_ptr<ttext, ttextdisposer> text(raw);
    text->MoveTo(static_cast<float>(x), static_cast<float>(y));
    text->SetAngle(angle);
    text->setspacing(spacing);
    // Clamped because a plain cast would wrap: 300 becomes 255 here, not 44.
    text->setplacement(static_cast<uint8_t>(std::clamp(placement, 0, 255)));
    text->settext(string);
    if (type == 0)
        *text->ownstyle() = style;
    text->CalcBounds();
    return new tblockitem(text.release());
}

tblockitem *readsign(ttextreader &in, double shiftx, double shifty)
{
    tsign *raw = nullptr;
    newsign(raw, 0);
    std::unique_ptr<tsign, tsigndisposer> sign(raw);
    sign->setnumber(static_cast<uint16_t>(in.readint()));
    const double x = in.readdouble() + shiftx;
    const double y = in.readdouble() + shifty;
    // Unlike a text's angle, this one is stored as read, without conversion; writesign likewise
    // writes it unconverted.
    sign->SetAngle(in.readsingle());
    in.skipline();
    sign->MoveTo(static_cast<float>(x), static_cast<float>(y));
    sign->CalcBounds();
    return new tblockitem(sign.release());
}

tblockitem *readblockref(ttextreader &in, const tblocksource &map, double shiftx, double shifty)
{
    // The record is taken as one line and then split, so unlike the other kinds its numbers cannot
    // continue on the next line. A damaged number gives 0 instead of an exception; a scale or
    // count of 0 makes drawblockref skip the reference.
    std::string rest = trimblanks(in.readrest());
    auto ref = std::make_unique<tblockref>();
    ref->setname(unquotestr(nextfield(rest)));
    ref->x = static_cast<float>(fieldsingle(nextfield(rest)) + shiftx);
    ref->y = static_cast<float>(fieldsingle(nextfield(rest)) + shifty);
    ref->scalex = fieldsingle(nextfield(rest));
    ref->scaley = fieldsingle(nextfield(rest));
    ref->angle = fieldsingle(nextfield(rest));
    ref->columns = fieldint(nextfield(rest));
    ref->rows = fieldint(nextfield(rest));
    ref->colspacing = fieldsingle(nextfield(rest));
    ref->rowspacing = fieldsingle(nextfield(rest));
    // Null when the name is not known yet. The name is kept in the reference, so resolveblockrefs
    // can try again later.
    ref->definition = map.definitions.find(ref->name());
    return new tblockitem(ref.release());
}

void writeline(const tline &line, std::ostream &out)
{
    const int32_t n = line.pointcount();
    // The width loses its sign here: a line of width -0.5 is read back with 0.5.
    out << "L " << intstr(line.linetype, 3) << ' ' << floatstr(std::fabs(line.width), 5, 1) << ' '
        << i0(line.number) << ' ' << i0(line.patterned) << ' ' << i0(line.side) << ' ' << f2(line.dashphase)
        << intstr((line.storedflag ^ 1) & 0x7F, 2) << ' ' << i0(n) << crlf;
    for (int32_t i = 0; i < n && out; ++i) {
        float x = 0, y = 0;
        line.pointstore->getxy(line.firstpoint + i, x, y);
        // Five points go on a line. After exactly five, the break below and the closing one leave
        // a blank line, which ReadMapElement later skips as an unknown letter.
        out << "  " << f2(x) << ' ' << f2(y);
        if ((i + 1) % 5 == 0)
            out << crlf;
    }
    // Also for a line without points: the reader finishes one line after them.
    if (out)
        out << crlf;
}

void writetext(const ttext &text, std::ostream &out)
{
    out << "T " << intstr(text.texttype(), 3) << ' ' << f2(text.x()) << ' ' << f2(text.y()) << ' '
        << f2(text.angle() * degrees) << ' ' << f3(text.spacing()) << ' ' << i0(text.placement());
    if (text.texttype() == 0) {
        const ttextstyle &s = text.style();
        out << ' ' << i0(s.color) << ' ' << f2(s.height) << ' ' << f2(s.width) << ' ' << f2(s.slant * degrees)
            << ' ' << f2(s.angle2 * degrees) << ' ' << i0(s.pen) << ' ' << i0(s.font);
    }
    // The string has to come last, because readtext takes everything up to the line end as the
    // text.
    out << ' ' << quotestr(text.text()) << crlf;
}

void writesign(const tsign &sign, std::ostream &out)
{
    out << "Z " << intstr(sign.number(), 3) << ' ' << f2(sign.x()) << ' ' << f2(sign.y()) << ' '
        << doubletostr(sign.angle(), 0, 4) << crlf;
}

void writeblockref(const tblockref &ref, std::ostream &out)
{
    // The bound definition's name takes precedence. An unresolved reference falls back on its own
    // name, so it is written out again and not lost.
    const std::string &name = ref.definition ? ref.definition->name() : ref.name();
    out << "B " << quotestr(name) << ' ' << f2(ref.x) << ' ' << f2(ref.y) << ' ' << f2(ref.scalex) << ' '
        << f2(ref.scaley) << ' ' << f2(ref.angle) << ' ' << i0(ref.columns) << ' ' << i0(ref.rows) << ' '
        << f3(ref.colspacing) << ' ' << f3(ref.rowspacing) << crlf;
}

// One drawing of a block list.
struct tdrawchain {
    // Definitions on the way from the map to the items being drawn: a
    // definition that places itself, directly or through others, would
    // recurse without end.
    std::vector<const tblockdef *> definitions;
    // Copies that one copy of the definition being drawn stands for: the
    // product of the arrays of the references on the way.
    double copies = 1;
    // Copies of definitions drawn so far, nested ones included.
    int64_t drawn = 0;
    // A reference was left out for maxblockcopies.
    bool limited = false;
};

// Declared ahead because drawitems and drawblockref call each other through drawdefinition.
void drawitems(const tblocklist &list, const bool &abort, trealcanvas &canvas, tdrawchain &chain);

// Puts the canvas back however the drawing of a definition ends.
class tsavedmapping
{
  public:
    explicit tsavedmapping(trealcanvas &canvas)
        : canvas_(canvas), window_(canvas.worldwindow()), clip_(canvas.clipwindow()),
          scalex_(canvas.scalex()), scaley_(canvas.scaley()), offsetx_(canvas.offsetx()),
          offsety_(canvas.offsety())
    {
    }
    ~tsavedmapping()
    {
        canvas_.setmapping(scalex_, scaley_, offsetx_, offsety_);
        canvas_.setworldwindow(window_);
        canvas_.setclipwindow(clip_);
    }
    // A copy would put the canvas back a second time, possibly in the middle of another drawing.
    tsavedmapping(const tsavedmapping &) = delete;
    tsavedmapping &operator=(const tsavedmapping &) = delete;

  private:
    trealcanvas &canvas_;
    tfloatrect window_, clip_;
    float scalex_, scaley_, offsetx_, offsety_;
};

// A side of the map's window in the definition's own coordinates. A negative
// scale mirrors the copy, so the sides are put back in order afterwards.
tfloatrect intodefinition(const tfloatrect &r, double x, double y, double sx, double sy, const tblockdef &def)
{
    // Inverse of the placement, so neither scale may be 0; drawblockref rules that out. For sides
    // 100 and 200, x 150, scale 2 and base 10 the result is -15 and 35. With scale -2 the two come
    // out as 35 and -15 and are swapped below.
    const float l = static_cast<float>((r.Left - x) / sx + def.basex);
    const float rt = static_cast<float>((r.Right - x) / sx + def.basex);
    const float t = static_cast<float>((r.Top - y) / sy + def.basey);
    const float b = static_cast<float>((r.Bottom - y) / sy + def.basey);
    return floatrect(std::min(l, rt), std::min(t, b), std::max(l, rt), std::max(t, b));
}

void drawdefinition(const tblockdef &def, double x, double y, double sx, double sy, const bool &abort,
                    trealcanvas &canvas, tdrawchain &chain)
{
    tsavedmapping saved(canvas);
    const double scx = canvas.scalex(), scy = canvas.scaley();
    // The new mapping is the current one applied after the placement, so nested definitions
    // accumulate scales and offsets. With canvas scale 2 and offset 5, x 100, sx 3 and base 4, the
    // scale is 6 and the offset 200 + 5 - 24 = 181. The base point then lands on 6 * 4 + 181 =
    // 205, the same as 2 * 100 + 5.
    const double nsx = scx * sx, nsy = scy * sy;
    canvas.setmapping(static_cast<float>(nsx), static_cast<float>(nsy),
                      static_cast<float>(scx * x + canvas.offsetx() - nsx * def.basex),
                      static_cast<float>(scy * y + canvas.offsety() - nsy * def.basey));
    // Clipping and the visibility tests then work on the untransformed items.
    canvas.setworldwindow(intodefinition(canvas.worldwindow(), x, y, sx, sy, def));
    canvas.setclipwindow(intodefinition(canvas.clipwindow(), x, y, sx, sy, def));
    // Listed only while its own items are drawn, so a definition may be placed again side by side
    // but not inside itself.
    chain.definitions.push_back(&def);
    drawitems(def.items(), abort, canvas, chain);
    chain.definitions.pop_back();
}

void drawblockref(const tblockref &ref, const bool &abort, trealcanvas &canvas, tdrawchain &chain)
{
    const tblockdef *def = ref.definition;
    // An unresolved reference draws nothing. If A places B and B places A, drawing A draws B and
    // stops at the inner A; neither case counts as limited.
    if (!def || std::find(chain.definitions.begin(), chain.definitions.end(), def) != chain.definitions.end())
        return;
    // A copy scaled to nothing in an axis has no extent to draw, and the
    // window could not be mapped into it.
    const double sx = ref.scalex, sy = ref.scaley;
    if (sx == 0 || sy == 0 || !std::isfinite(sx) || !std::isfinite(sy))
        return;
    if (ref.columns <= 0 || ref.rows <= 0)
        return;
    // The counts come from the file: an array, or arrays inside arrays, that
    // ask for more copies than the limit are left out whole instead of being
    // drawn for hours; many smaller ones stop where the limit is reached.
    const double copies = chain.copies * ref.columns * static_cast<double>(ref.rows);
    if (copies > static_cast<double>(maxblockcopies)) {
        chain.limited = true;
        return;
    }
    const double outer = chain.copies;
    // References inside the definition multiply their own arrays by this value. The loops below
    // end through more and not by a return, so that the outer value is always restored for the
    // references that follow.
    chain.copies = copies;
    bool more = true;
    for (int32_t c = 0; more && c < ref.columns; ++c)
        for (int32_t r = 0; more && r < ref.rows; ++r) {
            if (abort) {
                more = false;
            } else if (chain.drawn >= maxblockcopies) {
                // Reached when arrays that pass the product test add up. Of three arrays of 40000
                // simple copies, the third stops after 20000. A drawing of exactly maxblockcopies
                // is not limited, since no further copy is asked for.
                chain.limited = true;
                more = false;
            } else {
                ++chain.drawn;
                drawdefinition(*def, static_cast<double>(ref.x) + c * static_cast<double>(ref.colspacing),
                               static_cast<double>(ref.y) + r * static_cast<double>(ref.rowspacing), sx, sy,
                               abort, canvas, chain);
            }
        }
    chain.copies = outer;
}

void drawitems(const tblocklist &list, const bool &abort, trealcanvas &canvas, tdrawchain &chain)
{
    for (int32_t i = 0; i < list.count(); ++i) {
        // abort is a reference, so a change made while drawing is seen before the next item and
        // the next copy.
        if (abort)
            return;
        const tblockitem &item = *list.at(i);
        switch (item.kind()) {
        case tblockitem::kline:
            item.line()->Draw(abort, canvas);
            break;
        case tblockitem::ktext:
            item.text()->Draw(abort, canvas);
            break;
        case tblockitem::ksign:
            item.sign()->Draw(abort, canvas);
            break;
        case tblockitem::kblockref:
            drawblockref(*item.blockref(), abort, canvas, chain);
            break;
        case tblockitem::knone:
            break;
        }
    }
}

} // namespace

bool ttextreader::eof() const
{
    return in_.peek() == std::char_traits<char>::eof();
}

char ttextreader::readchar()
{
    // Only peeks at a line end, so repeated calls keep returning '\n' until skipline or a number
    // reader moves past it.
    const int c = in_.peek();
    if (c == std::char_traits<char>::eof())
        return '\x1A';
    if (c == '\r' || c == '\n')
        return '\n';
    midline_ = true;
    return static_cast<char>(in_.get());
}

void ttextreader::endline()
{
    // The next character must already be known to be CR or LF. CR LF is taken as a pair and so
    // counts as one line.
    const int c = in_.get();
    if (c == '\r' && in_.peek() == '\n')
        in_.get();
    midline_ = false;
    ++linecounter_;
}

std::string ttextreader::readtoken()
{
    for (;;) {
        // Line ends met before the token go through endline, which keeps the line counter right
        // for records spread over several lines.
        const int c = in_.peek();
        if (c == std::char_traits<char>::eof())
            throw tgeneralerror("Read beyond end of file");
        if (c == '\r' || c == '\n')
            endline();
        else if (c <= ' ')
            in_.get();
        else
            break;
    }
    std::string token;
    midline_ = true;
    // The character that ends the token stays unread, so a skipline after the last number finishes
    // that number's own line and not the following one. The end of the file right after a token
    // also ends it normally.
    for (int c = in_.peek(); c != std::char_traits<char>::eof() && c > ' '; c = in_.peek()) {
        if (token.size() >= maxtoken)
            numericerror();
        token.push_back(static_cast<char>(in_.get()));
    }
    return token;
}

int32_t ttextreader::readint()
{
    int32_t v = 0;
    // Strict where fieldint is lenient: "12.0" or an empty match raises the error instead of
    // giving 0.
    if (!parsewhole(readtoken(), v))
        numericerror();
    return v;
}

double ttextreader::readdouble()
{
    double v = 0;
    if (!parsewhole(readtoken(), v) || !std::isfinite(v))
        numericerror();
    return v;
}

float ttextreader::readsingle()
{
    const double v = readdouble();
    // Tested before the cast, because converting a double beyond the float range is undefined.
    if (std::fabs(v) > std::numeric_limits<float>::max())
        numericerror();
    return static_cast<float>(v);
}

std::string ttextreader::readrest()
{
    std::string rest;
    for (int c = in_.peek(); c != std::char_traits<char>::eof() && c != '\r' && c != '\n'; c = in_.peek()) {
        rest.push_back(static_cast<char>(in_.get()));
        midline_ = true;
    }
    // At the end of the file a line is counted only if part of it was consumed, so skipping again
    // there does not raise the counter.
    if (in_.peek() != std::char_traits<char>::eof())
        endline();
    else if (midline_) {
        // The last line of a file without a line break is finished too.
        midline_ = false;
        ++linecounter_;
    }
    return rest;
}

void ttextreader::skipline()
{
    readrest();
}

void tblockref::setname(std::string_view name)
{
    name_ = name.substr(0, namecapacity);
}

// The overload chosen sets the kind together with the pointer. The casts in the accessors rely on
// this pairing, so kind_ and element_ must never change separately.
tblockitem::tblockitem(tline *element) : kind_(kline), element_(element) {}
tblockitem::tblockitem(ttext *element) : kind_(ktext), element_(element) {}
tblockitem::tblockitem(tsign *element) : kind_(ksign), element_(element) {}
tblockitem::tblockitem(tblockref *element) : kind_(kblockref), element_(element) {}

// The item owns its element and releases it in the way its kind requires. For a reference only the
// placement goes; the definition belongs to the collection.
tblockitem::~tblockitem()
{
    switch (kind_) {
    case kline: {
        tline *l = line();
        disposeline(l);
        break;
    }
    case ktext: {
        ttext *t = text();
        disposetext(t);
        break;
    }
    case ksign:
        disposesign(sign());
        break;
    case kblockref:
        delete blockref();
        break;
    case knone:
        break;
    }
}

tline *tblockitem::line() const
{
    return kind_ == kline ? static_cast<tline *>(element_) : nullptr;
}

ttext *tblockitem::text() const
{
    return kind_ == ktext ? static_cast<ttext *>(element_) : nullptr;
}

tsign *tblockitem::sign() const
{
    return kind_ == ksign ? static_cast<tsign *>(element_) : nullptr;
}

tblockref *tblockitem::blockref() const
{
    return kind_ == kblockref ? static_cast<tblockref *>(element_) : nullptr;
}

// Definition names, reference names and search keys are cut to the same eight characters, so they
// still match: "PUMPHOUSE1" is held and found as "PUMPHOUS". Two names that differ only later are
// duplicates.
tblockdef::tblockdef(std::string_view name) : name_(name.substr(0, namecapacity)) {}

int32_t tblockdefs::compare(const void *key1, const void *key2) const
{
    // Both keys must point to std::string objects, as itemkey and find provide. The comparison is
    // case-sensitive and does not depend on the locale.
    const int c = static_cast<const std::string *>(key1)->compare(*static_cast<const std::string *>(key2));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

const void *tblockdefs::itemkey(tbaseobj *item) const
{
    // Points into the item itself. A definition has no way to change its name after construction,
    // so the sort order cannot be upset.
    return &static_cast<tblockdef *>(item)->name();
}

tblockdef *tblockdefs::find(std::string_view name) const
{
    // compare casts the key to std::string, so the address of the string_view itself could not be
    // passed to search.
    const std::string key(name.substr(0, tblockdef::namecapacity));
    int32_t index = 0;
    return search(&key, index) ? at(index) : nullptr;
}

tblockitem *ReadMapElement(ttextreader &in, const tblocksource &map, double shiftx, double shifty,
                           char letter)
{
    switch (letter) {
    case 'L':
        return readline(in, map, shiftx, shifty);
    case 'T':
        return readtext(in, shiftx, shifty);
    case 'Z':
        return readsign(in, shiftx, shifty);
    case 'B':
        return readblockref(in, map, shiftx, shifty);
    default:
        // Blank lines arrive here too, as the letter '\n'. Skipping the rest of the line is what
        // moves the reader on; without it the callers' loop would see the same line end forever.
        in.skipline();
        return nullptr;
    }
}

void WriteMapElement(const tblockitem &item, std::ostream &out)
{
    switch (item.kind()) {
    case tblockitem::kline:
        writeline(*item.line(), out);
        break;
    case tblockitem::ktext:
        writetext(*item.text(), out);
        break;
    case tblockitem::ksign:
        writesign(*item.sign(), out);
        break;
    case tblockitem::kblockref:
        writeblockref(*item.blockref(), out);
        break;
    case tblockitem::knone:
        break;
    }
}

void ReadBlocks(tblocklist &list, ttextreader &in, const tblocksource &map, double shiftx, double shifty)
{
    // Passes over the BeginBlocks line, so the reader must still be on that line when this is
    // called.
    in.skipline();
    char letter = in.readchar();
    while (!in.eof() && letter != '0') {
        // A null item has already finished its line and is simply left out of the list.
        if (tblockitem *item = ReadMapElement(in, map, shiftx, shifty, letter))
            list.insert(item);
        letter = in.readchar();
    }
    // A list ends with its own line; a file that stops before it was cut.
    if (letter != '0')
        throw tgeneralerror("Read beyond end of file");
    in.skipline();
}

void WriteBlocks(const tblocklist &list, std::ostream &out)
{
    out << "0 BeginBlocks" << crlf;
    for (int32_t i = 0; i < list.count() && out; ++i)
        WriteMapElement(*list.at(i), out);
    out << "0 EndBlocks" << crlf;
}

void ReadBlockDefs(tblockdefs &definitions, ttextreader &in, tpointstore &store)
{
    // Refers to the collection being filled. A definition is inserted only after its items are
    // read, so a reference to a later definition, or to its own, finds nothing yet.
    const tblocksource map{store, definitions};
    in.skipline();
    char letter = in.readchar();
    while (!in.eof() && letter != '0') {
        std::string rest = trimblanks(in.readrest());
        auto def = std::make_unique<tblockdef>(unquotestr(nextfield(rest)));
        def->basex = fieldsingle(nextfield(rest));
        def->basey = fieldsingle(nextfield(rest));
        def->extra1 = fieldsingle(nextfield(rest));
        def->extra2 = fieldsingle(nextfield(rest));
        // No shift: the items stay in the definition's own coordinates, like its base point, and
        // are moved only when drawn.
        ReadBlocks(def->items(), in, map, 0, 0);
        // A second definition of a name is not kept.
        if (definitions.insert(def.get()) >= 0)
            def.release();
        letter = in.readchar();
    }
    if (letter != '0')
        throw tgeneralerror("Read beyond end of file");
    in.skipline();
}

void WriteBlockDefs(const tblockdefs &definitions, std::ostream &out)
{
    out << "0 BeginDefs" << crlf;
    // Written in the collection's name order, not in the order read. A definition may therefore
    // come after one that refers to it, which resolveblockrefs settles on the next reading.
    for (int32_t i = 0; i < definitions.count() && out; ++i) {
        const tblockdef &def = *definitions.at(i);
        out << "D " << quotestr(def.name()) << ' ' << f2(def.basex) << ' ' << f2(def.basey) << ' '
            << f2(def.extra1) << ' ' << f2(def.extra2) << crlf;
        WriteBlocks(def.items(), out);
    }
    out << "0 EndDefs" << crlf;
}

void resolveblockrefs(tblockdefs &definitions)
{
    // Looks only inside definitions, not at the map's own lists. References already bound are left
    // alone, and a name without a definition stays null.
    for (int32_t i = 0; i < definitions.count(); ++i) {
        const tblocklist &items = definitions.at(i)->items();
        for (int32_t k = 0; k < items.count(); ++k)
            if (tblockref *ref = items.at(k)->blockref(); ref && !ref->definition)
                ref->definition = definitions.find(ref->name());
    }
}

bool drawblocklist(const tblocklist &list, const bool &abort, trealcanvas &canvas)
{
    // A new chain for each call, so every drawing starts with the full number of copies. An abort
    // alone does not count as limited and still returns true.
    tdrawchain chain;
    drawitems(list, abort, canvas, chain);
    return !chain.limited;
}
