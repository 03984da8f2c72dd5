/*
 * Turns mouse, key and command events of the map window into changes of the current map.
 * SelectMapCommand records a code and StartMapCommand runs its body; a body that needs points
 * blocks in waitpoint, which pumps events until a click or key ends the wait through endwait.
 * Other commands act on a click in MapCommandClick, and a picked-up element is put down by
 * finishcommand. Both paths share cursor_, anchor_, bandon_, bandkind_ and follow_, which say what
 * moves with the mouse and from where, and paintoverlay draws it. Commands can start inside a
 * wait, so frames_ and waits_ are stacks, and a body that was switched away gets false from its
 * waits and has to end.
 */
#include "shell/mapcommands.h"

#include "foundation/cp1251.h"
#include "foundation/numtext.h"
#include "foundation/pointstore.h"
#include "foundation/realcanvas.h"
#include "foundation/undo.h"
#include "foundation/utils.h"
#include "geodesy/csystem.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/document/afilecoll.h"
#include "mapdoc/edit/editcmds.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/drobs.h"
#include "mapdoc/elements/lines.h"
#include "mapdoc/elements/otdels.h"
#include "mapdoc/elements/signs.h"
#include "mapdoc/elements/texts.h"
#include "mapdoc/raster/bit.h"
#include "mapdoc/services/cadsvc.h"
#include "mapdoc/services/shellsvc.h"
#include "shell/elemedit.h"
#include "shell/mapcommands_contours.h"
#include "shell/mapcommands_frame.h"
#include "shell/settings.h"

#include <cmath>
#include <cstdio>
#include <optional>

namespace
{
using T = tmaptarget;
// Marks a table row that needs no card or dialog; commandavailable compares with it before it asks
// the view about a target.
constexpr T none = T::count;

// Codes without a body here are not built; those whose body waits only for a
// card or dialog of another part name it.
constexpr std::array<tmapcommandinfo, mapcommandcount> table{{
    {"", true, none},
    {"Прозорец движение"_w, true, none},
    {"Прозорец"_w, true, none},
    {"Указване отдел"_w, true, T::otdelcard},
    {"Указване подотдел"_w, true, T::podcard},
    {"Движение произволен"_w, true, none},
    {"Нова Линия"_w, true, none},
    {"Изтриване на линия"_w, true, none},
    {"Редакция на линия"_w, true, T::linedialog},
    {"Разделяне на линия"_w, true, none},
    {"Обединяване на линия"_w, true, none},
    {"Удължаване на линия"_w, true, none},
    {"Възлова точка"_w, true, none},
    {"Обръщане на линия"_w, true, none},
    {"Двойна линия"_w, true, T::numberdialog},
    {"Двойна линия през точка"_w, true, none},
    {"Нов тип на линия"_w, true, none},
    {"Перпендикулярна линия"_w, true, none},
    {"Паралелна линия"_w, true, none},
    {"Продължение на линия"_w, true, none},
    {"Нов условен знак"_w, true, none},
    {"Движение условен знак"_w, true, none},
    {"Редакция условен знак"_w, true, T::signdialog},
    {"Въртене условен знак"_w, true, none},
    {"Изтриване условен знак"_w, true, none},
    {"Нов текст"_w, true, T::textdialog},
    {"Движение текст"_w, true, none},
    {"Въртене текст"_w, true, none},
    {"Редакция на текст"_w, true, T::textdialog},
    {"Изтриване на текст"_w, true, none},
    {"Нов тип на текст"_w, true, none},
    {"Редакция на произволен елемент"_w, true, T::podcard},
    {"Въртене произволен обект"_w, true, none},
    {"Изтриване на произволен обект"_w, true, none},
    {"Нова точка"_w, true, none},
    {"Изтриване на точка"_w, true, none},
    {"Движение на точка"_w, true, none},
    {"Редакция на точка"_w, true, T::pointdialog},
    {"Разстояние до точка"_w, true, none},
    {"Разстояние до линия"_w, true, none},
    {"Периметър"_w, true, none},
    {"Координати"_w, true, none},
    {"Нова дроб"_w, true, T::fractiondialog},
    {"Редакция на дроб"_w, true, T::fractiondialog},
    {"Движение на дроб"_w, true, none},
    {"Изтриване на дроб"_w, true, none},
    {"Ъгъл между две линии"_w, true, none},
    {"Посочен ъгъл"_w, true, none},
    {"Ъгъл"_w, true, none},
    {"Движение контур"_w, true, none},
    {"Изтриване на контур"_w, true, none},
    {"Знак за общност"_w, true, none},
    {"Знак горски отдел"_w, true, none},
    {"Знак за горско технически участък"_w, true, none},
    {"Знак за граница на горски фонд"_w, true, none},
    {"Знак за граница на горско стопанство"_w, true, none},
    {"Знак за граница на ловен участък"_w, true, none},
    {"1/2 знак малък"_w, true, none},
    {"1/2 знак голям"_w, true, none},
    {"Знак за лесотехнически участък 1"_w, true, none},
    {"Знак за лесотехнически участък 2"_w, true, none},
    {"Знак за ЛСР 1"_w, true, none},
    {"Знак за ЛСР 2"_w, true, none},
    {"Знак за укритие"_w, true, none},
    {"Знак за симетрия 202"_w, true, none},
    {"Знак за симетрия 203"_w, true, none},
    {"Посочете линия"_w, true, T::contours},
    {"Посочете референтна точка"_w, true, T::refpoints},
    {"Движение на референтна точка"_w, true, T::refpoints},
    {"Движение на номер на отдел"_w, true, none},
    {"Изтриване на отдел"_w, true, none},
    {"контур"_w, true, T::podcard},
    {"Гребен"_w, true, T::ridgedialog},
    {"Външен контур"_w, true, T::outsidenumber},
    {"Отдел контур"_w, true, T::otdelcard},
    {"Регенерация на контур"_w, true, T::contours},
    {"Движение на номер на контур по контур"_w, true, none},
    {"Движение на номер на контур по номер"_w, true, T::choosepod},
}};

const bool noabort = false;
// Blue in the colour order of the symbology tables.
constexpr tcolor blue = 16711680;

// Grouped thousands and two decimals, right-aligned in width.
std::string numbertext(double value, int width)
{
    // Example: 1234567.891 with width 11 prints as "1234567.89"; the whole part becomes "1 234
    // 567" and the result has 12 characters, one more than the width, and stays uncut.
    char digits[64];
    std::snprintf(digits, sizeof digits, "%.2f", std::fabs(value));
    // Everything before the dot that snprintf wrote; the separator from formatsettings is put in
    // only when the parts are joined again, so the search must not look for that one.
    std::string whole(digits, std::string_view(digits).find('.'));
    std::string grouped;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        // A space goes before a digit when the number of digits from it to the end is a multiple
        // of three, except before the first one: "123456" gets one space, before the 4.
        if (i > 0 && (whole.size() - i) % 3 == 0)
            grouped += ' ';
        grouped += whole[i];
    }
    // The sign is taken from the value but dropped when the rounded digits are zero, so -0.004
    // shows as 0.00 without a minus. The pointer past the whole part and the dot supplies the two
    // decimals.
    std::string text = (value < 0 && std::string_view(digits) != "0.00" ? "-" : "") + grouped +
                       formatsettings.decimalseparator + (digits + whole.size() + 1);
    // The width is a minimum: short numbers are padded on the left so that the status text keeps
    // its columns, longer ones keep their full length.
    if (static_cast<int>(text.size()) < width)
        text.insert(0, std::size_t(width) - text.size(), ' ');
    return text;
}

bool forestentry(const tgobject *element)
{
    // Both casts give null for a null element, so null counts as no forest entry. Callers may
    // static_cast to totdel once this has answered true.
    return dynamic_cast<const totdel *>(element) && !dynamic_cast<const tlovrajon *>(element);
}

// A contour of the forest map: not of the hunting layer, not cadastral.
tcontour *subcompartment(tgobject *element)
{
    // Null in gives null out, so the result of foundof can be passed on unchecked.
    auto *contour = dynamic_cast<tcontour *>(element);
    if (!contour || dynamic_cast<thuntcontour *>(contour) || contour->contourkind == ckcadastre)
        return nullptr;
    return contour;
}

