/*
 * Keeps the program's one set of symbology tables in a single object built on first use, and
 * fills, rescales and clears it in place. Start-up settles the folders, names entries by number,
 * reads the default nomenclature file over them and derives sizes for scale 10000. Many sizes
 * exist twice, as a stored value and as an s-prefixed copy that setnomscale computes from it, so a
 * changed stored size needs a rescale. Higher layers join in through hooks, which may be empty and
 * are tested before each call.
 */
#include "mapdoc/nomenclature/nomtables.h"

#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/numtext.h"
#include "foundation/utils.h"
#include "mapdoc/nomenclature/nomfile.h"
#include "mapdoc/nomenclature/nomhooks.h"

#include <filesystem>
#include <memory>
#include <numbers>

namespace
{

// Rebuilds each entry at its own address, so no second whole table is needed as a temporary and
// references to entries still point at the same slots. Fields return to what the constructor gives
// them, whatever the type's assignment operator copies.
template <class T, size_t n> void clearinplace(std::array<T, n> &table)
{
    for (T &entry : table) {
        std::destroy_at(&entry);
        std::construct_at(&entry);
    }
}

// Values hold blue in the high byte and red in the low one, the order rgbcolor builds: 0xFF0000 is
// blue, 0x0000FF red.
constexpr std::array<tcolor, 16> palette = {
    0xFFFFFF, // white
    0xFF0000, // blue
    0x008000, // green
    0xFFFF80, // light cyan
    0x0000FF, // red
    0x8000FF, // rose
    0x000080, // dark red
    0x808080, // grey
    0x808080, // grey
    0xFF8000, // azure
    0x80FF00, // spring green
    0xFFFF00, // cyan
    0x8000FF, // rose
    0xFF00FF, // magenta
    0x00FFFF, // yellow
    0x000000, // black
};

} // namespace

void tnomtables::reset()
{
    clearinplace(linetypes);
    clearinplace(texttypes);
    clearinplace(signtypes);
    clearinplace(drobtypes);
    clearinplace(drobtypes2);
    clearinplace(pnttypes);
    pentable.fill(tpenentry{});
    labelheight = 0;
    firstuse = true;
    nompath.clear();
    tempfolder.clear();
    iswin9x = false;
    customcolors.clear();
}

// The reset runs on the new object directly, before the static is set; going through nomtables()
// there would re-enter its own initialisation.
tnomtables &nomtables()
{
    static const std::unique_ptr<tnomtables> tables = [] {
        auto t = std::make_unique<tnomtables>();
        t->reset();
        return t;
    }();
    return *tables;
}

tnomhooks &nomhooks()
{
    static tnomhooks hooks;
    return hooks;
}

tnomtype::tnomtype(const tnomtype &other) : tbaseobj()
{
    *this = other;
}

// The tbaseobj part is not assigned, so the target keeps its own. A field added to the type must
// be added here too, or copies lose it; the copy constructor also relies on this list.
tnomtype &tnomtype::operator=(const tnomtype &other)
{
    name = other.name;
    flag = other.flag;
    color = other.color;
    pen = other.pen;
    levelmask = other.levelmask;
    plotcolor = other.plotcolor;
    exchangecode = other.exchangecode;
    thickness = other.thickness;
    sthickness = other.sthickness;
    range = other.range;
    visible = other.visible;
    return *this;
}

void tnomtype::init(std::string_view newname, tcolor newcolor, tcolor newplotcolor, float size)
{
    name = newname;
    color = newcolor;
    plotcolor = newplotcolor;
    pen = 0;
    exchangecode = 0;
    thickness = size;
    sthickness = size;
    visible = 1;
    levelmask = alllevels;
    flag = 0;
    range = defaultrange;
}

// Leaves visible, levelmask, flag and range as they were, unlike init, which sets them all.
void tnomtype::initnumbered(int number)
{
    color = 0;
    plotcolor = 0;
    pen = 1;
    exchangecode = 0;
    thickness = defaultpenwidth;
    sthickness = defaultpenwidth;
    name = intstr(number, 4);
}

// The Bulgarian text means "has no name"; its leading blank separates it from the number, giving
// the same shape as nomentryname.
std::string blankentryname(int number)
{
    return intstr(number, 3) + std::string(" няма име"_w);
}

std::string nomentryname(int number, std::string_view text)
{
    return intstr(number, 3) + ' ' + std::string(text);
}

void numbernomtables()
{
    tnomtables &t = nomtables();
    for (int i = 0; i < linetypecount; ++i)
        t.linetypes[i].initnumbered(i);
    for (int i = 0; i < texttypecount; ++i)
        t.texttypes[i].initnumbered(i);
    for (int i = 0; i < signtypecount; ++i)
        t.signtypes[i].initnumbered(i);
    for (int i = 0; i < drobtypecount; ++i)
        t.drobtypes[i].initnumbered(i);
}

// Works from the stored sizes, never from the scaled ones, so repeated calls do not accumulate. At
// scale 10000 the factor is 10: a hatch of 2.5 becomes 25, and labelheight becomes 28.
void setnomscale(float scale)
{
    tnomtables &t = nomtables();
    const float a = scale / 1000.0f;
    enginevars().mapscale = scale;
    for (tlinetype &l : t.linetypes) {
        l.shatch = l.hatch * a;
        l.sinterval = l.interval * a;
        l.sdistance = l.distance * a;
        l.sfourth = l.fourth * a;
        l.sthickness = l.thickness * a;
    }
    for (tsigntype &s : t.signtypes) {
        s.sscale = s.scale * a;
        s.sthickness = s.thickness * a;
    }
    // Type 0 of texts and fractions: texts of type 0 carry their own style,
    // which their map document rescales.
    for (int i = 1; i < texttypecount; ++i) {
        ttexttype &x = t.texttypes[i];
        x.style.sheight = x.style.height * a;
        x.style.swidth = x.style.width * a;
        x.sthickness = x.thickness * a;
    }
    for (int i = 1; i < drobtypecount; ++i)
        t.drobtypes[i].sthickness = t.drobtypes[i].thickness * a;
    t.labelheight = 2.8f * scale / 1000.0f;
}

