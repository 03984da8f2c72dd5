/*
 * Turns map lines into a closed contour and files it in the current otdel. Lines come in one at a
 * time by clicks or in one go from a trace; each way ends in finishcontour, which closes the ring,
 * lets the user place the label and files the result. The number, the list of lines and the busy
 * flag live in contourwork_, whose list is tied to one map file and is rebuilt when the map
 * changes. A number has to be set before lines are picked or traced. Closing and merging can alter
 * lines, so passes take a mark for rollback and otherwise drop the undo history.
 */
#include "shell/mapcommands_contours.h"
#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/realcanvas.h"
#include "foundation/undo.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/document/afilecoll.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/lines.h"
#include "mapdoc/elements/otdels.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/services/shellsvc.h"

#include <algorithm>

namespace
{
const bool noabort = false;

std::string trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(' ');
    // Without this test an all-blank text would reach substr with npos, which throws.
    if (first == std::string_view::npos)
        return {};
    return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

// Every pass ends here: changes to lines that were not recorded leave undo
// items that refer to the lines as they were, so the history goes.
void forgetundo(tafile &map, tcontourbuild &build)
{
    if (!build.changedlines())
        return;
    map.undo().clear();
    map.markchanged();
    // The changes are accounted for now; left standing, they would make the next pass clear the
    // history again without cause.
    build.resetchanged();
}
} // namespace

// Created on first use and bound again whenever the current map differs. Without a map the build
// may still be null, so callers test map() before they use it.
tmapcommands::tcontourwork &tmapcommands::contourwork()
{
    if (!contourwork_)
        contourwork_ = std::make_unique<tcontourwork>();
    tcontourwork &w = *contourwork_;
    tafile *m = map();
    if (m && w.map != m) {
        if (w.build)
            w.build->clear();
        w.map = m;
        w.build = std::make_unique<tcontourbuild>(*m, view_.collection().hits(m));
        w.build->highlight = shellsettings().redcolor;
        // The callbacks capture this; the build is owned by contourwork_ and so goes with the
        // command object.
        w.build->drawline = [this](tline &line, tcolor colour, bool normal) {
            view_.drawonpicture([&](trealcanvas &c) {
                if (normal)
                    line.Draw(noabort, c);
                else
                    line.DrawColour(noabort, c, colour);
            });
        };
        w.build->drawgap = [this](float x, float y) { drawcross(shellsettings().redcolor, x, y); };
        // Another command chosen meanwhile stops the trace.
        w.build->stoptrace = [this] {
            // Handling events here is what lets a new command change current_ while the trace
            // runs. It also means other commands can be entered in the middle of it, which is why
            // they test the busy flag.
            view_.processevents();
            return view_.terminating() || current_ != contourwork_->tracecommand;
        };
    }
    return w;
}

int32_t tmapcommands::contourlinecount() const
{
    return contourwork_ && contourwork_->build ? int32_t(contourwork_->build->entries().size()) : 0;
}

bool tmapcommands::contourbusy() const
{
    return contourwork_ && contourwork_->busy;
}

std::string tmapcommands::newcontournumber() const
{
    return contourwork_ ? contourwork_->number : std::string();
}

void tmapcommands::drawcontourlines(trealcanvas &c)
{
    if (!contourwork_ || !contourwork_->build)
        return;
    for (const tcontourbuild::tentry &e : contourwork_->build->entries())
        e.line->DrawColour(noabort, c, shellsettings().redcolor);
}

// With regenerate the number already in the work is reused, otherwise the user is asked. True
// means that a number is set and command 66 is current; declining to create a duplicate empties
// the number.
bool tmapcommands::newcontour(bool regenerate)
{
    tafile *m = map();
    if (!m)
        return false;
    tcontourwork &w = contourwork();
    if (!m->gs().hascode()) {
        view_.message(std::string("Липса код на лесничейство"_w));
        return false;
    }
    if (!m->curotdel) {
        view_.message(std::string("Няма дефиниран отдел"_w));
        return false;
    }
    if (!regenerate) {
        std::string number;
        if (!view_.asknewcontournumber(number))
            return false;
        w.number = number;
    }
    tcontour *existing = nullptr;
    // The question is put only when the search in the current otdel finds the number.
    if (m->findcontourinotdel(w.number, m->curotdel, existing) &&
        !view_.ask(std::string("Контур с номер "_w) + miktowin(trimmed(w.number)) +
                   std::string(" вече съществува. Желаете ли да го създадете отново?"_w))) {
        w.number.clear();
        return false;
    }
    if (current_ != 66)
        SelectMapCommand(66);
    view_.setcursor(tmapcursor::screencross);
    view_.updatemenus();
    return true;
}

