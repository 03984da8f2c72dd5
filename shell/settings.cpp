/*
 * Carries settings between an INI file and the live variables the program works with. Reading
 * mostly passes a variable's present value as the default, so an absent key changes nothing, and
 * range checks drop values that could not be used. Saving writes the same variables over the text
 * the file already has. The main window is reached only through tsettingshost, whose calls are
 * placed between the keys because some of them depend on values just read or written. The scale
 * has to be read before the nomenclature file is taken, since freshly loaded tables are scaled to
 * it.
 */
#include "shell/settings.h"

#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/gobject.h"
#include "foundation/strutil.h"
#include "foundation/utils.h"
#include "mapdoc/nomenclature/nomfile.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/services/shellsvc.h"
#include "platform/ini/inifile.h"
#include "platform/net/net.h"
#include "project/checks/checkrun.h"
#include "shell/lastfiles.h"
#include "shell/sketchparams.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <limits>

namespace
{

// Section names are part of the file format: changing one makes the values already stored in
// users' files unreachable, and they fall back to defaults.
constexpr std::string_view systemsection = "SYSTEM";
constexpr std::string_view desktopsection = "DESKTOP";
constexpr std::string_view mainformsection = "MainForm";
constexpr std::string_view lastfilessection = "Lastfiles";

// Also the highest state accepted from the file, see readmainstate.
constexpr int32_t statemaximized = 2;

void readint(const ini::IniFile &ini, std::string_view key, int32_t &value)
{
    // The variable's own value serves as the default, so an absent key assigns it back to itself.
    value = ini.readinteger(systemsection, key, value);
}

void readbool(const ini::IniFile &ini, std::string_view key, bool &value)
{
    value = ini.readbool(systemsection, key, value);
}

// The settings are single precision; a value out of its range keeps the old one.
void readreal(const ini::IniFile &ini, std::string_view key, float &value)
{
    const double v = ini.readfloat(systemsection, key, value);
    // The test is made on the double, before narrowing: 1e39 is finite there but above the float
    // maximum of about 3.4e38, so it is refused. NaN and infinities are refused by the first half.
    if (std::isfinite(v) && std::fabs(v) <= std::numeric_limits<float>::max())
        value = static_cast<float>(v);
}

// Widened to double and written with 15 significant digits, so that 0.1 reads
// 0.100000001490116 as it always has; the separator is "." whatever the locale.
void writereal(ini::IniFile &ini, std::string_view key, float value)
{
    char buf[64];
    auto [end, ec] =
        std::to_chars(buf, buf + sizeof buf, static_cast<double>(value), std::chars_format::general, 15);
    // to_chars writes no terminating null, so the text is bounded by the returned end pointer.
    // Should the conversion fail, "0" is stored rather than a partial number.
    ini.writestring(systemsection, key, ec == std::errc() ? std::string_view(buf, size_t(end - buf)) : "0");
}

// The scale as the file keeps it: a whole denominator within the key's integer
// range, so that the largest scale a float holds is not written as a negative.
int32_t storedscale(float scale)
{
    // lround rounds halves away from zero, so 2500.4 is kept as 2500 and 2500.5 as 2501.
    return static_cast<int32_t>(std::min(std::lround(scale), long(std::numeric_limits<int32_t>::max())));
}

bool windowextent(int64_t v)
{
    // Both limits are inclusive and negative values pass, since a window may lie left of or above
    // the screen's origin.
    return v >= -maxwindowextent && v <= maxwindowextent;
}

// A position or size of the main window; one no window can have keeps the old value.
void readextent(const ini::IniFile &ini, std::string_view section, std::string_view key, int32_t &value)
{
    const int32_t v = ini.readinteger(section, key, value);
    if (windowextent(v))
        value = v;
}

// The scale is kept as a whole denominator; one that is not positive would
// leave painting without map units per millimetre and is refused, and so is
// one past any map's, which would not even be written back as read.
void readscale(const ini::IniFile &ini)
{
    const float current = mapscale();
    // An absent key gives back the current scale rounded. For a whole scale such as 5000 that
    // equals the current one, and setnomscale is not called for nothing.
    const int32_t scale = ini.readinteger(systemsection, "Мащаб"_w, storedscale(current));
    if (scale > 0 && scale <= maxmapscale && static_cast<float>(scale) != current)
        setnomscale(static_cast<float>(scale));
}

void readtolerances(const ini::IniFile &ini)
{
    // The value goes to readreal by reference, so each reading lands directly in the check's own
    // variable. A tolerance added to tolerancekeys() is read without a change here, but is saved
    // only when saveini also names its key.
    for (const ttolerancekey &k : tolerancekeys())
        readreal(ini, k.key, k.value());
}

void writetolerance(ini::IniFile &ini, std::string_view key)
{
    // A key findtolerance does not know gives null and is skipped, leaving whatever the file holds
    // under it.
    if (const float *value = findtolerance(key))
        writereal(ini, key, *value);
}

// A changed nomenclature file is loaded and scaled to the current scale.
std::string takenomfile(const std::string &curnom)
{
    tnomtables &t = nomtables();
    std::string note;
    // Paths are compared as plain text, so the same file spelt differently is loaded again. An
    // empty path keeps the tables in use.
    if (!curnom.empty() && curnom != t.nompath) {
        t.nompath = curnom;
        try {
            // A failed load must not stop the rest of the settings from being read, so the
            // exception ends here and its text becomes the note that readini returns. The new path
            // is not put back.
            readnomfile(curnom);
        } catch (const std::exception &e) {
            note = e.what();
        }
        // Runs after a failed load too, so the tables are brought to the map scale in either case.
        setnomscale(mapscale());
    }
    // Copied even when nothing was loaded, so that the shell's copy and the tables' path agree.
    shellsettings().curnom = t.nompath;
    return note;
}

void readmainstate(const ini::IniFile &ini, tsettingshost &host, tmainbounds &bounds)
{
    // A state outside 0 to 2 keeps the one in bounds. The result is written back to bounds because
    // readini decides from it whether to read the position and size.
    const int32_t state = ini.readinteger(mainformsection, "state", bounds.state);
    if (state >= 0 && state <= statemaximized)
        bounds.state = state;
    host.applymainstate(bounds.state);
}

} // namespace

