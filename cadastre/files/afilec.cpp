// The cadastral map file object: filing, districts, opening and saving.
#include "cadastre/files/afilec.h"

#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/progress.h"
#include "foundation/strutil.h"
#include "foundation/undo.h"
#include "geodesy/csystem.h"
#include "layers/mapframe.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/texts.h"
#include "mapdoc/nomenclature/cadnom.h"
#include "mapdoc/raster/rasterlist.h"
#include "mapdoc/services/cadids.h"
#include "mapdoc/services/shellsvc.h"
#include "platform/ini/inifile.h"
#include "shell/sketchparams.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace cadfiles
{

namespace
{
// Pads on the left with zeros to five characters, so "123" becomes "00123" and an empty code
// "00000"; longer codes pass unchanged. Both setzeml and findzeml go through it, so a district is
// found whichever way its code was written.
std::string padcode(std::string_view ekatte)
{
    std::string code(ekatte);
    while (code.size() <= 4)
        code.insert(code.begin(), '0');
    return code;
}

// Without loaded tables, or for a type outside them, all sixteen bits come back, so an unknown
// line belongs to every level rather than to none.
uint16_t linerole(int32_t type)
{
    const auto &tables = cadnomstate().tables;
    return tables && type >= 0 && type < cadlinecount ? tables->lines[size_t(type)].layermask : 0xFFFF;
}

uint16_t textrole(int32_t style)
{
    const auto &tables = cadnomstate().tables;
    return tables && style >= 0 && style < cadtextcount ? tables->texts[size_t(style)].layermask : 0xFFFF;
}

// The error_code overload does not throw: when the time cannot be read, the present moment stands
// in for it.
std::time_t filetime(const std::string &name)
{
    std::error_code ec;
    const auto t = fs::last_write_time(name, ec);
    if (ec)
        return std::time(nullptr);
    return std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(t));
}

// The properties the line bounds, and whether they lie in different regions.
void countparcels(const tline &line, int32_t &count, bool &regionsdiffer)
{
    // Both results are set afresh, whatever the caller passed in. The regions go into a set, so
    // two properties of one region give count 2 and no difference, while properties of regions 1
    // and 2 give count 2 and a difference.
    count = 0;
    regionsdiffer = false;
    std::set<int64_t> regions;
    for (const tlinecontour *lc : line.contours()) {
        const auto *c = dynamic_cast<const tcontour *>(lc);
        if (!c || !ispropertycontour(*c))
            continue;
        ++count;
        regions.insert(contourregion(*c));
    }
    regionsdiffer = regions.size() > 1;
}
} // namespace

// The one shared set of readers and writer, built on first use. An entry may be empty, so the
// methods below test it before calling it.
tcadformats &cadformats()
{
    static tcadformats formats;
    return formats;
}

tcadthemepainter &cadthemepainter()
{
    static tcadthemepainter painter;
    return painter;
}

void tafilec::paintthemes(const bool &abort, trealcanvas &canvas)
{
    // While openfile reads, loaded is false, so a half-read map is not painted. The painter itself
    // may also be unset.
    if (!abort && loaded && visible && cadthemepainter())
        cadthemepainter()(abort, canvas, *this);
}

tafilec::tafilec(tmapwindow *owner, const tfloatrect &rect)
    : tafilecbase(""), owner(owner), mapframe_(std::make_unique<tmapframe>()),
      rasters_(std::make_unique<trasterlist>()),
      undo_(std::make_unique<tundohistory>(shellsettings().undocapacity)),
      insets_(std::make_unique<tinsetboxlist>(this))
{
    setextents(rect);
    fullextents_ = rect;
    scale = mapscale();
    tolerance = shellsettings().dopusk;
    filedate = std::time(nullptr);
}

