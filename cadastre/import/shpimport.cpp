// The shapefile import of cadastral properties. Two attribute layouts are
// read: the district and identifier in fields of their own, or both in IDENT.
#include "cadastre/import/shpimport.h"

#include "cadastre/import/shpformat.h"

#include "cadastre/files/afilec.h"
#include "cadastre/register/zemltables.h"
#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/pointstore.h"
#include "foundation/progress.h"
#include "foundation/strutil.h"
#include "geodesy/cstransform.h"
#include "geodesy/transtable.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/lines.h"
#include "mapdoc/services/cadids.h"
#include "mapdoc/services/cadsvc.h"
#include "project/tables/projtables.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>

namespace
{

// The first layout names the district field with a Latin Z and Cyrillic rest.
const std::string ekattefield = std::string("Z") + std::string("ЕКАТТЕ"_w);

// The five attribute fields whose names differ between the layouts; the identifier and MESTNOST
// are named where they are read.
struct tlayoutfields {
    const char *vtnew, *vt, *vs, *ntpnew, *ntp;
};
// Entry 0 belongs to the layout with a district field of its own, entry 1 to the one with IDENT.
// layout_ counts from 1, hence the layouts[layout_ - 1] in recordcontour.
constexpr tlayoutfields layouts[2] = {
    {"VTN", "VTZ", "VS", "NTPN", "NTPZ"},
    {"VIDT", "VIDTOLD", "VIDS", "NTP", "NTPOLD"},
};

// The text up to its first ".".
std::string firsttoken(const std::string &text)
{
    // "12345.10.7" gives "12345"; without a "." find returns npos and substr keeps the whole text.
    return text.substr(0, text.find('.'));
}

// A whole number of a field; a text that is none is an error.
int32_t integerof(const std::string &text)
{
    const std::string t = trimblanks(text);
    if (t.empty())
        return 0;
    // strtod sets errno on a range error but never clears it, so an old value would reject a good
    // number.
    errno = 0;
    char *end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    // The whole text must be used up, and the bound of 2e9 keeps the cast below within int32_t. A
    // fraction is cut off by that cast: "3.70" gives 3.
    if (end == t.c_str() || *end != '\0' || errno != 0 || !std::isfinite(v) || std::fabs(v) > 2e9)
        throw std::runtime_error(" " + t);
    return int32_t(v);
}

// A code read as text: blanks trimmed, anything that is no number gives 0.
int32_t codeof(const std::string &text)
{
    try {
        return integerof(text);
    } catch (const std::exception &) {
        return 0;
    }
}

} // namespace

// ---- into a cadastral map file

tshpafilecimport::tshpafilecimport(cadfiles::tafilec &file, const std::string &shapefile)
    : tshpreader(shapefile), file_(file)
{
    // Without a .prj the shapefile is taken to be in UTM zone 35.
    source_ = csystem() == -1 ? 9 : csystem();
    // With equal systems transform_ stays false and convertshape only takes off the origin.
    if (source_ != file_.csystem()) {
        const tcstransform *cell = transtables().cell(source_, file_.csystem());
        transform_ = cell && cell->canconvert();
    }
}

// points_ is one buffer that each shape overwrites. After false it is only partly filled, so
// addpart must not be called for that shape.
bool tshpafilecimport::convertshape(const tshppolygon &shape)
{
    points_.resize(shape.points.size());
    for (size_t i = 0; i < shape.points.size(); ++i) {
        tmapxy p{shape.points[i].x, shape.points[i].y};
        if (transform_ && !transformpoint(source_, file_.csystem(), p)) {
            // Stored at the origin it would be a wrong boundary: the shape is left out.
            char where[96];
            std::snprintf(where, sizeof where, " %.3f %.3f", shape.points[i].x, shape.points[i].y);
            report("recno=" + std::to_string(currentrecord() + 1) + " point " + std::to_string(i + 1) + where +
                   " cannot be transformed; the shape is left out");
            ++untransformed_;
            return false;
        }
        // The origin is taken off in double, before the narrowing: near 8500000 neighbouring
        // floats lie a whole unit apart, near 12000 about a thousandth.
        points_[i].x = float(p.x - file_.originx);
        points_[i].y = float(p.y - file_.originy);
    }
    return true;
}