// What the last hit test found: the active cadastral file's own element
// when a cadastral one won, else the map's.
tgobject *foundof(const tafile &m)
{
    // Null comes back when a cadastral file is current but does not offer tafilechits. Callers
    // hand the result to beginmove, editelement, deleteelement or subcompartment, which all accept
    // null.
    if (auto *hits = dynamic_cast<tafilechits *>(m.curcadastre))
        return hits->foundelement();
    return m.curcadastre ? nullptr : m.foundelement;
}

} // namespace

// The command code is the row index, so a row inserted or moved in the table would shift the codes
// used in the switch statements below.
const std::array<tmapcommandinfo, mapcommandcount> &mapcommandtable()
{
    return table;
}

// A code past the table gives an empty name, and so does code 0, whose row has an empty one;
// selecting 0 therefore clears the command text in the status line.
std::string mapcommandname(uint8_t code)
{
    return code < mapcommandcount ? std::string(table[code].name) : std::string();
}

// ---- Bodies and waits ----

// A running command body. Selecting a command while a point is awaited marks
// every running body switched: each of its waits then answers false, also
// after a nested command has run to its end.
struct tmapcommands::tframe {
    // Set to true and not taken back: the flag lives exactly as long as its body, and a body
    // started later has a frame of its own that begins unswitched.
    bool switched = false;
};

// Lives on the stack of waitpoint while waits_ points to it. Clearing waiting means that a point
// was given; setting cancelled means that the wait was given up. Keeping the two apart lets the
// loop end in both cases and still return the right result.
struct tmapcommands::twait {
    bool waiting = true;
    bool cancelled = false;
    // The body that waits.
    tframe *frame = nullptr;
};

// Registers a body for the lifetime of a local object. frames_ holds the address of the frame
// inside the scope, and the destructor pops the last entry, so scopes must end in the reverse
// order of their start, as locals do. A copy would pop a frame it did not push, hence the deleted
// copy operations.
class tmapcommands::tbodyscope
{
  public:
    explicit tbodyscope(tmapcommands &owner) : owner_(owner) { owner_.frames_.push_back(&frame_); }
    ~tbodyscope() { owner_.frames_.pop_back(); }
    tbodyscope(const tbodyscope &) = delete;
    tbodyscope &operator=(const tbodyscope &) = delete;

  private:
    tmapcommands &owner_;
    tframe frame_;
};

tmapcommands::tmapcommands(tmapview &view) : view_(view) {}

// Looks at the innermost body only; outside every body the answer is false.
bool tmapcommands::bodyswitched() const
{
    return !frames_.empty() && frames_.back()->switched;
}

tmapcommands::~tmapcommands() = default;

// A command can be used when it is built and the card or dialog it waits for, if it names one, is
// there. The range test comes first because the code indexes the table.
bool tmapcommands::commandavailable(uint8_t code) const
{
    if (code >= mapcommandcount)
        return false;
    const tmapcommandinfo &info = table[code];
    return info.built && (info.target == none || view_.targetavailable(info.target));
}

tafile *tmapcommands::map() const
{
    return view_.curmapfile();
}

trealcanvas &tmapcommands::canvas() const
{
    return view_.canvas();
}

void tmapcommands::toworld(int32_t x, int32_t y, float &wx, float &wy) const
{
    view_.canvas().toworld(x, y, wx, wy);
}

void tmapcommands::drawelement(tgobject *element)
{
    view_.drawonpicture([&](trealcanvas &c) { element->Draw(noabort, c); });
}

// Paints the element over in the background colour at the place and in the shape it has at this
// moment. It therefore has to run before a position, angle, direction or line type changes;
// afterwards it would miss the old image.
void tmapcommands::eraseelement(tgobject *element)
{
    const tcolor background = view_.backgroundcolor();
    view_.drawonpicture([&](trealcanvas &c) { element->DrawColour(noabort, c, background); });
}

void tmapcommands::drawcross(tcolor colour, float x, float y)
{
    view_.drawonpicture([&](trealcanvas &c) {
        c.setcolor(colour);
        c.cross(x, y);
    });
}

// Does nothing without a dragged element or when the band carries a new sign, a new item, a label
// or the picture. finishcommand sets dragged_ to null before it calls bandoff, and that is what
// keeps a completed move from being taken back here.
void tmapcommands::putback()
{
    // A move or rotation the click has not put down goes back where it
    // started, whatever ends the band: only that click changes the map, and
    // it leaves an undo entry.
    if (!dragged_ || (follow_ != tfollow::move && follow_ != tfollow::rotate))
        return;
    // A rotation is restored from startangle_ and a move from anchor_, the values that beginrotate
    // and beginmove stored at the pick-up.
    if (follow_ == tfollow::rotate)
        dragged_->SetAngle(startangle_);
    else
        dragged_->MoveTo(anchor_.x, anchor_.y);
    // The bounds have followed the mouse along with the element, so they are computed again for
    // the restored place before it is drawn.
    dragged_->CalcBounds();
    drawelement(dragged_);
    dragged_ = nullptr;
    draggedmap_ = nullptr;
    follow_ = tfollow::none;
    // The band ends with it: the next click picks up an element again.
    if (bandon_)
        view_.updateoverlay();
    bandon_ = false;
}

// Ends whatever follows the mouse. putback runs first because it reads follow_ to know what to
// restore. bandkind_ is left as it is; callers that want it cleared set rbnone themselves.
void tmapcommands::bandoff()
{
    putback();
    if (follow_ == tfollow::drag)
        view_.enddrag();
    if (bandon_)
        view_.updateoverlay();
    bandon_ = false;
    follow_ = tfollow::none;
}

// Turns the answer of a search into the map to work on and makes that map current, which beginmove
// and beginrotate rely on. The file comes by reference because callers write the search and the
// variable it fills as arguments of one call: their order of evaluation is not fixed, and a
// pointer passed by value might be read before the search has set it.
tafile *tmapcommands::hit(bool found, tafile *const &file)
{
    if (!found || !file)
        return nullptr;
    view_.setcurmapfile(file);
    return file;
}

void tmapcommands::prompt(std::string_view text)
{
    view_.statustext(2, std::string(text));
}

bool tmapcommands::pointmethodavailable(uint8_t method) const
{
    // Keyboard input belongs to the coordinates dialog and is not pretended without it.
    switch (method) {
    case pimcursor:
    case pimpoint:
    case pimline:
    case pimpointonce:
        return true;
    case pimkeyboard:
        return view_.targetavailable(tmaptarget::coordinates);
    default:
        return false;
    }
}

// A method that is not available is ignored and the old one stays, so pimkeyboard cannot be set
// while the coordinates dialog is missing.
void tmapcommands::setpointmethod(uint8_t method)
{
    if (!pointmethodavailable(method))
        return;
    pointmethod_ = method;
    view_.pointmethodchanged(method);
}

// Moves the point to a vertex or a line of the current map according to the point method and
// leaves it unchanged when nothing is found. Codes 1 and 2 work on the view, not on the map, and
// take the raw point.
void tmapcommands::snappoint(float &x, float &y)
{
    if (current_ == 1 || current_ == 2)
        return;
    tafile *m = map();
    if (!m)
        return;
    // Through the map's line index: lines taken out of the map keep their
    // points in the point store, and must not attract the cursor.
    tmaphits &hits = view_.collection().hits(m);
    float px = 0, py = 0;
    switch (pointmethod_) {
    case pimpoint:
    case pimpointonce:
        if (hits.nearestvertex(x, y, px, py)) {
            x = px;
            y = py;
        }
        // The one-time method is used up by this call even when no vertex was near, and the next
        // point comes from the plain cursor again.
        if (pointmethod_ == pimpointonce)
            setpointmethod(pimcursor);
        break;
    case pimline: {
        int32_t segment = -1;
        double distance = 0;
        tline *line = nullptr;
        if (hits.findnearestline(canvas(), x, y, px, py, segment, distance, line) && line) {
            x = px;
            y = py;
        }
        break;
    }
    default:
        break;
    }
}

// Places the mouse pointer itself over a world point. A picked-up element goes to wherever the
// cursor is, so starting on its own position keeps it from jumping at the first mouse move.
void tmapcommands::setmousepoint(double x, double y)
{
    int32_t dx = 0, dy = 0;
    canvas().todevice(static_cast<float>(x), static_cast<float>(y), dx, dy);
    view_.setmousepos(dx, dy);
}

// ---- Selecting, starting, clicking, completing, cancelling ----