// Each click adds one line and tries to close the ring at once. If no contour results, the line
// stays only when it continues the chain.
void tmapcommands::pickcontourline(float x, float y)
{
    tafile *m = map();
    if (!m)
        return;
    tcontourwork &w = contourwork();
    if (w.number.empty() && !newcontour(false))
        return;
    tcontourbuild &b = *w.build;
    if (int32_t(b.entries().size()) >= tcontourbuild::maxlines) {
        view_.message(std::string("Линиите са много"_w));
        return;
    }
    float fx = 0, fy = 0;
    int32_t segment = -1;
    double distance = 0;
    tline *line = nullptr;
    if (!view_.collection().hits(m).findnearestline(canvas(), x, y, fx, fy, segment, distance, line) || !line)
        return;
    if (line->linetype == 1) {
        view_.message(std::string("Посочете по точно"_w));
        return;
    }
    if (!b.add(line, fx, fy))
        return;
    view_.drawonpicture([&](trealcanvas &c) { line->DrawColour(noabort, c, shellsettings().redcolor); });
    // Marked after the add, so that a cancelled label wait rolls back line changes and still keeps
    // the new line listed.
    b.mark();
    if (finishcontour(false))
        return;
    // With four lines listed, a chain of four keeps the new one and a chain of three drops it.
    // This is also reached when the ring closed but the label was not placed.
    if (b.chainlength() == int32_t(b.entries().size())) {
        b.mergelast();
        const tcontourbuild::tentry &last = b.entries().back();
        // The free end of the chain: a line taken in reverse ends at its first point.
        const tfloatpoint end = last.forward ? last.line->pointat(last.line->lastpoint)
                                             : last.line->pointat(last.line->firstpoint);
        // The window keeps its size and moves until the free end is its centre: centre (100, 100)
        // and end (180, 90) shift it by (80, -10).
        if (!canvas().worldwindow().containspoint(end.x, end.y)) {
            tfloatrect r = canvas().worldwindow();
            float cx = 0, cy = 0;
            r.centre(cx, cy);
            r.offset(end.x - cx, end.y - cy);
            view_.zoomrect(r);
        }
    } else {
        view_.beep();
        b.droplast();
    }
    forgetundo(*m, b);
    view_.updatemenus();
}

bool tmapcommands::autocontour()
{
    tafile *m = map();
    if (!m || contourbusy())
        return false;
    tcontourwork &w = contourwork();
    if (w.number.empty() && !newcontour(false))
        return false;
    // Set for the whole wait and trace, since both let other commands in; the destructor below
    // clears it on every return.
    w.busy = true;
    view_.updatemenus();
    struct tidle {
        tmapcommands &owner;
        tcontourwork &w;
        ~tidle()
        {
            w.busy = false;
            owner.view_.updatemenus();
        }
    } idle{*this, w};
    prompt("Посочете точка в контура"_w);
    setpointmethod(pimcursor);
    float x = 0, y = 0;
    const bool given = waitpoint(x, y, rbnone);
    prompt(mapcommandname(current_));
    if (!given)
        return false;
    tcontourbuild &b = *w.build;
    // Lines picked earlier are dropped first, so the mark stands for an empty list and a failed
    // trace can return to it.
    b.clear();
    b.mark();
    // Must be set before the trace, because stoptrace compares current_ with it and a stale value
    // would stop the trace at once.
    w.tracecommand = current_;
    if (!b.trace(x, y)) {
        // No ring starts there, or the trace was stopped: the lines are as they were.
        b.rollback();
        b.clear();
        view_.redraw();
        view_.beep();
        return false;
    }
    if (!finishcontour(true)) {
        forgetundo(*m, b);
        view_.beep();
        return false;
    }
    return true;
}

// Tries to close the lines already listed, without a new pick.
bool tmapcommands::generatecontour()
{
    tafile *m = map();
    if (!m || contourbusy())
        return false;
    tcontourwork &w = contourwork();
    w.busy = true;
    w.build->mark();
    const bool done = finishcontour(false);
    w.busy = false;
    if (!done) {
        forgetundo(*m, *w.build);
        // Five lines with a chain of three beep; a full chain whose label wait was cancelled stays
        // silent.
        if (w.build->entries().size() > 1 && w.build->chainlength() < int32_t(w.build->entries().size()))
            view_.beep();
    }
    view_.updatemenus();
    return done;
}

