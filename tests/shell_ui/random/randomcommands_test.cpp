// Seeded random runs of what a user does with a project's map, through the
// real main window and map window: any command of the editing tool bars and
// of the menus "Редакция" and "Обекти" with clicks, drags and right clicks on
// the map's own lines, signs, texts and labels; undo and redo at random
// depths; locating findings from the error list; the sub-compartment card;
// saving, and closing and opening the map again. Every question gets a random
// answer and every dialog is confirmed or cancelled at random.
//
// After every step the document must be whole (mapcheck.h); a save must read
// back equal; closing and opening again must show what was saved; and
// undoing the whole history must give back the map as it was where the
// history began, redoing it the map as it was.
//
// The fixed seeds run by default. KV_RANDOMCOMMANDS_SECONDS=n runs fresh
// seeds for n seconds; KV_RANDOMCOMMANDS_SEED=s replays one seed (a failure
// prints its seed); KV_RANDOMCOMMANDS_STEPS sets the steps per seed;
// KV_RANDOMCOMMANDS_HISTORY=0 leaves the history's checks out.
// First: the exchange reader's names meet Qt's keywords otherwise.
#include "tests/shell_ui/cadwindow.h"

#include "cadastre/register/ui/cadregforms.h"
#include "forest/ui/allsearch.h"
#include "forest/ui/choosers.h"
#include "forest/ui/gredit.h"
#include "forest/ui/otdeli.h"
#include "forest/ui/searchdv.h"
#include "foundation/pump.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/ui/messagepump.h"
#include "layers/themefill.h"
#include "mapdoc/paint/contourpaint.h"
#include "project/findings/errlist.h"
#include "project/ui/errlistform.h"
#include "shell/mapcommands.h"
#include "shell/ui/childtools.h"
#include "shell/ui/toolbars.h"
#include "tests/shell_ui/random/mapcheck.h"

#include <QAbstractButton>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QToolBar>
#include <QWidgetAction>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <random>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace
{

using trandom = std::mt19937_64;

size_t pick(trandom &random, size_t n)
{
    return n == 0 ? 0 : size_t(random() % n);
}
bool chance(trandom &random, int percent)
{
    return int(random() % 100) < percent;
}

// Every question answered with one of its buttons, every choice with one of
// its captions or none.
class trandomasker : public tasker
{
  public:
    trandomasker(trandom &random, std::vector<std::string> &log) : random_(random), log_(log) {}
    int ask(const tmsgrequest &request) override
    {
        log_.push_back("asked: " + fromwin(request.text).toStdString());
        if (request.kind == tmsgrequest::choice) {
            const size_t n = request.captions.size();
            const size_t k = pick(random_, n + 1);
            return k == n ? -1 : int(k);
        }
        std::vector<int> results;
        for (int bit = 0; bit < 11; ++bit)
            if (request.buttons & (1 << bit))
                results.push_back(buttonresult(tmsgdlgbtn(1 << bit)));
        if (results.empty())
            return mrOk;
        return results[pick(random_, results.size())];
    }

  private:
    trandom &random_;
    std::vector<std::string> &log_;
};

// Closes whatever modal dialog or popup menu a step opens: a dialog is
// confirmed with Return or cancelled with Escape, a menu's item is chosen or
// the menu closed. A dialog that stays is cancelled, then closed.
class twatchdog
{
  public:
    // feed gives a map command that waits for a point one click or Escape;
    // meddle is what an impatient user does while a long walk runs.
    twatchdog(trandom &random, std::function<bool()> waiting, std::function<void()> feed,
              std::function<void()> meddle)
        : random_(random), waiting_(std::move(waiting)), feed_(std::move(feed)), meddle_(std::move(meddle))
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
        timer_.start(5);
    }
    std::vector<std::string> log;

  private:
    // What the watchdog does runs from a timer of its own: an action that
    // opens a dialog waits inside it, and the watchdog's timer goes on only
    // when its own tick has returned.
    void later(std::function<void()> act) { QTimer::singleShot(0, qApp, std::move(act)); }

    void tick()
    {
        if (longwalkwaiting() && chance(random_, 20))
            meddle_();
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            if (!menu->isVisible())
                return;
            std::vector<QAction *> items;
            for (QAction *a : menu->actions())
                if (a->isEnabled() && a->isVisible() && !a->isSeparator() && !a->menu())
                    items.push_back(a);
            if (!items.empty() && !chance(random_, 30)) {
                QAction *a = items[pick(random_, items.size())];
                log.push_back("menu item " + a->text().toStdString());
                QPointer<QMenu> m(menu);
                QPointer<QAction> item(a);
                later([m, item] {
                    if (m && item && m->isVisible()) {
                        m->setActiveAction(item);
                        QTest::keyClick(m, Qt::Key_Return);
                    }
                });
            } else {
                log.push_back("menu closed");
                menu->close();
            }
            return;
        }
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal) {
            seen_ = nullptr;
            if (waiting_() && ++waits_ >= 3) {
                waits_ = 0;
                later(feed_);
            }
            return;
        }
        if (modal != seen_) {
            seen_ = modal;
            ticks_ = 0;
            return;
        }
        ++ticks_;
        auto *dialog = qobject_cast<QDialog *>(modal);
        if (ticks_ == 1) {
            const bool confirm = chance(random_, 35);
            log.push_back(std::string(confirm ? "confirmed " : "cancelled ") +
                          modal->metaObject()->className() + " " + modal->windowTitle().toStdString());
            QPointer<QWidget> target(QApplication::focusWidget() ? QApplication::focusWidget() : modal);
            // A field of a confirmed dialog may get a number or a name first.
            static const char *const tokens[] = {"1", "2", "3", "12", "а", "б", "1а"};
            const char *token =
                confirm && chance(random_, 50) ? tokens[pick(random_, std::size(tokens))] : nullptr;
            if (token)
                log.push_back(std::string("  typed ") + token);
            later([target, confirm, token] {
                if (!target)
                    return;
                if (auto *field = qobject_cast<QLineEdit *>(target.data()); field && token) {
                    field->selectAll();
                    field->insert(QString::fromUtf8(token));
                }
                if (target)
                    QTest::keyClick(target, confirm ? Qt::Key_Return : Qt::Key_Escape);
            });
        } else if (ticks_ == 8 && dialog) {
            dialog->reject();
        } else if (ticks_ >= 16) {
            if (dialog)
                dialog->done(QDialog::Rejected);
            modal->close();
        }
    }

    trandom &random_;
    std::function<bool()> waiting_;
    std::function<void()> feed_;
    std::function<void()> meddle_;
    QTimer timer_;
    QPointer<QWidget> seen_;
    int ticks_ = 0;
    int waits_ = 0;
};

