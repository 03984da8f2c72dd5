// The map file reader: every version from V1.00 to V5.61, as the map's own
// content or appended to a map, with the placement fix-ups of files up to
// V5.57 and the companions beside the file.
#include "foundation/ask.h"
#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/numtext.h"
#include "foundation/pointstore.h"
#include "foundation/progress.h"
#include "foundation/pump.h"
#include "foundation/strokefont.h"
#include "foundation/strutil.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/file/afileformat.h"
#include "mapdoc/services/cadsvc.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/raster/rasterlist.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/elements/otdels.h"
#include "mapdoc/paint/sheetgrid.h"
#include "mapdoc/services/shellsvc.h"
#include "platform/ini/inifile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <numbers>
#include <optional>
#include <sstream>
#include <unordered_map>
#include <vector>

namespace
{

namespace fs = std::filesystem;

constexpr double degrees = 180 / std::numbers::pi;
constexpr std::size_t headercapacity = 80;

// Where the sign symbols of files up to V5.57 had their insertion point.
struct tsignoffset {
    int number;
    float dx, dy;
};
constexpr tsignoffset signoffsets[] = {
    {13, 0, -3},   {28, 0, -8},   {31, 0, -4},    {42, 0, -10},  {61, 0, -11},    {62, -8, 0},
    {64, 0, -10},  {75, 0, -3},   {77, 0, -3},    {79, 0, -4},   {93, 0, -9},     {102, -2, -4},
    {104, 0, -5},  {108, 0, -8},  {112, 1, -3},   {117, 0, -10}, {123, -13, -12}, {124, -27, -24},
    {125, -5, -5}, {126, 0, -15}, {127, -13, -5}, {129, 0, -16}, {150, -3, 0},
};

[[noreturn]] void beyondend()
{
    throw tgeneralerror("Read beyond end of file");
}

// A whole token as a number; anything else counts as 0.
template <class T> T tokenvalue(std::string_view token)
{
    if (!token.empty() && token.front() == '+')
        token.remove_prefix(1);
    T v{};
    const char *end = token.data() + token.size();
    auto [ptr, ec] = std::from_chars(token.data(), end, v);
    if (ec != std::errc() || ptr != end)
        return T{};
    if constexpr (std::is_floating_point_v<T>)
        if (!std::isfinite(v))
            return T{};
    return v;
}

double textnumber(std::string_view text)
{
    return tokenvalue<double>(trimblanks(text));
}

float tosingle(double v)
{
    return std::fabs(v) <= std::numeric_limits<float>::max() ? static_cast<float>(v) : 0.0f;
}

// Words separated by runs of blanks.
std::vector<std::string> words(std::string_view text)
{
    std::vector<std::string> result;
    std::string rest(text), word;
    while (!isblank(rest)) {
        nexttoken(rest, ' ', word);
        if (!word.empty())
            result.push_back(word);
    }
    return result;
}

// The gauge of a reading: the share of the file's lines consumed so far.
class treadprogress
{
  public:
    treadprogress(tprogress *gauge, int64_t lines) : gauge_(gauge), lines_(lines)
    {
        const int64_t step = lines > 100000  ? lines / 100
                             : lines > 50000 ? lines / 50
                             : lines > 20000 ? lines / 20
                                             : lines / 10;
        step_ = std::max<int64_t>(step, 1);
        divisor_ = std::max<int64_t>(lines > 100 ? lines / 100 : lines, 1);
        next_ = gauge_ ? step_ : std::numeric_limits<int64_t>::max();
        if (gauge_)
            gauge_->setrange(100);
    }

    void counted(int64_t counter)
    {
        if (counter < next_)
            return;
        while (next_ <= counter)
            next_ += step_;
        show(std::min<int64_t>((counter + divisor_ / 2) / divisor_, 100));
    }
    void finish()
    {
        if (gauge_)
            show(100);
    }
    // The file's lines in all.
    int64_t lines() const { return lines_; }

  private:
    void show(int64_t position)
    {
        for (; shown_ < position; ++shown_)
            gauge_->stepit();
    }

    tprogress *gauge_;
    int64_t lines_ = 0;
    int64_t step_ = 1, divisor_ = 1, next_ = 0, shown_ = 0;
};

// The file's text in free format: numbers end at a blank or a line end and
// line ends between them are skipped; texts are the rest of the current line.
// Reading past the end raises; a token that is not a number counts as 0.
class tmapreader
{
  public:
    tmapreader(std::string_view data, treadprogress &progress) : data_(data), progress_(progress) {}

    bool eof() const { return pos_ >= data_.size(); }
    std::size_t position() const { return pos_; }
    int64_t linecounter() const { return lines_; }
    void addlines(int64_t n)
    {
        lines_ += n;
        progress_.counted(lines_);
    }

