/*
 * Runs the map's checks in a fixed order against one error table, and holds the helpers around
 * them: tolerances found by key, progress and error messages, and the tests of which compartments
 * and contours belong to the project. runchecks settles the table's owner, turns the marker
 * display off and empties the marker list before the first check. Site checks come through
 * sitecheckhooks, and one that is not set is passed over. Tolerances and hooks are single
 * instances shared by the whole program.
 */
#include "project/checks/checkrun.h"

#include "foundation/ask.h"
#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/strutil.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/errmarkers.h"
#include "mapdoc/elements/otdels.h"
#include "mapdoc/services/shellsvc.h"
#include "project/checks/contourchecks.h"
#include "project/checks/geomchecks.h"
#include "project/exchange/zemformat.h"
#include "project/findings/errdbfile.h"
#include "project/tables/projdbfile.h"

#include <algorithm>
#include <array>

tchecktolerances &checktolerances()
{
    static tchecktolerances instance;
    return instance;
}

namespace
{

// Each entry reaches its setting through a function, so the setting is looked up on use and not
// while this table is being initialised. The first lives in shellsettings, the rest in
// checktolerances.
const std::array<ttolerancekey, 6> keys{{
    {"Допуск"_w, 0.1f, []() -> float & { return shellsettings().dopusk; }},
    {"Допуск еднакви"_w, 100, []() -> float & { return checktolerances().dopuskednakvi; }},
    {"Максимална площ"_w, 30, []() -> float & { return checktolerances().maxarea; }},
    {"mincrossarea", 1, []() -> float & { return checktolerances().mincrossarea; }},
    {"mincrossareaimot", 10, []() -> float & { return checktolerances().mincrossareaimot; }},
    {"Близки точки"_w, 0.1f, []() -> float & { return checktolerances().closepoints; }},
}};

} // namespace

std::span<const ttolerancekey> tolerancekeys()
{
    return keys;
}

// Points at the live setting, so writing through the result changes it for the whole program. Keys
// must match exactly; an unknown one gives null.
float *findtolerance(std::string_view key)
{
    for (const ttolerancekey &k : keys)
        if (k.key == key)
            return &k.value();
    return nullptr;
}

// A negative maximum leaves the progress maximum as it was. The codes are deleted with or without
// a progress object.
void begincheck(tcheckprogress *progress, std::string_view caption, int32_t maximum, Terrdbfile &errors,
                std::initializer_list<int32_t> codes)
{
    if (progress) {
        progress->setline1(caption);
        progress->setline2({});
        if (maximum >= 0)
            progress->setmaximum(maximum);
        progress->setposition(0);
        progress->pump();
    }
    errors.deletecodes(std::span<const int32_t>(codes.begin(), codes.size()));
}

void checkstep(tcheckprogress *progress, int32_t index, std::string_view name)
{
    if (!progress)
        return;
    progress->setposition(index);
    progress->setline2(name);
    progress->pump();
}

std::string findingotdel(std::string_view compartment)
{
    return normotdel(compartment);
}

std::string findingpod(const tcontour &contour)
{
    return normpod(miktowin(contour.name));
}

// With the message "bad ring", compartment 102 and a contour whose name converts to 7 and whose
// number is 15, the text is "bad ring 102/7 15". Without a contour it ends after the compartment.
void reportcheckerror(const std::exception &e, std::string_view compartment, const tcontour *contour)
{
    std::string text = e.what();
    text += ' ';
    text += compartment;
    if (contour) {
        text += '/';
        text += miktowin(contour->name);
        text += ' ';
        text += std::to_string(contour->exchangenumber);
    }
    showmsg(text);
}

// Within the outline compartment, a blank name or exactly five digits counts: "00012" does, "0012"
// and "1234a" do not.
bool isenterpriseoutline(std::string_view compartment, std::string_view pod)
{
    if (trimblanks(compartment) != outlineotdel)
        return false;
    const std::string name = trimblanks(pod);
    return name.empty() || (name.size() == 5 && std::all_of(name.begin(), name.end(),
                                                            [](char c) { return c >= '0' && c <= '9'; }));
}