void tmapcommands::interruptcommand()
{
    // Only flags are set here. The waits further down the call stack see them when control returns
    // to their loops, so the interrupted bodies are still running when this returns. All frames
    // are marked, those without a wait of their own included.
    for (tframe *f : frames_)
        f->switched = true;
    for (twait *w : waits_)
        w->cancelled = true;
}

// Forgets the drag without restoring the element. elementleaves has restored it before the call,
// and in everythingleaves the element goes together with its map.
void tmapcommands::stopdrag()
{
    dragged_ = nullptr;
    draggedmap_ = nullptr;
    follow_ = tfollow::none;
    bandon_ = false;
    bandkind_ = rbnone;
}

// Unlike interruptcommand, this marks only the bodies that sit in a wait; a body that is running,
// for example the one removing the element, goes on.
void tmapcommands::endwaitingbodies()
{
    for (twait *w : waits_) {
        w->cancelled = true;
        if (w->frame)
            w->frame->switched = true;
    }
}

// Has to be told before an element is taken out of the map: it drops the pointers to the element
// held here, and a drag is first undone so that the element leaves in its original place.
void tmapcommands::elementleaves(tafile &m, const tgobject *element)
{
    if (dragged_ && dragged_ == element) {
        // Back where it was before it goes: the history keeps it there.
        if (follow_ == tfollow::rotate)
            dragged_->SetAngle(startangle_);
        else
            dragged_->MoveTo(anchor_.x, anchor_.y);
        dragged_->CalcBounds();
        stopdrag();
    }
    if (measureline_ == element) {
        measureline_ = nullptr;
        measure_ = tmeasure::none;
    }
    // A contour being built from the line that leaves cannot be finished, so it is abandoned. When
    // the build itself makes the change, ownchange answers true and the build goes on.
    if (contourwork_ && contourwork_->map == &m && contourwork_->build) {
        tcontourbuild &build = *contourwork_->build;
        if (const auto *line = dynamic_cast<const tline *>(element);
            line && !build.ownchange() && build.holds(line))
            build.abandon();
    }
    // A body waiting for a point may hold what leaves; the bodies that run
    // without waiting are the ones taking it out.
    endwaitingbodies();
}

// The same for a whole map. A drag is dropped only if it belongs to this map, and its element is
// not moved back, since it goes too.
void tmapcommands::everythingleaves(tafile &m)
{
    if (draggedmap_ == &m)
        stopdrag();
    measureline_ = nullptr;
    // Of the measures, the one to a line is ended, because it goes with the line pointer cleared
    // just above.
    if (measure_ == tmeasure::toline)
        measure_ = tmeasure::none;
    if (contourwork_ && contourwork_->map == &m) {
        if (contourwork_->build)
            contourwork_->build->abandon();
        // The build refers to the map and its index: made again for the next map.
        contourwork_->build.reset();
        contourwork_->map = nullptr;
    }
    endwaitingbodies();
}

// Makes a command current and runs its body. Waiting bodies are flagged first, then an active band
// is cancelled, and only then does current_ change, so that the old command is wound up under its
// own code. Code 0 means no command and is accepted without a check of availability.
void tmapcommands::SelectMapCommand(uint8_t code)
{
    if (code != 0 && !commandavailable(code))
        return;
    if (!waits_.empty())
        interruptcommand();
    if (bandon_) {
        // cancelcommand selects code 0 through this same method. That inner call finds the band
        // already off, so the recursion ends after one step.
        cancelcommand();
        view_.setcursor(tmapcursor::normal);
    }
    // Cancelling with no command current (the right button after a finished
    // contour) is no change of command: the one before stays to be repeated.
    if (code != 0 || current_ != 0)
        previous_ = current_;
    current_ = code;
    view_.statustext(2, mapcommandname(code));
    view_.setbuttons(code);
    if (code == 0) {
        view_.setcursor(tmapcursor::arrow);
        bandoff();
        bandkind_ = rbnone;
    }
    view_.setcursor(code == 1 ? tmapcursor::hand : code == 66 ? tmapcursor::screencross : tmapcursor::normal);
    // For a body that waits for points this returns only when the body has ended. Further commands
    // may have been selected from inside it by then, so current_ need not equal code any more
    // after this line.
    StartMapCommand(cursor_.x, cursor_.y);
}

// Runs the body of the current command. Codes that fall to the default have nothing to do at the
// start and wait for a click in MapCommandClick. finishcommand calls this again after placing a
// sign or an item, which is how one selection places several in a row.
void tmapcommands::StartMapCommand(float x, float y)
{
    view_.setcursor(tmapcursor::cross);
    view_.processevents();
    {
        // Gives the waits inside the body a frame that can be marked switched. The braces end it
        // before the menus and the band are updated.
        tbodyscope body(*this);
        switch (current_) {
        case 0:
            view_.setcursor(tmapcursor::arrow);
            bandoff();
            bandkind_ = rbnone;
            break;
        case 1:
            view_.setcursor(tmapcursor::hand);
            break;
        case 6:
            newline();
            break;
        case 9:
            splitlines();
            break;
        case 10:
            joinlines();
            break;
        case 11:
        case 19:
            extendline(current_ == 19 ? 1 : 0);
            break;
        case 12:
            nodepoint();
            break;
        case 17:
        case 18:
            rightlines(current_ == 17 ? 0 : 2);
            break;
        case 20:
            startnewsign(x, y);
            break;
        case 72:
            bandoff();
            ridge();
            break;
        case 38:
            measuredistance();
            break;
        case 39:
            measuretoline();
            break;
        case 46:
            measurelineangle();
            break;
        case 47:
            measurebearing();
            break;
        case 48:
            measureangle();
            break;
        case 25:
        case 42:
            startnewitem(x, y);
            break;
        case 34:
            insertvertex();
            break;
        case 36:
            movevertex();
            break;
        case 66:
            bandoff();
            if (newcontournumber().empty())
                newcontour(false);
            break;
        case 77:
            movelabelbynumber();
            break;
        case 67:
            pickrefpoint();
            break;
        case 68:
            moverefpoints();
            break;
        default:
            break;
        }
    }
    view_.updatemenus();
    // Some bodies return with the band on, such as startnewsign. What they carry is moved to the
    // cursor at once instead of at the next mouse move.
    if (bandon_)
        rubberband(cursor_.x, cursor_.y);
}