// Overwrites every entry of the five type tables and resets the pens. Scaled line and text style
// sizes are not set here, so setnomscale has to follow before they are used.
void nomfirstusedefaults()
{
    tnomtables &t = nomtables();
    resetpens();
    for (int i = 0; i < linetypecount; ++i) {
        tlinetype &l = t.linetypes[i];
        l.init(blankentryname(i), 0, 1, defaultpenwidth);
        l.kind = 1;
        l.hatch = l.interval = l.distance = l.fourth = 0;
        l.points = 0;
        l.transverse = 0;
        l.pen2 = 1;
    }
    for (int i = 0; i < texttypecount; ++i) {
        ttexttype &x = t.texttypes[i];
        x.init(blankentryname(i), 0, 1, defaultpenwidth);
        x.style.slant = std::numbers::pi_v<float> / 2;
        x.style.angle2 = 0;
        x.style.width = 1.0f;
        x.style.height = 1.0f;
        x.style.pen = 1;
        x.style.color = 0;
        x.style.plotcolor = 0;
        x.style.font = 1;
    }
    for (int i = 0; i < signtypecount; ++i) {
        tsigntype &s = t.signtypes[i];
        s.init(blankentryname(i), 0, 1, defaultpenwidth);
        s.symbol = 0;
        s.scale = 1.0f;
        s.font = 1;
    }
    for (int i = 0; i < drobtypecount; ++i) {
        tdrobtype &d = t.drobtypes[i];
        d.init(blankentryname(i), 0, 1, defaultpenwidth);
        d.kind = 0;
        d.numtype = 1;
        d.dentype = 1;
        d.linetype = 1;
    }
    for (int i = 0; i < drobtype2count; ++i) {
        tdrobtype2 &d = t.drobtypes2[i];
        d.init(blankentryname(i), 0, 1, defaultpenwidth);
        d.kind = 10;
        d.value1 = 10.0f;
        d.value2 = 0;
        d.byte1 = 0;
        d.byte2 = 4;
        d.value3 = 100;
    }
    t.firstuse = false;
}

// Values 0 to 15 are palette indexes, anything else is already a colour: 4 gives red, 16 stays 16.
// A colour of 0 therefore comes out white here, and black is index 15.
tcolor palettecolor(tcolor value)
{
    return value >= 0 && value < 16 ? palette[value] : value;
}

// Red takes the lowest byte: (255, 128, 0) gives 0x0080FF.
tcolor rgbcolor(uint8_t red, uint8_t green, uint8_t blue)
{
    return red | (green << 8) | (blue << 16);
}

// Pen numbers run from 0 to maxpen inclusive; others are ignored here, while penwidth and pencolor
// answer them with the default width and 0.
void setpen(int number, float width, uint8_t red, uint8_t green, uint8_t blue)
{
    if (number < 0 || number > maxpen)
        return;
    pentable()[number] = tpenentry{width, red, green, blue};
}

void resetpens()
{
    pentable().fill(tpenentry{});
}

float penwidth(int number)
{
    return number >= 0 && number <= maxpen ? pentable()[number].width : defaultpenwidth;
}

tcolor pencolor(int number)
{
    return number >= 0 && number <= maxpen ? pentable()[number].color() : 0;
}

void programdir()
{
    std::string folder = enginepath(programfolder());
    // Callers append a file name directly, so the folder must end in a separator; an empty one
    // becomes "/".
    if (folder.empty() || (folder.back() != '/' && folder.back() != '\\'))
        folder += '/';
    enginevars().workfolder = folder;
}

std::string temppath()
{
    std::error_code ec;
    // The error_code overload reports failure without throwing, which lets the fallback folder
    // take over.
    std::filesystem::path p = std::filesystem::temp_directory_path(ec);
    std::string folder = ec ? std::string("/tmp") : enginepath(p);
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    if (folder.size() > 260)
        folder.resize(260);
    return folder;
}

// Needs workfolder, so programdir must have run. A false result from readnomfile is not reported;
// only an exception gives a non-empty text, and it also skips the rescale.
std::string loadstartnom()
{
    try {
        readnomfile(enginevars().workfolder + "kvellorn.nom");
        setnomscale(10000);
    } catch (const std::exception &e) {
        return e.what();
    }
    return {};
}

std::string nomstartup()
{
    tnomtables &t = nomtables();
    t.tempfolder = temppath();
    t.iswin9x = false;
    programdir();
    t.nompath = enginevars().workfolder + "kvellorn.nom";
    // Numbering comes before the load, so entries the file does not overwrite keep their number as
    // name.
    numbernomtables();
    if (nomhooks().createthemelayers)
        nomhooks().createthemelayers();
    // The error text is held until the end, so the remaining start-up steps run even when the load
    // failed.
    std::string note = loadstartnom();
    t.customcolors.clear();
    if (nomhooks().buildreferencetexts)
        nomhooks().buildreferencetexts();
    return note;
}

// Type tables, pens and registered hooks stay as they are; only the colours, reference texts and
// paths are dropped.
void nomshutdown()
{
    tnomtables &t = nomtables();
    t.customcolors.clear();
    if (nomhooks().clearreferencetexts)
        nomhooks().clearreferencetexts();
    t.tempfolder.clear();
    t.nompath.clear();
}