// The owner's name comes before the contour's own compartment field, which serves only a contour
// with no owner.
bool isenterpriseoutline(const tcontour &contour)
{
    const std::string_view compartment =
        contour.owner ? std::string_view(contour.owner->name) : contour.compartment;
    if (trimblanks(compartment) != outlineotdel)
        return false;
    // A number other than 0 decides alone, so a five-digit name does not make an outline of a
    // contour with another number.
    if (contour.exchangenumber != 0)
        return contour.exchangenumber == enterpriseoutline;
    return isenterpriseoutline(compartment, contour.name);
}

// Judged on the normalised name, so a compartment that normalises to blanks is outside the
// project.
bool projectotdel(std::string_view compartment)
{
    return !trimblanks(findingotdel(compartment)).empty();
}

bool projectcontour(std::string_view compartment, std::string_view pod)
{
    return projectotdel(compartment) && !isenterpriseoutline(compartment, pod);
}

bool projectcontour(const tcontour &contour)
{
    const std::string_view compartment =
        contour.owner ? std::string_view(contour.owner->name) : contour.compartment;
    // Passes the contour and not its name, so that its exchange number is taken into account.
    return projectotdel(compartment) && !isenterpriseoutline(contour);
}

tsitecheckhooks &sitecheckhooks()
{
    static tsitecheckhooks hooks;
    return hooks;
}

std::string errortableowner(const tafile &map)
{
    if (map.exchangefile.empty())
        return map.name;
    std::string folder, name, extension;
    splitfilename(map.exchangefile, folder, name, extension);
    if (!folder.empty())
        return map.exchangefile;
    // A bare name lies beside the map, not in the process's current folder.
    std::string mapfolder;
    // The folder is joined to the file name with nothing between, so it has to come back with its
    // separator. name and extension are only scratch here.
    splitfilename(map.name, mapfolder, name, extension);
    return mapfolder + map.exchangefile;
}

namespace
{

// The marker display is off while the checks change the marker list, and on
// again however the run ends.
class tmarkersoff
{
  public:
    tmarkersoff() { shellsettings().errormarkersshown = false; }
    ~tmarkersoff() { shellsettings().errormarkersshown = true; }
    // A copy's destructor would turn the display on while the checks still run.
    tmarkersoff(const tmarkersoff &) = delete;
    tmarkersoff &operator=(const tmarkersoff &) = delete;
};

} // namespace

void runchecks(tafile &map, tcheckprogress *progress, bool full)
{
    // The map gets its own bare file name as exchange file, and keeps it after the run. This must
    // precede errortableowner, which then puts that name beside the map.
    if (map.exchangefile.empty()) {
        std::string folder, name, extension;
        splitfilename(map.name, folder, name, extension);
        map.exchangefile = name + extension;
    }
    Terrdbfile errors(errortableowner(map));
    tmarkersoff markersoff;
    map.calclabelpoints();
    map.errmarkers().disposeall();
    // Findings that cannot be stored make the remaining checks pointless; the
    // table has said why.
    using tcheck = void (*)(tafile &, tcheckprogress *, Terrdbfile &);
    // Takes an unset hook as well as a real check, and asks the table before each one, so a failed
    // write stops all that follow.
    auto run = [&](tcheck check) {
        if (check && !errors.writefailed())
            check(map, progress, errors);
    };
    // A run that is not full leaves out this group and does only the site hooks and the
    // self-intersections.
    if (full) {
        run(CheckInnerContours);
        run(CheckContoursAndAreas);
        run(CheckDatabase);
        run(CheckDistantContours);
        run(CheckOverlaps);
        run(CheckClosePoints);
    }
    const tsitecheckhooks &hooks = sitecheckhooks();
    run(hooks.checksitedata);
    run(hooks.checkhcv);
    run(CheckSelfIntersections);
    run(hooks.checknatura);
}