tafilec::~tafilec()
{
    // An exception leaving a destructor would end the program, so whatever the companion file
    // throws is swallowed here. This has to come before the clearing below, since the districts
    // write their own choices.
    try {
        const std::string ini = ininame();
        // A file that never had a district has nothing to remember; a failed
        // open then leaves the folder as it was.
        if (!ini.empty() && !zemls_.empty() && !filelocked(ini)) {
            ini::IniFile file(ini);
            for (const auto &z : zemls_)
                z->writeini(file);
            file.writeinteger("SKICA", std::string("скица"_w), sketchparams().chosen);
            std::string error;
            file.save(error);
        }
    } catch (...) {
        // The companion only remembers choices; losing it loses no data.
    }
    // The inset list was given this file in the constructor, so it goes while the rest of the file
    // is still whole.
    insets_.reset();
    undo_.reset();
    // current_ only points into zemls_, which owns the districts; it is cleared first so that it
    // does not outlive them.
    current_ = nullptr;
    zemls_.clear();
    // The head is read again on each turn, and the line leaves the chain before it is disposed of,
    // so the loop does not step through a freed line.
    for (auto &bucket : lines_)
        while (tline *line = bucket.head) {
            bucket.remove(line);
            disposeline(line);
        }
    for (auto &tree : signtrees_)
        tree.done();
    // Tree and list hold the same pointers. The tree is finished first and the points are deleted
    // once, through the list.
    for (auto &bucket : points_) {
        bucket.tree.done();
        for (tpnt *p : bucket.list)
            delete p;
    }
}

// The companion lies beside the map under the same stem: "x/12345.a" gives "x/12345.ini". An
// unnamed file yields an empty string, which the destructor and readini take as nothing to do.
std::string tafilec::ininame() const
{
    if (name().empty())
        return {};
    return fs::path(name()).replace_extension(".ini").string();
}

std::string tafilec::ftype() const
{
    return source == "SHP" ? std::string("SHP") : std::string(".A");
}

// Returns false after the message, so that a caller can report a missing reader and fail in one
// statement.
bool tafilec::notbuilt(const std::string &name)
{
    showmsgdlg(std::string("Файлът "_w) + name +
                   std::string(" не може да бъде прочетен: програмата още не чете този вид файлове."_w),
               mtError, mbOK, 0);
    return false;
}

// Chooses the reader by the extension, compared in upper case. Success is told by the return value
// alone: loaded is false during the reading but becomes true again even after a failure.
bool tafilec::openfile(const std::string &name, tprogress *progress, bool flag)
{
    const std::string ext = cp1251::uppercase(fs::path(name).extension().string());
    loaded = false;
    bool result = false;
    if (ext == ".A" || ext == ".BAK" || ext == ".REC") {
        setfilename(name);
        result = cadformats().reada ? cadformats().reada(*this, name, progress) : notbuilt(name);
    } else if (ext == ".CAD") {
        result = opencad(name, progress, false, false);
    } else if (ext == ".ZEM") {
        result = openzem(name, progress, flag);
    } else if (ext == ".DXF") {
        result = opendxf(name, progress);
    } else {
        showmsgdlg(std::string("Грешен файл "_w) + ext, mtError, mbOK, 0);
    }
    loaded = true;
    return result;
}

// Reads the exchange file into this object and, unless quiet, takes the name of the .a file beside
// it and saves there at once. With quiet the name stays as it was and nothing is written, so
// keeping the result is up to the caller.
bool tafilec::opencad(const std::string &name, tprogress *progress, bool quiet, bool oldcadastre)
{
    if (!fs::exists(name)) {
        showmsgdlg(std::string("Файлът:"_w) + name + std::string(" не е намерен"_w), mtError, mbOK, 0);
        return false;
    }
    const std::string aname = fs::path(name).replace_extension(".a").string();
    if (!quiet)
        setfilename(aname);
    if (!cadformats().readcad)
        return notbuilt(name);
    const bool ok = cadformats().readcad(*this, name, progress, quiet, oldcadastre);
    if (ok && !quiet) {
        if (progress)
            progress->setcaption(std::string("Зaпазване..."_w));
        // The extents have grown with every element added during reading; the finished rectangle
        // is kept as the full view before saving.
        markchanged();
        fullextents_ = extents();
        save(aname, true);
    }
    return ok;
}

// Unlike opencad, this does not save: the map gets its .a name and is marked as changed, and
// writing it is left to the caller. It sets loaded itself, so a direct call works without
// openfile.
bool tafilec::openzem(const std::string &name, tprogress *progress, bool openlog)
{
    if (!fs::exists(name)) {
        showmsgdlg(std::string("Файлът:"_w) + name + std::string(" не е намерен"_w), mtError, mbOK, 0);
        return false;
    }
    setfilename(fs::path(name).replace_extension(".a").string());
    if (!cadformats().readzem)
        return notbuilt(name);
    const bool ok = cadformats().readzem(*this, name, progress, openlog);
    if (ok) {
        markchanged();
        loaded = true;
        fullextents_ = extents();
    }
    return ok;
}