// The contours and lines of the map's cadastral files, which the window may
// mark and the searches find.
std::unordered_set<const tgobject *> cadastralof(tafile &map)
{
    std::unordered_set<const tgobject *> cadastral;
    if (cadpropertyservice())
        for (int32_t i = 0; i < map.cadastres().count(); ++i)
            for (const tcadproperty &p : cadpropertyservice()->properties(*map.cadastres().at(i)))
                cadastral.insert(p.contour);
    for (int32_t i = 0; i < map.cadastres().count(); ++i)
        if (auto *file = dynamic_cast<cadfiles::tafilec *>(map.cadastres().at(i)))
            for (int type = 0; type < tafile::linetypes; ++type)
                for (const tline *l = file->lines(type).head; l; l = l->next)
                    cadastral.insert(l);
    return cadastral;
}

long envnumber(const char *name, long fallback)
{
    const char *text = std::getenv(name);
    return text && *text ? std::strtol(text, nullptr, 10) : fallback;
}

// Whether the history is checked too (a change without an entry, undoing
// everything): KV_RANDOMCOMMANDS_HISTORY=0 leaves it out.
bool checkhistory()
{
    return envnumber("KV_RANDOMCOMMANDS_HISTORY", 1) != 0;
}

// A few seeds, and those that once failed: a repeated point the map file
// keeps once, a map left unsaved where saving was off, a cut-out deleted
// while its parent listed it, a move half done when the history was undone,
// an undo while an element was carried, a compartment made again after its
// deletion, a history emptied while a command waited.
const uint64_t fixedseeds[] = {1,
                               2,
                               3,
                               2480138810818561,
                               3678904154849284,
                               2695122533744654,
                               3618733398425641,
                               1641615287386235,
                               1889078689660933,
                               3121771089756168,
                               145617974198342,
                               1192878308065361};