    int32_t readint() { return tokenvalue<int32_t>(token()); }
    double readdouble() { return tokenvalue<double>(token()); }
    float readsingle() { return tosingle(readdouble()); }

    // The rest of the current line; the line is then finished. At the very
    // end of the file there is no line left to read.
    std::string readrest()
    {
        if (eof() && !midline_)
            beyondend();
        const std::size_t start = pos_;
        while (pos_ < data_.size() && data_[pos_] != '\r' && data_[pos_] != '\n')
            ++pos_;
        std::string rest(data_.substr(start, pos_ - start));
        endline();
        return rest;
    }
    void skipline() { readrest(); }
    // A whole line of at most capacity characters.
    std::string readtext(std::size_t capacity)
    {
        std::string text = readrest();
        if (text.size() > capacity)
            text.resize(capacity);
        return text;
    }

  private:
    std::string_view token()
    {
        for (;;) {
            if (pos_ >= data_.size())
                beyondend();
            const char c = data_[pos_];
            if (c == '\r' || c == '\n')
                endline();
            else if (static_cast<unsigned char>(c) <= ' ')
                ++pos_;
            else
                break;
        }
        const std::size_t start = pos_;
        while (pos_ < data_.size() && static_cast<unsigned char>(data_[pos_]) > ' ')
            ++pos_;
        midline_ = true;
        return data_.substr(start, pos_ - start);
    }
    // CR LF, LF or a lone CR; the end of the file finishes a started line.
    void endline()
    {
        if (pos_ < data_.size()) {
            if (data_[pos_] == '\r' && pos_ + 1 < data_.size() && data_[pos_ + 1] == '\n')
                ++pos_;
            ++pos_;
        }
        midline_ = false;
        ++lines_;
        progress_.counted(lines_);
    }

    std::string_view data_;
    treadprogress &progress_;
    std::size_t pos_ = 0;
    int64_t lines_ = 0;
    bool midline_ = false;
};

int64_t countlines(std::string_view data)
{
    int64_t n = 0;
    for (std::size_t i = 0; i < data.size(); ++i)
        if (data[i] == '\n' || (data[i] == '\r' && (i + 1 == data.size() || data[i + 1] != '\n')))
            ++n;
    if (!data.empty() && data.back() != '\n' && data.back() != '\r')
        ++n;
    return n;
}

bool readwholefile(const fs::path &path, std::string &data)
{
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    const auto size = fs::file_size(path, ec);
    if (ec)
        return false;
    data.resize(size);
    in.read(data.data(), static_cast<std::streamsize>(size));
    // A file that shrank meanwhile is read as far as it goes.
    data.resize(static_cast<std::size_t>(in.gcount()));
    return !in.bad();
}

// Puts the newest run of a bucket (the elements just filed at its head, newest
// first) back into the order of the file.
template <class T, class B> void reversehead(B &bucket, std::size_t count)
{
    std::vector<T *> run;
    run.reserve(count);
    for (std::size_t i = 0; i < count && bucket.head(); ++i) {
        T *e = bucket.head();
        bucket.unlink(e);
        run.push_back(e);
    }
    for (T *e : run)
        bucket.pushfront(e);
}

struct tlinedisposer {
    void operator()(tline *line) const { disposeline(line); }
};
struct ttextdisposer {
    void operator()(ttext *text) const { disposetext(text); }
};
struct tsigndisposer {
    void operator()(tsign *sign) const { disposesign(sign); }
};
struct tdrobdisposer {
    void operator()(tdrob *drob) const { disposedrob(drob); }
};
// A contour the reader has made but not filed: no line lists it yet.
struct tcontourdisposer {
    void operator()(tcontour *contour) const
    {
        --contourcounters().contours;
        delete contour;
    }
};
using tnewcontour = std::unique_ptr<tcontour, tcontourdisposer>;

class tmapfilereader
{
  public:
    tmapfilereader(tafile &map, std::string_view data, tprogress *gauge, bool append)
        : map_(map), data_(data), progress_(gauge, countlines(data)), in_(data, progress_), append_(append)
    {
    }

    // False when the file's version is refused.
    bool readall(double x0, double y0);
    void fixups();

    double candidatex = 0, candidatey = 0;
    tfloatrect lastview;
    // The file being read: its rasters' cache files lie beside it.
    std::string filename;
    // The lines finished so far.
    int64_t linecounter() const { return in_.linecounter(); }

  private:
    bool header(double x0, double y0);
    void ReadMapParameters();
    void readlines();
    void readlinelabel(tline &line, const std::string &rest);
    void readcontours();
    void readhunting(std::vector<std::pair<tlovrajon *, thuntcontour *>> &hunting);
    // Reads one contour record after its name line; null when it has no links.
    // The area is left to the area pass after reading where that pass
    // covers the contour (a compartment's), and computed here otherwise.
    tcontour *readcontourrecord(tnewcontour contour, const std::string &nameline, bool area);
    void readtexts();
    void readsigns();
    void readfractions();
    void readblocks();
    void moveby(float &x, float &y) const
    {
        x = static_cast<float>(x + shiftx_);
        y = static_cast<float>(y + shifty_);
    }
    float shifted(double v, double shift) const { return tosingle(v + shift); }
    void pump() { pumpmessages(); }