bool tafilec::opendxf(const std::string &name, tprogress *)
{
    if (!fs::exists(name)) {
        showmsgdlg(std::string("Файлът:"_w) + name + std::string(" не е намерен"_w), mtError, mbOK, 0);
        return false;
    }
    setfilename(fs::path(name).replace_extension(".a").string());
    return false;
}

void tafilec::setfilename(std::string_view name)
{
    // An absolute, normalised name keeps pointing at the same file if the working directory
    // changes later, and removes parts such as "a/../".
    setname(fs::absolute(fs::path(name)).lexically_normal().string());
    // Each district is opened again under its own code with the new file name, since it was opened
    // for the old one.
    for (const auto &z : zemls_)
        z->open(z->ekatte(), this->name());
}

// Writes to a temporary file, moves the old file to .BAK if asked, then renames the new one into
// place. On failure the temporary file is removed, a message is shown and the state that marks the
// map as saved is left alone.
bool tafilec::save(const std::string &name, bool backup)
{
    if (readonly) {
        showmsgdlg(std::string("файлът "_w) + name + std::string(" не може да се записва."_w), mtError, mbOK,
                   0);
        return false;
    }
    if (!cadformats().writea) {
        showmsgdlg(std::string("Файлът "_w) + name +
                       std::string(" не може да бъде записан: програмата още не записва този вид файлове."_w),
                   mtError, mbOK, 0);
        return false;
    }
    // Written beside the old file first: a failed write leaves the old one whole.
    const std::string temp = name + ".~new";
    std::error_code ec;
    const bool written = cadformats().writea(*this, temp);
    if (!written) {
        fs::remove(temp, ec);
        showmsgdlg(std::string("файлът "_w) + name + std::string(" не може да се записва."_w), mtError, mbOK,
                   0);
        return false;
    }
    const std::string bak = fs::path(name).replace_extension(".BAK").string();
    bool movedaside = false;
    // On a first save there is nothing to move aside. An earlier .BAK is removed beforehand to
    // free the name; the result that counts is that of the rename, which overwrites ec.
    if (backup && fs::exists(name, ec)) {
        fs::remove(bak, ec);
        fs::rename(name, bak, ec);
        movedaside = !ec;
    }
    // ec carries the outcome of moving the old file aside: if that failed, the new file must not
    // take its place. Without a backup, this rename replaces the old file directly.
    if (!ec)
        fs::rename(temp, name, ec);
    if (ec) {
        // The old file goes back where it was.
        if (movedaside)
            fs::rename(bak, name, ec);
        fs::remove(temp, ec);
        showmsgdlg(std::string("файлът "_w) + name + std::string(" не може да се записва."_w), mtError, mbOK,
                   0);
        return false;
    }
    // Taken after the rename, so that filedate is the time of the file now lying under this name.
    filedate = filetime(name);
    calcareas(true);
    saved_ = true;
    return true;
}

// Only districts already in zemls_ receive their choices, so call this after they have been
// created. A missing companion is normal and changes nothing.
void tafilec::readini()
{
    const std::string ini = ininame();
    std::error_code ec;
    if (ini.empty() || !fs::exists(ini, ec))
        return;
    const ini::IniFile file(ini);
    for (const auto &z : zemls_)
        z->readini(file);
}

// Makes the district current, creating it if it is not there yet; a second call with the same code
// adds nothing.
void tafilec::setzeml(std::string_view ekatte)
{
    if (findzeml(ekatte))
        return;
    const std::string code = padcode(ekatte);
    auto z = std::make_unique<tzeml>(code, this);
    tzeml *made = z.get();
    // The districts stay sorted by code. The zero padding makes text order agree with number order
    // for codes of up to five digits: "00123" comes before "12345", while "123" would come after
    // it.
    const auto at = std::lower_bound(zemls_.begin(), zemls_.end(), made->ekatte(),
                                     [](const auto &a, const std::string &k) { return a->ekatte() < k; });
    zemls_.insert(at, std::move(z));
    current_ = made;
    currentobject = made->layer(1).first();
    markchanged();
}