// Carries out a left click for the current command. FormMouseDown comes here while no band is on;
// a click during a band goes to finishcommand. So an element is picked up here and put down there,
// while commands such as deleting or reversing a line are done in one click. Searches fill m's
// found slots through the collection, and hit makes the file found the current map.
void tmapcommands::MapCommandClick(float x, float y)
{
    tbodyscope body(*this);
    tafilecollection &maps = view_.collection();
    tafile *file = nullptr;
    float fx = 0, fy = 0;
    int32_t segment = -1;
    double distance = 0;
    switch (current_) {
    case 1:
        anchor_ = {x, y};
        bandon_ = true;
        bandkind_ = rbcallback;
        follow_ = tfollow::drag;
        break;
    // The fixed corner is not set here: FormMouseDown has already stored the clicked point in
    // anchor_.
    case 2:
        bandon_ = true;
        bandkind_ = rbrect;
        break;
    case 3:
        bandoff();
        if (tafile *m = hit(maps.findotdel(x, y, file), file))
            view_.opentarget(tmaptarget::otdelcard, m, m->curotdel);
        break;
    case 4: {
        bandoff();
        std::string otdel, pod;
        tafile *m = hit(maps.findpodotdel(x, y, otdel, pod, file), file);
        // On a cadastral file the contour found is that file's current object.
        if (tcontour *contour = !m               ? nullptr
                                : m->curcadastre ? m->curcadastre->currentcontour()
                                                 : m->curcontour)
            view_.opentarget(tmaptarget::podcard, m, contour);
        break;
    }
    case 5:
        if (tafile *m = hit(maps.findelement(canvas(), x, y, distance, file), file))
            beginmove(foundof(*m));
        break;
    case 7:
        if (tafile *m = ownline(maps.findline(canvas(), x, y, file, fx, fy, segment), file))
            deleteelement(*m, m->foundline);
        break;
    case 13:
        if (tafile *m = ownline(maps.findline(canvas(), x, y, file, fx, fy, segment), file))
            reverseline(*m, m->foundline);
        break;
    case 16:
        if (tafile *m = ownline(maps.findline(canvas(), x, y, file, fx, fy, segment), file))
            retypeline(*m, m->foundline);
        break;
    case 14:
    case 15:
        if (tafile *m = hit(maps.findline(canvas(), x, y, file, fx, fy, segment), file); m && m->foundline)
            doubleline(*m, m->foundline, current_ == 15);
        break;
    // Lays down the sign that startnewsign prepared. finishcommand starts the next one or, when
    // the map refuses the sign, leaves it on the band.
    case 20:
        bandon_ = true;
        finishcommand(false, x, y);
        break;
    case 25:
    case 42:
        if (newitem_) {
            bandon_ = true;
            finishcommand(false, x, y);
        }
        break;
    case 21:
    case 23:
        // Cadastral signs are the cadastral files' own and are not moved here.
        if (tafile *m = hit(maps.findsign(x, y, file), file); m && !m->curcadastre && m->foundsign) {
            if (current_ == 21)
                beginmove(m->foundsign);
            else
                beginrotate(m->foundsign);
        }
        break;
    case 24:
        if (tafile *m = hit(maps.findsign(x, y, file), file))
            deleteelement(*m, m->foundsign);
        break;
    case 26:
    case 27:
        if (tafile *m = hit(maps.findtext(x, y, file), file); m && m->foundtext) {
            if (current_ == 26)
                beginmove(m->foundtext);
            else
                beginrotate(m->foundtext);
        }
        break;
    case 29:
        if (tafile *m = hit(maps.findtext(x, y, file), file))
            deleteelement(*m, m->foundtext);
        break;
    case 30:
        if (tafile *m = hit(maps.findtext(x, y, file), file); m && m->foundtext) {
            eraseelement(m->foundtext);
            drawelement(m->foundtext);
            bandoff();
        }
        break;
    case 32:
        if (tafile *m = hit(maps.findelement(canvas(), x, y, distance, file), file); m && !m->curcadastre)
            beginrotate(m->foundelement);
        break;
    case 31:
        if (tafile *m = hit(maps.findelement(canvas(), x, y, distance, file), file))
            editelement(*m, foundof(*m));
        break;
    case 8:
        if (tafile *m = ownline(maps.findline(canvas(), x, y, file, fx, fy, segment), file);
            m && m->foundline)
            editelement(*m, m->foundline);
        break;
    case 22:
        if (tafile *m = hit(maps.findsign(x, y, file), file); m && m->foundsign)
            editelement(*m, m->foundsign);
        break;
    case 28:
        if (tafile *m = hit(maps.findtext(x, y, file), file); m && m->foundtext)
            editelement(*m, m->foundtext);
        break;
    // The vertex nearest to the click is handed to the point editor, so the click need only hit
    // the line, not the point itself.
    case 37:
        if (tafile *m = ownline(maps.findline(canvas(), x, y, file, fx, fy, segment), file);
            m && m->foundline) {
            bandkind_ = rbnone;
            view_.editpoint(*m, *m->foundline, nearestvertex(*m->foundline, x, y));
        }
        break;
    case 43:
        if (tafile *m = hit(maps.findfraction(x, y, file), file); m && m->foundfraction)
            editelement(*m, m->foundfraction);
        break;
    case 33:
        if (tafile *m = hit(maps.findelement(canvas(), x, y, distance, file), file))
            deleteelement(*m, foundof(*m));
        break;
    case 40:
        showperimeter(x, y);
        break;
    case 41:
        showcoordinates(x, y);
        break;
    case 35:
        if (tafile *m = ownline(maps.findline(canvas(), x, y, file, fx, fy, segment), file))
            deletevertex(*m, m->foundline, x, y);
        break;
    case 44:
        if (tafile *m = hit(maps.findfraction(x, y, file), file); m && m->foundfraction)
            beginmove(m->foundfraction);
        break;
    case 45:
        if (tafile *m = hit(maps.findfraction(x, y, file), file))
            deleteelement(*m, m->foundfraction);
        break;
    // foundof may name an element of any kind, so subcompartment filters it: hunting and cadastral
    // contours are neither moved here nor deleted by the next case.
    case 49:
        if (tafile *m = hit(maps.findelement(canvas(), x, y, distance, file), file))
            if (tcontour *contour = subcompartment(foundof(*m)))
                beginmove(contour);
        break;
    case 50:
        if (tafile *m = hit(maps.findelement(canvas(), x, y, distance, file), file))
            if (tcontour *contour = subcompartment(foundof(*m)))
                deleteelement(*m, contour);
        break;
    case 69:
    case 70:
        if (tafile *m = hit(maps.findotdel(x, y, file), file); m && forestentry(m->curotdel)) {
            if (current_ == 69)
                beginmove(m->curotdel);
            else
                deleteelement(*m, m->curotdel);
        }
        break;
    case 71:
    case 74: {
        tafile *m = hit(maps.findcontourat(canvas(), x, y, file), file);
        tcontour *contour = !m ? nullptr : m->curcadastre ? m->curcadastre->currentcontour() : m->curcontour;
        // A cadastral file's objects have no compartment.
        if (!contour || (current_ == 74 && (m->curcadastre || !contour->owner))) {
            view_.information(std::string("Не е в контур"_w));
        } else if (current_ == 71) {
            view_.opentarget(tmaptarget::podcard, m, contour);
        } else {
            m->curotdel = contour->owner;
            view_.opentarget(tmaptarget::otdelcard, m, contour->owner);
        }
        break;
    }
    case 66:
        bandoff();
        view_.setcursor(tmapcursor::cross);
        pickcontourline(x, y);
        break;
    case 75:
        regeneratecontour(x, y);
        break;
    case 76:
        if (tafile *m = hit(maps.findcontourat(canvas(), x, y, file), file); m && !m->curcadastre)
            if (tcontour *contour = subcompartment(m->curcontour)) {
                // The pointer is put on the label's position before the contour is marked.
                // beginmove skips its own pointer move for code 76 because of this.
                float lx = 0, ly = 0;
                contour->GetPos(lx, ly);
                setmousepoint(lx, ly);
                view_.markcurrent(contour);
                beginmove(contour);
            }
        break;
    case 73:
        outsidenumberat(x, y);
        break;
    // Takes the codes without a case of their own, among them the sign codes 51 to 65, for which
    // the click places the sign on a line.
    default:
        placelinesign(x, y);
        break;
    }
    view_.updatemenus();
}

// Chooses the dialog by the kind of the element. Null, hunting contours and hunting regions match
// no branch and leave the target at count, so nothing opens; the same holds when the matching
// dialog is not available.
void tmapcommands::editelement(tafile &m, tgobject *element)
{
    tmaptarget target = tmaptarget::count;
    if (dynamic_cast<ttext *>(element))
        target = tmaptarget::textdialog;
    else if (dynamic_cast<tsign *>(element))
        target = tmaptarget::signdialog;
    else if (dynamic_cast<tline *>(element))
        target = tmaptarget::linedialog;
    else if (dynamic_cast<tdrob *>(element))
        target = tmaptarget::fractiondialog;
    else if (auto *contour = dynamic_cast<tcontour *>(element);
             contour && !dynamic_cast<thuntcontour *>(contour))
        target = tmaptarget::podcard;
    else if (forestentry(element))
        target = tmaptarget::otdelcard;
    if (target != tmaptarget::count && view_.targetavailable(target))
        view_.opentarget(target, &m, element);
}

// The dialog hands its choice back through curcontour of the map. That slot is read only after
// opentarget has answered true, and an empty one ends the command quietly.
void tmapcommands::movelabelbynumber()
{
    tafile *m = map();
    if (!m || !view_.opentarget(tmaptarget::choosepod, m, nullptr) || !m->curcontour)
        return;
    tcontour *contour = m->curcontour;
    view_.showcontour(*contour, true);
    beginmove(contour);
}

