/*
 * Walks the contours of each compartment, reads the description row of each sub-compartment that
 * qualifies and tests it with checkhcvpod, which appends the findings. Names with an asterisk and
 * numbered units are passed over. The walk remembers the last compartment and name it tested, so
 * adjoining parts of one sub-compartment give one set of findings. It enters the check run through
 * a hook that registerhcvcheck sets.
 */
#include "project/checks/hcvcheck.h"

#include "foundation/ask.h"
#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/numtext.h"
#include "foundation/strutil.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/otdels.h"
#include "project/checks/checkrun.h"
#include "project/findings/errdbfile.h"
#include "project/tables/otdpod.h"

#include <algorithm>
#include <array>
#include <exception>
#include <string>

namespace
{

constexpr int32_t hcvcode = 233;

bool excluded(std::string_view name)
{
    return name.find('*') != std::string_view::npos;
}

// Non-forest units are numbered; they carry no conservation value.
bool numbered(std::string_view name)
{
    return safestrtoint(trimblanks(name), 0) >= 1;
}

} // namespace

void checkhcvpod(tpodrec &row, Terrdbfile &errors)
{
    static constexpr std::array<int32_t, 6> valueone{2, 3, 4, 6, 9, 80};
    // The flags must be set from the row's codes before the two rules below read them.
    setpredflags(row);
    const auto finding = [&](int32_t value) {
        errors.append(terror(hcvcode, normotdel(row.otdel), normpod(row.pod), 0, 0, value, 0, 0, {}, {}, {}));
    };
    const bool callsforone = std::any_of(row.pred.begin(), row.pred.end(), [](int32_t p) {
        return std::find(valueone.begin(), valueone.end(), p) != valueone.end();
    });
    // A flag's index is the value less one: predflags[0] answers for value 1 and predflags[3] for
    // value 4. One row can give both findings.
    if (callsforone && !row.predflags[0])
        finding(1);
    // A slope of exactly 30 does not call for value 4.
    if ((row.vp == 6 || row.naklon > 30) && !row.predflags[3])
        finding(4);
}

void checkhcv(tafile &map, tcheckprogress *progress, Terrdbfile &errors)
{
    const totdellist &otdels = map.otdels();
    begincheck(progress, "ВКС за Oтдел"_w, otdels.count(), errors, {hcvcode});
    // Without a project there are no rows to test, and a table object would
    // create one named by the empty code.
    if (!map.gs().hascode())
        return;
    tpodbfile table(map.name, map.gs().code());
    // A sub-compartment drawn in several parts is tested once.
    std::string lastotdel, lastpod;
    bool remembered = false;
    for (int32_t i = 0; i < otdels.count(); ++i) {
        const totdel &otdel = *otdels.at(i);
        checkstep(progress, i, otdel.name);
        if (excluded(otdel.name))
            continue;
        // Declared outside the try block so that the handler can name the contour at which the
        // exception arose. An exception ends the walk of this compartment; the next one is still
        // tested.
        const tcontour *current = nullptr;
        try {
            for (const tcontour *c = otdel.contours; c; c = c->next) {
                current = c;
                if (excluded(c->name) || numbered(c->name))
                    continue;
                if (remembered && lastotdel == otdel.name && lastpod == c->name)
                    continue;
                remembered = true;
                lastotdel = otdel.name;
                lastpod = c->name;
                tpodrec row;
                table.readrec(otdel.name, c->name, true, row);
                checkhcvpod(row, errors);
            }
        } catch (const std::exception &e) {
            reportcheckerror(e, otdel.name, current);
        }
    }
}

void registerhcvcheck()
{
    sitecheckhooks().checkhcv = checkhcv;
}