tline *tshpafilecimport::addpart(const tshppolygon &shape, int32_t part)
{
    tline *line = file_.newline();
    tpointstore &store = file_.pointstore();
    // The part's points follow each other in the store.
    line->firstpoint = store.count();
    // One less than firstpoint marks a line without points, and it stays so when the part is
    // empty.
    line->lastpoint = line->firstpoint - 1;
    // parts holds one entry more than there are parts, the last being the number of points. With
    // parts {0, 5, 9} part 1 takes points 5 to 8, and the last part needs no case of its own.
    for (int32_t i = shape.parts[size_t(part)]; i < shape.parts[size_t(part) + 1]; ++i)
        line->lastpoint = store.add(points_[size_t(i)].x, points_[size_t(i)].y);
    line->calcbounds();
    return line;
}

// ---- the properties

tshpcadimport::tshpcadimport(cadfiles::tafilec &file, const std::string &shapefile,
                             tdistrictcheck indistricts)
    : tshpafilecimport(file, shapefile), indistricts_(std::move(indistricts))
{
    // readall then moves the attribute table along with the shapes, so that fieldtext answers for
    // the shape being added.
    movecursor = true;
}

void tshpcadimport::addpolyline(const tshppolygon &shape)
{
    // Polylines are taken without a look at the district, and each part is filed as a line of its
    // own.
    if (!convertshape(shape))
        return;
    for (int32_t part = 0; part < shape.numparts; ++part)
        file_.addline(addpart(shape, part), 0);
}

void tshpcadimport::addpolygon(const tshppolygon &shape)
{
    // The district comes first: a property of a foreign district is neither converted nor counted
    // as untransformed. districtof also makes the district current, which the use of currentzeml
    // and layer_ below relies on.
    if (!districtof() || !convertshape(shape))
        return;
    for (int32_t ring = 0; ring < shape.numparts; ++ring) {
        tline *line = addpart(shape, ring);
        line->number = currentrecord();
        file_.addline(line, 2);
        // Ring 0 is taken as the outer ring by its position; the winding is not examined.
        if (ring > 0) {
            // A hole stays a boundary line; it is no property of its own.
            report(std::to_string(ring) + "," + padleft("0", 10));
            continue;
        }
        auto *contour = new tcadcontour();
        contour->contourkind = file_.currentzeml()->layerindex(layer_ ? layer_->name() : std::string());
        // A placeholder until recordcontour sets the name from the attributes.
        contour->name = padleft("0", 10);
        contour->appendlink(line, true);
        line->addcontour(contour);
        contour->calcbounds();
        contour->calcarea();
        report(std::to_string(ring) + "," + contour->name);
        // Filed once, under its own name, by recordcontour: filed first under
        // "0", the first place of its layer, it would shift the layer's whole
        // list in and out again for every property.
        contour->centroid(contour->labelx, contour->labely);
        file_.currentobject = contour;
        contour->calcarea();
        // Exceptions derived from std::exception are caught and shown inside recordcontour, so a
        // bad attribute does not end the reading of the shapes that follow.
        recordcontour(*contour);
    }
}

std::string tshpcadimport::missingfields() const
{
    // The presence of the district field alone picks the layout. A table with neither layout, or
    // no table at all, is therefore measured against the second one and reports its seven names.
    const bool first = hasfield(ekattefield);
    const tlayoutfields &f = layouts[first ? 0 : 1];
    std::vector<std::string> needed = {first ? "KADIDENT" : "IDENT", f.vtnew, f.vt, f.vs, f.ntpnew, f.ntp,
                                       "MESTNOST"};
    if (first)
        needed.insert(needed.begin(), ekattefield);
    std::string missing;
    for (const std::string &name : needed)
        if (!hasfield(name))
            missing += (missing.empty() ? "" : ", ") + name;
    return missing;
}