class RandomCommands : public tcadwindowtest
{
  protected:
    void SetUp() override
    {
        tcadwindowtest::SetUp();
        // The mark fills the marked contour, and the register's forms open, as in the program.
        registerthemefill();
        cadforms_ = std::make_unique<tcadregisterforms>();
        // Long walks let events run, as in the program.
        installmessagepump();
        installchooserservice(&choosers_);
        cards_.setotdelcard([](tmapwindow &owner, tafile &map, const std::string &otdel) {
            showotdelcard(dynamic_cast<QWidget *>(&owner), map, otdel);
        });
        installcardservice(&cards_);
        forms_.set(tforestform::allsearch, showallsearch);
        forms_.set(tforestform::greditpod, greditpodform());
        forms_.set(tforestform::greditotdel, greditotdelform());
        forms_.set(tforestform::searchdv, searchdvform());
        installformservice(&forms_);
        // File dialogs are cancelled.
        setfiledialoghook([](QWidget &, const tfiledialog &) { return std::vector<std::string>{}; });
    }
    void TearDown() override
    {
        closeothers();
        cadforms_.reset();
        themefill().fillcontour = nullptr;
        tcadwindowtest::TearDown();
        installformservice(nullptr);
        installcardservice(nullptr);
        installchooserservice(nullptr);
    }

    // The run of one seed; empty when the map stayed whole, else the seed,
    // the steps and what went wrong.
    std::string runseed(uint64_t seed, int steps);

  private:
    struct tstate {
        trandom random;
        std::vector<std::string> steps;
        TMDIChild *window = nullptr;
        // The map where the undo history began, and its first entry.
        std::string base;
        bool basevalid = false;
        const tbaseobj *bottom = nullptr;
        // The map as last saved.
        std::string saved;
        // The map and its history after the last step, to find a change made
        // without an undo entry.
        std::string last;
        int32_t lastcount = -1, lastcursor = -2;
        const tbaseobj *lastitem = nullptr;
        // The history was seen empty while a command was under way: what
        // went before is no entry's to give back.
        bool cleared = false;
    };

    TMDIChild *start(tstate &state);
    std::vector<QAction *> actions() const;
    std::vector<tfloatpoint> candidates(tafile &map) const;
    QPoint somewhere(tstate &state, TMDIChild &window);
    void mouse(tstate &state, int events);
    void command(tstate &state);
    void undoredo(tstate &state, bool undo);
    void save(tstate &state);
    std::string closeandopen(tstate &state);
    void locate(tstate &state);
    void card(tstate &state);
    std::string afterstep(tstate &state);
    std::string wholehistory(tstate &state);
    std::string stepinverts(tstate &state, tafile &map, const std::string &now);
    void rebase(tstate &state);
    void closeothers();
    void meddle(tstate &state);

    tforestchoosers choosers_;
    tforestcards cards_;
    tforestforms forms_;
    std::unique_ptr<tcadregisterforms> cadforms_;
};

TMDIChild *RandomCommands::start(tstate &state)
{
    tzemgenoptions options;
    options.compartments = 3;
    options.subcompartments = 4;
    options.seed = state.random() % 1000 + 1;
    const path file = writezem(generatezem(options), "random.zem");
    TMDIChild *window = importfrommenu(file);
    if (!window)
        return nullptr;
    makeworking(*window->curmapfile());
    window = reopen(window);
    if (!window)
        return nullptr;
    settle(*window);
    // A cadastral file over the forest or beside it.
    const path source = writeexchange(*window->curmapfile(), true, "Kad.cad", chance(state.random, 30));
    choose("&Файл/Import/CAD кадастър", source);
    window = activewindow();
    if (window)
        settle(*window);
    return window;
}

std::vector<QAction *> RandomCommands::actions() const
{
    std::vector<QAction *> all;
    std::set<QAction *> seen;
    auto take = [&](QAction *a) {
        if (!a || a->isSeparator() || a->menu() || qobject_cast<QWidgetAction *>(a) || a->text().isEmpty())
            return;
        if (seen.insert(a).second)
            all.push_back(a);
    };
    // The editing bars; files, rasters and printing are not editing.
    for (tbar b : {tbar::general, tbar::text, tbar::line, tbar::contour, tbar::measure, tbar::point,
                   tbar::drob, tbar::autosigns, tbar::otdel, tbar::sign, tbar::zoom})
        if (QToolBar *bar = form->toolbars()->bar(b))
            for (QAction *a : bar->actions())
                take(a);
    // The menus, without what leaves the program (exports, rasters' files).
    const std::set<QString> skipped = {QString::fromUtf8("Избраните в Google Earth"),
                                       QString::fromUtf8("Избраните в KML"), QString::fromUtf8("Растери")};
    std::function<void(QMenu *)> walk = [&](QMenu *menu) {
        for (QAction *a : menu->actions()) {
            if (skipped.count(a->text()))
                continue;
            if (a->menu())
                walk(a->menu());
            else
                take(a);
        }
    };
    for (const char *title : {"&Редакция", "Обекти"})
        if (QAction *a = form->menuaction(QString::fromUtf8(title)); a && a->menu())
            walk(a->menu());
    // The cadastral data over the forest.
    for (const char *item : {"Данни/Изтриване на имоти извън лесо", "Тест/Тест с имотите", "Данни/Имоти"})
        take(form->menuaction(QString::fromUtf8(item)));
    return all;
}