// More than a query: success also makes the district current. When nothing is found, current_
// stays as it was.
bool tafilec::findzeml(std::string_view ekatte)
{
    const std::string code = padcode(ekatte);
    for (const auto &z : zemls_)
        if (z->ekatte() == code) {
            current_ = z.get();
            return true;
        }
    return false;
}

// Layers are numbered from 1. Success moves current_ to the layer's district, as index means
// nothing without it; on failure both stay untouched.
bool tafilec::findlayer(std::string_view name, int32_t &index)
{
    for (const auto &z : zemls_)
        for (int32_t i = 1; i <= z->layercount(); ++i)
            if (z->layer(i).name() == name) {
                current_ = z.get();
                index = i;
                return true;
            }
    return false;
}

tzemllayer *tafilec::addlayer(std::string_view name)
{
    // The first five characters of a layer's name are its district's code. After this call
    // current_ is set, which the lines below rely on.
    setzeml(name.substr(0, 5));
    // A district always holds its six layers: the one of that name, else the last.
    for (int32_t i = 1; i <= current_->layercount(); ++i)
        if (current_->layer(i).name() == name)
            return &current_->layer(i);
    return &current_->layer(current_->layercount());
}

bool tafilec::findpropertycontour(std::string_view ekatte, int64_t region, int64_t property,
                                  tcontour *&contour)
{
    if (!findzeml(ekatte))
        return false;
    // The layer is ordered by identifier, and a property and its buildings
    // share the identifier's first eight characters, the property's own first.
    const tcadcontourlist &list = current_->layer(1).contours();
    const std::string key = makenomketext(region, property, 0);
    constexpr std::size_t shared = 8;
    // Finds the first position whose name is not below the key; the half-open range from low to
    // high always contains the answer. With five contours, of which the first three are smaller,
    // low and high go 0-5, 3-5, 3-4, 3-3, and the search ends at 3.
    int32_t low = 0, high = list.count();
    while (low < high) {
        const int32_t mid = low + (high - low) / 2;
        if (list.at<tcontour>(mid)->name < key)
            low = mid + 1;
        else
            high = mid;
    }
    // The shared prefix only says where to stop; the match is decided by the region and property
    // numbers. contour is written only when one is found.
    for (int32_t i = low; i < list.count(); ++i) {
        tcontour *c = list.at<tcontour>(i);
        if (c->name.compare(0, shared, key, 0, shared) != 0)
            break;
        if (contourregion(*c) == region && contourproperty(*c) == property) {
            contour = c;
            return true;
        }
    }
    return false;
}

// Only ever enlarges the extents, and empty bounds leave them alone. Removing an element does not
// shrink them; calcextents works them out anew.
void tafilec::widen(const tfloatrect &bounds)
{
    tfloatrect e = extents();
    if (!bounds.isempty())
        e.unionwith(bounds);
    setextents(e);
}

// Files the line under its type and gives it that type's level mask. The type is used as an index
// without a check, so the caller must pass a valid one. The bounds must be computed before widen
// reads them.
void tafilec::addline(tline *line, uint8_t linetype)
{
    line->linetype = linetype;
    lines_[linetype].insert(line);
    line->levelmask = linerole(linetype);
    line->calcbounds();
    markchanged();
    widen(line->bounds);
}

// Differs from addline in keeping the level mask the line already carries, and in putting the line
// at the end of its chain.
void tafilec::appendline(tline *line, uint8_t linetype)
{
    line->linetype = linetype;
    lines_[linetype].append(line);
    line->calcbounds();
    markchanged();
    widen(line->bounds);
}

bool tafilec::addsign(tsign *sign, int32_t number)
{
    if (number < 0 || number >= signcount)
        number = 2;
    sign->setnumber(uint16_t(number));
    // The tree returns the element it holds: another pointer than the one passed means an equal
    // sign is already there. The new one then enters no list, and the caller still has to deal
    // with it.
    if (signtrees_[size_t(number)].insert(sign) != sign)
        return false;
    signs_[size_t(number)].pushfront(sign);
    sign->CalcBounds();
    markchanged();
    widen(sign->bounds);
    return true;
}