// Completes what the band carried, on a second click or, with fromrelease set, on letting the
// button go. Both callers turn bandon_ off first, so a branch that wants the band to go on has to
// switch it on again.
void tmapcommands::finishcommand(bool fromrelease, float x, float y)
{
    // The map from which the element was picked up comes first: another map may have become
    // current since then, and the undo entry and the changed mark belong to the element's own map.
    tafile *m = draggedmap_ ? draggedmap_ : map();
    switch (current_) {
    case 1:
    case 2:
        // As the drag has always been finished: a release with "DragWindow"
        // off completes only when the point moved in y.
        if (((!fromrelease || shelloptions().dragwindow) && x != anchor_.x) || y != anchor_.y) {
            if (current_ == 1) {
                view_.panby(x - anchor_.x, y - anchor_.y);
                // Returns to the command that was current before the pan. With code 5 selected and
                // nothing picked up, a middle-button pan leaves 5 in previous_ and 1 in current_,
                // and 5 is selected again here.
                SelectMapCommand(previous_);
            } else {
                tfloatrect r;
                // The drag may run in any direction, so the corners are sorted: from (50, 10) to
                // (20, 40) the rectangle is 20, 10, 50, 40.
                r.init(std::min(anchor_.x, x), std::min(anchor_.y, y), std::max(anchor_.x, x),
                       std::max(anchor_.y, y));
                view_.zoomrect(r);
            }
        } else if (fromrelease) {
            // The button was let go without finishing the drag, so the band stays on and the next
            // click completes it: click, move, click works as well as press, drag, release.
            bandon_ = true;
        }
        break;
    case 5:
    case 49:
    case 69:
    case 76:
    case 77:
    case 32:
        // The element already stands at its new place, moved there by follow. The undo command
        // therefore gets the old values, startangle_ for a rotation and anchor_ for a move.
        if (m && dragged_) {
            if (current_ == 32)
                m->undo().add(new trotatecmd(*m, dragged_, startangle_));
            else
                m->undo().add(new tmovecmd(*m, dragged_, anchor_.x, anchor_.y));
            m->markchanged();
            drawelement(dragged_);
            // Has to come before bandoff, whose putback would otherwise carry the element back to
            // its start.
            dragged_ = nullptr;
            bandoff();
        }
        break;
    case 20:
        if (m && newsign_) {
            // Ownership leaves newsign_ here. On success the map has the sign; on refusal the
            // pointer goes back into newsign_, so that it has one owner at a time.
            tsign *sign = newsign_.release();
            // A sign refused as a near duplicate stays with the mouse, unfiled.
            if (!m->insertsign(sign, sign->number())) {
                newsign_.reset(sign);
                bandon_ = true;
                break;
            }
            m->undo().add(new taddsigncmd(*m, sign));
            m->markchanged();
            drawelement(sign);
            // The band must let go of the filed sign before StartMapCommand puts a new one into
            // newsign_ and sets follow_ again.
            follow_ = tfollow::none;
            StartMapCommand(x, y);
        }
        break;
    case 25:
    case 42:
        if (m && newitem_ && placenewitem(*m)) {
            follow_ = tfollow::none;
            StartMapCommand(x, y);
        }
        break;
    case 21:
    case 23:
    case 26:
    case 27:
    case 44:
        // The casts below rest on how dragged_ was filled: MapCommandClick picks up a sign for 21
        // and 23, a text for 26 and 27 and a fraction for 44. Selecting another command cancels
        // the band, so code and element stay matched.
        if (m && dragged_) {
            if (current_ == 44)
                m->undo().add(new tmovefractioncmd(*m, static_cast<tdrob *>(dragged_), anchor_.x, anchor_.y));
            else if (current_ == 21)
                m->undo().add(new tmovesigncmd(*m, static_cast<tsign *>(dragged_), anchor_.x, anchor_.y));
            else if (current_ == 23)
                m->undo().add(new trotatesigncmd(*m, static_cast<tsign *>(dragged_), startangle_));
            else if (current_ == 26)
                m->undo().add(new tmovetextcmd(*m, static_cast<ttext *>(dragged_), anchor_.x, anchor_.y));
            else
                m->undo().add(new trotatetextcmd(*m, static_cast<ttext *>(dragged_), startangle_));
            m->markchanged();
            drawelement(dragged_);
            dragged_ = nullptr;
            bandoff();
        }
        break;
    default:
        break;
    }
    if (!dragged_)
        draggedmap_ = nullptr;
    view_.updatemenus();
    if (bandon_)
        rubberband(cursor_.x, cursor_.y);
}

// Gives up the band and the command. An element picked up goes back, and a sign or item not yet
// placed is destroyed.
void tmapcommands::cancelcommand()
{
    if (bandon_) {
        putback();
        newsign_.reset();
        newitem_.reset();
    }
    dragged_ = nullptr;
    draggedmap_ = nullptr;
    // Turning the band off before the next line matters: with bandon_ still true, SelectMapCommand
    // would call this method again.
    bandoff();
    SelectMapCommand(0);
    view_.updatemenus();
}

// Picks an element of the current map up so that it follows the mouse. Null and elements of a
// cadastral file are ignored; an element that refuses to move also ends the band.
void tmapcommands::beginmove(tgobject *element)
{
    view_.updatemenus();
    tafile *m = map();
    if (!m || m->curcadastre || !element)
        return;
    if (!element->canmove()) {
        bandoff();
        return;
    }
    bandon_ = true;
    bandkind_ = rbcallback;
    // The start position does three jobs from here on: putback returns the element to it,
    // finishcommand writes it into the undo entry, and the pointer is set on it.
    element->GetPos(anchor_.x, anchor_.y);
    if (current_ != 76)
        setmousepoint(anchor_.x, anchor_.y);
    m->foundelement = element;
    // Taken off the picture while it is still in its old place; from now on paintoverlay draws it
    // on the overlay.
    eraseelement(element);
    dragged_ = element;
    draggedmap_ = m;
    follow_ = tfollow::move;
}

// The counterpart of beginmove for turning. The starting angle is kept for undo and putback, the
// position does not change and the pointer is not moved.
void tmapcommands::beginrotate(tgobject *element)
{
    view_.updatemenus();
    tafile *m = map();
    if (m && element && element->canrotate()) {
        bandon_ = true;
        bandkind_ = rbcallback;
        eraseelement(element);
        element->GetAngle(startangle_);
        dragged_ = element;
        draggedmap_ = m;
        follow_ = tfollow::rotate;
    } else {
        bandoff();
        bandkind_ = rbnone;
    }
}

// ---- Rubber band and overlay ----

void tmapcommands::follow(float x, float y)
{
    // A move or rotation needs its element; if it has been let go of in the meantime, nothing is
    // dereferenced.
    if ((follow_ == tfollow::move || follow_ == tfollow::rotate) && !dragged_)
        return;
    switch (follow_) {
    case tfollow::move:
        dragged_->MoveTo(x, y);
        dragged_->CalcBounds();
        break;
    case tfollow::rotate: {
        // The angle is that of the vector from the element's own position to the cursor, so the
        // element points at the mouse whatever angle it had before. The subtraction is done in
        // double, not in float.
        float px = 0, py = 0;
        dragged_->GetPos(px, py);
        dragged_->SetAngle(static_cast<float>(vectorangledbl(double(x) - px, double(y) - py)));
        dragged_->CalcBounds();
        break;
    }
    // Relies on newsign_ being filled while follow_ says newsign. finishcommand keeps to this: it
    // puts a refused sign back and sets follow_ to none for an accepted one.
    case tfollow::newsign:
        newsign_->MoveTo(x, y);
        newsign_->CalcBounds();
        break;
    case tfollow::newitem:
        newitem_->MoveTo(x, y);
        newitem_->CalcBounds();
        break;
    case tfollow::label:
        if (label_)
            label_->MoveTo(x, y);
        break;
    case tfollow::drag:
        view_.dragpicture(x, y);
        break;
    default:
        break;
    }
}

// Moves everything tied to the band to the given point and has the overlay painted again. The
// callback kind covers several helpers, each tested by its own pointer or state, so one that is
// not in use is skipped.
void tmapcommands::rubberband(float x, float y)
{
    if (bandkind_ == rbcallback && bandon_)
        follow(x, y);
    if (bandkind_ == rbcallback && bandon_ && frameband_)
        placeframe(*frameband_, frameanchor_, x, y);
    if (bandkind_ == rbcallback && bandon_ && refband_)
        followrefband(x, y);
    if (bandkind_ == rbcallback && bandon_ && measure_ != tmeasure::none)
        measureband(x, y);
    if (bandkind_ == rbcallback && bandon_ && perpendicular_) {
        // The free end is not the cursor but its place along the fixed direction, and the length
        // shown is measured from anchor_ to that end.
        const tfloatpoint end = alongdirection({x, y});
        const double length = std::hypot(end.x - anchor_.x, end.y - anchor_.y);
        view_.statustext(2, std::string("Разстояние "_w) + numbertext(length, 10));
    }
    view_.updateoverlay();
}