    tafile &map_;
    std::string_view data_;
    treadprogress progress_;
    tmapreader in_;
    bool append_;
    std::string version_;
    bool originset_ = false;
    double shiftx_ = 0, shifty_ = 0;
    std::unordered_map<int32_t, tline *> linesbynumber_;
    // What this file added, for the fix-ups.
    std::vector<totdel *> otdels_;
    std::vector<tcontour *> contours_;
    std::vector<ttext *> texts_;
    std::vector<tsign *> signs_;
    std::vector<tdrob *> fractions_;
};

bool tmapfilereader::header(double x0, double y0)
{
    map_.header1 = in_.readtext(headercapacity);
    const std::size_t p = map_.header1.find('V');
    if (p == std::string::npos)
        version_ = "V1.00";
    else {
        version_ = map_.header1.substr(p, 5);
        if (version_ < "V5.51")
            map_.header1.erase(p > 0 ? p - 1 : 0);
        else
            map_.header1 = in_.readtext(headercapacity);
    }
    if (version_ >= "V6.00" || version_ > afileversion) {
        showmsg(std::string("Грешна версия на файла "_w) + version_);
        return false;
    }
    map_.header2 = in_.readtext(headercapacity);
    map_.header3 = in_.readtext(headercapacity);
    map_.header4 = in_.readtext(headercapacity);

    bool origingiven = false;
    // An appended file brings its own parameters, but the map keeps its view.
    const tfloatrect ownview = map_.lastview;
    if (version_ >= "V5.58") {
        ReadMapParameters();
        origingiven = originset_;
    }
    if (append_)
        map_.lastview = ownview;
    lastview = map_.lastview;
    if (!map_.gs().hascode()) {
        std::string folder, base, ext;
        splitpathname(map_.name, folder, base, ext);
        map_.gs().open(base.substr(0, 2), map_.name);
    }

    tfloatrect extents;
    extents.Left = in_.readsingle();
    extents.Top = in_.readsingle();
    extents.Right = in_.readsingle();
    extents.Bottom = in_.readsingle();
    in_.skipline();
    if (!origingiven) {
        const tsheetorigin corner = sheetorigin1970(map_.header4);
        map_.sheetkind = corner.kind;
        candidatex = corner.x - extents.Left;
        candidatey = corner.y - extents.Top;
    }
    if (x0 != 0 || y0 != 0) {
        shiftx_ = candidatex - x0;
        shifty_ = candidatey - y0;
        map_.originx = x0;
        map_.originy = y0;
    } else {
        map_.originx = candidatex;
        map_.originy = candidatey;
    }
    if (version_ >= "V3.01") {
        for (int i = 0; i < 4; ++i) {
            map_.refx[i] = in_.readsingle();
            map_.refy[i] = in_.readsingle();
        }
        in_.skipline();
    } else {
        map_.refx = {extents.Left, extents.Left, extents.Right, extents.Right};
        map_.refy = {extents.Top, extents.Bottom, extents.Bottom, extents.Top};
    }
    extents.Left = shifted(extents.Left, shiftx_);
    extents.Right = shifted(extents.Right, shiftx_);
    extents.Top = shifted(extents.Top, shifty_);
    extents.Bottom = shifted(extents.Bottom, shifty_);
    map_.extents = extents;
    for (int i = 0; i < 4; ++i)
        moveby(map_.refx[i], map_.refy[i]);
    return true;
}

void tmapfilereader::ReadMapParameters()
{
    const tmapparamkeys &keys = mapparamkeys();
    for (;;) {
        const std::string line = trimblanks(in_.readrest());
        if (line == "ENDPARA")
            break;
        const std::size_t eq = line.find('=');
        const std::string key = line.substr(0, eq);
        const std::string value = eq == std::string::npos ? std::string() : ltrim(line.substr(eq + 1));
        if (key == keys.scale) {
            const double scale = textnumber(value.size() > 2 ? std::string_view(value).substr(2) : "");
            // A scale that is not a positive number would leave the texts without a size.
            if (scale > 0 && scale <= 1e30 && scale != mapscale())
                map_.scaletexts(static_cast<float>(scale));
        } else if (key == keys.sheet) {
            const std::vector<std::string> w = words(value);
            if (!w.empty())
                for (std::size_t i = 0; i < sheetkindnames.size(); ++i)
                    if (w[0] == trimblanks(sheetkindnames[i]))
                        map_.sheetkind = static_cast<uint8_t>(i);
            candidatex = w.size() > 1 ? textnumber(w[1]) : 0;
            candidatey = w.size() > 2 ? textnumber(w[2]) : 0;
            originset_ = true;
        } else if (key == keys.gs) {
            const std::vector<std::string> w = words(value);
            map_.gs().open(w.empty() ? std::string() : w[0], map_.name);
        } else if (key == keys.zemfile)
            map_.exchangefile = value;
        else if (key == keys.zemfirm)
            map_.exchangefirm = value;
        else if (key == keys.zemdate)
            map_.exchangedate = value;
        else if (key == keys.zemprog)
            map_.exchangeprogram = value;
        else if (key == "BITMAP") {
            map_.rasters().readparam(value, filename);
        } else if (key == "LASTBOX") {
            std::string rest = value, field;
            float sides[4] = {0, 0, 0, 0};
            for (float &side : sides) {
                nextfield(rest, ',', field);
                side = tosingle(textnumber(field));
            }
            map_.lastview = floatrect(sides[0], sides[1], sides[2], sides[3]);
        } else if (key == "COORDSYSTEM")
            map_.csystem = valint(value.substr(0, value.find(',')));
    }
    map_.exchangefile = changeext(map_.name, ".ZEM");
}

void tmapfilereader::readlinelabel(tline &line, const std::string &rest)
{
    const std::size_t slash = rest.find('/');
    if (slash == std::string::npos) {
        if (version_ < "V5.60") {
            const int32_t mask = valint(trimblanks(rest));
            line.levelmask = static_cast<uint16_t>(mask == 0 ? tline::newlevelmask : mask);
        }
        return;
    }
    std::unique_ptr<tlinelabel> label = newlinelabel();
    label->compartment = rest.substr(1, slash > 0 ? slash - 1 : 0).substr(0, 10);
    std::string t = rest.substr(slash + 1);
    const std::size_t s2 = t.find('/');
    if (s2 == std::string::npos)
        label->subcompartment = t.substr(0, 10);
    else {
        label->subcompartment = t.substr(0, std::min<std::size_t>(s2, 10));
        t.erase(0, s2 + 1);
        const std::size_t s3 = t.find('/');
        label->x = tosingle(textnumber(t.substr(0, s3)));
        t = s3 == std::string::npos ? std::string() : t.substr(s3 + 1);
        const std::size_t s4 = t.find('/');
        label->y = tosingle(textnumber(t.substr(0, s4)));
        if (s4 != std::string::npos)
            label->shown = tokenvalue<int32_t>(trimblanks(t.substr(s4 + 1))) == 1 ? 1 : 0;
        else
            label->shown = label->x == -1.0f ? 1 : 0;
        // -1 is not a place but "the middle of the line".
        if (label->x != -1.0f)
            moveby(label->x, label->y);
        else
            label->y = shifted(label->y, shifty_);
    }
    line.label = std::move(label);
}

void tmapfilereader::readlines()
{
    // Lines already in the map must not answer the references of this file.
    for (int t = 0; t < tafile::linetypes; ++t)
        for (tline *l = map_.lines(uint8_t(t)).head; l; l = l->next)
            l->number = -1;
    tpointstore &store = map_.points();
    // Every point of the section arrives in one run: the index is built once
    // at its end instead of point by point.
    // As many points as the file has lines: about right for the maps we
    // write, where most lines hold a line's points.
    tpointbulkload bulk(store, size_t(progress_.lines()));
    for (;;) {
        const float width = in_.readsingle();
        const int32_t number = in_.readint();
        const int32_t type = in_.readint();
        const int32_t patterned = in_.readint();
        if (width < 0) {
            in_.skipline();
            break;
        }
        std::unique_ptr<tline, tlinedisposer> line(newline(&store));
        line->patterned = patterned == 1 ? 1 : 0;
        if (version_ >= "V3.00") {
            line->side = static_cast<int8_t>(in_.readint());
            line->dashphase = in_.readsingle();
            line->storedflag = in_.readint() != 1 ? 1 : 0;
        } else if (version_ < "V2.10") {
            line->side = 1;
            line->patterned = 0;
        }
        if (version_ >= "V5.60") {
            line->levelmask = static_cast<uint16_t>(in_.readint());
            line->range.low = static_cast<uint8_t>(in_.readint());
            line->range.high = static_cast<uint8_t>(in_.readint());
        }
        if (const std::string rest = in_.readrest(); !isblank(rest))
            readlinelabel(*line, rest);
        line->width = width;
        line->number = number == INT32_MIN ? INT32_MAX : std::abs(number);
        // A damaged type would name no list of the 256: the line is kept as type 0.
        line->linetype = type >= 0 && type < tafile::linetypes ? static_cast<uint8_t>(type) : 0;

        int32_t pairs = 0;
        bool any = false;
        double px = 0, py = 0;
        line->firstpoint = store.count();
        line->lastpoint = line->firstpoint - 1;
        for (;;) {
            const double x = in_.readdouble();
            const double y = in_.readdouble();
            ++pairs;
            if (x == -1 && y == -1) {
                in_.skipline();
                break;
            }
            if (!any || x != px || y != py) {
                const int32_t i = store.add(shifted(x, shiftx_), shifted(y, shifty_));
                if (!any)
                    line->firstpoint = i;
                line->lastpoint = i;
                any = true;
            }
            px = x;
            py = y;
            if (pairs % 5 == 0)
                in_.skipline();
        }
        line->calcbounds();
        tline *filed = line.release();
        map_.lines(filed->linetype).append(filed);
        linesbynumber_.emplace(filed->number, filed);
        pump();
    }
    bulk.finish();
}

tcontour *tmapfilereader::readcontourrecord(tnewcontour contour, const std::string &nameline, bool area)
{
    contour->name = nameline.substr(0, tcontour::namecapacity);
    contour->labelx = shifted(in_.readdouble(), shiftx_);
    contour->labely = shifted(in_.readdouble(), shifty_);
    contour->strip = in_.readint() == 1 ? 1 : 0;
    if (version_ >= "V5.54")
        contour->arealabel = in_.readint() == 1 ? 1 : 0;
    if (const std::string rest = in_.readrest(); !isblank(rest)) {
        const std::size_t slash = rest.find('/');
        auto parent = newparentref();
        parent->compartment =
            rest.substr(1, slash == std::string::npos ? std::string::npos : slash - 1).substr(0, 10);
        if (slash != std::string::npos)
            parent->subcompartment = rest.substr(slash + 1, 10);
        contour->parent = std::move(parent);
    }
    int32_t count = 0;
    for (;;) {
        const int32_t r = in_.readint();
        ++count;
        if (r == 0) {
            in_.skipline();
            break;
        }
        // The lines of this file are all known by number; lines of the map
        // numbered -1 cannot answer, so a number the file lacks leaves the
        // link without a line.
        const int32_t key = r < 0 ? (r == INT32_MIN ? INT32_MAX : -r) : r;
        const auto found = linesbynumber_.find(key);
        contour->appendlink(found == linesbynumber_.end() ? nullptr : found->second, r > 0);
        if (count % 10 == 0)
            in_.skipline();
    }
    if (contour->ringcount() == 0)
        return nullptr;
    // Only a contour that is kept enters the contour lists of its lines.
    for (const tlinelink &link : contour->ring())
        if (link.line)
            link.line->addcontour(contour.get());
    if (area)
        contour->calcarea();
    return contour.release();
}

void tmapfilereader::readcontours()
{
    for (;;) {
        const std::string line = in_.readrest();
        if (trimblanks(line) == "$$$")
            break;
        const std::string name = line.substr(0, totdel::namecapacity);
        totdel *entry = nullptr;
        if (!map_.findotdel(name, entry))
            entry = map_.addotdel(name);
        entry->labelx = shifted(in_.readdouble(), shiftx_);
        entry->labely = shifted(in_.readdouble(), shifty_);
        in_.skipline();
        if (std::find(otdels_.begin(), otdels_.end(), entry) == otdels_.end())
            otdels_.push_back(entry);
        for (;;) {
            const std::string nameline = in_.readrest();
            if (trimblanks(nameline) == "$$")
                break;
            if (tcontour *c = readcontourrecord(tnewcontour(newpodcontour()), nameline, false)) {
                map_.insertcontour(entry, c);
                contours_.push_back(c);
            }
            pump();
        }
    }
    if (version_ >= "V5.61") {
        // Each region's contours go to the head of its list: they are filed
        // last to first, so that the lists keep the order of the file.
        std::vector<std::pair<tlovrajon *, thuntcontour *>> hunting;
        auto file = [&hunting] {
            for (auto it = hunting.rbegin(); it != hunting.rend(); ++it)
                it->first->addcontour(it->second);
            hunting.clear();
        };
        try {
            readhunting(hunting);
        } catch (...) {
            file();
            throw;
        }
        file();
    }
    linesbynumber_.clear();
}

void tmapfilereader::readhunting(std::vector<std::pair<tlovrajon *, thuntcontour *>> &hunting)
{
    for (;;) {
        const std::string regionline = in_.readrest();
        if (trimblanks(regionline) == "$$$")
            break;
        in_.skipline();
        for (;;) {
            const std::string nameline = in_.readrest();
            if (trimblanks(nameline) == "$$")
                break;
            thuntcontour *raw = newlovcontour();
            tcontour *c = readcontourrecord(tnewcontour(raw), nameline, true);
            if (!c)
                continue;
            const std::string id = trimblanks(nameline);
            raw->prefix = id.substr(0, 1);
            std::string rest = id.size() > 1 ? id.substr(1) : std::string(), field;
            nextfield(rest, '-', field);
            const std::size_t dot = field.find('.');
            raw->region = valint(field.substr(0, dot));
            raw->subnumber = dot == std::string::npos ? 0 : valint(field.substr(dot + 1));
            nextfield(rest, '-', field);
            raw->areanumber = valint(field);
            raw->contournumber = valint(rest);
            tlovrajon *region = nullptr;
            if (!map_.findlovrajon(raw->region, raw->subnumber, region))
                region = map_.addlovrajon(raw->region, raw->subnumber);
            hunting.emplace_back(region, raw);
            pump();
        }
    }
}

void tmapfilereader::readtexts()
{
    std::vector<std::size_t> filed(tafile::texttypecount, 0);
    int32_t t = in_.readint();
    in_.skipline();
    while (t >= 0) {
        for (;;) {
            const double x = in_.readdouble();
            const double y = in_.readdouble();
            if (x == -1 && y == -1)
                break;
            const float angle = tosingle(in_.readdouble() / degrees);
            const float spacing = in_.readsingle();
            int32_t placement = version_ >= "V5.56" ? in_.readint() : 0;
            if (placement < 0 || placement >= placementcount)
                placement = 0;
            ttextstyle style = defaulttextstyle();
            if (t == 0) {
                style.color = palettecolor(in_.readint());
                style.plotcolor = style.color;
                style.height = in_.readsingle();
                style.width = in_.readsingle();
                style.slant = tosingle(in_.readdouble() / degrees);
                style.angle2 = tosingle(in_.readdouble() / degrees);
                style.pen = 1;
                style.font = 1;
                if (version_ >= "V5.55") {
                    style.pen = static_cast<uint8_t>(in_.readint());
                    style.font = static_cast<uint8_t>(in_.readint());
                }
                style.swidth = style.width * mapscale() / 1000;
                style.sheight = style.height * mapscale() / 1000;
            }
            in_.skipline();
            const std::string string = in_.readrest();
            // A type beyond the table is read and not filed.
            if (t >= tafile::texttypecount)
                continue;
            ttext *raw = nullptr;
            newtext(raw, static_cast<uint8_t>(t));
            std::unique_ptr<ttext, ttextdisposer> text(raw);
            text->MoveTo(shifted(x, shiftx_), shifted(y, shifty_));
            text->SetAngle(angle);
            text->setspacing(spacing);
            text->setplacement(static_cast<uint8_t>(placement));
            text->settext(string);
            if (t == 0)
                *text->ownstyle() = style;
            text->CalcBounds();
            if (map_.inserttext(text.get(), static_cast<uint8_t>(t))) {
                texts_.push_back(text.release());
                ++filed[size_t(t)];
            }
        }
        in_.skipline();
        t = in_.readint();
        in_.skipline();
        pump();
    }
    for (int i = 0; i < tafile::texttypecount; ++i)
        if (filed[size_t(i)] > 0)
            reversehead<ttext>(map_.texts(uint8_t(i)), filed[size_t(i)]);
}

void tmapfilereader::readsigns()
{
    std::vector<std::size_t> filed(tafile::signnumbers, 0);
    int32_t n = in_.readint();
    in_.skipline();
    while (n >= 0) {
        for (;;) {
            const double x = in_.readdouble();
            const double y = in_.readdouble();
            if (x == -1 && y == -1) {
                in_.skipline();
                break;
            }
            const float angle = version_ >= "V5.52" ? in_.readsingle() : 0.0f;
            float scale = 1;
            const std::vector<std::string> more = words(in_.readrest());
            if (more.size() >= 2)
                scale = tosingle(tokenvalue<double>(more[1]));
            if (n >= tafile::signnumbers)
                continue;
            tsign *raw = nullptr;
            newsign(raw, static_cast<uint16_t>(n));
            std::unique_ptr<tsign, tsigndisposer> sign(raw);
            sign->MoveTo(shifted(x, shiftx_), shifted(y, shifty_));
            sign->SetAngle(angle);
            sign->setscale(scale);
            sign->CalcBounds();
            if (map_.insertsign(sign.get(), n)) {
                signs_.push_back(sign.release());
                ++filed[size_t(n)];
            }
        }
        n = in_.readint();
        in_.skipline();
        pump();
    }
    for (int i = 0; i < tafile::signnumbers; ++i)
        if (filed[size_t(i)] > 0)
            reversehead<tsign>(map_.signs(i), filed[size_t(i)]);
}

void tmapfilereader::readfractions()
{
    std::vector<std::size_t> filed(tafile::fractionkinds, 0);
    int32_t k = in_.readint();
    in_.skipline();
    while (k >= 0) {
        for (;;) {
            const double x = in_.readdouble();
            const double y = in_.readdouble();
            in_.skipline();
            if (x == -1 && y == -1)
                break;
            const std::string numerator = in_.readrest();
            const std::string denominator = in_.readrest();
            if (k >= tafile::fractionkinds)
                continue;
            tdrob *raw = nullptr;
            newdrob(raw);
            std::unique_ptr<tdrob, tdrobdisposer> label(raw);
            label->setnumerator(numerator);
            label->setdenominator(denominator);
            label->MoveTo(shifted(x, shiftx_), shifted(y, shifty_));
            if (map_.insertfraction(label.get(), static_cast<uint8_t>(k))) {
                fractions_.push_back(label.release());
                ++filed[size_t(k)];
            }
        }
        k = in_.readint();
        in_.skipline();
        pump();
    }
    for (int i = 0; i < tafile::fractionkinds; ++i)
        if (filed[size_t(i)] > 0)
            reversehead<tdrob>(map_.fractions(uint8_t(i)), filed[size_t(i)]);
}

// The block readers take the rest of the file through a text stream of their own.
void tmapfilereader::readblocks()
{
    std::istringstream rest(std::string(data_.substr(in_.position())));
    int32_t lines = 0;
    ttextreader reader(rest, lines);
    try {
        ReadBlockDefs(map_.blockdefs(), reader, map_.points());
        resolveblockrefs(map_.blockdefs());
        ReadBlocks(map_.blocks(), reader, tblocksource{map_.points(), map_.blockdefs()}, shiftx_, shifty_);
    } catch (...) {
        in_.addlines(lines);
        throw;
    }
    in_.addlines(lines);
}

bool tmapfilereader::readall(double x0, double y0)
{
    if (!header(x0, y0))
        return false;
    readlines();
    readcontours();
    if (version_ >= "V5.00")
        readtexts();
    if (version_ >= "V5.50")
        readsigns();
    if (version_ >= "V5.53")
        readfractions();
    if (version_ >= "V5.57")
        readblocks();
    progress_.finish();
    if (version_ <= "V5.57")
        fixups();
    return true;
}

// Width of a string in a text type's font and scaled width, as the old
// placement rule measured labels.
float labelwidth(std::string_view text, uint8_t type)
{
    const ttextstyle &s = texttypes()[type].style;
    return textstrwidth(s.font, text) * s.swidth * 0.9f - s.swidth / 4;
}

// Files up to V5.57 placed labels at their left end, texts at their lower-left
// corner and some signs at another insertion point. Only what this file
// brought is moved: an appended file leaves the map's own elements alone.
void tmapfilereader::fixups()
{
    auto labelshift = [](std::string_view name, std::string_view sample, uint8_t kind) {
        const tdrobtype &d = drobtypes()[kind];
        const float w1 = labelwidth(name, d.numtype);
        const float w2 = labelwidth(sample, d.dentype);
        return (w1 > w2 ? w1 : w2) / 2;
    };
    for (totdel *e : otdels_)
        e->labelx += labelshift(e->name, "100.0", 2);
    for (tcontour *c : contours_)
        c->labelx += labelshift(c->name, "10.0", 1);

    for (ttext *t : texts_) {
        const int type = t->texttype();
        if (t->placement() != 0 || type == 1 || (type >= 62 && type <= 66) || (type >= 74 && type <= 77))
            continue;
        const ttextstyle &s = t->style();
        const double s1 = s.swidth, s2 = s.sheight, h = t->spacing(), a = t->angle();
        const double w = 0.2 * s1 + (h + 1) * s1 * (textstrwidth(s.font, t->text()) - 0.4);
        const double x = t->x() + (w * std::cos(a) - s2 * std::sin(a)) / 2;
        const double y = t->y() + (w * std::sin(a) + s2 * std::cos(a)) / 2;
        t->MoveTo(tosingle(x), tosingle(y));
        t->setplacement(defaultplacement);
        t->CalcBounds();
    }

    for (tsign *s : signs_)
        for (const tsignoffset &o : signoffsets)
            if (o.number == s->number()) {
                const double a = s->angle();
                const double x = s->x() - (o.dx * std::cos(a) - o.dy * std::sin(a));
                const double y = s->y() - (o.dx * std::sin(a) + o.dy * std::cos(a));
                s->MoveTo(tosingle(x), tosingle(y));
                s->CalcBounds();
            }

    for (tdrob *d : fractions_) {
        const tdrobtype &type = drobtypes()[d->drobtype() < drobtypecount ? d->drobtype() : 0];
        const float w1 = labelwidth(d->numerator(), type.numtype);
        const float w2 = labelwidth(d->denominator(), type.dentype);
        d->MoveTo(d->x() + (w1 > w2 ? w1 : w2) / 2, d->y());
    }
}

// The cadastral files the project register keeps for the map.
void loadcadastres(tafile &map)
{
    tprojectservice *projects = projectservice();
    tcadastreservice *cadastre = cadastreservice();
    if (!projects || !cadastre)
        return;
    std::vector<tcadlocentry> entries;
    if (!projects->cadlocs(map.gs().code(), relativetodatadir(map.name), entries))
        return;
    for (const tcadlocentry &entry : entries) {
        std::unique_ptr<tafilec> file =
            cadastre->newafilec(map.owner, floatrect(1000, 1000, 0, 0), datafolder() + entry.source);
        if (!file)
            continue;
        file->setshown(entry.visible);
        if (tafilec *filed = map.cadastres().insert(std::move(file)))
            filed->setzeml(entry.eknm);
    }
}

void loadrasterini(tafile &map)
{
    const fs::path ini = findfile(changeext(map.name, ".ini"));
    std::error_code ec;
    // Without the companion the rasters of the parameters stay.
    if (!fs::is_regular_file(ini, ec))
        return;
    map.rasters().loadini(ini::IniFile(ini));
}

} // namespace