tshelloptions &shelloptions()
{
    static tshelloptions options;
    return options;
}

std::filesystem::path settingspath()
{
    return userfile(tuserfolder::config, "kvellorn3.ini");
}

std::filesystem::path settingsreadpath()
{
    return userorprogramfile(tuserfolder::config, "kvellorn3.ini");
}

std::string placementtext(const tmainplacement &p)
{
    // The longest text is one digit, four numbers of up to 11 characters and four commas, 49
    // characters with room to spare.
    char buf[80];
    std::snprintf(buf, sizeof buf, "%d,%d,%d,%d,%d", p.visible ? 1 : 0, p.top, p.left, p.height, p.width);
    return buf;
}

tmainplacement parseplacement(std::string_view text, const tmainplacement &current, bool resizable,
                              int32_t screenwidth, int32_t screenheight)
{
    // Starts from the current placement, so a field the text does not reach keeps its present
    // value.
    tmainplacement p = current;
    int32_t fields[5];
    int count = 0;
    while (count < 5) {
        const size_t comma = text.find(',');
        // from_chars accepts neither leading blanks nor anything after the number, so the field is
        // trimmed first and must then be used up to its end.
        const std::string field = trimblanks(text.substr(0, comma));
        int32_t v = 0;
        const char *end = field.data() + field.size();
        auto [ptr, ec] = std::from_chars(field.data(), end, v);
        // Stops at the first bad field without dropping the good ones before it: "1,50,x,600,800"
        // gives visible and top 50, while left, height and width stay current.
        if (field.empty() || ec != std::errc() || ptr != end || !windowextent(v))
            break;
        fields[count++] = v;
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
    }
    // Only 1 means visible; any other number hides the window.
    if (count > 0)
        p.visible = fields[0] == 1;
    if (count > 1)
        p.top = fields[1];
    if (count > 2)
        p.left = fields[2];
    if (resizable && count > 3)
        p.height = fields[3];
    if (resizable && count > 4)
        p.width = fields[4];
    // Done after height is settled, since the sum needs it, and widened to 64 bits because the
    // current placement has not passed windowextent. On a screen 1080 high, top 900 with height
    // 600 ends at 1500, so top becomes (1080 - 600) / 2 = 240. A screen size of 0 means unknown
    // and skips the check.
    if (screenheight > 0 && (p.top < 0 || int64_t(p.top) + p.height > screenheight))
        p.top = (screenheight - p.height) / 2;
    if (screenwidth > 0 && (p.left < 0 || int64_t(p.left) + p.width > screenwidth))
        p.left = (screenwidth - p.width) / 2;
    return p;
}

tmainbounds tsettingshost::mainbounds() const
{
    tmainbounds b;
    // With a host that does not override this, saveini stores the window state back as it was.
    b.state = shelloptions().windowstate;
    return b;
}

int32_t tsettingshost::mdichildcount() const
{
    return shelloptions().mdichildcount;
}