// Paints what is temporary over the finished picture. Contour lines and the line under
// construction are drawn even while no band is on, so the part already entered stays visible
// between two waits; the rest needs bandon_.
void tmapcommands::paintoverlay(trealcanvas &c)
{
    drawcontourlines(c);
    if (construction_ && construction_->pointcount() > 1) {
        c.setcolor(0);
        for (int32_t i = construction_->firstpoint; i < construction_->lastpoint; ++i) {
            const tfloatpoint a = construction_->pointat(i), b = construction_->pointat(i + 1);
            c.line(a.x, a.y, b.x, b.y);
        }
    }
    if (!bandon_)
        return;
    // The size of one pixel in world units, so that the pen looks equally thick at every zoom: at
    // a scale of 0.5 pixels per unit it is 2 units. A scale of zero gives width 0 instead of a
    // division by zero.
    const double onepixel = c.scalex() != 0 ? 1.0 / std::fabs(c.scalex()) : 0;
    const tpenmode mode = pmNot;
    c.setpenmode(mode);
    const tfloatpoint p = cursor_;
    switch (bandkind_) {
    case rbline:
        c.setpenwidth(3 * onepixel);
        c.setcolor(0);
        c.line(anchor_.x, anchor_.y, p.x, p.y);
        break;
    case rbrect: {
        c.setpenwidth(onepixel);
        tfloatrect r;
        r.init(std::min(anchor_.x, p.x), std::min(anchor_.y, p.y), std::max(anchor_.x, p.x),
               std::max(anchor_.y, p.y));
        c.rectoutline(r);
        break;
    }
    case rbcallback:
        if (perpendicular_) {
            const tfloatpoint end = alongdirection(p);
            c.setcolor(0xFFFFFF);
            c.line(anchor_.x, anchor_.y, end.x, end.y);
        }
        if (follow_ == tfollow::rotate && dragged_) {
            float px = 0, py = 0;
            dragged_->GetPos(px, py);
            c.line(px, py, p.x, p.y);
        }
        // One of these is drawn, the first that applies, so an element being moved takes
        // precedence over a measure or a frame.
        if ((follow_ == tfollow::move || follow_ == tfollow::rotate) && dragged_)
            dragged_->Draw(noabort, c);
        else if (follow_ == tfollow::newsign && newsign_)
            newsign_->Draw(noabort, c);
        else if (follow_ == tfollow::newitem && newitem_)
            newitem_->Draw(noabort, c);
        else if (follow_ == tfollow::label && label_)
            label_->Draw(noabort, c);
        else if (measure_ != tmeasure::none)
            paintmeasure(c);
        else if (frameband_)
            frameband_->drawband(c);
        for (const tfloatpoint &end : bandends_)
            c.line(end.x, end.y, p.x, p.y);
        break;
    case rbcross: {
        c.setpenwidth(onepixel);
        const tfloatrect &w = c.worldwindow();
        c.line(w.Left, p.y, w.Right, p.y);
        c.line(p.x, w.Top, p.x, w.Bottom);
        break;
    }
    default:
        break;
    }
    // The cases above leave by break and so all pass here; the early return happens before the pen
    // mode changes. Without this line later drawing on the canvas would still use the band's pen
    // mode.
    c.setpenmode(pmCopy);
}

// ---- The point wait ----

void tmapcommands::endwait(bool cancelled)
{
    // Ends the innermost wait only. A wait further out, whose body started a nested command, stays
    // open and goes on when the nested one has returned.
    if (waits_.empty())
        return;
    if (cancelled)
        waits_.back()->cancelled = true;
    else
        waits_.back()->waiting = false;
}

// Blocks until the user gives a point and returns it in x and y. False means cancelled, switched
// to another command or the program closing; x and y may have been written even then, so callers
// must go by the result. On entry x and y matter only to the keyboard method, which starts its
// dialog from them. kind selects the band shown meanwhile; rbpoint has no drawing of its own.
bool tmapcommands::waitpoint(float &x, float &y, uint8_t kind)
{
    // A wait outside every body is a body of its own.
    std::optional<tbodyscope> own;
    if (frames_.empty())
        own.emplace(*this);
    tframe &frame = *frames_.back();
    // The body lost its command in an earlier wait. Refusing at once lets a body with several
    // waits in a row run to its end without asking for more points.
    if (frame.switched) {
        view_.setbuttons(current_);
        view_.processevents();
        return false;
    }
    // The wait takes the band over: a move it interrupts goes back.
    putback();
    if (pointmethod_ == pimkeyboard) {
        // The dialog starts from the caller's previous point; a method chosen
        // in it takes this wait over.
        double px = x, py = y;
        tafile *m = map();
        const bool ok = view_.readpoint(px, py, m ? m->originx : 0, m ? m->originy : 0);
        if (ok)
            cursor_ = {float(px), float(py)};
        if (pointmethod_ != pimkeyboard && !frame.switched)
            return waitpoint(x, y, kind) && ok;
        if (!ok) {
            view_.setbuttons(current_);
            view_.processevents();
            view_.setcursor(tmapcursor::arrow);
        }
        // A typed point is used exactly as entered: this path does not call snappoint.
        tfloatpoint point = cursor_;
        if (m)
            anchor_ = point;
        x = point.x;
        y = point.y;
        return ok && !frame.switched;
    }
    canvas().setpenwidth(0);
    bandkind_ = kind;
    bandon_ = true;
    // Any other following is switched off for the wait; a label moves along only when there is one
    // and the caller asked for the callback kind.
    follow_ = label_ && kind == rbcallback ? tfollow::label : tfollow::none;
    rubberband(cursor_.x, cursor_.y);
    twait wait;
    wait.frame = &frame;
    waits_.push_back(&wait);
    // Takes the pointer to the local wait off the stack on every way out of the function, an
    // exception included, so that waits_ does not keep the address of a dead object.
    struct tpop {
        std::vector<twait *> &waits;
        ~tpop() { waits.pop_back(); }
    } pop{waits_};
    view_.setcursor(tmapcursor::cross);
    view_.processevents();
    bool result = true;
    // Nested event loop. A click clears waiting, Esc or the right button sets cancelled, and a
    // command selected by an event handled here marks the frame. Such a command runs inside
    // handleevents, so its whole body may have come and gone before the condition is tested again.
    while (wait.waiting && !frame.switched && !wait.cancelled) {
        if (view_.terminating()) {
            result = false;
            break;
        }
        view_.handleevents();
    }
    if (frame.switched || wait.cancelled) {
        result = false;
        view_.setbuttons(current_);
        view_.processevents();
        view_.setcursor(tmapcursor::arrow);
    }
    tfloatpoint point = cursor_;
    if (map()) {
        if (current_ != 1 && current_ != 2)
            snappoint(point.x, point.y);
        // The accepted point becomes the start of the next band. That is why newline can ask for
        // rbline again and again without setting anchor_ itself.
        anchor_ = point;
    }
    bandon_ = false;
    view_.updateoverlay();
    x = point.x;
    y = point.y;
    return result;
}

// Asks for a click and returns the line nearest to it, with the point on the line and its segment.
// A click that finds no line ends the command with false. With editing set, a cadastral line
// causes a beep and another try, because it may be looked at but not changed.
bool tmapcommands::pickline(std::string_view prompttext, tline *&line, float &nx, float &ny, int32_t &segment,
                            bool editing)
{
    line = nullptr;
    for (;;) {
        prompt(prompttext);
        float x = 0, y = 0;
        if (!waitpoint(x, y, rbpoint))
            return false;
        tafile *file = nullptr;
        const bool found = view_.collection().findline(canvas(), x, y, file, nx, ny, segment);
        tafile *m = editing ? ownline(found, file) : hit(found, file);
        view_.updatemenus();
        if (editing && found && !m) {
            view_.beep();
            continue;
        }
        if (!m || !m->foundline)
            return false;
        line = m->foundline;
        return true;
    }
}

// Like hit, but refuses lines that belong to a cadastral file. The file found becomes current all
// the same, since hit has run by then.
tafile *tmapcommands::ownline(bool found, tafile *const &file)
{
    tafile *m = hit(found, file);
    return m && !m->foundcadastre ? m : nullptr;
}