// Where a user clicks: the lines' vertices and the middles of their
// segments, signs, texts, fraction labels and contour labels.
std::vector<tfloatpoint> RandomCommands::candidates(tafile &map) const
{
    std::vector<tfloatpoint> points;
    for (int type = 0; type < tafile::linetypes; ++type)
        for (const tline *line = map.lines(uint8_t(type)).head; line; line = line->next)
            for (int32_t i = 0; i < line->pointcount(); ++i) {
                const tfloatpoint p = line->pointat(line->firstpoint + i);
                points.push_back(p);
                if (i + 1 < line->pointcount()) {
                    const tfloatpoint q = line->pointat(line->firstpoint + i + 1);
                    points.push_back({(p.x + q.x) / 2, (p.y + q.y) / 2});
                }
            }
    for (int number = 0; number < tafile::signnumbers; ++number)
        for (const tsign *sign = map.signs(number).head(); sign; sign = sign->next())
            points.push_back({sign->x(), sign->y()});
    for (int type = 0; type < tafile::texttypecount; ++type)
        for (const ttext *text : map.texts(uint8_t(type)))
            points.push_back({text->x(), text->y()});
    for (int kind = 0; kind < tafile::fractionkinds; ++kind)
        for (const tdrob *label = map.fractions(uint8_t(kind)).head(); label; label = label->next())
            points.push_back({label->x(), label->y()});
    for (int32_t i = 0; i < map.otdels().count(); ++i)
        for (const tcontour *c = map.otdels().at(i)->contours; c; c = c->next)
            points.push_back({c->labelx, c->labely});
    // The properties of the cadastral files.
    if (cadpropertyservice())
        for (int32_t i = 0; i < map.cadastres().count(); ++i)
            for (const tcadproperty &p : cadpropertyservice()->properties(*map.cadastres().at(i)))
                if (p.contour) {
                    points.push_back({p.contour->labelx, p.contour->labely});
                    float x = 0, y = 0;
                    p.contour->bounds.centre(x, y);
                    points.push_back({x, y});
                }
    return points;
}

QPoint RandomCommands::somewhere(tstate &state, TMDIChild &window)
{
    const QRect area = window.surface()->rect();
    if (tafile *map = window.curmapfile(); map && !chance(state.random, 15)) {
        const std::vector<tfloatpoint> points = candidates(*map);
        for (int tries = 0; tries < 8 && !points.empty(); ++tries) {
            const tfloatpoint p = points[pick(state.random, points.size())];
            const tdevicepoint d = window.canvas()->todevice(p.x, p.y);
            const QPoint at(d.x + int(pick(state.random, 5)) - 2, d.y + int(pick(state.random, 5)) - 2);
            if (area.adjusted(2, 2, -2, -2).contains(at))
                return at;
        }
    }
    return QPoint(2 + int(pick(state.random, size_t(std::max(1, area.width() - 4)))),
                  2 + int(pick(state.random, size_t(std::max(1, area.height() - 4)))));
}

std::string describe(const QPoint &p)
{
    return "(" + std::to_string(p.x()) + "," + std::to_string(p.y()) + ")";
}

// A few clicks, drags, double clicks, right clicks or Escapes on the map.
void RandomCommands::mouse(tstate &state, int events)
{
    state.window = activewindow();
    for (int i = 0; i < events && state.window; ++i) {
        // A user reaches the map only when no dialog or menu is open.
        if (QApplication::activeModalWidget() || QApplication::activePopupWidget())
            return;
        QWidget *surface = state.window->surface();
        const QPoint at = somewhere(state, *state.window);
        const int what = int(pick(state.random, 100));
        if (what < 65) {
            state.steps.push_back("  click " + describe(at));
            QTest::mouseMove(surface, at);
            QTest::mouseClick(surface, Qt::LeftButton, Qt::NoModifier, at);
        } else if (what < 82) {
            const QPoint to = somewhere(state, *state.window);
            state.steps.push_back("  drag " + describe(at) + " " + describe(to));
            QTest::mousePress(surface, Qt::LeftButton, Qt::NoModifier, at);
            QTest::mouseMove(surface, (at + to) / 2);
            QTest::mouseMove(surface, to);
            QTest::mouseRelease(surface, Qt::LeftButton, Qt::NoModifier, to);
        } else if (what < 88) {
            state.steps.push_back("  double click " + describe(at));
            QTest::mouseDClick(surface, Qt::LeftButton, Qt::NoModifier, at);
        } else if (what < 94) {
            state.steps.push_back("  right click " + describe(at));
            QTest::mouseClick(surface, Qt::RightButton, Qt::NoModifier, at);
        } else {
            state.steps.push_back("  Escape");
            QTest::keyClick(surface, Qt::Key_Escape);
        }
        QApplication::processEvents();
        state.window = activewindow();
    }
}