void tafilec::addtext(ttext *text, int32_t style)
{
    // An unknown style becomes 1. The text's own type is then brought into line with the list it
    // goes to, because removetext looks for it by that type.
    if (style < 0 || style >= textstylecount)
        style = 1;
    if (style != text->texttype())
        text->settexttype(uint8_t(style));
    texts_[size_t(style)].pushfront(text);
    text->CalcBounds();
    markchanged();
    widen(text->bounds);
}

bool tafilec::addpoint(tpnt *point, int32_t bucket)
{
    if (bucket < 0 || bucket >= pointbuckets)
        bucket = 2;
    tpointbucket &b = points_[size_t(bucket)];
    // As with signs, false means an equal point is already in the bucket, and the rejected one
    // stays with the caller.
    if (b.tree.insert(point) != point)
        return false;
    b.list.push_back(point);
    point->CalcBounds();
    markchanged();
    widen(point->bounds);
    return true;
}

void tafilec::addcontour(int32_t layerindex, tcontour *contour)
{
    // Without a current district the contour is silently not taken, so setzeml or findzeml must
    // come first.
    if (!current_)
        return;
    tzemllayer &layer = current_->layer(std::clamp(layerindex, 1, zemllayercount));
    contour->layer = &layer;
    // The kind of a cadastral contour is the index of its layer.
    contour->contourkind = layer.kind();
    contour->cadword = zemllayerkind(layer.kind()).rolemask;
    // A file lists each layer's contours in their order: one comparison with
    // the last files them where the search would.
    tcadcontourlist &list = layer.contours();
    // The comparison is strict: a contour with the same key as the last one goes through insert,
    // as does one out of order.
    const int32_t n = list.count();
    if (n > 0 && list.compare(list.itemkey(list.at<tcontour>(n - 1)), list.itemkey(contour)) < 0)
        list.insertat(n, contour);
    else
        list.insert(contour);
    contour->calcbounds();
    markchanged();
    widen(contour->bounds);
}

// Drops the file's loose pointers to an element about to go. It must run before the element is
// freed.
void tafilec::forget(const tgobject *element)
{
    if (found_ == element)
        found_ = nullptr;
    if (currentobject == element)
        currentobject = nullptr;
}

// Takes the line out of its chain without freeing it; unlinkcontour calls disposeline afterwards.
// linetype must still be the one it was filed under, as it selects the chain.
void tafilec::removeline(tline *line)
{
    forget(line);
    lines_[line->linetype].remove(line);
    line->deleted = 1;
    markchanged();
}

void tafilec::removetext(ttext *text)
{
    forget(text);
    texts_.at(text->texttype()).unlink(text);
    markchanged();
}

void tafilec::removefromlayer(tcontour *contour)
{
    if (contour->layer)
        contour->layer->contours().remove(contour);
    markchanged();
}

void tafilec::unlinkcontour(tcontour *contour, bool removelines)
{
    bool disposed = false;
    // A line may run twice through a ring; each is taken once.
    std::vector<tline *> lines;
    for (const tlinelink &link : contour->ring())
        if (link.line && std::find(lines.begin(), lines.end(), link.line) == lines.end())
            lines.push_back(link.line);
    for (tline *line : lines) {
        // The other contours are copied out first, since clearcontours empties the very list being
        // read.
        std::vector<tlinecontour *> kept;
        for (tlinecontour *c : line->contours())
            if (c != contour)
                kept.push_back(c);
        line->clearcontours();
        for (auto it = kept.rbegin(); it != kept.rend(); ++it)
            line->addcontour(*it);
        // Asked only after this contour has been taken off the line, so the answer depends on the
        // contours that remain: a border shared with a neighbouring area stays.
        if (removelines && !line->bordersarea() && !line->deleted) {
            removeline(line);
            disposeline(line);
            disposed = true;
        }
    }
    // The ring would point at lines that are gone.
    if (disposed)
        contour->clearring();
    markchanged();
}

// Works in a fixed order: pointers, table record, layer, then lines. The table is reached through
// the contour's layer, so it is updated before the contour leaves it. Without removelines the
// lines go on listing this contour.
void tafilec::deletecontour(tcontour *contour, bool removelines)
{
    forget(contour);
    if (!readonly && !isunitcontour(*contour) && contour->layer)
        if (auto *table = dynamic_cast<timotadapter *>(contour->layer->propertytable())) {
            cadreg::timot rec;
            if (table->table().getimot(contour->name, rec)) {
                // The property's record stays in the table under the same identifier, with only
                // its area set to zero.
                rec.area = 0;
                table->table().putimot(contour->name, rec);
            }
        }
    removefromlayer(contour);
    if (removelines)
        unlinkcontour(contour, true);
}