// Picks two different lines of one map. The same line twice, or a second line from another map,
// counts as failure. The first is drawn selected while the second is awaited; failure draws it
// normally again, success leaves it selected for the caller.
bool tmapcommands::picktwolines(tline *&first, float &x1, float &y1, int32_t &segment1, tline *&second,
                                float &x2, float &y2, int32_t &segment2, bool editing)
{
    second = nullptr;
    if (!pickline("Посочете линия"_w, first, x1, y1, segment1, editing))
        return false;
    // Remembered because the second pick may make another map current.
    tafile *firstmap = map();
    view_.drawonpicture([&](trealcanvas &c) { first->DrawSelected(noabort, c); });
    if (pickline("Посочете втора линия"_w, second, x2, y2, segment2, editing) && second != first &&
        map() == firstmap)
        return true;
    drawelement(first);
    return false;
}

void tmapcommands::CloselineClick()
{
    // The flag has to be set before the wait ends. For newline the wait looks cancelled in either
    // case, and only this flag tells closing the line from leaving it open.
    closeline_ = true;
    endwait(true);
}

// ---- Command bodies ----

void tmapcommands::newline()
{
    // Each round of the outer loop makes one line: the first wait gives its start, the inner loop
    // the further points until a wait fails. The command ends when no new start is given or
    // another command is selected.
    prompt("Въведете точка"_w);
    tframe &frame = *frames_.back();
    float px = 0, py = 0;
    while (waitpoint(px, py, rbpoint)) {
        tafile *m = map();
        if (!m)
            break;
        auto line = std::make_unique<tline>(&m->points(), 0);
        // Bounds wait for the second point: a line of one point gets a second one when they are computed.
        line->firstpoint = line->lastpoint = m->points().add(px, py);
        // Drops a close request made before this line had started.
        closeline_ = false;
        tfloatpoint previous{px, py};
        construction_ = line.get();
        float qx = 0, qy = 0;
        while (waitpoint(qx, qy, rbline)) {
            // A click on practically the same place, such as the second half of a double click,
            // adds no point. The distance is the sum of both differences: 0.004 in x and 0.004 in
            // y make 0.008 and are ignored.
            if (std::fabs(qx - previous.x) + std::fabs(qy - previous.y) <= 0.01f)
                continue;
            // A command run during the wait may have added points after the line's own.
            if (line->lastpoint == m->points().count() - 1)
                line->lastpoint = m->points().add(qx, qy);
            else
                line->appendpoint(qx, qy);
            // Closing is offered from three points on, the same limit that is tested again when
            // the line is closed.
            closebutton_ = line->pointcount() >= 3;
            view_.setclosebutton(closebutton_);
            line->calcbounds();
            view_.updateoverlay();
            previous = {qx, qy};
        }
        closebutton_ = false;
        view_.setclosebutton(false);
        // Only a close asked for this line closes it; a switch to another command never does.
        if (closeline_ && !frame.switched && line->pointcount() >= 3) {
            const tfloatpoint start = line->pointat(line->firstpoint);
            // The start is repeated as a last point, so a closed triangle has four points.
            line->appendpoint(start.x, start.y);
        }
        closeline_ = false;
        construction_ = nullptr;
        // A line of one point is not filed; the unique_ptr destroys it at the end of the round. A
        // longer one is filed even after a switch to another command, so what was drawn is kept.
        if (line->pointcount() >= 2) {
            // From here the map holds the line, and the raw pointer serves for the undo entry and
            // the drawing.
            tline *filed = line.release();
            const auto type = static_cast<uint8_t>(view_.linetype());
            filed->linetype = type;
            m->insertline(filed, type);
            m->undo().add(new taddlinecmd(*m, filed));
            m->markchanged();
            m->foundline = filed;
            drawelement(filed);
            view_.updatemenus();
        } else {
            m->foundline = nullptr;
        }
        view_.updateoverlay();
        if (frame.switched)
            break;
    }
    closebutton_ = false;
    view_.setclosebutton(false);
    construction_ = nullptr;
    prompt("");
}

void tmapcommands::splitlines()
{
    // Splits lines one after another until a wait fails. A click that hits no line of the map's
    // own simply asks again.
    prompt("Посочете линия за разделяне"_w);
    float x = 0, y = 0;
    while (waitpoint(x, y, rbpoint)) {
        tafile *file = nullptr;
        float fx = 0, fy = 0;
        int32_t segment = -1;
        tafile *m = ownline(view_.collection().findline(canvas(), x, y, file, fx, fy, segment), file);
        if (!m || m->curcadastre)
            continue;
        tline *line = m->foundline;
        if (!line)
            break;
        // Shows which line was hit and, with the cross, the exact place on it where the cut is
        // made.
        view_.drawonpicture([&](trealcanvas &c) { line->DrawColour(noabort, c, blue); });
        drawcross(shellsettings().redcolor, fx, fy);
        if (line->split(segment, fx, fy)) {
            // Undo items may refer to the line as it was.
            m->undo().clear();
            m->markchanged();
        }
    }
}

// Takes an element out of the map after asking and tells whether it did. regenerate changes the
// wording of the question and nothing else. Null, a refusal and a "no" return false, and all of
// them end the band on the way out.
bool tmapcommands::deleteelement(tafile &m, tgobject *element, bool regenerate)
{
    view_.updatemenus();
    bool deleted = false;
    if (!element) {
        // nothing
    } else if (!element->candelete() || m.curcadastre || dynamic_cast<thuntcontour *>(element) ||
               dynamic_cast<tlovrajon *>(element)) {
        // Hunting contours and regions cannot be taken out of the map file,
        // so they are refused like any element that cannot be deleted.
        view_.drawonpicture([&](trealcanvas &c) { element->DrawSelected(noabort, c); });
        view_.beep();
        view_.message(std::string("Елемента не може да се изтрие"_w));
        drawelement(element);
    } else {
        view_.drawonpicture([&](trealcanvas &c) { element->DrawSelected(noabort, c); });
        auto *contour = dynamic_cast<tcontour *>(element);
        // Contours and forest compartments are asked about even when the confirmation option is
        // off.
        const bool always = contour || forestentry(element);
        if ((shelloptions().confirmdel || always) &&
            !view_.ask(
                std::string(regenerate ? "Желаете ли да регенерирате "_w : "Желаете ли да изтриете "_w) +
                element->GetName() + "?")) {
            drawelement(element);
            if (always)
                view_.redraw();
        } else {
            // The element is taken out but not destroyed: the undo command receives it, and it is
            // still drawn once more in the background colour below.
            if (forestentry(element))
                takeoutotdel(m, static_cast<totdel *>(element));
            else
                m.removeelement(element);
            m.undo().add(new tdeletecmd(m, element));
            m.markchanged();
            eraseelement(element);
            // The map's own slots let go of it as it left (tafile::leaves).
            if (contour)
                view_.redraw();
            deleted = true;
        }
    }
    bandoff();
    bandkind_ = rbnone;
    canvas().setpenmode(pmCopy);
    return deleted;
}

void tmapcommands::reverseline(tafile &m, tline *line)
{
    if (!line)
        return;
    eraseelement(line);
    // The undo entry is made before the line is turned round, unlike a move, whose entry is made
    // afterwards with the old position handed over.
    m.undo().add(new treverselinecmd(m, line));
    line->reverse();
    m.markchanged();
    drawelement(line);
    bandoff();
}

void tmapcommands::retypeline(tafile &m, tline *line)
{
    if (!line)
        return;
    eraseelement(line);
    const auto type = static_cast<uint8_t>(view_.linetype());
    // A line that already has the chosen type is only drawn again: no undo entry, no changed mark.
    if (line->linetype != type) {
        m.undo().add(new teditlinecmd(m, line));
        // Lines are filed by type, so the line is removed while it still carries the old type and
        // inserted again under the new one. The undo command above is likewise made before
        // anything changes.
        m.removeline(line);
        line->linetype = type;
        m.insertline(line, type);
        m.markchanged();
    }
    drawelement(line);
    bandoff();
}

// Prepares the next sign and ties it to the mouse; it is in no map until finishcommand inserts it.
// A sign still waiting in newsign_ is destroyed by the reset. Without a map nothing starts.
void tmapcommands::startnewsign(float x, float y)
{
    if (!map())
        return;
    tsign *sign = nullptr;
    newsignat(sign, static_cast<uint16_t>(view_.signtype()), x, y, 0);
    newsign_.reset(sign);
    bandon_ = true;
    bandkind_ = rbcallback;
    follow_ = tfollow::newsign;
}

