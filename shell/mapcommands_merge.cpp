// Merging two neighbouring sub-compartments: two points, a number, and a
// point for the merged contour's label. Each wait is a body of its own: a
// command selected during it ends the merge. And the outside number of a
// contour, set in the number dialog.
#include "foundation/cp1251.h"
#include "foundation/realcanvas.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/document/afilecoll.h"
#include "mapdoc/edit/numbering.h"
#include "mapdoc/elements/contours.h"
#include "shell/mapcommands.h"
#include "shell/mapcommands_contours.h"

namespace
{
const bool noabortmerge = false;

// Lets through only contours that the commands here may work on: null, hunting contours and
// cadastral ones all come back as null.
tcontour *forestcontour(tcontour *contour)
{
    if (!contour || dynamic_cast<thuntcontour *>(contour) || contour->contourkind == ckcadastre)
        return nullptr;
    return contour;
}
} // namespace

// Returns null both when the wait is ended and when no suitable contour is hit, but only the
// second case shows a message. The contour found is drawn as selected and stays owned by its file.
tcontour *tmapcommands::pickcontour(std::string_view prompttext)
{
    prompt(prompttext);
    float x = 0, y = 0;
    if (!waitownpoint(x, y, rbnone))
        return nullptr;
    tafile *file = nullptr;
    tafile *m = hit(view_.collection().findcontourat(canvas(), x, y, file), file);
    tcontour *contour = m && !m->curcadastre ? forestcontour(m->curcontour) : nullptr;
    if (!contour)
        view_.information(std::string(" Не е намерен подотдел"_w));
    else
        view_.drawonpicture([&](trealcanvas &c) { contour->DrawSelected(noabortmerge, c); });
    return contour;
}

void tmapcommands::mergesubcompartments()
{
    tcontour *p = pickcontour("Посечете първи подотдел"_w);
    // Remembered after the first pick, because the second may make another map current. The
    // comparison below refuses two contours from different maps.
    tafile *m = map();
    tcontour *q = p ? pickcontour("Посечете втори подотдел"_w) : nullptr;
    // The common way out: it puts the command's name back in the prompt and redraws, which removes
    // the selection drawn during the picks.
    const auto done = [&] {
        prompt(mapcommandname(current_));
        view_.redraw();
    };
    if (!p || !q || map() != m) {
        done();
        return;
    }
    switch (checkmerge(*p, *q)) {
    case tmergecheck::otherotdel:
        view_.information(std::string("Подотделите не са в един отдел."_w));
        return done();
    case tmergecheck::same:
        view_.information(std::string("Подотделите съвпадат."_w));
        return done();
    case tmergecheck::notadjacent:
        view_.information(std::string("Подотделите не са съседни."_w));
        return done();
    case tmergecheck::ok:
        break;
    }
    // The merged contour belongs to this function until mergepodotdeli takes it. Leaving earlier
    // destroys it, with p and q not yet merged.
    std::unique_ptr<tcontour> merged = mergedring(*p, *q);
    merged->calcbounds();
    view_.drawonpicture([&](trealcanvas &c) { merged->DrawSelected(noabortmerge, c); });
    // The number is asked as for a new contour of their compartment, which
    // leaves it set with the line picking current.
    m->curotdel = p->owner;
    if (!newcontour(false))
        return done();
    // Cut to the capacity of a contour name; a shorter number is taken whole.
    const std::string name = contourwork().number.substr(0, std::size_t(tcontour::namecapacity));
    const tfloatrect box = merged->contourbounds();
    showbox(box);
    // placelabel takes ownership of what it is given, so it gets a separate contour with the same
    // name, compartment and ring, while merged is kept for the merge itself.
    auto preview = std::make_unique<tcontour>();
    preview->name = name;
    preview->compartment = p->compartment;
    for (const tlinelink &link : merged->ring())
        preview->appendlink(link.line, link.forward != 0);
    // The label starts at the middle of the bounds, before the user places it.
    box.centre(preview->labelx, preview->labely);
    float x = 0, y = 0;
    if (!placelabel(std::move(preview), x, y, true) || map() != m)
        return done();
    view_.markcurrent(mergepodotdeli(*m, p, q, std::move(merged), name, x, y));
    done();
}

void tmapcommands::outsidenumberat(float x, float y)
{
    bandoff();
    tafile *file = nullptr;
    double distance = 0;
    tafile *m = hit(view_.collection().findelement(canvas(), x, y, distance, file), file);
    // The cast gives null when the element found is not a contour, so a click on a line or a text
    // ends quietly.
    tcontour *contour =
        m && !m->curcadastre ? forestcontour(dynamic_cast<tcontour *>(m->foundelement)) : nullptr;
    if (!contour)
        return;
    m->curcontour = contour;
    view_.markcurrent(contour);
    if (view_.opentarget(tmaptarget::outsidenumber, m, contour))
        view_.redraw();
}