void tafilec::calcextents(const std::function<bool(const tgobject &)> *filter, bool box)
{
    tfloatrect e;
    // The rectangle starts inside out, so the first point taken sets all four sides.
    e.Left = e.Top = 1e30f;
    e.Right = e.Bottom = -1e30f;
    const auto take = [&](const tgobject &o) { return !filter || (*filter)(o); };
    for (auto &bucket : lines_)
        for (tline *l = bucket.head; l; l = l->next) {
            l->calcbounds();
            if (take(*l) && !l->bounds.isempty())
                e.unionwith(l->bounds);
        }
    for (auto &bucket : points_)
        for (tpnt *p : bucket.list)
            if (take(*p)) {
                if (box) {
                    p->CalcBounds();
                    e.unionwith(p->bounds);
                } else {
                    e.extend(float(p->x), float(p->y));
                }
            }
    for (auto &bucket : texts_)
        for (ttext *t : bucket)
            if (take(*t) && (!filter || !t->text().empty())) {
                e.extend(t->x(), t->y());
                if (box) {
                    t->CalcBounds();
                    e.extend(t->x(), t->bounds.Bottom);
                }
            }
    for (auto &bucket : signs_)
        for (tsign &s : bucket)
            if (take(s)) {
                if (box) {
                    s.CalcBounds();
                    e.unionwith(s.bounds);
                } else {
                    e.extend(s.x(), s.y());
                }
            }
    for (const auto &z : zemls_)
        for (int32_t i = 1; i <= z->layercount(); ++i) {
            const tcadcontourlist &list = z->layer(i).contours();
            for (int32_t k = 0; k < list.count(); ++k) {
                const tcontour *c = list.at<tcontour>(k);
                if (!take(*c))
                    continue;
                // Only label points are taken from contours; their outlines are made of lines,
                // which were covered above.
                e.extend(c->labelx, c->labely);
                // Buildings and properties in the first layer carry further positions. An x within
                // 0.1 of zero counts as not set; taking it would stretch the extents to the
                // origin.
                if (i == 1) {
                    if (isbuildingcontour(*c) && std::abs(c->cadx1) > 0.1f)
                        e.extend(c->cadx1, c->cady1);
                    if ((isbuildingcontour(*c) || ispropertycontour(*c)) && std::abs(c->cadx2) > 0.1f)
                        e.extend(c->cadx2, c->cady2);
                }
            }
        }
    // Nothing was taken, so the rectangle is still inside out; a plain square of 1000 gives the
    // view something to show.
    if (e.isempty())
        e = floatrect(0, 0, 1000, 1000);
    setextents(e);
}

void tafilec::setlevels(bool reset, tprogress *progress)
{
    if (progress) {
        progress->setcaption(std::string("Определяне на нивата"_w));
        progress->setrange(linecount() + contourcount());
    }
    for (int32_t type = 0; type < linetypecount; ++type)
        for (tline *l = lines_[size_t(type)].head; l; l = l->next) {
            if (reset && type >= 1) {
                // The mask is rebuilt from the table, but bit 0x10 is the line's own and survives:
                // role 0x04 with old mask 0x13 gives 0x14. A result of zero is not stored, so the
                // old mask stays. Type 0 is not reset.
                const uint16_t role = uint16_t(linerole(type) | (l->levelmask & 0x10));
                if (role != 0)
                    l->levelmask = role;
            }
            if (l->levelmask & 0x04) {
                int32_t count = 0;
                bool differ = false;
                countparcels(*l, count, differ);
                // A line with bit 0x04 also gets 0x08 when it bounds exactly one property or
                // separates regions, so 0x14 becomes 0x1C. Between two properties of one region
                // nothing is added.
                if (count == 1 || differ)
                    l->levelmask |= 0x08;
            }
            if (progress)
                progress->stepit();
        }
    for (int32_t style = 1; style < textstylecount; ++style)
        for (ttext *t : texts_[size_t(style)])
            t->setlevelmask(textrole(style));
}

