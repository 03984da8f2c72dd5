// The LAYER and CONTROL blocks of the cadastral exchange file: type maps,
// layer names, lines, contours, texts, signs, control points, cut records
// and the label placements texts give to contours.
#include "cadastre/files/afilec.h"
#include "cadastre/import/tincadfile.h"
#include "foundation/ask.h"
#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/dates.h"
#include "foundation/strutil.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/errmarkers.h"
#include "mapdoc/elements/texts.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/services/cadids.h"
#include "mapdoc/services/shellsvc.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>

namespace cadimport
{

namespace
{
// Highest exchange code each map holds. mapcodes skips a type whose code lies above its limit, and
// lookup answers -1 for such a code.
constexpr int32_t signcodes = 600, linecodes = 550, textcodes = 550, pointcodes = 29;
// Type index given to an element whose code has no type, so the element is still kept instead of
// being dropped.
constexpr int32_t fallbacktype = 2;

std::string numbertext(int64_t value, int width)
{
    return padleft(std::to_string(value), width);
}

// A minus sign counts here because the line numbers of a contour may carry one; readcontour uses
// the test to tell number rows from the next record. It looks at the very first character, so a
// row that starts with a blank fails.
bool startsnumber(std::string_view s)
{
    return !s.empty() && ((s.front() >= '0' && s.front() <= '9') || s.front() == '-');
}

// Tells the point rows of a line record from the record after them. Unlike startsnumber it refuses
// a minus sign.
bool startsdigit(std::string_view s)
{
    return !s.empty() && s.front() >= '0' && s.front() <= '9';
}

// Limits instead of wrapping: 3000000000 becomes 2147483647, not a negative code that might match
// something else.
int32_t toint32(int64_t v)
{
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// A coordinate as the map stores it: single precision, so values beyond that
// range would be infinities.
float stored(double value, double offset)
{
    // The offset is taken off in double precision, before the narrowing. Near 4700123.45 a float
    // moves in steps of 0.5, while 123.45, left after an offset of 4700000, keeps steps below
    // 0.00001.
    const double v = value - offset;
    return std::isfinite(v) && std::abs(v) < 1e30 ? float(v) : 0.0f;
}

// A value the map keeps in single precision; 0 where it would not be finite.
float single(double value)
{
    return std::isfinite(value) && std::abs(value) < 3e38 ? float(value) : 0.0f;
}

// Identifiers are kept in 10 characters: a key that does not fit reads as 0,
// as an identifier that cannot be read does.
int64_t fitted(int64_t key)
{
    // The limit is the largest ten-digit number, so 12345678901 and negative keys both give 0.
    // Different keys that do not fit therefore share the key 0.
    return key >= 0 && key <= 9999999999LL ? key : 0;
}

// The line-code pairs of the configured producer.
constexpr std::pair<int32_t, int32_t> producerlines[] = {
    {306, 95},  {308, 97},  {309, 98},  {321, 101}, {313, 102}, {314, 103},
    {315, 104}, {316, 105}, {318, 107}, {317, 106}, {319, 108}, {323, 112},
    {327, 120}, {329, 96},  {700, 113}, {701, 3},   {341, 130}, {339, 131},
};

// Turns a type table around, from type index to exchange code into code to index. The map has one
// slot more than the highest code, so a code indexes it directly and slot 0 stays unused. When two
// types share a code, the one with the lower index wins.
template <typename T> void mapcodes(std::vector<int32_t> &map, int32_t codes, const T &types, int32_t first)
{
    map.assign(size_t(codes) + 1, -1);
    for (int32_t t = first; t < int32_t(types.size()); ++t) {
        const int32_t code = types[size_t(t)].exchangecode;
        if (code >= 1 && code <= codes && map[size_t(code)] < 0)
            map[size_t(code)] = t;
    }
}

// Answers -1 for a code out of range as well as for one without a type. A map that was not built
// yet is empty, so each code misses there too.
int32_t lookup(const std::vector<int32_t> &map, int32_t code)
{
    return code >= 1 && code < int32_t(map.size()) ? map[size_t(code)] : -1;
}
} // namespace

// Has to run before the first layer is read; with empty maps every line, text, sign and point
// would get the fallback type. Text types are taken from index 1, so a text code can never lead to
// type 0.
void TinCadfile::buildtypemaps()
{
    mapcodes(signmap_, signcodes, signtypes(), 0);
    mapcodes(linemap_, linecodes, linetypes(), 0);
    mapcodes(textmap_, textcodes, texttypes(), 1);
    mapcodes(pointmap_, pointcodes, pnttypes(), 0);
}

// Translates the code before looking it up: first the producer's pairs, if the reading remaps,
// then the two merges that hold for all files. With remapping, 306 becomes 95 and the type with
// exchange code 95 is used. The log shows the translated code, so an unknown 181 is reported as
// 173.
uint8_t TinCadfile::linetypeof(int32_t code)
{
    if (producerremap_)
        for (const auto &[from, to] : producerlines)
            if (code == from) {
                code = to;
                break;
            }
    if (code == 181)
        code = 173;
    else if (code == 175)
        code = 146;
    const int32_t t = lookup(linemap_, code);
    if (t < 0) {
        log(std::string("Грешен тип на линия "_w) + std::to_string(code) + std::string(" на ред "_w) +
            std::to_string(linenumber_));
        return fallbacktype;
    }
    return uint8_t(t);
}

// Code 20 has no type index of its own here; it takes that of 18, and the log would name 18 if
// that is unknown.
int32_t TinCadfile::texttypeof(int32_t code)
{
    if (code == 20)
        code = 18;
    const int32_t t = lookup(textmap_, code);
    if (t < 0) {
        log(std::string("Грешен тип на текст "_w) + std::to_string(code) + std::string(" на ред "_w) +
            std::to_string(linenumber_));
        return fallbacktype;
    }
    return t;
}

int32_t TinCadfile::signtypeof(int32_t code)
{
    const int32_t t = lookup(signmap_, code);
    if (t < 0) {
        log(std::string("Грешен тип на условен знак "_w) + std::to_string(code) + std::string(" на ред "_w) +
            std::to_string(linenumber_));
        return fallbacktype;
    }
    return t;
}

// Falls back without a log entry, unlike the line, text and sign versions. readpoint calls it
// twice for one record, so an entry added here would appear twice.
int32_t TinCadfile::pointtypeof(int32_t code) const
{
    const int32_t t = lookup(pointmap_, code);
    return t < 0 ? fallbacktype : t;
}

// Selects the state that the record readers share: layer kind, contour index and level code. The
// Cyrillic name is compared in both Windows and MIK bytes, since readlayer passes it in the file's
// own encoding. SHEMI counts as a cadastral layer from version 300 on.
bool TinCadfile::setlayer(std::string_view name)
{
    // Set before the name is tested, so a refused name changes the current level too.
    shellsettings().curlevel = 127;
    const std::string cadastre(std::string_view("КАДАСТЪР"_w));
    const bool cadastral = name == "CADASTER" || name == cadastre || name == wintomik(cadastre) ||
                           (name == "SHEMI" && version_ >= 300);
    if (cadastral) {
        // The caller's oldproperties flag has to be set before the layer is reached. Old
        // properties get their own kind and level code but share the cadastral contour index.
        layerkind_ = oldproperties ? lkoldproperties : lkcadastre;
        currentindex_ = &cadastreindex_;
        levelcode_ = oldproperties ? 256 : 14;
    } else if (name == "REGPLAN") {
        layerkind_ = lkregulation;
        currentindex_ = &regulationindex_;
        levelcode_ = 112;
    } else if (name == "POCHKATEG") {
        layerkind_ = lksoil;
        levelcode_ = 1;
    } else {
        return false;
    }
    return true;
}

bool TinZemfile::setlayer(std::string_view name)
{
    // The name in the file's code page, as the tables' values are read.
    const std::string mik = tomik(name);
    if (mik != "CADASTER" && mik != wintomik("КАДАСТЪР"_w))
        return false;
    // The ZEM variant has one kind of layer, and leaves the current level as it is.
    const uint8_t level = shellsettings().curlevel;
    // The base is called with the Latin name whichever spelling the file used. It also sets the
    // current level to 127, which is why the level is saved before the call and put back after it.
    TinCadfile::setlayer("CADASTER");
    shellsettings().curlevel = level;
    return true;
}

// Translates the reader's layer kind to the district's constant. applyplacements holds the reverse
// translation, so a kind added here has to be added there as well.
int32_t TinCadfile::layerindex() const
{
    switch (layerkind_) {
    case lksoil:
        return cadfiles::lkpk;
    case lkregulation:
        return cadfiles::lkrg;
    case lkoldproperties:
        return cadfiles::lksk;
    default:
        return cadfiles::lkke;
    }
}

bool TinCadfile::nextnonempty()
{
    while (nextline())
        if (!trimmedview(line_).empty())
            return true;
    return false;
}

// On entry line_ starts with the layer's name. The loop relies on one contract: every record
// reader returns with the next unread line already in line_ and says whether there is one. A
// branch that handles a record itself must therefore call nextline, or the same line would be
// handled again without end.
void TinCadfile::readlayer()
{
    std::string rest = line_;
    const std::string name = upperlatin(taketoken(rest));
    // LESO layers are passed over without a log entry, whereas an unknown name is logged before
    // its block is skipped.
    if (name == "LESO") {
        skipto("END_LAYER");
        return;
    }
    if (!setlayer(name)) {
        log(std::string("Непознат слой "_w) + miktowin(tomik(name)) + std::string(" на ред "_w) +
            std::to_string(linenumber_));
        skipto("END_LAYER");
        return;
    }
    // Kept as the log shows it.
    layername_ = miktowin(tomik(name.substr(0, 30)));
    const bool shemi = name == "SHEMI";
    // Line numbers are looked up within one layer, so each layer starts with an empty index. A
    // contour finds just the lines read before it in the same layer.
    lineindex_ = std::make_unique<tlineindex>();
    bool have = nextline();
    while (have) {
        std::string record = line_;
        const std::string key = upperlatin(taketoken(record));
        if (key == "P") {
            have = readpoint(record);
        } else if (key == "L") {
            have = readlinerecord(record);
        } else if (key == "T") {
            have = readtext(record);
        } else if (key == "S") {
            have = readsign(record);
        } else if (key == "C") {
            have = readcontour(record);
        } else if (key == "ET" && shemi) {
            taketoken(record);
            // The second value after ET is the level given to the elements that follow. It is
            // limited to 0..255 before narrowing, so 300 gives 255 rather than 44.
            shellsettings().curlevel = uint8_t(std::clamp<int64_t>(readinteger(taketoken(record)), 0, 255));
            have = nextline();
        } else if (key == "END_ET" && shemi) {
            // Line numbers may start again in the next ET group, so the index is replaced. The
            // level stays as it was until another ET or END_LAYER.
            lineindex_ = std::make_unique<tlineindex>();
            have = nextline();
        } else if (key == "END_LAYER") {
            shellsettings().curlevel = 127;
            break;
        } else {
            // Blank lines pass silently; any other unknown key is logged and just that one line is
            // skipped.
            if (!key.empty())
                log(std::string("Непозната команда "_w) + key + std::string(" на ред "_w) +
                    std::to_string(linenumber_));
            have = nextline();
        }
    }
    lineindex_.reset();
}

// Reads a point from a single line. The fields are taken strictly in file order, so a token read
// out of turn shifts all those after it. The file gives north before east, while the map's x takes
// east and y takes north.
bool TinCadfile::readpoint(std::string rest)
{
    const int32_t kind = toint32(readinteger(taketoken(rest)));
    const int64_t number = readinteger(taketoken(rest));
    const double north = readreal(taketoken(rest));
    const double east = readreal(taketoken(rest));
    auto *p = new tpnt(uint8_t(pointtypeof(kind)));
    // Keeps the last six digits of the number, without leading zeros: 12345678 becomes "345678"
    // and 1000007 becomes "7". The result is then cut to what a point name can hold.
    p->setname(std::to_string(number % 1000000).substr(0, tpnt::namecapacity));
    p->x = stored(east, eastoffset_);
    p->y = stored(north, northoffset_);
    p->value = single(readreal(taketoken(rest)));
    p->attrbyte = uint8_t(readinteger(taketoken(rest)));
    // Up to version 3.00 the second attribute byte follows the first directly. Later versions put
    // two values before it and further fields after it, so the two orders cannot share one
    // sequence of reads.
    if (version_ <= 300) {
        p->attrbyte2 = uint8_t(readinteger(taketoken(rest)));
    } else {
        p->attrvalues[0] = single(readreal(taketoken(rest)));
        p->attrvalues[1] = single(readreal(taketoken(rest)));
        p->attrbyte2 = uint8_t(readinteger(taketoken(rest)));
        p->attrvalues[2] = single(readreal(taketoken(rest)));
        for (int i = 0; i < 3; ++i)
            p->attrbytes[size_t(i)] = uint8_t(readinteger(taketoken(rest)));
        p->attrbytes[3] = taketoken(rest) == "1" ? 1 : 0;
        p->text = miktowin(unquotestr(taketoken(rest)));
        // The two dates as day numbers of their dd.mm.yyyy texts.
        for (int i = 0; i < 2; ++i) {
            std::string d = unquotestr(taketoken(rest));
            tymddate date;
            date.Init(trimblanks(d));
            p->attrvalues[size_t(3 + i)] =
                date.isempty() ? 0.0f : float((date.year + 1900) * 10000 + date.month * 100 + date.day);
        }
    }
    p->levelmask = levelcode_;
    p->level = shellsettings().curlevel;
    p->pnttype = uint8_t(pointtypeof(kind));
    // addpoint answers whether the target took the point over. If it did not, or if there is no
    // target, the point still belongs to this method and is freed.
    if (!target_ || !target_->addpoint(p, p->pnttype))
        delete p;
    return nextline();
}

// Reads the head of a line and then its point rows, where groups of number, north and east are
// parted by semicolons. The line keeps just the index of its first and last point, so its points
// must follow one another in the point store; nothing else may add points there while the rows are
// read.
bool TinCadfile::readlinerecord(std::string rest)
{
    const int32_t code = toint32(readinteger(taketoken(rest)));
    const int32_t number = toint32(readinteger(taketoken(rest)));
    taketoken(rest);
    bool flag = false;
    // From version 4.00 two more fields stand before the width, and a "0" in the second sets the
    // line's spare byte.
    if (version_ >= 400) {
        taketoken(rest);
        flag = taketoken(rest) == "0";
    }
    const float width = single(readreal(taketoken(rest)));
    if (!target_)
        return nextnonempty();
    tline *line = target_->newline();
    line->number = number;
    line->width = width;
    if (flag)
        line->sparebyte = 1;
    // First 0 and last -1 make an empty range, which is what a line without point rows keeps. The
    // line enters the index now, before its points are read.
    line->firstpoint = 0;
    line->lastpoint = -1;
    lineindex_->add(line);
    bool have = nextnonempty();
    bool first = true;
    try {
        while (have && startsdigit(line_)) {
            std::string groups = line_;
            while (!groups.empty()) {
                std::string group;
                nextfield(groups, ';', group);
                if (trimmedview(group).empty())
                    continue;
                // The point's own number is dropped; the order of the groups alone decides the
                // order of the points.
                taketoken(group);
                const double north = readreal(taketoken(group));
                const double east = readreal(taketoken(group));
                const int32_t i =
                    target_->pointstore().add(stored(east, eastoffset_), stored(north, northoffset_));
                if (first) {
                    line->firstpoint = i;
                    line->lastpoint = i;
                    first = false;
                } else {
                    line->lastpoint = i;
                }
            }
            have = nextnonempty();
        }
    } catch (const std::exception &e) {
        // The range is changed after a successful add, so a failure leaves the points stored so
        // far valid, and the line is still filed below.
        showmessage(std::to_string(number) + " " + e.what());
        have = nextnonempty();
    }
    target_->addline(line, linetypeof(code));
    line->levelmask = levelcode_;
    line->level = shellsettings().curlevel;
    return have;
}

// A text takes two lines: the head with position, rotation and placement, then the content. Quoted
// content becomes a text element. Other content is a reference of kind, identifier and attribute:
// kind A makes an element too, while kind C makes none and parks a label placement for
// applyplacements.
bool TinCadfile::readtext(std::string rest)
{
    const int32_t code = toint32(readinteger(taketoken(rest)));
    taketoken(rest);
    const double north = readreal(taketoken(rest));
    const double east = readreal(taketoken(rest));
    if (version_ >= 400)
        for (int i = 0; i < 3; ++i)
            taketoken(rest);
    float angle = 0;
    {
        const std::string rotation = taketoken(rest);
        // Whole turns of 400 are dropped, so 450 reads as 50. Without a rotation the angle stays
        // 0, which need not be what bearingtoangle gives for a bearing of 0; readsign does convert
        // a missing one.
        if (!rotation.empty())
            angle = bearingtoangle(float(std::fmod(readreal(rotation), 400.0)));
    }
    uint8_t placement = 0;
    if (version_ >= 400 && !rest.empty()) {
        const char a = rest[0];
        const char b = rest.size() > 1 ? rest[1] : ' ';
        // The first letter picks a row of three and the second adds 0 for L, 1 for C or 2 for R: D
        // starts at 0, t at 3 and C at 6, so "tR" gives 5. Letters are compared in their case.
        // Without a known second letter, C gives 1, D gives 0 and t gives 4. Files before version
        // 4.00 keep 0.
        switch (a) {
        case 'C':
            placement = b == 'C' ? 7 : b == 'L' ? 6 : b == 'R' ? 8 : 1;
            break;
        case 'D':
            placement = b == 'C' ? 1 : b == 'L' ? 0 : b == 'R' ? 2 : 0;
            break;
        case 'R':
            placement = 2;
            break;
        case 't':
            placement = b == 'C' ? 4 : b == 'L' ? 3 : b == 'R' ? 5 : 4;
            break;
        default:
            placement = 0;
        }
    }
    const float x = stored(east, eastoffset_), y = stored(north, northoffset_);
    if (!nextline())
        return false;
    const std::string content = tomik(line_);
    const std::string at = std::string(" на ред "_w) + std::to_string(linenumber_);
    // Builds the text element from the head already read. The type is looked up here, so an
    // unknown text code is logged just for texts that are really filed, not for references.
    const auto file = [&](std::string_view string) {
        if (!target_)
            return;
        auto *t = new ttext(1);
        t->MoveTo(x, y);
        t->SetAngle(angle);
        t->setplacement(placement);
        t->settext(string);
        t->setlevelmask(levelcode_);
        target_->addtext(t, texttypeof(code));
    };
    std::string body = content;
    stripleft(body);
    if (!body.empty() && body.front() == '"') {
        file(unquotestr(body));
        return nextline();
    }
    const std::string kind = upperlatin(taketoken(body));
    const std::string id = taketoken(body);
    const std::string attr = upperlatin(taketoken(body));
    // References to points, lines and signs are accepted and leave nothing behind; the empty
    // branch keeps them out of the log entry for wrong texts.
    if (kind == "P" || kind == "L" || kind == "S") {
    } else if (kind == "A") {
        if (attr == "AD")
            file(std::string("\x01\x01") + id);
        else if (attr == "ST")
            file(std::string("\x01\x02") + id);
        else
            showmessage(std::string("Непознат текст "_w) + attr);
    } else if (kind == "C") {
        // Writes the key as readcontour writes a contour's name, so that the two match in
        // applyplacements. An identifier that cannot be read gives the key 0.
        const auto parsedkey = [&] {
            int32_t unit = 0;
            const int64_t key = cadidtonomke(id, unit).value_or(0);
            return numbertext(key, 10);
        };
        ttextplacement p;
        p.layerkind = layerkind_;
        p.x = x;
        p.y = y;
        if (attr == "SI") {
            p.kind = ttextplacement::idlabel;
            // Moves the point from the text's edge to its middle: placement 0 is left-aligned and
            // goes right by half a width, 2 is right-aligned and goes left. The width is that of a
            // fixed sample, not of the contour's own label.
            const float half = textwidth(wintomik("2МЖ"_w), 19) / 2;
            if (placement == 0)
                p.x += half;
            else if (placement == 2)
                p.x -= half;
            p.key = parsedkey();
            addplacement(p);
        } else if (attr == "AN") {
            p.kind = ttextplacement::secondlabel;
            p.angle = angle;
            const float half = textwidth("12", 50) / 2;
            const float sign = placement == 0 ? 1.0f : placement == 2 ? -1.0f : 0.0f;
            // The shift follows the direction of the text: at angle 0 just x changes, at a right
            // angle practically just y.
            p.x += sign * half * std::cos(angle);
            p.y += sign * half * std::sin(angle);
            p.key = parsedkey();
            addplacement(p);
        } else if (attr == "NU") {
            p.kind = ttextplacement::numberpoint;
            p.key = version_ >= 300 ? id : parsedkey();
            addplacement(p);
        } else if (attr != "AR") {
            // AR is a known attribute that places nothing; an attribute outside SI, AN, NU and AR
            // is shown to the user.
            showmessage(std::string("Непознат текст "_w) + attr);
        }
    } else {
        log(std::string("Грешно зададен теkст "_w) + kind + at);
    }
    return nextline();
}

// Parks a placement until the contours are in their layers. The padding goes, so "      1234" is
// stored as "1234"; applyplacements trims the contour's name the same way, and both must stay
// alike. One key may hold several placements.
void TinCadfile::addplacement(ttextplacement placement)
{
    placement.key = trimblanks(placement.key).substr(0, 12);
    placements_.emplace(placement.key, placement);
}

bool TinCadfile::readsign(std::string rest)
{
    const int32_t code = toint32(readinteger(taketoken(rest)));
    taketoken(rest);
    const double north = readreal(taketoken(rest));
    const double east = readreal(taketoken(rest));
    const float angle = bearingtoangle(float(std::fmod(readreal(taketoken(rest)), 400.0)));
    float scale = single(readreal(taketoken(rest)));
    // Written as a negation so that a missing, zero or negative scale all become 1.
    if (!(scale > 0))
        scale = 1;
    const int32_t type = signtypeof(code);
    if (target_) {
        auto *s = new tsign(uint16_t(type));
        s->MoveTo(stored(east, eastoffset_), stored(north, northoffset_));
        s->SetAngle(angle);
        s->setscale(scale);
        s->setlevel(shellsettings().curlevel);
        // The target owns the sign once addsign accepts it; a refused sign is disposed of here.
        if (!target_->addsign(s, type))
            disposesign(s);
    }
    return nextline();
}

// Reads the contour's head, registers it under a key, then links the lines named in the rows that
// follow. Those lines must already be in lineindex_. How the key is formed depends on variant,
// version and layer kind, and readcontrol and the label placements find the contour by the same
// key.
bool TinCadfile::readcontour(std::string rest)
{
    taketoken(rest);
    const std::string id = taketoken(rest);
    const double north = readreal(taketoken(rest));
    const double east = readreal(taketoken(rest));
    const bool marked = taketoken(rest) == "0";
    int64_t key = 0;
    int32_t unit = 0;
    if (cadvariant_ && version_ >= 300) {
        if (layerkind_ == lkcadastre || layerkind_ == lkoldproperties) {
            key = cadidtonomke(id, unit).value_or(0);
        } else if (layerkind_ == lkregulation) {
            std::string a = id, b;
            nextfield(a, '.', b);
            constexpr int64_t limit = 1000000000000LL;
            // The part before the dot counts hundreds and the part after it is added: "12.3" gives
            // 12 * 100 + 3 = 1203. Limiting both parts first keeps the product within 64 bits;
            // fitted then turns a result of more than ten digits into 0.
            key = std::clamp(readinteger(b), -limit, limit) * 100 + std::clamp(readinteger(a), -limit, limit);
        } else {
            key = readinteger(id);
        }
    } else {
        key = readinteger(id);
        if (layerkind_ == lkregulation)
            key /= 100;
    }
    key = fitted(key);
    const std::string idtext = cadidstr(unit, false, key);
    // Contours belong to a land district; without one the record is read past.
    if (!target_ || !target_->currentzeml()) {
        log(std::string("Липсва ЕКНМ на населено място"_w) + std::string(" на ред "_w) +
            std::to_string(linenumber_));
        // The number rows are consumed as well, otherwise readlayer would take each of them for an
        // unknown command.
        bool have = nextnonempty();
        while (have && startsnumber(line_))
            have = nextnonempty();
        return have;
    }
    auto *c = new tcadcontour;
    c->name = numbertext(key, 10);
    c->exchangenumber = key;
    c->unit = uint16_t(std::clamp(unit, 0, 65535));
    c->contourlevel = shellsettings().curlevel;
    bool duplicate = false;
    currentindex_->add(key, c, duplicate);
    // A duplicate is logged when its unit is 0, and is filed in the layer all the same.
    if (duplicate && unit == 0)
        log(std::string("Слой "_w) + layername_ + std::string(" Дублиран контур "_w) + numbertext(key, 6));
    target_->addcontour(layerindex(), c);
    c->labelx = stored(east, eastoffset_);
    c->labely = stored(north, northoffset_);
    (void)marked; // the contour keeps no data type of its own

    bool have = nextnonempty();
    if (!have) {
        log(std::string("Контур "_w) + idtext + std::string(" е без линии."_w) + std::string(" на ред "_w) +
            std::to_string(linenumber_));
    }
    int64_t previous = -1;
    tline *last = nullptr;
    while (have && startsnumber(line_)) {
        std::string numbers = line_;
        while (!trimmedview(numbers).empty()) {
            const std::string token = taketoken(numbers);
            if (token.empty())
                break;
            // The sign is dropped, as the direction is worked out from the geometry below. The
            // limits are symmetric, so the absolute value still fits the 32-bit number that find
            // takes.
            const int64_t n = std::abs(std::clamp<int64_t>(readinteger(token), -INT32_MAX, INT32_MAX));
            if (n == previous)
                continue;
            previous = n;
            tline *line = lineindex_ ? lineindex_->find(int32_t(n)) : nullptr;
            if (!line) {
                log(std::string(" Грешна страна "_w) + std::to_string(n) + std::string(" в "_w) + idtext +
                    std::string(" на ред "_w) + std::to_string(linenumber_));
                continue;
            }
            line->addcontour(c);
            // The first line is linked forward for the time being, since nothing yet shows which
            // way it runs. The second line settles both directions.
            if (c->ringcount() == 0) {
                c->appendlink(line, true);
            } else if (c->ringcount() == 1) {
                double distance = 0;
                // last is set by now, because every append is followed by storing its line. A
                // reversed first line means the second joins at its start, an unreversed one that
                // it joins at its end; the flag passed to appendlink is true when the second line
                // runs from its own first point.
                switch (last->nearestends(*line, distance)) {
                case 1:
                    c->setringreversed(0, true);
                    c->appendlink(line, true);
                    break;
                case 2:
                    c->setringreversed(0, true);
                    c->appendlink(line, false);
                    break;
                case 4:
                    c->setringreversed(0, false);
                    c->appendlink(line, false);
                    break;
                default:
                    c->setringreversed(0, false);
                    c->appendlink(line, true);
                    break;
                }
            } else {
                // From the third line on earlier links stay fixed. The open end of the chain is
                // the previous line's last point when it runs forward, its first point when
                // reversed.
                const bool prevforward = !c->ringreversed(c->ringcount() - 1);
                const tfloatpoint end = last->pointcount() > 0
                                            ? last->pointat(prevforward ? last->lastpoint : last->firstpoint)
                                            : tfloatpoint{};
                const tfloatpoint a =
                    line->pointcount() > 0 ? line->pointat(line->firstpoint) : tfloatpoint{};
                const tfloatpoint b = line->pointcount() > 0 ? line->pointat(line->lastpoint) : tfloatpoint{};
                const double da = std::hypot(double(a.x) - end.x, double(a.y) - end.y);
                const double db = std::hypot(double(b.x) - end.x, double(b.y) - end.y);
                // Forward when the line's first point is the nearer one. With the chain ending at
                // (10, 0), a line from (10, 0) to (10, 5) gives da 0 and db 5 and runs forward.
                // Equal distances, as for a closed line, give reversed.
                c->appendlink(line, db > da);
            }
            last = line;
        }
        have = nextnonempty();
    }
    // Needs all links in place. A contour that does not close is logged but stays in the layer,
    // and its bounds are computed too.
    if (!c->calcarea())
        log(std::string(" Незатворен контур "_w) + idtext + std::string(" на ред "_w) +
            std::to_string(linenumber_));
    c->calcbounds();
    return have;
}

// Reads pairs of contours and records on the first that it is cut from the second. layerkind_ and
// currentindex_ still come from the layer read last, so the block must follow the layer it speaks
// of. Reading stops at END_CONTROL or at the end of the file.
void TinCadfile::readcontrol(std::string_view name)
{
    if (upperlatin(name) == "LESO") {
        skipto("END_CONTROL");
        return;
    }
    while (nextline()) {
        std::string rest = line_;
        const std::string key = upperlatin(taketoken(rest));
        if (key == "END_CONTROL")
            return;
        if (key != "CONTUR_SURROUND" && key != "CONTUR_CONFLICT")
            continue;
        std::string a = taketoken(rest), b = taketoken(rest);
        const bool cadastral = layerkind_ == lkcadastre || layerkind_ == lkoldproperties;
        int64_t akey = 0, bkey = 0;
        // The identifiers are parsed as in readcontour so the keys agree with its index, and the
        // texts are rewritten from the keys. Otherwise the texts stay as read, apart from blanks.
        if (cadvariant_ && version_ >= 300 && cadastral) {
            int32_t unit = 0;
            akey = cadidtonomke(a, unit).value_or(0);
            bkey = cadidtonomke(b, unit).value_or(0);
            a = numbertext(akey, 10);
            b = numbertext(bkey, 10);
        } else {
            a = trimblanks(a);
            b = trimblanks(b);
            akey = fitted(readinteger(a));
            bkey = fitted(readinteger(b));
        }
        // For the remapped producer a second key not ending in 00 means the pair is turned round:
        // 1200 and 1203 become 1203 and 1200. Texts and keys must be swapped together, as the
        // lookup uses the keys and the cut record the texts.
        if (producerremap_ && cadastral && bkey % 100 != 0) {
            std::swap(a, b);
            std::swap(akey, bkey);
        }
        // For regulation and soil layers the rows are still read up to END_CONTROL, but leave
        // nothing.
        if (!cadastral)
            continue;
        tcontourentry *entry = currentindex_->find(akey);
        if (!entry || !entry->first) {
            log(a + std::string(" се изважда от негенериран "_w) + b + std::string(" на ред "_w) +
                std::to_string(linenumber_));
            continue;
        }
        tcontour *contour = entry->first;
        if (!contour->cutlist)
            contour->cutlist = new tcutlist;
        auto *ref = new tcutref(a, b);
        // The second contour may be absent from the index; the cut is then kept with its texts
        // alone, unresolved.
        if (tcontourentry *parent = currentindex_->find(bkey))
            ref->setresolved(parent->first);
        // A cut repeated against the same contour is kept once.
        if (contour->cutlist->insert(ref) < 0)
            delete ref;
    }
}

// Gives the parked label positions to the contours, so it has to run after the layers are read. It
// goes through the contours of the current district and looks up placements by trimmed name.
void TinCadfile::applyplacements()
{
    if (!target_ || !target_->currentzeml() || placements_.empty())
        return;
    cadfiles::tzeml &zeml = *target_->currentzeml();
    for (int32_t l = 1; l <= zeml.layercount(); ++l) {
        const tcadcontourlist &list = zeml.layer(l).contours();
        const int32_t kind = zeml.layer(l).kind();
        for (int32_t i = 0; i < list.count(); ++i) {
            tcontour *c = list.at<tcontour>(i);
            const tcontourentry *entry = cadastreindex_.find(c->exchangenumber);
            // The index holds contours of this reading, so one that was in the district before, or
            // a duplicate that is not the entry's first, is left untouched.
            if (!entry || entry->first != c)
                continue;
            const int32_t layerkind = kind == cadfiles::lkrg   ? lkregulation
                                      : kind == cadfiles::lksk ? lkoldproperties
                                      : kind == cadfiles::lkpk ? lksoil
                                                               : lkcadastre;
            // Placements with the same key keep the order of the file, so of two with the same
            // kind the later one wins.
            const auto [from, to] = placements_.equal_range(trimblanks(c->name));
            for (auto it = from; it != to; ++it) {
                const ttextplacement &p = it->second;
                // The same key can occur in several layers; a text applies to the contour of its
                // own layer kind.
                if (p.layerkind != layerkind)
                    continue;
                switch (p.kind) {
                case ttextplacement::idlabel:
                    c->cadx1 = p.x;
                    c->cady1 = p.y;
                    if (pointincontour(c, p.x, p.y) != 0)
                        c->cadx1 = 0;
                    break;
                case ttextplacement::numberpoint:
                    c->labelx = p.x;
                    c->labely = p.y;
                    break;
                case ttextplacement::secondlabel:
                    c->cadx2 = p.x;
                    c->cady2 = p.y;
                    // The integer field carries the bits of the float, not its rounded value: 1.0
                    // is stored as 1065353216. Reading it back needs the same bit cast.
                    c->cadlong = std::bit_cast<int32_t>(p.angle);
                    break;
                }
            }
        }
    }
}

} // namespace cadimport