std::string tshpcadimport::districttext()
{
    // layout_ starts at 1 and drops to 2 for the rest of the import the first time the district
    // field cannot be read. A failure to read IDENT is not caught here and goes to the caller.
    if (layout_ == 1) {
        try {
            return trimblanks(fieldtext(ekattefield));
        } catch (const std::exception &) {
            layout_ = 2;
        }
    }
    return trimblanks(firsttoken(fieldtext("IDENT")));
}

std::string tshpcadimport::identifiertext()
{
    // Relies on layout_, which districttext settles; call that one first for the record.
    return trimblanks(fieldtext(layout_ == 1 ? "KADIDENT" : "IDENT"));
}

void tshpcadimport::makecurrent(const std::string &ekatte)
{
    // A change is seen by comparing the current district before and after setzeml. The test of
    // layer_ covers the first call, when the file may already have this district current but no
    // layer has been taken from it yet.
    const cadfiles::tzeml *before = file_.currentzeml();
    file_.setzeml(ekatte);
    if (file_.currentzeml() == before && layer_)
        return;
    layer_ = file_.currentzeml() ? &file_.currentzeml()->layer(1) : nullptr;
    nextlocality_ = 1;
}

bool tshpcadimport::districtof()
{
    // A failure to read the district ends the reading.
    const std::string text = districttext();
    // Neighbouring properties mostly share a district, so the last accepted one is remembered and
    // not looked up again. A refused district is not remembered, and an empty text is put to
    // indistricts_ each time.
    if (!lastdistrict_.empty() && text == lastdistrict_)
        return true;
    if (!indistricts_ || !indistricts_(text))
        return false;
    makecurrent(text);
    // Remembered only after makecurrent has returned; were it set earlier, an exception there
    // would leave a district accepted that is not current.
    lastdistrict_ = text;
    return true;
}

int32_t tshpcadimport::localitycode(const std::string &name)
{
    // The caller must have made sure that the current district has tables, as recordcontour does
    // before it comes here.
    cadreg::tmedbfile &me = file_.currentzeml()->tables()->me;
    int32_t code = 0;
    if (me.findcode(name, code))
        return code;
    std::string held;
    const auto taken = [&](int32_t c) { return me.getname(c, held); };
    // A free code is used as it is. If it is taken, the run of taken codes is passed, and the
    // search goes on from the next full thousand: with nextlocality_ 1 and codes 1 to 42 held,
    // code stops at 43, becomes 1000, and is used if free; the next new name then tries 1001.
    code = nextlocality_;
    if (taken(code)) {
        while (taken(code))
            ++code;
        code = (code / 1000 + 1) * 1000;
        while (taken(code))
            ++code;
    }
    // Once stored, the name is found by findcode above, so later properties of the same locality
    // share the code.
    me.putname(code, name);
    nextlocality_ = code + 1;
    return code;
}

