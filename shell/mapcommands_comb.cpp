// The map window's comb command (72): ticks along a picked line on the side
// the user points at, with the parameters of the comb-line dialog; and the
// program-wide parameters of the double-line and comb commands.
#include "shell/mapcommands_comb.h"

#include "foundation/cp1251.h"
#include "foundation/realcanvas.h"
#include "foundation/undo.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/edit/editcmds.h"
#include "mapdoc/edit/selection.h"
#include "mapdoc/elements/lines.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "shell/mapcommands.h"

#include <cmath>

tlineparams &lineparams()
{
    static tlineparams params;
    return params;
}

void tmapcommands::ridge()
{
    if (!view_.opentarget(tmaptarget::ridgedialog, map(), nullptr))
        return;
    const bool noabort = false;
    tline *line = nullptr;
    float nx = 0, ny = 0;
    int32_t segment = -1;
    while (pickline("Посочете линия"_w, line, nx, ny, segment)) {
        tafile *m = map();
        prompt("Посочете страната на гребена"_w);
        view_.drawonpicture([&](trealcanvas &c) { line->DrawSelected(noabort, c); });
        float px = 0, py = 0;
        if (!waitpoint(px, py, rbpoint)) {
            drawelement(line);
            break;
        }
        tfloatpoint a{}, b{};
        int32_t reached = -1;
        line->segmentfrom(segment, a, b, reached);
        const double side =
            reached < 0
                ? 0
                : -((double(a.x) - px) * (double(b.y) - py) - (double(a.y) - py) * (double(b.x) - px));
        drawelement(line);
        if (std::fabs(side) <= 0.01)
            continue;
        // Millimetres on the map to map units; the heights turn to the side pointed at.
        const float unit = mapscale() / 1000;
        const float sign = side > 0 ? 1.0f : -1.0f;
        const tcombparams &p = lineparams().comb;
        tundogroup *group = nullptr;
        makeridge(*m, *line, p.firstdistance * unit, p.seconddistance * unit, sign * p.firstheight * unit,
                  sign * p.secondheight * unit, p.firstslant, p.secondslant,
                  static_cast<uint8_t>(view_.linetype()), group);
        if (group)
            for (int32_t i = 0; i < group->entries().count(); ++i)
                drawelement(group->entries().at<teditcmd>(i)->element());
        view_.updatemenus();
    }
    prompt("");
}