// ---- Input ----

void tmapcommands::pan(const tmouseevent &event)
{
    view_.abortpaints();
    tfloatpoint at;
    toworld(event.x, event.y, at.x, at.y);
    cursor_ = at;
    // The switch puts back what a move carries, to where the move took it
    // from: the pan's own start is set after it.
    SelectMapCommand(1);
    // Set a second time because selecting a command processes events, and a mouse move among them
    // changes cursor_.
    cursor_ = at;
    anchor_ = at;
    MapCommandClick(anchor_.x, anchor_.y);
}

// Offers the press to one handler after another: an open wait, then an active band, then the popup
// menu, the middle-button pan, selection with Shift or Ctrl, the current command, and at last a
// pan. The order matters, since during a wait the band is on as well and a left click must reach
// the wait, not finishcommand.
void tmapcommands::FormMouseDown(const tmouseevent &event)
{
    float wx = 0, wy = 0;
    toworld(event.x, event.y, wx, wy);
    if (!waits_.empty()) {
        if (event.button == tmousebutton::left) {
            // Only the position is stored and the wait released. waitpoint goes on with it after
            // this handler has returned, and does the snapping.
            cursor_ = {wx, wy};
            endwait(false);
            return;
        }
        if (event.button == tmousebutton::right) {
            endwait(true);
            view_.updateoverlay();
            return;
        }
    }
    if (bandon_) {
        cursor_ = {wx, wy};
        rubberband(wx, wy);
        if (event.button == tmousebutton::left) {
            // Off before the call, because finishcommand switches the band on again when the drag
            // is to continue or a next sign follows.
            bandon_ = false;
            finishcommand(false, cursor_.x, cursor_.y);
        } else if (event.button == tmousebutton::right) {
            cancelcommand();
        } else if (event.button == tmousebutton::middle && event.shift.middle) {
            pan(event);
        }
        return;
    }
    if (event.button == tmousebutton::right) {
        cancelcommand();
        view_.popupmenu(event.x, event.y);
        return;
    }
    if (event.button == tmousebutton::middle) {
        if (event.shift.middle)
            pan(event);
        return;
    }
    if (event.button != tmousebutton::left)
        return;
    // Toggles the selection of the element under the mouse and leaves the current command alone.
    // Elements of a cadastral file cannot be selected this way.
    if (event.shift.shift || event.shift.ctrl) {
        cursor_ = {wx, wy};
        tafile *file = nullptr;
        double distance = 0;
        if (view_.collection().findelement(canvas(), wx, wy, distance, file) && file && !file->curcadastre &&
            file->foundelement) {
            tgobject *element = file->foundelement;
            element->selected = element->selected ? 0 : 1;
            view_.drawonpicture([&](trealcanvas &c) { element->DrawSelected(noabort, c); });
            view_.redraw();
        }
        return;
    }
    if (current_ != 0) {
        view_.abortpaints();
        cursor_ = {wx, wy};
        // The clicked point is the start for commands that draw from anchor_, such as the zoom
        // rectangle of code 2.
        anchor_ = cursor_;
        MapCommandClick(wx, wy);
        if (bandon_)
            rubberband(cursor_.x, cursor_.y);
        return;
    }
    // With no command selected, dragging with the left button moves the picture.
    pan(event);
}

// Lets a drag end with the release of the button. This applies to the pan, and to other commands
// when the dragwindow option is on; otherwise they are finished by a second click. During a wait
// the press has already given the point, so the release is ignored.
void tmapcommands::FormMouseUp(const tmouseevent &event)
{
    if (!bandon_ || !waits_.empty() || !(shelloptions().dragwindow || current_ == 1))
        return;
    toworld(event.x, event.y, cursor_.x, cursor_.y);
    rubberband(cursor_.x, cursor_.y);
    if (current_ != 1 && current_ != 2)
        snappoint(cursor_.x, cursor_.y);
    bandon_ = false;
    finishcommand(true, cursor_.x, cursor_.y);
}

void tmapcommands::FormMouseMove(const tmouseevent &event)
{
    float wx = 0, wy = 0;
    toworld(event.x, event.y, wx, wy);
    cursor_ = {wx, wy};
    // The band follows when it is on or a point is awaited, but not during painting. cursor_ is
    // updated in every case, so the next command starts from the true position.
    if (!((!bandon_ && waits_.empty()) || view_.painting()))
        rubberband(wx, wy);
    tafile *m = map();
    if (!m)
        return;
    // With the option on, the map's origin is added to show full coordinates, which need a wider
    // column. newcoords below gets the full ones regardless of the option.
    const bool full = shelloptions().fullcoord;
    const double x = full ? wx + m->originx : wx, y = full ? wy + m->originy : wy;
    const int width = full ? 11 : 8;
    std::string system;
    // The range is checked before the lookup; a map with a number outside it shows no system name.
    if (m->csystem >= -1 && m->csystem <= 13)
        system = coordsys(m->csystem).shortname;
    view_.statustext(0, numbertext(x, width) + ",  " + numbertext(y, width) + " " + system);
    view_.newcoords(wx + m->originx, wy + m->originy, m->csystem);
}

// Letters are compared as single bytes, so the Cyrillic sets are _w strings. Latin and Cyrillic
// letters stand side by side, so that the keys work under either keyboard layout.
void tmapcommands::FormKeyPress(const tcharevent &event)
{
    const auto is = [&](std::string_view letters) {
        return letters.find(char(event.character)) != letters.npos;
    };
    const uint8_t c = event.character;
    // Esc ends the nearest thing first: an open wait, else a running paint, else the current
    // command. Repeated presses work outwards.
    if (c == 27) {
        if (!waits_.empty()) {
            endwait(true);
            view_.updateoverlay();
        } else if (view_.painting()) {
            view_.abortpaints();
        } else {
            cancelcommand();
        }
    } else if (c == '+' || c == '=') {
        view_.zoomby(2);
    } else if (c == '-') {
        view_.zoomby(0.5);
    } else if (is("cC"_w) || is("цЦ"_w)) {
        CloselineClick();
    } else if (is("Tt"_w) || is("ТтШш"_w)) {
        setpointmethod(pimpoint);
    } else if (is("Pp"_w) || is("ЗзПп"_w)) {
        if (!pointmethodavailable(pimpointonce))
            return;
        // The method has to be set before the click made here: when the click ends a wait,
        // waitpoint snaps with this method, and snappoint then returns to the plain cursor.
        setpointmethod(pimpointonce);
        tmouseevent click;
        click.button = tmousebutton::left;
        view_.mousepos(click.x, click.y);
        FormMouseDown(click);
    } else if (is("Ll"_w) || is("ВвЛл"_w)) {
        setpointmethod(pimline);
    } else if (is("Kk"_w) || is("Нн"_w)) {
        setpointmethod(pimkeyboard);
    } else if (c == ' ') {
        setpointmethod(pimcursor);
    }
}

void tmapcommands::FormKeyUp(const tkeyupevent &event)
{
    switch (event.key) {
    case tmapkey::f5:
        zoomtwopoints();
        break;
    case tmapkey::f6:
        view_.redraw();
        break;
    case tmapkey::f8:
        view_.parameters();
        break;
    case tmapkey::padplus:
        view_.zoomby(2);
        break;
    case tmapkey::padminus:
        view_.zoomby(0.2);
        break;
    default:
        break;
    }
}

// Waits in a frame of its own. A body that was switched away earlier would get false at once from
// waitpoint; here the wait really takes place.
bool tmapcommands::waitownpoint(float &x, float &y, uint8_t kind)
{
    tbodyscope body(*this);
    return waitpoint(x, y, kind);
}

// Zooms to a rectangle given by two points. It can be started with F5 during another command's
// wait, which resumes afterwards.
void tmapcommands::zoomtwopoints()
{
    // Its own body: a command selected during its waits ends it, and a switch
    // that happened before does not.
    tbodyscope body(*this);
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    if (!waitpoint(x1, y1, rbcross))
        return;
    // Asks for the second corner until it differs from the first in both x and y, so the rectangle
    // has width and height. After (10, 10), the point (10, 40) is turned down because x is equal.
    do {
        if (!waitpoint(x2, y2, rbrect))
            return;
    } while (x2 == x1 || y2 == y1);
    tfloatrect r;
    r.init(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
    view_.zoomrect(r);
}
