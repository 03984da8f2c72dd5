/*
 * Fetches cadastral parcels and buildings for a map window, turns the answers into tcadparcel
 * objects and draws them. A fetch has three stages: cadwmsrequests converts the box and builds the
 * addresses, cadwmsanswer gets the texts over the network, and cadwmsread parses SVG outlines and
 * UTF-grid records into the layer's lists. The middle stage uses only the request and options
 * handed to it, so it can run on a worker thread. cadwmsfetch joins the three for painting, while
 * the cadastre check calls them one by one. A relay's refusal travels as a flag in the answers,
 * which the callers copy to cadcontext.
 */
#include "layers/cadonline.h"

#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/realcanvas.h"
#include "foundation/strutil.h"
#include "geodesy/cstransform.h"
#include "geodesy/csystem.h"
#include "geodesy/transtable.h"
#include "layers/json.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/texts.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/services/shellsvc.h"
#include "project/tables/regcodes.h"

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

using namespace std::chrono_literals;

namespace
{

// Ends at BBOX= because cadwmsrequests appends the encoded box directly. The base address is put
// directly in front, so it must already end where a query parameter can begin.
constexpr std::string_view parcellayer = "REQUEST=GetMap&LAYERS=wms_cad_immovable&srs=EPSG%3A8122&BBOX=";
constexpr std::string_view buildinglayer = "REQUEST=GetMap&LAYERS=wms_cad_building&srs=EPSG%3A8122&BBOX=";
// The format values encoded once, as the WMS behind the proxy decodes them.
constexpr std::string_view svgformat = "&FORMAT=image/svg%2Bxml";
constexpr std::string_view gridformat = "&WIDTH=1000&HEIGHT=1000&FORMAT=application/json%3Btype%3Dutfgrid";
// Nested groups deeper than this are not read (an answer is never that deep).
constexpr int maxdepth = 64;

// Paper millimetres to map units: with mapscale() at 5000, a pen of 0.2 mm becomes 0.2 * 5000 /
// 1000 = 1.
double mmtomap(float mm)
{
    return double(mm) * mapscale() / 1000;
}

// Percent-encodes a query value: everything but the unreserved characters.
std::string encodevalue(std::string_view text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : text) {
        // Through unsigned char, because a Cyrillic byte may be negative as a plain char and would
        // then index outside hex. A comma, 0x2C, becomes %2C.
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '_' || c == '.' || c == '~') {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Three decimals, so 500000.12345 is sent as 500000.123.
std::string fixed3(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

// A corner of the map (absolute) in the cadastre service's system: through
// WGS84 to UTM, and for zones 34 and 35 on to the 2005 cadastral system;
// elsewhere longitude and latitude.
bool tocadastre(int32_t csystem, double x, double y, tmapxy &out)
{
    // towgs84 reports failure as an empty value, so latitude and longitude both 0 count as no
    // result.
    const tgeodegrees geo = towgs84(csystem, {x, y});
    if (geo.lat == 0 && geo.lon == 0)
        return false;
    // toutm takes the zone by reference; the value it leaves here decides below whether the point
    // goes on to the cadastral system.
    int32_t zone = 0;
    const tnortheast utm = ellipsoid(ellwgs84).toutm(numberingutm, zone, geo, 0.9996);
    out = {geo.lon, geo.lat};
    if (zone == 34 || zone == 35) {
        const tcstransform *entry = transtables().cell(zone == 34 ? cs2005z34 : cs2005z35, cs2005cad);
        tnortheast converted;
        if (entry && entry->canconvert() && entry->apply(utm, converted))
            out = {converted.e, converted.n};
    }
    return std::isfinite(out.x) && std::isfinite(out.y);
}

// A point of the service's system to the owner's, relative to its origin.
tfloatpoint tomap(const tafile *owner, double x, double y)
{
    tmapxy p{x, y};
    if (owner) {
        // The origin is taken off while the values are still doubles. A float near 4700000 has
        // steps of 0.5, so narrowing the absolute coordinate first would lose the decimals.
        transformpoint(cs2005cad, owner->csystem, p);
        p.x -= owner->originx;
        p.y -= owner->originy;
    }
    return {float(p.x), float(p.y)};
}

// Reads a leading number and ignores what follows it, so "12abc" gives 12. Text without a number
// and values that are not finite give 0.
double todouble(std::string_view text)
{
    const std::string t = trimblanks(text);
    char *end = nullptr;
    const double value = std::strtod(t.c_str(), &end);
    return end == t.c_str() || !std::isfinite(value) ? 0 : value;
}

int32_t toint(std::string_view text)
{
    const std::string t = trimblanks(text);
    int32_t value = 0;
    const auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    return ec == std::errc() && ptr == t.data() + t.size() ? value : 0;
}

// ---- SVG

class tsvgreader
{
  public:
    // Keeps views and references only, so the SVG text and the list must outlive the reader.
    tsvgreader(std::string_view text, tcadparcellist &list, int32_t kind, tafile *owner,
               const tdoublerect &box, int32_t width, int32_t height)
        : text_(text), list_(list), kind_(kind), owner_(owner), box_(box)
    {
        // The first and last pixel lie on the edges of the box, hence width - 1 steps: 1000 pixels
        // over 999 metres give 1 metre a pixel. A size of 1 or less gives scale 0 instead of a
        // division by zero. Vertically, row 0 lies on Bottom and the last row on Top, as outline
        // adds the scaled value to Bottom.
        scalex_ = width > 1 ? (box.Right - box.Left) / (width - 1) : 0;
        scaley_ = height > 1 ? (box.Top - box.Bottom) / (height - 1) : 0;
    }

    // Looks for groups at the top level and hands each to group, which moves the shared position
    // pos_ past what it reads. A text that breaks off simply ends the reading, and the outlines
    // found so far stay in the list.
    void read()
    {
        std::string_view tag;
        while (next(tag)) {
            if (tag == "/svg")
                return;
            if (name(tag) == "g")
                group(0);
        }
    }

  private:
    // The next tag's text, without "<", ">" and the line feeds and blanks at its end.
    bool next(std::string_view &tag)
    {
        // The tag ends at the first ">" after the "<", even inside a quoted value. A tag that is
        // not closed ends the reading.
        const size_t open = text_.find('<', pos_);
        if (open == std::string_view::npos)
            return false;
        const size_t close = text_.find('>', open + 1);
        if (close == std::string_view::npos)
            return false;
        tag = text_.substr(open + 1, close - open - 1);
        while (!tag.empty() && (tag.back() == '\n' || tag.back() == '\r' || tag.back() == ' '))
            tag.remove_suffix(1);
        pos_ = close + 1;
        return true;
    }

    static std::string_view name(std::string_view tag) { return tag.substr(0, tag.find(' ')); }

    // Reads up to the closing tag of a group. The allowed flag applies to the paths that follow,
    // until another group tag sets it anew.
    void group(int depth)
    {
        bool allowed = true;
        std::string_view tag;
        while (next(tag)) {
            if (tag == "/g")
                return;
            const std::string_view n = name(tag);
            if (n == "defs")
                defs(depth);
            else if (n == "path")
                path(tag, allowed);
            else if (n == "g")
                // A filled group holds the service's areas, not outlines.
                allowed = tag.find("fill=") == std::string_view::npos ||
                          tag.find("fill=\"none\"") != std::string_view::npos;
        }
    }

    void defs(int depth)
    {
        std::string_view tag;
        while (next(tag)) {
            if (tag == "/defs")
                return;
            const std::string_view n = name(tag);
            // The paths in a clipPath are clipping shapes, so they are skipped up to its closing
            // tag and never reach path().
            if (n == "clipPath") {
                while (next(tag) && tag != "/clipPath") {
                }
            } else if (n == "g" && depth < maxdepth) {
                // group and defs call each other, and the depth grows only here. The recursion
                // therefore ends at group(64), however deeply the answer is nested.
                group(depth + 1);
            }
        }
    }

    // Walks the attributes in order until it reaches d, then stops. Values must stand in double
    // quotes; a missing equals sign or quote ends the walk without an outline.
    void path(std::string_view tag, bool allowed)
    {
        std::string_view rest = tag.substr(std::min(tag.size(), name(tag).size()));
        for (;;) {
            while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\n' || rest.front() == '\r'))
                rest.remove_prefix(1);
            const size_t equals = rest.find('=');
            if (equals == 0 || equals == std::string_view::npos)
                return;
            const std::string_view attribute = rest.substr(0, equals);
            const size_t open = rest.find('"', equals);
            const size_t close = open == std::string_view::npos ? open : rest.find('"', open + 1);
            if (close == std::string_view::npos)
                return;
            const std::string_view value = rest.substr(open + 1, close - open - 1);
            // A path with a quadratic curve (Q) is left out whole, since outline would take its
            // control points for corners.
            if (attribute == "d") {
                if (allowed && value.find('Q') == std::string_view::npos)
                    outline(value);
                return;
            }
            rest.remove_prefix(close + 1);
        }
    }

    // The points grow as they are read: no count is taken from the text.
    void outline(std::string_view data)
    {
        // A path has to begin with an absolute move. Later letters other than M and Z are passed
        // over, so the pairs after them are read as absolute points.
        if (data.empty() || data.front() != 'M')
            return;
        auto parcel = std::make_unique<tcadparcel>(owner_, kind_);
        // A provisional number, counted from the list: the first outline gets identifier "1.1" and
        // key 10001. The real property number comes with the records, and the check pairs the two
        // by testing whether a record's label point lies in the outline.
        const int32_t number = list_.count() + 1;
        parcel->identifier = "1." + std::to_string(number);
        parcel->key = int64_t(number) + 10000;
        bool newring = true;
        size_t i = 0;
        const auto blanks = [&] {
            while (i < data.size() && (data[i] == ' ' || data[i] == ',' || data[i] == '\n' ||
                                       data[i] == '\r' || data[i] == '\t'))
                ++i;
        };
        // A number ends at a blank, a comma or a letter. The cast to unsigned char matters,
        // because isalpha is undefined for negative values.
        const auto number_ = [&] {
            blanks();
            const size_t start = i;
            while (i < data.size() && data[i] != ' ' && data[i] != ',' && data[i] != '\n' &&
                   data[i] != '\r' && data[i] != '\t' && !std::isalpha(static_cast<unsigned char>(data[i])))
                ++i;
            return todouble(data.substr(start, i - start));
        };
        while (i < data.size()) {
            blanks();
            if (i >= data.size())
                break;
            const char c = data[i];
            if (c == 'M' || c == 'Z' || c == 'z') {
                newring = true;
                ++i;
                continue;
            }
            if (std::isalpha(static_cast<unsigned char>(c))) {
                ++i;
                continue;
            }
            const size_t before = i;
            const double px = number_();
            const double py = number_();
            if (i == before)
                ++i; // a stray character
            // The start of a ring is noted at its first point and not at the letter, so Z followed
            // by M opens one ring and no empty one. "M0 0 L9 0 L9 9 Z M2 2 L3 2 L3 3 Z" gives
            // ringstarts 0 and 3. The closing point is not stored; draw adds the closing line.
            if (newring) {
                parcel->ringstarts.push_back(int32_t(parcel->points.size()));
                newring = false;
            }
            const tfloatpoint p = tomap(owner_, box_.Left + px * scalex_, box_.Bottom + py * scaley_);
            // A point that does not fit would become a made-up vertex: the outline is left out.
            if (!std::isfinite(p.x) || !std::isfinite(p.y))
                return;
            parcel->points.push_back(p);
        }
        if (parcel->points.empty())
            return;
        // The label and bounds need all the points, so they are computed once the last one is
        // read.
        parcel->calclabel();
        parcel->calcbounds();
        // An index of 0 or more means the list has taken the parcel, so the unique_ptr lets go of
        // it. Otherwise the unique_ptr still owns the parcel and deletes it.
        if (list_.insert(parcel.get()) >= 0)
            parcel.release();
    }

    std::string_view text_;
    size_t pos_ = 0;
    tcadparcellist &list_;
    int32_t kind_;
    tafile *owner_;
    tdoublerect box_;
    double scalex_ = 0, scaley_ = 0;
};

// ---- UTF-grid

std::string valuetext(const TJSONbase &node)
{
    // Strings are narrowed from UTF-16, whole numbers are written out, and null becomes an empty
    // text instead of a word.
    const TJSONvalue value = node.GetValue();
    if (const auto *s = std::get_if<std::u16string>(&value))
        return jsonnarrow(*s);
    if (const auto *i = std::get_if<std::int64_t>(&value))
        return IntToText64(*i);
    if (node.Kind() == jsnull)
        return {};
    return node.Text();
}

// Accepts a number or a string holding one, and gives 0 for anything that cannot be read.
double valuenumber(const TJSONbase &node)
{
    const TJSONvalue value = node.GetValue();
    if (const auto *d = std::get_if<double>(&value))
        return std::isfinite(*d) ? *d : 0;
    if (const auto *i = std::get_if<std::int64_t>(&value))
        return double(*i);
    return todouble(valuetext(node));
}

// Turns one object of the grid into a parcel without points, which draw shows as a label at xc,
// yc. Unknown names are ignored, and a field that is absent keeps its initial value.
void readrecord(const TJSONbase &fields, tcadparcellist &list, int32_t kind, tafile *owner,
                std::map<std::string, std::string> *zemlnames)
{
    auto parcel = std::make_unique<tcadparcel>(owner, kind);
    parcel->level = 127;
    parcel->identifier = "1." + std::to_string(list.count() + 1);
    double xc = 0, yc = 0;
    for (int32_t i = 0; i < fields.Count(); ++i) {
        const TJSONbase *node = fields.GetChild(i);
        if (!node)
            continue;
        const std::string key = jsonnarrow(fields.NameOf(i));
        if (key == "ekatte")
            parcel->ekatte = valuetext(*node);
        else if (key == "cadregion")
            parcel->region = valuetext(*node);
        else if (key == "cadimmovable")
            parcel->property = valuetext(*node);
        else if (key == "cadbuilding")
            parcel->building = valuetext(*node);
        else if (key == "cadapp")
            parcel->apartment = toint(valuetext(*node));
        else if (key == "propertytype")
            parcel->propertytype = valuetext(*node);
        else if (key == "purposetype")
            parcel->purposetype = valuetext(*node);
        else if (key == "rn_usagetype" || key == "functype")
            parcel->landusetext = valuetext(*node);
        else if (key == "immarea" || key == "buildingarea" || key == "apparea")
            parcel->area = valuenumber(*node);
        else if (key == "xc")
            xc = valuenumber(*node);
        else if (key == "yc")
            yc = valuenumber(*node);
    }
    parcel->identifier = parcel->region + "." + parcel->property;
    if (!parcel->building.empty())
        parcel->identifier += "." + parcel->building;
    if (parcel->apartment != 0)
        parcel->identifier += "." + std::to_string(parcel->apartment);
    // Computed as a 32-bit integer, as the service's keys are.
    const uint32_t key =
        (uint32_t(toint(parcel->region)) * 10000u + uint32_t(toint(parcel->property))) * 1000u +
        uint32_t(toint(parcel->building));
    // Unsigned arithmetic wraps without undefined behaviour. Region 12, property 345 and building
    // 1 give 120345001; region 501, property 1 and no building give 5010001000, which wraps to
    // 715033704.
    parcel->key = int32_t(key);
    const tfloatpoint label = tomap(owner, xc, yc);
    if (!std::isfinite(label.x) || !std::isfinite(label.y))
        return;
    parcel->labelx = label.x;
    parcel->labely = label.y;
    // Without a map the iterator is only a placeholder, and the test of zemlnames below keeps it
    // from being compared.
    const auto known =
        zemlnames ? zemlnames->find(parcel->ekatte) : std::map<std::string, std::string>::iterator();
    if (zemlnames && known != zemlnames->end()) {
        parcel->zemlname = known->second;
    } else {
        // Looked up once for each settlement code and then kept in the map, so the other records
        // with the same code skip the search.
        tzemlinfo info;
        zemlinfo(parcel->ekatte, info);
        parcel->zemlname = info.name;
        if (zemlnames)
            zemlnames->emplace(parcel->ekatte, info.name);
    }
    // Remembered because release() empties the unique_ptr while the land-use text may still need
    // changing. That text is not part of the sort key, so it can change after the insert.
    tcadparcel *inserted = parcel.get();
    if (list.insert(parcel.get()) >= 0) {
        parcel.release();
        if (inserted->landusetext == "За селскостопанск"_w)
            inserted->landusetext = "За селскостопански, горски, ведомствен път"_w;
    }
}

// ---- land uses the nomenclature does not know

std::mutex unknownmutex;

// Adds a line to the file for a land use that has no code. The set told holds the texts already
// dealt with in this run, so a repeated one returns before the file is opened. The lock covers
// both the set and the file.
void tellunknownlanduse(const std::string &text)
{
    const std::lock_guard lock(unknownmutex);
    static std::set<std::string> told;
    if (told.contains(text))
        return;
    const std::string line = "else if ntps='" + text + "' then ntp=;";
    const std::string path = unknownlandusefile();
    // The file is read once a run per text, so it gets one line per text, not one per fetch.
    {
        std::ifstream in(path, std::ios::binary);
        std::string present;
        while (std::getline(in, present)) {
            // The lines end in \r\n and the stream is binary, so getline leaves the \r on, and the
            // comparison below would never match.
            if (!present.empty() && present.back() == '\r')
                present.pop_back();
            if (present == line) {
                told.insert(text);
                return;
            }
        }
    }
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << line << "\r\n";
    // If the file could not be opened, the text stays out of told and the next record with it
    // tries again.
    if (out.good())
        told.insert(text);
}

struct tdecode {
    std::string_view text;
    int32_t code;
};

} // namespace

net::Options tcadcontext::defaultrequest()
{
    net::Options options;
    options.connecttimeout = 10s;
    options.totaltimeout = 30s;
    // 32 shifted left by 20 is 33554432 bytes, the largest answer body asked for.
    options.maxbody = std::size_t(32) << 20;
    return options;
}

tcadcontext &cadcontext()
{
    // Created on the first call and shared by the whole program, so a change such as resetting
    // refused is seen by every caller.
    static tcadcontext instance;
    return instance;
}

std::string unknownlandusefile()
{
    return userfile(tuserfolder::data, "ntpnew.txt").string();
}

// ---- parcels

std::string tcadparcel::labeltext() const
{
    // The most specific part wins: the apartment, then the building, then the full identifier.
    if (apartment != 0)
        return std::to_string(apartment);
    if (!building.empty())
        return building;
    return identifier;
}

// Parcels with points are drawn as closed rings, those without as a label. The abort flag comes by
// reference, so a change made during drawing is noticed before the next ring.
void tcadparcel::draw(const bool &abort, trealcanvas &canvas, float penwidth, tcolor colour1, tcolor colour2)
{
    if (!points.empty()) {
        canvas.setpenwidth(mmtomap(penwidth));
        // Kind 1 is a parcel and kind 2 a building, as cadwmsread assigns them.
        canvas.setcolor(kind == 1 ? colour1 : colour2);
        for (int32_t r = 0; r < ringcount() && !abort; ++r) {
            const int32_t first = ringstart(r), n = ringlength(r);
            if (n <= 0)
                continue;
            canvas.moveto(points[size_t(first)].x, points[size_t(first)].y);
            for (int32_t i = 1; i < n; ++i)
                canvas.lineto(points[size_t(first + i)].x, points[size_t(first + i)].y);
            canvas.lineto(points[size_t(first)].x, points[size_t(first)].y);
        }
        return;
    }
    drawtextat(abort, canvas, cadtexttype, cadtextplacement, labelx, labely, 0, 0, labeltext(),
               kind == 1 ? colour1 : colour2);
}

// Turns the service's texts into codes. The check calls it when it first needs a record, because
// an unknown land use may lead to the file being read and written.
void tcadparcel::decodeattrs()
{
    static constexpr std::array<tdecode, 6> ownerships{{
        {"Държавна публична"_w, 1},
        {"Държавна частна"_w, 2},
        {"Общинска публична"_w, 3},
        {"Общинска частна"_w, 4},
        {"Частна"_w, 5},
        {"Частна обществени организации"_w, 7},
    }};
    static constexpr std::array<tdecode, 5> territories{{
        {"Земеделска"_w, 1},
        {"Горска"_w, 2},
        {"Урбанизирана"_w, 3},
        {"обекти"_w, 4},
        {"транспорта"_w, 6},
    }};
    struct tlanduse {
        std::string_view text, code;
    };
    static constexpr std::array<tlanduse, 7> landuses{{
        {"За селскостопански,горск"_w, "2230"},
        {"Водно течение,река"_w, "3100"},
        {"Нелесопригодна площ - дървесна растителност,храсти"_w, "3030"},
        {"За курортен хотел,почивен дом"_w, "1650"},
        {"Друг вид поземлен имот без определено стопанско предназначение"_w, "2830"},
        {"За железопътна гара,спирка"_w, "2270"},
        {"За друг обществен обект,комплекс"_w, "1210"},
    }};
    // The text must match exactly; without a match ownership keeps the value it had, and so does
    // territory below.
    for (const tdecode &d : ownerships)
        if (propertytype == d.text)
            ownership = d.code;
    for (const tdecode &d : territories)
        if (purposetype == d.text)
            territory = d.code;
    std::string code;
    for (const tlanduse &l : landuses)
        if (landusetext == l.text)
            code = l.code;
    // The table above goes first, for spellings it lists itself; the nomenclature is asked only
    // when none of them matches. If that gives nothing either, landuse stays as it is and the text
    // is noted in the file.
    if (code.empty())
        code = ntpnewbyname(landusetext);
    if (!code.empty())
        landuse = ntpfromnew(code, 1000);
    else
        tellunknownlanduse(landusetext);
}

// Compares bytes, not numbers, so "1.10" comes before "1.2".
int32_t tcadparcellist::compare(const void *key1, const void *key2) const
{
    const auto &a = *static_cast<const std::string *>(key1);
    const auto &b = *static_cast<const std::string *>(key2);
    return a < b ? -1 : (b < a ? 1 : 0);
}

const void *tcadparcellist::itemkey(tbaseobj *item) const
{
    // Points into the item itself, so an identifier must not change while its parcel is in the
    // list.
    return &static_cast<tcadparcel *>(item)->identifier;
}

// ---- the layer

void tcadwmslayer::clear()
{
    // Only the parcels go. The settlement names in zemlnames stay and serve the next fetch.
    parcelrecords.disposeall();
    parceloutlines.disposeall();
    buildingrecords.disposeall();
    buildingoutlines.disposeall();
}

// Fetches and draws in one go. The old content is cleared first, and error texts are dropped, so a
// failed fetch shows as an empty layer.
void tcadwmslayer::paint(const bool &abort, trealcanvas &canvas)
{
    clear();
    try {
        tdoublerect box;
        box.fromfloat(canvas.worldwindow());
        cadcontext().refused = false;
        std::string error;
        tafile *map = owner();
        // Reads both flags anew at each call. The same test stops the network requests and the
        // drawing loops.
        const auto stopped = [&] { return abort || canvas.aborted(); };
        if (!map || !cadwmsfetch(*map, box, *this, true, 1000, 1000, {}, error, stopped))
            return;
        // cadwmsrequests tested the level before the fetch; this second test covers a change made
        // while the answers were awaited.
        if (shellsettings().curlevel != 127 || cadcontext().refused)
            return;
        const auto drawlist = [&](tcadparcellist &list, tcolor colour) {
            for (int32_t i = 0; i < list.count() && !stopped(); ++i)
                list.parcel(i)->draw(abort, canvas, 0.2f, colour, colour);
        };
        if (cadcontext().parcels) {
            drawlist(parcelrecords, cadparcelcolour);
            drawlist(parceloutlines, cadparcelcolour);
        }
        if (cadcontext().buildings) {
            drawlist(buildingrecords, cadbuildingcolour);
            drawlist(buildingoutlines, cadbuildingcolour);
        }
    } catch (const std::exception &) {
        // A failed paint leaves what it drew.
    }
}

// ---- requests

bool cadwmsrequests(const tafile &map, const tdoublerect &box, bool limit, int32_t height, int32_t width,
                    const std::string &filter, tcadwmsrequest &request, std::string &error)
{
    // Emptied first, so the addresses of a kind not asked for stay empty. cadwmsanswer and
    // cadwmsread take an empty address to mean that the kind is to be skipped. Note that height
    // comes before width here, while the readers take width first; the compiler cannot notice a
    // swap.
    request = tcadwmsrequest{};
    const tcadcontext &context = cadcontext();
    if (shellsettings().curlevel != 127 || (!context.parcels && !context.buildings)) {
        error = "няма заявки към кадастъра"_w;
        return false;
    }
    const std::string &parcelbase = net::hosts().cadparcel, &buildingbase = net::hosts().cadbuilding;
    if ((context.parcels && parcelbase.empty()) || (context.buildings && buildingbase.empty())) {
        error = "не е зададен адрес на кадастъра (cadparcelurl, cadbuildingurl)"_w;
        return false;
    }
    tdoublerect asked = box;
    double w = 0, h = 0;
    asked.size(w, h);
    // Too large a box shrinks around its centre, each side on its own: 3000 by 400 becomes 1000 by
    // 400.
    if (limit && (w > 1000 || h > 1000)) {
        double cx = 0, cy = 0;
        asked.centre(cx, cy);
        const double hw = std::min(500.0, w / 2), hh = std::min(500.0, h / 2);
        asked.init(cx - hw, cy - hh, cx + hw, cy + hh);
    }
    tmapxy first, second;
    // The map's box is relative to its origin, so the origin is added before converting. Just two
    // opposite corners are converted, and the box sent is the upright one they span.
    if (!tocadastre(map.csystem, asked.Left + map.originx, asked.Top + map.originy, first) ||
        !tocadastre(map.csystem, asked.Right + map.originx, asked.Bottom + map.originy, second)) {
        error = "координатите на картата не могат да се преобразуват в системата на кадастъра"_w;
        return false;
    }
    request.box.Left = first.x;
    request.box.Top = first.y;
    request.box.Right = second.x;
    request.box.Bottom = second.y;
    request.width = width;
    request.height = height;
    // Copied into the request here, so that cadwmsanswer need not read the shared settings from
    // another thread.
    request.relayhost = net::hosts().cadrelay;
    request.relayport = context.relayport;
    // The order is Left, Top, Right, Bottom of request.box, the same values the SVG pixels are
    // later scaled with, except that the address has them rounded to three decimals.
    const std::string bbox = encodevalue(fixed3(first.x) + "," + fixed3(first.y) + "," + fixed3(second.x) +
                                         "," + fixed3(second.y));
    std::string filtertext;
    if (!filter.empty())
        filtertext = "&CQL_FILTER=" + encodevalue(filter);
    const auto make = [&](const std::string &base, std::string_view layer, std::string &outlines,
                          std::string &records) {
        const std::string common = base + std::string(layer) + bbox + filtertext;
        outlines = common + "&WIDTH=" + std::to_string(width) + "&HEIGHT=" + std::to_string(height) +
                   std::string(svgformat);
        // The grid keeps its fixed size whatever width and height are, because the records are
        // placed by their own xc and yc and not by pixels.
        records = common + std::string(gridformat);
    };
    if (context.parcels)
        make(parcelbase, parcellayer, request.parceloutlines, request.parcelrecords);
    if (context.buildings)
        make(buildingbase, buildinglayer, request.buildingoutlines, request.buildingrecords);
    return true;
}

namespace
{

// Gets one address, through the relay when a relay host is set and directly otherwise. True means
// only that a text arrived: a refusal by the relay also returns true, with refused set, so the
// caller has to look at the flag as well.
bool gettext(const std::string &relayhost, uint16_t relayport, const std::string &address,
             std::string &result, std::string &error, const net::Options &options, bool *refused)
{
    result.clear();
    if (!relayhost.empty()) {
        net::Response answer = net::relay(relayhost, relayport, address, options);
        if (!answer.ok) {
            error = answer.error;
            return false;
        }
        if (answer.body.empty()) {
            error = "the relay gave no answer";
            return false;
        }
        // A body of just a line break is the relay's refusal, distinct from the empty body above,
        // which counts as an error. The flag is only ever set here; clearing it is up to the
        // caller.
        if (refused && answer.body == "\r\n")
            *refused = true;
        result = std::move(answer.body);
        return true;
    }
    net::Response answer = net::get(address, options);
    if (!answer.ok) {
        error = answer.error;
        return false;
    }
    result = std::move(answer.body);
    return true;
}

} // namespace

// Takes the relay from the current settings at the time of the call, unlike cadwmsanswer, which
// uses the one stored in the request.
bool HttpGetText(const std::string &address, std::string &result, std::string &error,
                 const net::Options &options, bool *refused)
{
    return gettext(net::hosts().cadrelay, cadcontext().relayport, address, result, error, options, refused);
}

bool cadwmsanswer(const tcadwmsrequest &request, const net::Options &options, tcadwmsanswers &answers,
                  std::string &error)
{
    // A fresh value also clears refused, so the flag covers just the addresses of this call.
    answers = tcadwmsanswers{};
    const auto kind = [&](const std::string &outlineaddress, const std::string &recordaddress,
                          std::string &outlines, std::string &records) {
        if (outlineaddress.empty())
            return true;
        // Only the request's own values: this may run on any thread.
        return gettext(request.relayhost, request.relayport, outlineaddress, outlines, error, options,
                       &answers.refused) &&
               gettext(request.relayhost, request.relayport, recordaddress, records, error, options,
                       &answers.refused);
    };
    // Up to four requests run one after another, and the first failure skips the rest. The answers
    // may then be partly filled, so they count only when the result is true.
    return kind(request.parceloutlines, request.parcelrecords, answers.parceloutlines,
                answers.parcelrecords) &&
           kind(request.buildingoutlines, request.buildingrecords, answers.buildingoutlines,
                answers.buildingrecords);
}

// Parses the answers on the caller's thread, as it changes the layer and uses its owner. The
// request must be the one the answers belong to, since its box and size place the outlines.
bool cadwmsread(const tcadwmsrequest &request, const tcadwmsanswers &answers, tcadwmslayer &layer,
                std::string &error)
{
    layer.clear();
    tafile *owner = layer.owner();
    tfloatrect box;
    if (owner) {
        tdoublerect relative = request.box;
        relative.offset(-owner->originx, -owner->originy);
        relative.tofloat(box);
    } else {
        request.box.tofloat(box);
    }
    const auto kind = [&](int32_t k, const std::string &address, const std::string &outlines,
                          const std::string &records, tcadparcellist &outlinelist,
                          tcadparcellist &recordlist) {
        if (address.empty())
            return true;
        recordlist.box = box;
        outlinelist.box = box;
        // An empty or refused answer has no svg tag and so fails here with an error, while an SVG
        // without paths is accepted as a box with no outlines.
        if (!readcadoutlines(outlines, outlinelist, k, owner, request.box, request.width, request.height)) {
            error = "отговорът на кадастъра не е SVG"_w;
            return false;
        }
        if (!readcadrecords(records, recordlist, k, owner, &layer.zemlnames)) {
            error = "отговорът на кадастъра не е UTF-grid"_w;
            return false;
        }
        return true;
    };
    if (!kind(1, request.parceloutlines, answers.parceloutlines, answers.parcelrecords, layer.parceloutlines,
              layer.parcelrecords) ||
        !kind(2, request.buildingoutlines, answers.buildingoutlines, answers.buildingrecords,
              layer.buildingoutlines, layer.buildingrecords)) {
        // Failure in either kind empties both, so bad building data also discards parcels that
        // were read correctly, and the layer is never left half filled.
        layer.clear();
        return false;
    }
    return true;
}

// Stops at the raw texts and fills no layer. On success of the first stage, box is replaced by the
// one actually asked for, absolute and in the service's system.
bool FetchCadastreWms(const tafile &map, tdoublerect &box, bool limit, int32_t height, int32_t width,
                      const std::string &filter, std::string &error, tcadwmsanswers &answers)
{
    tcadwmsrequest request;
    if (!cadwmsrequests(map, box, limit, height, width, filter, request, error))
        return false;
    box = request.box;
    const bool ok = cadwmsanswer(request, cadcontext().request, answers, error);
    // Copied here because cadwmsanswer does not touch the shared context. The flag is only raised;
    // paint and the check's newlayer lower it before they start.
    if (answers.refused)
        cadcontext().refused = true;
    return ok;
}

// All three stages on the calling thread, for one window. Each way of failing leaves the layer
// empty.
bool cadwmsfetch(tafile &map, tdoublerect &box, tcadwmslayer &layer, bool limit, int32_t height,
                 int32_t width, const std::string &filter, std::string &error,
                 const std::function<bool()> &cancelled)
{
    tcadwmsrequest request;
    tcadwmsanswers answers;
    if (!cadwmsrequests(map, box, limit, height, width, filter, request, error)) {
        layer.clear();
        return false;
    }
    // The caller's box no longer holds the map's relative coordinates after this, so it cannot be
    // passed in again as it is.
    box = request.box;
    // A copy, so the cancel test belongs to this fetch alone and does not stay in the shared
    // options.
    net::Options options = cadcontext().request;
    options.cancelled = cancelled;
    const bool ok = cadwmsanswer(request, options, answers, error);
    if (answers.refused)
        cadcontext().refused = true;
    if (!ok) {
        layer.clear();
        return false;
    }
    return cadwmsread(request, answers, layer, error);
}

// ---- readers

bool readcadoutlines(std::string_view svg, tcadparcellist &list, int32_t kind, tafile *owner,
                     const tdoublerect &box, int32_t width, int32_t height)
{
    if (svg.find("<svg") == std::string_view::npos)
        return false;
    // The reader itself reports no errors: paths it cannot use are left out, and the result is
    // still true.
    tsvgreader(svg, list, kind, owner, box, width, height).read();
    return true;
}

bool readcadrecords(std::string_view json, tcadparcellist &list, int32_t kind, tafile *owner,
                    std::map<std::string, std::string> *zemlnames)
{
    std::unique_ptr<TJSONarray> top;
    try {
        // The parser reads from a stream and throws on bad text; the exception becomes a plain
        // false here.
        std::istringstream in{std::string(json)};
        top = ParseStream(in);
    } catch (const std::exception &) {
        return false;
    }
    if (!top || top->Kind() != jsobject)
        return false;
    const TJSONbase *data = top->GetField(u"data");
    if (!data) // a grid without records: nothing in the box
        return top->GetField(u"grid") != nullptr;
    if (data->Kind() != jsobject)
        return false;
    // Each record has its own try block, so one that throws is lost alone and the others are still
    // read.
    for (int32_t i = 0; i < data->Count(); ++i) {
        const TJSONbase *fields = data->GetChild(i);
        if (fields && fields->Kind() == jsobject) {
            try {
                readrecord(*fields, list, kind, owner, zemlnames);
            } catch (const std::exception &) {
                // The record is left out.
            }
        }
    }
    return true;
}