// Turns the references around: each contour names the ones it is cut from, and afterwards each of
// those lists the contours cut from it. Calling it again gives the same result.
void tafilec::linkcuts()
{
    for (const auto &z : zemls_)
        for (int32_t i = 1; i <= z->layercount(); ++i) {
            tzemllayer &layer = z->layer(i);
            tcadcontourlist &list = layer.contours();
            // The whole layer is cleared before any link is made. Clearing within the second loop
            // would wipe links already given to a contour further on.
            for (int32_t k = 0; k < list.count(); ++k)
                list.at<tcontour>(k)->cutouts.clear();
            for (int32_t k = 0; k < list.count(); ++k) {
                tcontour *c = list.at<tcontour>(k);
                if (isbuildingcontour(*c) || !c->cutlist)
                    continue;
                for (int32_t j = 0; j < c->cutlist->count(); ++j) {
                    tcontour *parent = nullptr;
                    // Targets are looked up in the same layer only. One that is not found is
                    // skipped, and a contour naming itself does not become its own cutout.
                    if (layer.find(c->cutlist->at<tcutref>(j)->target(), parent, 0) && parent != c)
                        parent->cutouts.push_back(c);
                }
            }
        }
}

void tafilec::indexproperties(tpropertyindex &tree)
{
    for (const auto &z : zemls_) {
        const tcadcontourlist &list = z->layer(1).contours();
        for (int32_t k = 0; k < list.count(); ++k) {
            tcontour *c = list.at<tcontour>(k);
            if (!ispropertycontour(*c))
                continue;
            // The key is the corner of the bounds, so these must be fresh. Properties with the
            // same corner share one entry, and tree is added to, not emptied first.
            c->calcbounds();
            tree[{c->bounds.Left, c->bounds.Top}].push_back(c);
        }
    }
}

void tafilec::calcareas(bool write)
{
    for (const auto &z : zemls_)
        for (int32_t i = 1; i <= z->layercount(); ++i)
            z->layer(i).calcareas(write);
}

void tafilec::testtables(tprogress *caption)
{
    for (const auto &z : zemls_)
        z->test(caption);
}

void tafilec::guesssystem()
{
    const tfloatrect &e = extents();
    // The extents are kept relative to the origin, which is added back to get full coordinates.
    // The opposite corner is tried only when the first lies in no zone.
    int32_t zone = guess1970zone(tmapxy{e.Left + originx, e.Top + originy});
    if (zone == 0)
        zone = guess1970zone(tmapxy{e.Right + originx, e.Bottom + originy});
    // A negative system means it is not known yet. A zone already in the map frame wins over the
    // guess; 3, 5, 7 and 9 give systems 0 to 3, and any other leaves the system unknown.
    if (csystem_ < 0) {
        if (mapframe_->zone == 0)
            mapframe_->zone = zone;
        switch (mapframe_->zone) {
        case 3:
            csystem_ = 0;
            break;
        case 5:
            csystem_ = 1;
            break;
        case 7:
            csystem_ = 2;
            break;
        case 9:
            csystem_ = 3;
            break;
        default:
            break;
        }
    } else if (csystem_ <= 3 && mapframe_->zone == 0) {
        // The reverse of the table above: system 2 gives zone 3 + 2 * 2 = 7. A zone already set is
        // kept.
        mapframe_->zone = 3 + 2 * csystem_;
    }
}

int32_t tafilec::linecount() const
{
    int32_t n = 0;
    // The chains are walked on every call, so the cost grows with the map; take the number once
    // rather than in a loop.
    for (const auto &bucket : lines_)
        for (const tline *l = bucket.head; l; l = l->next)
            ++n;
    return n;
}

int32_t tafilec::textcount() const
{
    int32_t n = 0;
    for (const auto &bucket : texts_)
        n += int32_t(bucket.count());
    return n;
}

int32_t tafilec::contourcount() const
{
    int32_t n = 0;
    for (const auto &z : zemls_)
        for (int32_t i = 1; i <= z->layercount(); ++i)
            n += z->layer(i).contours().count();
    return n;
}

int32_t tafilec::signtotal() const
{
    int32_t n = 0;
    for (const auto &bucket : signs_)
        n += int32_t(bucket.count());
    return n;
}

int32_t tafilec::pointcount() const
{
    int32_t n = 0;
    for (const auto &bucket : points_)
        n += int32_t(bucket.list.size());
    return n;
}

} // namespace cadfiles