void RandomCommands::command(tstate &state)
{
    const std::vector<QAction *> all = actions();
    std::vector<QAction *> enabled;
    for (QAction *a : all)
        if (a->isEnabled())
            enabled.push_back(a);
    if (enabled.empty())
        return;
    QAction *a = enabled[pick(state.random, enabled.size())];
    state.steps.push_back("action " + a->text().toStdString());
    // The clicks come from the event loop: a command may wait for them inside its action.
    const int events = int(pick(state.random, 5));
    QTimer::singleShot(0, form.get(), [this, &state, events] { mouse(state, events); });
    a->trigger();
    QApplication::processEvents();
    state.window = activewindow();
}

void RandomCommands::undoredo(tstate &state, bool undo)
{
    const int times = 1 + int(pick(state.random, 3));
    state.steps.push_back(std::string(undo ? "undo " : "redo ") + std::to_string(times));
    QAction *a = form->action(undo ? "doUnDo" : "doReDo");
    for (int i = 0; i < times; ++i) {
        if (!a->isEnabled())
            break;
        a->trigger();
        QApplication::processEvents();
    }
}

void RandomCommands::save(tstate &state)
{
    state.steps.push_back("save");
    form->UpdateMenuItems();
    QAction *a = menu("&Файл/Запис на файл");
    if (!a || !a->isEnabled()) {
        state.steps.push_back("  (not enabled)");
        return;
    }
    a->trigger();
    QApplication::processEvents();
    state.window = activewindow();
    if (!state.window || !state.window->curmapfile() || !state.window->curmapfile()->saved)
        return;
    state.saved = kvtest::mapelements(*state.window->curmapfile());
}

// Saves or not, closes the window and opens the map again: it shows what was saved.
std::string RandomCommands::closeandopen(tstate &state)
{
    tafile &map = *state.window->curmapfile();
    if (chance(state.random, 50))
        save(state);
    if (!map.saved) {
        state.steps.push_back("closed without saving");
        map.saved = 1;
    }
    state.steps.push_back("closed and opened again");
    closeothers();
    // A window refuses to close while a command waits for a point: the user ends it first.
    for (int i = 0; i < 3 && state.window->waitingforpoint(); ++i) {
        QTest::keyClick(state.window->surface(), Qt::Key_Escape);
        QApplication::processEvents();
    }
    state.window = tmainroad::reopen(state.window);
    if (!state.window)
        return "the map did not open again";
    const std::string shown = kvtest::mapelements(*state.window->curmapfile());
    if (!state.saved.empty() && !kvtest::sameasfile(state.saved, shown))
        return "the map opened again is not the one saved\n" + kvtest::firstdifference(state.saved, shown);
    rebase(state);
    return {};
}

// The error list's locate button on a random finding.
void RandomCommands::locate(tstate &state)
{
    state.steps.push_back("locate a finding");
    trandom &random = state.random;
    QTimer::singleShot(0, [this, &random] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *list = dynamic_cast<TfErrlist *>(w); list && list->isVisible()) {
                const size_t rows = list->list().rows().size();
                if (rows > 0) {
                    const int row = int(pick(random, rows));
                    list->grid()->setCurrentIndex(list->grid()->model()->index(row, 0));
                    list->locatebutton()->click();
                }
                if (chance(random, 50))
                    list->reject();
                return;
            }
    });
    if (QAction *a = menu("Списък с грешките"); a && a->isEnabled())
        a->trigger();
    QApplication::processEvents();
    state.window = activewindow();
}

// The sub-compartment card of the current contour, or a button of a window
// already open beside the map (a card, the error list, a register form):
// renumbering, deleting, moving between records.
void RandomCommands::card(tstate &state)
{
    std::vector<QAbstractButton *> buttons;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w != form.get() && w->isVisible() && !qobject_cast<QMenu *>(w))
            for (QAbstractButton *b : w->findChildren<QAbstractButton *>())
                if (b->isVisible() && b->isEnabled())
                    buttons.push_back(b);
    if (buttons.empty() || chance(state.random, 30)) {
        state.steps.push_back("card");
        if (QAction *a = menu("Обекти/Подотдели/Извеждане"); a && a->isEnabled())
            a->trigger();
    } else {
        QAbstractButton *b = buttons[pick(state.random, buttons.size())];
        state.steps.push_back("button " + b->objectName().toStdString() + " " + b->text().toStdString() +
                              " of " + b->window()->windowTitle().toStdString());
        QTest::mouseClick(b, Qt::LeftButton);
    }
    QApplication::processEvents();
    state.window = activewindow();
}