std::string readini(const std::filesystem::path &file, bool full, tsettingshost &host)
{
    const ini::IniFile ini(file);
    return readini(ini, full, host);
}

std::string readini(const ini::IniFile &ini, bool full, tsettingshost &host)
{
    tshellsettings &s = shellsettings();
    tshelloptions &o = shelloptions();
    if (full)
        host.beginread();
    host.readlayers(ini);

    // The host's present bounds are the defaults for the keys below.
    tmainbounds bounds = host.mainbounds();
    if (full) {
        readmainstate(ini, host, bounds);
        // For a maximised window the stored position and size are neither read nor applied; a
        // minimised one still gets them.
        if (bounds.state != statemaximized) {
            readextent(ini, mainformsection, "left", bounds.left);
            readextent(ini, mainformsection, "top", bounds.top);
            readextent(ini, mainformsection, "width", bounds.width);
            readextent(ini, mainformsection, "height", bounds.height);
            host.applymainbounds(bounds);
        }
    }

    readscale(ini);
    // Every key on its own: a bad value keeps that key's value and nothing else.
    // 0 is the unset (unlimited) capacity; the settings file's default is 1000.
    int32_t maxundo = s.undocapacity > 0 ? s.undocapacity : 1000;
    readint(ini, "MaxUndo", maxundo);
    if (maxundo >= 0)
        s.undocapacity = maxundo;
    readtolerances(ini);
    readint(ini, "Red color", s.redcolor);
    readint(ini, "boundcolor", s.boundcolor);
    readint(ini, "ParaPage", o.parapage);
    // The default is false rather than the present value, so an absent key switches this off, just
    // as in readstartsettings.
    o.loadlastfile = ini.readbool(systemsection, "LoadLastFile", false);
    readbool(ini, "Plotpoints", s.Plotpoints);
    readint(ini, "рамки"_w, s.ramki);
    o.loaddir = ini.readstring(systemsection, "loaddir", o.loaddir);
    o.plotviewer = ini.readstring(systemsection, "plotviewer", o.plotviewer);

    if (full) {
        // The caption itself is the key, so a placement is found again only if the caption reads
        // the same as when it was saved. Without a caption there is no key to look up.
        if (const std::string caption = host.caption(); !caption.empty()) {
            const tmainplacement current = host.placement();
            char def[48];
            // The default has three fields only, so with the key absent parseplacement leaves
            // height and width at the current values, though it may still centre the window.
            std::snprintf(def, sizeof def, "%d,%d,%d", current.visible ? 1 : 0, current.top, current.left);
            host.applyplacement(parseplacement(ini.readstring(systemsection, caption, def), current,
                                               host.resizable(), host.screenwidth(), host.screenheight()));
        }
    }

    readint(ini, "plleso", s.plleso);
    readint(ini, "Режим"_w, s.rezhim);
    readbool(ini, "thinlines", s.thinlines);
    readbool(ini, "plotnet", s.plotnet);
    readbool(ini, "ortofoto", s.ortofoto);
    readbool(ini, "plotiseknet", s.plotiseknet);
    readbool(ini, "plotel", s.plotel);
    readbool(ini, "fullcoord", o.fullcoord);
    readbool(ini, "fillcurcontur", s.fillcurcontur);
    readbool(ini, "confirmdel", o.confirmdel);
    o.scrcolor = ini.readinteger(desktopsection, "scrcolor", o.scrcolor);
    readbool(ini, masscrkey, enginevars().masscr);
    readbool(ini, "drawfilebox", s.drawfilebox);
    // Only fetched here; takenomfile applies it further down, once the scale is in place.
    const std::string curnom = ini.readstring(systemsection, "curnom", nomtables().nompath);
    // Kept as written: the folder is created and compared through findfile and
    // upper-cased comparisons, and an upper-cased Linux path is another folder.
    s.datadir = ini.readstring(systemsection, "datadir", s.datadir);
    // readint needs an int32_t to write to, so the level goes through a local and is narrowed to
    // 16 bits afterwards.
    int32_t drawlevel = s.drawlevel;
    readint(ini, "drawlevel", drawlevel);
    s.drawlevel = static_cast<uint16_t>(drawlevel);
    readbool(ini, "DragWindow", o.dragwindow);
    readbool(ini, "plotuzsb", s.plotuzsb);
    readbool(ini, "plottextsb", s.plottextsb);
    readbool(ini, "plotlinesb", s.plotlinesb);
    readbool(ini, "plotdrobsb", s.plotdrobsb);
    readbool(ini, "plottextsc", o.plottextsc);
    readbool(ini, "plotlinesc", o.plotlinesc);
    readbool(ini, "plotnomers", o.plotnomers);
    readint(ini, "plotokenomer", o.plotokenomer);
    readbool(ini, "plotuzsc", s.plotuzsc);
    readbool(ini, "plotlabel", s.plotlabel);
    readbool(ini, "plotasdrob", s.plotasdrob);
    readbool(ini, "plototdelasdrob", s.plototdelasdrob);
    readbool(ini, "plotnomerb", s.plotnomerb);
    readbool(ini, "plototdelnomerb", s.plototdelnomerb);
    readbool(ini, "cadastreisvisible", s.cadastreisvisible);
    readbool(ini, "natura2000draw", s.natura2000draw);
    readbool(ini, "lovisvisible", s.lovisvisible);
    readbool(ini, "drawmap", o.drawmap);
    readbool(ini, "rasterisvisible", s.rasterisvisible);
    net::hosts().read(ini);
    sketchparams().load(ini);

    const std::string note = takenomfile(curnom);

    if (full) {
        lastfiles().read(ini);
        // The state is applied a second time so that it takes effect after the bounds and the
        // placement, which were applied in between.
        readmainstate(ini, host, bounds);
    }
    // Form placements are read on a partial read too, although saveini writes them only with full.
    host.loadplacements(ini);
    o.toolbarsmovable = ini.readbool(systemsection, "TBdock1.AllowDrag", true);
    // Comes last because the host adjusts its controls to values read above, including
    // toolbarsmovable on the line before.
    host.settingsread(full);
    return note;
}