// False means either that no ring closed or that the label was not placed. On success the number
// is emptied and the command returns to 0, so the next contour starts afresh.
bool tmapcommands::finishcontour(bool allpairs)
{
    tafile *m = map();
    tcontourwork &w = contourwork();
    tcontourbuild &b = *w.build;
    if (!b.close(allpairs))
        return false;
    const tfloatrect box = b.box();
    showbox(box);
    auto preview = std::make_unique<tcontour>();
    // Only the preview's name is cut to the capacity; the filing below gets the whole number.
    preview->name = w.number.substr(0, std::size_t(tcontour::namecapacity));
    preview->compartment = m->curotdel ? m->curotdel->name : std::string();
    // The listed lines give the preview its box, so that its label shows.
    for (const tcontourbuild::tentry &e : b.entries())
        preview->appendlink(e.line, e.forward);
    box.centre(preview->labelx, preview->labely);
    float lx = 0, ly = 0;
    const bool given = placelabel(std::move(preview), lx, ly, false);
    // The otdel is tested after the wait because the filing dereferences it.
    if (!given || !m->curotdel) {
        // A cancelled wait leaves the lines as they were; the list stays.
        b.rollback();
        view_.redraw();
        return false;
    }
    tcontour *made = b.file(*m->curotdel, w.number, lx, ly);
    drawelement(made);
    m->foundelement = made;
    w.number.clear();
    m->undo().clear();
    b.resetchanged();
    m->markchanged();
    // The finished command has to be saved before current_ is zeroed.
    previous_ = current_;
    current_ = 0;
    view_.statustext(2, mapcommandname(0));
    view_.setbuttons(0);
    view_.setcursor(tmapcursor::arrow);
    view_.markcurrent(made);
    view_.updatemenus();
    return true;
}

void tmapcommands::showbox(const tfloatrect &box)
{
    if (canvas().worldwindow().containsrect(box))
        return;
    float width = 0, height = 0;
    box.size(width, height);
    tfloatrect r = box;
    // A box 400 by 200 is inflated by 100 and 50, so the ring does not touch the window's edge.
    r.inflate(width / 4, height / 4);
    view_.zoomrect(r);
}

bool tmapcommands::placelabel(std::unique_ptr<tcontour> preview, float &x, float &y, bool own)
{
    // Read before the move below, which leaves preview null.
    const tfloatpoint centre{preview->labelx, preview->labely};
    label_ = std::move(preview);
    // The label starts under the pointer, as for a move.
    cursor_ = centre;
    setmousepoint(centre.x, centre.y);
    prompt("Посочете място за номера"_w);
    const bool given = own ? waitownpoint(x, y, rbcallback) : waitpoint(x, y, rbcallback);
    label_.reset();
    // Cleared only if it still stands for the label; another mode set meanwhile is kept.
    if (follow_ == tfollow::label)
        follow_ = tfollow::none;
    prompt(mapcommandname(current_));
    return given;
}

void tmapcommands::droplastcontourline()
{
    if (contourbusy() || !contourwork_ || !contourwork_->build)
        return;
    // An open wait is ended before the list it may depend on changes.
    if (waitingforpoint())
        endwait(false);
    contourwork_->build->droplast();
    if (contourwork_->build->entries().empty())
        view_.updatemenus();
}

void tmapcommands::restartcontour()
{
    if (contourbusy() || !contourwork_ || !contourwork_->build)
        return;
    if (waitingforpoint())
        endwait(false);
    // Only the list is emptied; the number stays, so the next picks build the same contour.
    contourwork_->build->clear();
    view_.updatemenus();
}

void tmapcommands::regeneratecontour(float x, float y)
{
    tafile *file = nullptr;
    tafile *m = hit(view_.collection().findcontour(x, y, file), file);
    if (!m || m->curcadastre || !m->curcontour)
        return;
    tcontour *contour = m->curcontour;
    if (dynamic_cast<thuntcontour *>(contour) || contour->contourkind == ckcadastre)
        return;
    tcontourwork &w = contourwork();
    // Copied before the deletion, after which the contour can no longer be relied on.
    // newcontour(true) reads it from here, and a refused deletion empties it again.
    w.number = contour->name;
    m->foundelement = contour;
    view_.showcontour(*contour, false);
    if (deleteelement(*m, contour, true))
        newcontour(true);
    else
        w.number.clear();
}