// Input while a long walk lets events run: a click or a drag on the map, a
// tool button, Ctrl+Z, closing the window. The walk must refuse it or take it
// without harm; it is sent at once, inside the walk.
void RandomCommands::meddle(tstate &state)
{
    TMDIChild *window = activewindow();
    if (!window)
        return;
    const int what = int(pick(state.random, 100));
    if (what < 40) {
        const QPoint at = somewhere(state, *window);
        state.steps.push_back("  during a walk: click " + describe(at));
        QTest::mouseClick(window->surface(), Qt::LeftButton, Qt::NoModifier, at);
    } else if (what < 55) {
        const QPoint at = somewhere(state, *window), to = somewhere(state, *window);
        state.steps.push_back("  during a walk: drag " + describe(at) + " " + describe(to));
        QTest::mousePress(window->surface(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseMove(window->surface(), to);
        QTest::mouseRelease(window->surface(), Qt::LeftButton, Qt::NoModifier, to);
    } else if (what < 80) {
        std::vector<std::pair<QToolBar *, QAction *>> buttons;
        for (tbar b : {tbar::standard, tbar::zoom, tbar::general, tbar::line, tbar::contour, tbar::point})
            if (QToolBar *bar = form->toolbars()->bar(b))
                for (QAction *a : bar->actions())
                    if (bar->widgetForAction(a) && a->isEnabled() && !a->isSeparator())
                        buttons.emplace_back(bar, a);
        if (buttons.empty())
            return;
        const auto [bar, a] = buttons[pick(state.random, buttons.size())];
        state.steps.push_back("  during a walk: button " + a->text().toStdString());
        QTest::mouseClick(bar->widgetForAction(a), Qt::LeftButton);
    } else if (what < 92) {
        state.steps.push_back("  during a walk: Ctrl+Z");
        QTest::keyClick(window->surface(), Qt::Key_Z, Qt::ControlModifier);
    } else {
        state.steps.push_back("  during a walk: close the window");
        window->close();
    }
}

void RandomCommands::closeothers()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w != form.get() && w->isVisible() && !qobject_cast<QMenu *>(w))
            w->close();
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void RandomCommands::rebase(tstate &state)
{
    tafile &map = *state.window->curmapfile();
    state.base = kvtest::mapelements(map);
    state.basevalid = true;
    state.bottom = map.undo().count() > 0 ? map.undo().item(0) : nullptr;
    if (map.undo().count() > 0)
        state.basevalid = false;
    // The next step is checked against the map as opened.
    state.last = state.base;
    state.lastcount = map.undo().count();
    state.lastcursor = map.undo().cursor();
    state.lastitem = state.lastcursor >= 0 ? map.undo().item(state.lastcursor) : nullptr;
}

std::string RandomCommands::afterstep(tstate &state)
{
    state.window = activewindow();
    if (!state.window)
        return "no map window is left";
    settle(*state.window);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.window = activewindow();
    if (!state.window)
        return "no map window is left";
    tafile *map = state.window->curmapfile();
    if (!map)
        return "the window holds no map file";
    if (std::string fault = kvtest::mapfault(*map, state.window->markedcontour(), state.window->markedotdel(),
                                             cadastralof(*map));
        !fault.empty())
        return fault;
    // A move under way is compared once it is put down or put back: the map
    // carries it where the mouse is, which is no state of the history.
    if (state.window->waitingforpoint() || state.window->commands()->rubberbandon()) {
        state.cleared = state.cleared || map->undo().count() == 0;
        return {};
    }
    // Where the history began: an empty history, or the same first entry.
    tundohistory &history = map->undo();
    // The entries this step added, undid or redid, where the history before
    // them is the one of the last step.
    const bool sameroot = history.count() > 0 && (state.lastcount == 0 || history.item(0) == state.bottom);
    const bool prefixkept =
        sameroot && (state.lastcursor < 0 ? state.lastcount >= 0
                                          : state.lastcursor < history.count() &&
                                                history.item(state.lastcursor) == state.lastitem);
    if (history.count() == 0) {
        state.base = kvtest::mapelements(*map);
        state.basevalid = true;
        state.bottom = nullptr;
    } else if (history.item(0) != state.bottom) {
        // The history lost its first entries, or began anew while a command
        // was under way.
        if (state.bottom || state.cleared)
            state.basevalid = false;
        state.bottom = history.item(0);
    }
    // With no command under way, a change of the elements is an entry of the
    // history, or the history starts anew.
    const std::string now = kvtest::mapelements(*map);
    const tbaseobj *item = history.cursor() >= 0 ? history.item(history.cursor()) : nullptr;
    if (checkhistory() && state.basevalid && !state.cleared && history.count() > 0 && !state.last.empty() &&
        now != state.last && history.count() == state.lastcount && history.cursor() == state.lastcursor &&
        item == state.lastitem)
        return "the step changed the map without an undo entry\n" + kvtest::firstdifference(state.last, now);
    if (checkhistory() && state.basevalid && prefixkept && !state.cleared && !state.last.empty() &&
        history.cursor() != state.lastcursor &&
        (state.lastcursor < 0 || state.lastcount == history.count() || history.cursor() > state.lastcursor)) {
        if (std::string fault = stepinverts(state, *map, now); !fault.empty())
            return fault;
    }
    state.cleared = false;
    state.last = now;
    state.lastcount = history.count();
    state.lastcursor = history.cursor();
    state.lastitem = item;
    return {};
}

// The entries of the last step, undone, give back the map before it, and
// redone, the map after it: the first step whose entry is not exact is found
// where it was made.
std::string RandomCommands::stepinverts(tstate &state, tafile &map, const std::string &now)
{
    tundohistory &history = map.undo();
    const int32_t from = state.lastcursor < -1 ? -1 : state.lastcursor, to = history.cursor();
    const bool forward = to > from;
    QAction *back = form->action(forward ? "doUnDo" : "doReDo"),
            *again = form->action(forward ? "doReDo" : "doUnDo");
    auto walk = [&](QAction *action, int32_t target) {
        for (int guard = 0; history.cursor() != target && guard < 100; ++guard) {
            form->UpdateMenuItems();
            if (!action->isEnabled())
                return false;
            action->trigger();
            QApplication::processEvents();
        }
        return history.cursor() == target;
    };
    // The entries stepped over, by their kinds, for the report.
    std::string kinds = " (entries";
    for (int32_t i = std::min(from, to) + 1; i <= std::max(from, to) && i < history.count(); ++i)
        kinds += std::string(" ") + typeid(*history.item(i)).name();
    kinds += ")";
    if (!walk(back, from))
        return "the step's history entries could not be stepped back over" + kinds;
    const std::string before = kvtest::mapelements(map);
    if (before != state.last)
        return std::string(forward ? "undoing" : "redoing") +
               " the step's history entries does not give back the map before it" + kinds + "\n" +
               kvtest::firstdifference(state.last, before);
    if (!walk(again, to))
        return "the step's history entries could not be stepped over again" + kinds;
    const std::string after = kvtest::mapelements(map);
    if (after != now)
        return std::string(forward ? "redoing" : "undoing") +
               " the step's history entries does not give back the map after it" + kinds + "\n" +
               kvtest::firstdifference(now, after);
    return {};
}

// Undoing the whole history gives back the map where it began; redoing it,
// the map as it is.
std::string RandomCommands::wholehistory(tstate &state)
{
    // The command under way ends first, as the user ends it: a move half
    // done puts its element back.
    state.steps.push_back("no command; undo and redo everything");
    state.window->SelectMapCommand(0);
    QApplication::processEvents();
    tafile &map = *state.window->curmapfile();
    tundohistory &history = map.undo();
    if (!state.basevalid)
        return {};
    const std::string now = kvtest::mapelements(map);
    const int32_t cursor = history.cursor();
    QAction *undo = form->action("doUnDo"), *redo = form->action("doReDo");
    form->UpdateMenuItems();
    while (history.cursor() >= 0) {
        const int32_t before = history.cursor();
        if (!undo->isEnabled())
            return "undo is off while the history holds an entry";
        undo->trigger();
        QApplication::processEvents();
        if (history.cursor() >= before)
            return "an undo failed";
    }
    if (std::string fault = kvtest::mapfault(map, nullptr, nullptr, cadastralof(map)); !fault.empty())
        return "after undoing everything: " + fault;
    const std::string undone = kvtest::mapelements(map);
    if (undone != state.base)
        return "undoing the whole history does not give back the map\n" +
               kvtest::firstdifference(state.base, undone);
    form->UpdateMenuItems();
    while (history.cursor() < cursor) {
        const int32_t before = history.cursor();
        if (!redo->isEnabled())
            return "redo is off while the history holds an entry";
        redo->trigger();
        QApplication::processEvents();
        if (history.cursor() <= before)
            return "a redo failed";
    }
    if (std::string fault = kvtest::mapfault(map, nullptr, nullptr, cadastralof(map)); !fault.empty())
        return "after redoing: " + fault;
    const std::string redone = kvtest::mapelements(map);
    if (redone != now)
        return "redoing the history does not give back the map\n" + kvtest::firstdifference(now, redone);
    return {};
}

std::string RandomCommands::runseed(uint64_t seed, int steps)
{
    tstate state;
    state.random = trandom(seed);
    trandomasker answers(state.random, state.steps);
    taskerscope scope(&answers);
    twatchdog watchdog(
        state.random,
        [this] {
            TMDIChild *window = activewindow();
            return window && window->waitingforpoint();
        },
        [this, &state] {
            if (chance(state.random, 25)) {
                state.steps.push_back("  Escape to a waiting command");
                if (TMDIChild *window = activewindow())
                    QTest::keyClick(window->surface(), Qt::Key_Escape);
            } else {
                mouse(state, 1);
            }
        },
        [this, &state] { meddle(state); });
    auto failure = [&](const std::string &what) {
        std::ostringstream text;
        text << "seed " << seed << " (KV_RANDOMCOMMANDS_SEED=" << seed << "): " << what << "\nsteps:\n";
        for (const std::string &s : state.steps)
            text << "  " << s << "\n";
        text << "dialogs and menus:\n";
        for (const std::string &s : watchdog.log)
            text << "  " << s << "\n";
        return text.str();
    };
    state.window = start(state);
    if (!state.window)
        return failure("the project did not import");
    rebase(state);
    for (int step = 0; step < steps; ++step) {
        const int what = int(pick(state.random, 100));
        std::string fault;
        if (what < 62)
            command(state);
        else if (what < 74)
            undoredo(state, true);
        else if (what < 80)
            undoredo(state, false);
        else if (what < 84)
            save(state);
        else if (what < 87)
            fault = closeandopen(state);
        else if (what < 91)
            locate(state);
        else if (what < 94)
            card(state);
        else if (what < 97) {
            state.steps.push_back("close the other windows");
            closeothers();
        } else {
            state.steps.push_back("mouse");
            mouse(state, 1 + int(pick(state.random, 4)));
        }
        if (fault.empty())
            fault = afterstep(state);
        if (!fault.empty())
            return failure(fault);
    }
    closeothers();
    state.window = activewindow();
    if (!state.window)
        return failure("no map window is left");
    if (std::string fault = checkhistory() ? wholehistory(state) : std::string(); !fault.empty())
        return failure(fault);
    // What is saved reads back equal.
    // The menu's item may be off (the forest map hidden): what it runs.
    tafile &map = *state.window->curmapfile();
    map.saved = 0;
    state.window->FormSAVE();
    state.saved = kvtest::mapelements(map);
    if (!map.saved)
        return failure("the map could not be saved");
    tafile copy;
    if (!copy.open(map.name, nullptr, 0, 0, false))
        return failure("the saved map does not open");
    const std::string read = kvtest::mapelements(copy);
    if (!kvtest::sameasfile(state.saved, read))
        return failure("the saved map reads back otherwise\n" + kvtest::firstdifference(state.saved, read));
    map.saved = 1;
    return {};
}

TEST_F(RandomCommands, TheMapStaysWholeThroughRandomEditing)
{
    const int steps = int(envnumber("KV_RANDOMCOMMANDS_STEPS", 60));
    std::vector<uint64_t> seeds(std::begin(fixedseeds), std::end(fixedseeds));
    if (const long one = envnumber("KV_RANDOMCOMMANDS_SEED", 0); one > 0)
        seeds = {uint64_t(one)};
    const long seconds = envnumber("KV_RANDOMCOMMANDS_SECONDS", 0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::random_device fresh;
    for (size_t i = 0; i < seeds.size() || (seconds > 0 && std::chrono::steady_clock::now() < until); ++i) {
        const uint64_t seed = i < seeds.size() && seconds <= 0 ? seeds[i] : (uint64_t(fresh()) << 20 | i);
        std::cerr << "seed " << seed << std::endl;
        const std::string fault = runseed(seed, steps);
        if (!fault.empty())
            ADD_FAILURE() << fault;
        // A fresh main window for the next seed.
        TearDown();
        SetUp();
    }
}

} // namespace