namespace
{

// The files of a folder, by name, sorted; nothing when it cannot be listed whole.
std::optional<std::vector<std::filesystem::path>> filesin(const std::filesystem::path &folder)
{
    std::vector<std::filesystem::path> names;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename());
    if (ec)
        return std::nullopt;
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

void tafile::undofailedopen(const std::string &previousname,
                            const std::optional<std::vector<std::filesystem::path>> &before)
{
    // What the reading made in the file's folder (the project tables its
    // header names) goes; the map takes its earlier name again, so that no
    // companion of the failed file is written when it goes.
    const std::filesystem::path file = findfile(name);
    gs().closetables();
    name = previousname;
    const auto now = filesin(file.parent_path());
    if (!before || !now)
        return;
    // Only the kinds of file a reading makes: tables with their memos and
    // indexes, and companions; anything else new in the folder is not ours.
    const auto ours = [](const std::filesystem::path &name) {
        const std::string extension = cp1251::uppercase(name.extension().string());
        return extension == ".DBF" || extension == ".DBT" || extension == ".MDX" || extension == ".INI" ||
               extension == ".ERRORS";
    };
    std::error_code ec;
    for (const std::filesystem::path &made : *now)
        if (made != file.filename() && ours(made) &&
            !std::binary_search(before->begin(), before->end(), made))
            std::filesystem::remove(file.parent_path() / made, ec);
}

bool tafile::open(const std::string &filename, tprogress *gauge, double x0, double y0, bool append)
{
    std::string data;
    if (!readwholefile(findfile(filename), data))
        return false;
    const uint8_t wasloaded = loaded;
    loaded = 0;
    const std::string previousname = name;
    std::optional<std::vector<std::filesystem::path>> before;
    if (!append) {
        before = filesin(findfile(filename).parent_path());
        name = filename;
    }
    tmapfilereader reader(*this, data, gauge, append);
    reader.lastview = lastview;
    reader.filename = filename;
    std::exception_ptr failure;
    try {
        if (!reader.readall(x0, y0)) {
            // A refused file changed nothing the painting depends on.
            loaded = wasloaded;
            if (!append)
                undofailedopen(previousname, before);
            return false;
        }
        if (!append)
            saved = 1;
    } catch (const tgeneralerror &e) {
        // The file's text is at fault: the line being read says where, the
        // last line when the reader ran past the end.
        const int64_t line = std::min(reader.linecounter() + 1, countlines(data));
        failure = std::make_exception_ptr(tmapfileerror(e.what(), std::max<int64_t>(line, 1)));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!append && csystem == -1) {
        static constexpr int32_t systems[] = {-1, -1, -1, 0, -1, 1, -1, 2, -1, 3};
        const int32_t zone = guessmapzone(extents, reader.candidatex, reader.candidatey);
        if (zone >= 0 && zone <= 9)
            csystem = systems[zone];
    }
    loaded = 1;
    calcareas(false);
    if (!append)
        lastview = reader.lastview;
    // A damaged companion is reported like a damaged map, after the rest of
    // the opening has run.
    try {
        loaderrmarkers(*this);
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    loadrasterini(*this);
    loadcadastres(*this);
    linkinnercontours();
    if (tprojectservice *projects = projectservice()) {
        projects->findproject(gs().code(), relativetodatadir(name), project);
        projid = project.projid;
    }
    if (failure) {
        if (!append)
            undofailedopen(previousname, before);
        std::rethrow_exception(failure);
    }
    // Last: the area pass and the cut-out linking look contours up, which
    // moves the current compartment.
    curotdel = otdels().count() > 0 ? otdels().at(0) : nullptr;
    curcontour = curotdel ? curotdel->contours : nullptr;
    return true;
}

bool tafile::addfile(const std::string &filename, tprogress *progress, double x0, double y0)
{
    if (!open(filename, progress, x0, y0, true))
        return false;
    markchanged();
    return true;
}