void tshpcadimport::recordcontour(tcontour &contour)
{
    try {
        // A contour that already lies in a layer is taken out before its name changes, then filed
        // again below.
        if (contour.layer)
            file_.deletecontour(&contour, false);
        const std::string district = districttext();
        std::string id = identifiertext();
        // The EKATTE token goes; region.property[.building[.unit]] remains.
        const size_t dot = id.find('.');
        // "12345.10.7.2" becomes "10.7.2"; an identifier without a "." becomes empty.
        id = dot == std::string::npos ? std::string() : id.substr(dot + 1);
        int32_t unit = 0;
        contour.name = cadidtonomketext(id, unit);
        contour.unit = uint16_t(unit);

        // addcontour is given no district, so the right one must be current before the call; the
        // register tables below are taken from it too.
        makecurrent(district);
        file_.addcontour(1, &contour);
        if (contour.ringcount() > 0 && contour.ringline(0)) {
            tline *boundary = contour.ringline(0);
            // addpolygon filed this line under 2; as the boundary of a recorded property it moves
            // to 154.
            file_.removeline(boundary);
            file_.addline(boundary, 154);
            // The line is in the file again, so no deleted mark may remain from its removal.
            boundary->deleted = 0;
        }

        // Without tables the property keeps its contour and name but gets no register row.
        cadreg::tzemltables *tables = file_.currentzeml()->tables();
        if (!tables)
            return;
        cadreg::timot rec;
        // Read first, so that an existing row keeps the values that are not set below.
        tables->ke.getimot(contour.name, rec);
        const tlayoutfields &f = layouts[layout_ - 1];
        // A text that is no number in one of these three fields throws to the catch below before
        // putimot: the contour stays filed, but its row is not written. The two codes after them
        // fall back to 0 instead.
        rec.ke.vtnew = integerof(fieldtext(f.vtnew));
        rec.ke.vt = integerof(fieldtext(f.vt));
        rec.ke.vs = integerof(fieldtext(f.vs));
        rec.ke.ntpnew = codeof(fieldtext(f.ntpnew));
        rec.ke.ntp = codeof(fieldtext(f.ntp));
        // Cut to 20 bytes before trimming, so that blanks left at the cut go as well.
        const std::string locality = trimblanks(fieldtext("MESTNOST").substr(0, 20));
        if (!locality.empty())
            rec.ke.mes = localitycode(locality);
        tables->ke.putimot(contour.name, rec);
        contour.calcarea();
    } catch (const std::exception &e) {
        // The Latin "e" is the message as users know it.
        showmsg(std::string("Грешeн SHP."_w) + e.what());
    }
}

// ---- the import

void cutoutsinside(tcadcontourlist &list, tprogress *progress)
{
    const int32_t n = list.count();
    std::vector<tfloatrect> boxes(size_t(std::max(n, 0)));
    std::vector<int32_t> unbounded;
    for (int32_t i = 0; i < n; ++i) {
        tcontour *c = list.at<tcontour>(i);
        // Earlier references and lists are emptied first, so that a second run does not add them
        // twice.
        if (c->cutlist)
            c->cutlist->disposeall();
        c->cutouts.clear();
        boxes[size_t(i)] = c->bounds;
        if (c->bounds.isempty())
            unbounded.push_back(i);
    }
    // (a, b): a lies inside b.
    std::vector<std::pair<int32_t, int32_t>> inside;
    // Both orders of a pair are put to this test, since two boxes that meet do not tell which
    // contour lies inside the other.
    const auto test = [&](int32_t a, int32_t b) {
        if (a != b && contourinside(*list.at<tcontour>(a), *list.at<tcontour>(b)))
            inside.emplace_back(a, b);
    };
    for (auto [i, j] : boxpairs(boxes)) {
        test(i, j);
        test(j, i);
    }
    // A contour without a box meets no other in the sweep: it is tried with all.
    for (int32_t e : unbounded)
        for (int32_t k = 0; k < n; ++k)
            if (!boxes[size_t(k)].isempty() || k > e) {
                // Two contours without boxes are tried once: with 2 and 5 both unbounded, the pair
                // is taken at e = 2, k = 5 and skipped at e = 5, k = 2. A contour is not paired
                // with itself either.
                test(e, k);
                test(k, e);
            }
    // Sorted by a, then by b, the pairs can be used up in one pass with next: (3,1), (0,2), (0,1)
    // become (0,1), (0,2), (3,1). The order found by the sweep thus leaves no trace in the result.
    std::sort(inside.begin(), inside.end());
    auto next = inside.begin();
    for (int32_t i = 0; i < n; ++i) {
        tcontour *a = list.at<tcontour>(i);
        for (; next != inside.end() && next->first == i; ++next) {
            tcontour *b = list.at<tcontour>(next->second);
            if (!a->cutlist)
                a->cutlist = new tcutlist();
            // The reference holds names, so the contours must have their final ones by now;
            // importshp calls this after readall.
            auto *ref = new tcutref(a->name, b->name);
            // A negative result means the list did not take the reference, which is then still
            // ours to delete.
            if (a->cutlist->insert(ref) < 0)
                delete ref;
            b->cutouts.push_back(a);
        }
        if (progress)
            progress->stepit();
    }
}