void saveini(ini::IniFile &ini, bool full, tsettingshost &host)
{
    const tshellsettings &s = shellsettings();
    tshelloptions &o = shelloptions();
    // Taken once at the start, so that "WindowState" and the "MainForm" keys at the end describe
    // the same moment.
    const tmainbounds bounds = host.mainbounds();
    o.windowstate = bounds.state;
    o.mdichildcount = host.mdichildcount();

    ini.writebool(systemsection, "DragWindow", o.dragwindow);
    ini.writeinteger(systemsection, "Мащаб"_w, storedscale(mapscale()));
    ini.writeinteger(systemsection, "MaxUndo", s.undocapacity);
    ini.writeinteger(systemsection, "ParaPage", o.parapage);
    ini.writeinteger(systemsection, "WindowState", o.windowstate);
    ini.writeinteger(systemsection, "Режим"_w, s.rezhim);
    writetolerance(ini, "Допуск"_w);
    writetolerance(ini, "Допуск еднакви"_w);
    writetolerance(ini, "Близки точки"_w);
    writetolerance(ini, "Максимална площ"_w);
    writetolerance(ini, "mincrossarea");
    writetolerance(ini, "mincrossareaimot");
    ini.writeinteger(systemsection, "Red color", s.redcolor);
    ini.writeinteger(systemsection, "boundcolor", s.boundcolor);
    ini.writeinteger(systemsection, "MDIChildCount", o.mdichildcount);
    // Emptied before lastfiles() writes its list below, so that entries of a longer earlier list
    // do not remain.
    ini.erasesection(lastfilessection);
    if (full)
        if (const std::string caption = host.caption(); !caption.empty())
            ini.writestring(systemsection, caption, placementtext(host.placement()));
    ini.writebool(systemsection, "LoadLastFile", o.loadlastfile);
    ini.writebool(systemsection, "Plotpoints", s.Plotpoints);
    ini.writeinteger(systemsection, "plleso", s.plleso);
    ini.writeinteger(systemsection, "рамки"_w, s.ramki);
    ini.writebool(systemsection, "thinlines", s.thinlines);
    ini.writebool(systemsection, masscrkey, enginevars().masscr);
    ini.writebool(systemsection, "drawfilebox", s.drawfilebox);
    ini.writestring(systemsection, "loaddir", o.loaddir);
    ini.writestring(systemsection, "plotviewer", o.plotviewer);
    ini.writestring(systemsection, "curnom", nomtables().nompath);
    ini.writestring(systemsection, "datadir", s.datadir);
    ini.writebool(systemsection, "plotnet", s.plotnet);
    ini.writebool(systemsection, "ortofoto", s.ortofoto);
    ini.writebool(systemsection, "plotiseknet", s.plotiseknet);
    ini.writebool(systemsection, "plotel", s.plotel);
    ini.writebool(systemsection, "fullcoord", o.fullcoord);
    ini.writebool(systemsection, "TBdock1.AllowDrag", o.toolbarsmovable);
    // Only a full save stores the tool-bar positions; a "Save Ini" in the
    // middle of the run leaves locked bars locked.
    if (full && !o.toolbarsmovable)
        host.unlocktoolbars();
    ini.writebool(systemsection, "fillcurcontur", s.fillcurcontur);
    ini.writebool(systemsection, "confirmdel", o.confirmdel);
    ini.writebool(systemsection, "plotuzsb", s.plotuzsb);
    ini.writebool(systemsection, "plottextsb", s.plottextsb);
    ini.writebool(systemsection, "plotlinesb", s.plotlinesb);
    ini.writebool(systemsection, "plotdrobsb", s.plotdrobsb);
    ini.writebool(systemsection, "plottextsc", o.plottextsc);
    ini.writebool(systemsection, "plotlinesc", o.plotlinesc);
    ini.writebool(systemsection, "plotnomers", o.plotnomers);
    ini.writeinteger(systemsection, "plotokenomer", o.plotokenomer);
    ini.writebool(systemsection, "plotuzsc", s.plotuzsc);
    ini.writebool(systemsection, "plotlabel", s.plotlabel);
    ini.writebool(systemsection, "plotasdrob", s.plotasdrob);
    ini.writebool(systemsection, "plototdelasdrob", s.plototdelasdrob);
    ini.writebool(systemsection, "plotnomerb", s.plotnomerb);
    ini.writebool(systemsection, "plototdelnomerb", s.plototdelnomerb);
    ini.writebool(systemsection, "cadastreisvisible", s.cadastreisvisible);
    ini.writebool(systemsection, "natura2000draw", s.natura2000draw);
    ini.writebool(systemsection, "lovisvisible", s.lovisvisible);
    ini.writebool(systemsection, "drawmap", o.drawmap);
    ini.writebool(systemsection, "rasterisvisible", s.rasterisvisible);
    ini.writeinteger(systemsection, "drawlevel", s.drawlevel);
    sketchparams().save(ini);

    lastfiles().write(ini);
    if (full) {
        host.saveplacements(ini);
        host.savetoolbars();
        ini.writeinteger(mainformsection, "state", bounds.state);
        ini.writeinteger(mainformsection, "left", bounds.left);
        ini.writeinteger(mainformsection, "top", bounds.top);
        ini.writeinteger(mainformsection, "width", bounds.width);
        ini.writeinteger(mainformsection, "height", bounds.height);
        // Stored only with full, while readini and readstartsettings read it every time.
        ini.writeinteger(desktopsection, "scrcolor", o.scrcolor);
    }
    host.writelayers(ini);
}