bool importshp(cadfiles::tafilec &file, const std::string &shapefile, tprogress *progress,
               const tdistrictcheck &indistricts)
{
    {
        tshpcadimport importer(file, shapefile, indistricts);
        // A system the reader cannot name would put every point elsewhere.
        if (importer.prjunknown()) {
            showmsg(std::string("Координатната система на шейпа не е позната (файлът .prj): шейпът не е въведен."_w));
            return false;
        }
        // Polygons become properties, whose register rows need the fields.
        const int32_t type = importer.shapetype();
        const bool polygons = type == shp::polygon || type == shp::polygonz || type == shp::polygonm;
        if (const std::string missing = polygons ? importer.missingfields() : std::string(); !missing.empty()) {
            showmsg(std::string("В таблицата на шейпа липсват полетата "_w) + missing +
                    std::string(": шейпът не е въведен."_w));
            return false;
        }
        // An originx of 0 stands for no origin yet; another value is kept. It must be settled
        // before readall, as convertshape takes it off each point. In the default case the corner
        // of the shapefile's box is cut to thousands: 312845.6 gives 312000.
        if (file.originx == 0) {
            switch (file.csystem()) {
            case 0:
            case 3:
                file.originx = 8500000, file.originy = 4600000;
                break;
            case 1:
            case 2:
                file.originx = 9500000, file.originy = 4600000;
                break;
            default:
                file.originx = std::trunc(importer.header().xmin / 1000) * 1000;
                file.originy = std::trunc(importer.header().ymin / 1000) * 1000;
            }
        }
        importer.readall(progress);

        // Properties lying inside others are cut out of them.
        for (const auto &zeml : file.zemls())
            cutoutsinside(zeml->layer(1).contours(), progress);
        if (importer.untransformed() > 0)
            showmsg(std::to_string(importer.untransformed()) +
                    std::string(" обекта от шейпа не са въведени: точки от тях не могат да бъдат "
                                "трансформирани (вж. "_w) +
                    importer.reportfile() + ")");
        // Comes after the reading, so that the new lines and contours count in the extents.
        file.calcextents(nullptr, false);
        file.source = "SHP";
    }
    // True also when readall broke off at a damaged record; what was read until then stays.
    return true;
}

void registershpimport(std::function<tafile *(tmapwindow *)> mapof)
{
    // mapof is captured by value because the stored function outlives this call.
    cadreaders().importshp = [mapof](::tafilec &abstract, const std::string &path, tprogress *progress,
                                     double &east, double &north) {
        auto *file = dynamic_cast<cadfiles::tafilec *>(&abstract);
        if (!file)
            return false;
        // east and north go both ways: they bring the caller's origin in and take back the one
        // importshp settled on. For another kind of file they are left as they were.
        file->originx = east;
        file->originy = north;
        // The map is looked up before the import because it supplies the file's system, which the
        // importer compares with the shapefile's as soon as it is constructed.
        tafile *map = mapof ? mapof(file->owner) : nullptr;
        // A new file takes the system of the map that will show it.
        if (map && file->csystem() < 0)
            file->setcsystem(map->csystem);
        // Stays null without a map or a project code; the check below then refuses every district
        // and no polygon is taken. It must live until importshp returns, as the check refers to
        // it.
        std::unique_ptr<tzedbfile> districts;
        if (map && map->gs().hascode())
            districts = std::make_unique<tzedbfile>(map->name, map->gs().code());
        const bool ok = importshp(*file, path, progress, [&](std::string_view ekatte) {
            return districts && districts->hasekatte(ekatte);
        });
        east = file->originx;
        north = file->originy;
        return ok;
    };
}