bool saveini(const std::filesystem::path &file, bool full, tsettingshost &host, std::string &error)
{
    ini::IniFile ini(file);
    saveini(ini, full, host);
    return ini.save(error);
}

bool saveusersettings(tsettingshost &host, std::string &error)
{
    const std::filesystem::path file = settingspath();
    ini::IniFile ini(file);
    // The two paths differ when the user has no file yet. The program copy's text must go in
    // before saveini, which then overwrites its own keys in it; the object still saves to the
    // user's path.
    if (const std::filesystem::path base = settingsreadpath(); base != file)
        ini.settext(ini::IniFile(base).text());
    saveini(ini, true, host);
    return ini.save(error);
}

std::string readstartsettings(const std::filesystem::path &file, const std::string &pending)
{
    const ini::IniFile ini(file);
    return readstartsettings(ini, pending);
}

std::string readstartsettings(const ini::IniFile &ini, const std::string &pending)
{
    tshellsettings &s = shellsettings();
    tshelloptions &o = shelloptions();
    s.datadir = ini.readstring(systemsection, "datadir", s.datadir);
    // "WindowState" and "MDIChildCount" are taken up only in this function; readini leaves both
    // alone and saveini refreshes them from the host.
    readint(ini, "WindowState", o.windowstate);
    o.scrcolor = ini.readinteger(desktopsection, "scrcolor", o.scrcolor);
    // A file already waiting to be opened wins over the last one, and the two options below then
    // keep their values.
    if (!pending.empty())
        return pending;
    o.loadlastfile = ini.readbool(systemsection, "LoadLastFile", false);
    // An absent count is taken as 1, so "LoadLastFile" alone is enough to reopen the newest file.
    // A stored 0 means no map was open at the last save, and nothing is reopened.
    o.mdichildcount = ini.readinteger(systemsection, "MDIChildCount", 1);
    if (o.loadlastfile && o.mdichildcount > 0)
        return ini.readstring(lastfilessection, "1", "");
    return {};
}
