// The map window's numbering commands with the real pickers and number dialog
// installed: the user's steps (a button, a menu item, text typed into a
// dialog's fields and its "ОК" clicked, clicks on the map) are played one by
// one as the window becomes ready for each, some of them inside the modal
// loops and point waits the earlier steps opened; the map is then closed,
// saved and read back.
#include "forest/ui/chooseotd.h"
#include "forest/ui/choosepod.h"
#include "forest/ui/choosers.h"
#include "forest/ui/newpod.h"
#include "foundation/ask.h"
#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/strutil.h"
#include "foundation/ui/codepageqt.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/otdels.h"
#include "shell/ui/childtools.h"
#include "tests/shell_ui/numberswindow.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// The map's compartment and sub-compartment names, "otdel/pod" in UTF-8; a
// compartment without contours as "otdel/".
std::vector<std::string> names(tafile &map)
{
    std::vector<std::string> out;
    const totdellist &list = map.otdels();
    for (int32_t i = 0; i < list.count(); ++i) {
        const totdel *otdel = list.at(i);
        // Names are stored in the map's own encoding, so they pass through miktowin() before the
        // conversion to UTF-8.
        const std::string compartment = cp1251::toutf8(miktowin(trimblanks(otdel->name))) + "/";
        if (!otdel->contours)
            out.push_back(compartment);
        for (const tcontour *c = otdel->contours; c; c = c->next)
            out.push_back(compartment + cp1251::toutf8(miktowin(trimblanks(c->name))));
    }
    // Sorting makes the result independent of the order in which the map holds its compartments
    // and contours. Expected lists must therefore be in byte order: digits come before Cyrillic
    // letters, so "13/3" precedes "13/в".
    std::sort(out.begin(), out.end());
    return out;
}

// A test first queues its steps with press(), menu(), indialog(), clickmap() and escape(), which
// do nothing at that moment, and then calls play(). A timer looks at the front step until its
// ready holds, removes it and runs its act, also from inside an event loop that an earlier act has
// opened.
class RealNumbersWindow : public kvtest::tnumberswindow
{
  protected:
    void SetUp() override
    {
        tnumberswindow::SetUp();
        installchooserservice(&choosers_);
    }
    void TearDown() override
    {
        // The service holds a pointer to a member of this fixture, so it is withdrawn before the
        // fixture goes away.
        installchooserservice(nullptr);
        tnumberswindow::TearDown();
    }

    // One step of the user: done when ready says the window waits for it.
    struct tstep {
        std::string what;
        // Asked again and again until it holds, so it must only look at the state; act runs once.
        std::function<bool()> ready;
        std::function<void()> act;
    };

    // Commands start only from this state: no modal dialog on screen, a map window present, and no
    // command waiting for a point.
    bool idle() const { return !QApplication::activeModalWidget() && window_ && !window_->waitingforpoint(); }
    void press(tbar bar, const char *caption)
    {
        steps_.push_back({caption, [this] { return idle(); },
                          [this, bar, caption] {
                              // Looked up when the step is played and not when it is queued,
                              // because the buttons' state depends on the steps before. A failed
                              // ASSERT here leaves only this lambda; the steps behind it are still
                              // tried and may then stall.
                              QAction *action = button(bar, caption);
                              ASSERT_TRUE(action->isEnabled()) << caption;
                              QWidget *widget = form_->toolbars()->bar(bar)->widgetForAction(action);
                              ASSERT_NE(widget, nullptr) << caption;
                              // If the command opens a modal dialog, this call returns only after
                              // the dialog has closed, with the steps for the dialog played inside
                              // it.
                              QTest::mouseClick(widget, Qt::LeftButton);
                          }});
    }
    void menu(const char *item)
    {
        steps_.push_back({item, [this] { return idle(); }, [this, item] { run(item); }});
    }
    // In the modal dialog of the type, once it shows.
    template <class T> void indialog(const char *what, std::function<void(T &)> act)
    {
        steps_.push_back({what,
                          [] {
                              // The cast gives null both when there is no modal widget and when
                              // the dialog on top is of another type, so a step for the second
                              // dialog of a command waits until the first has gone.
                              auto *d = dynamic_cast<T *>(QApplication::activeModalWidget());
                              return d && d->isVisible();
                          },
                          [act] {
                              auto *d = dynamic_cast<T *>(QApplication::activeModalWidget());
                              // The window is activated and events are processed before the act,
                              // so that the focus set while typing takes effect. The pointer needs
                              // no new check: ready has just found the same dialog in the same
                              // timer call.
                              d->activateWindow();
                              QApplication::processEvents();
                              act(*d);
                          }});
    }
    // A click on the map: the answer to a point wait, or one the current
    // command takes itself.
    void clickmap(float x, float y, bool waiting, uint8_t command = 0)
    {
        steps_.push_back({"click",
                          [this, waiting, command] {
                              // The wait state must match exactly. For a click that a command
                              // takes itself, the command number is compared too; otherwise the
                              // click could be played before the button's command had started. For
                              // a point wait the number is ignored.
                              return !QApplication::activeModalWidget() && window_ &&
                                     window_->waitingforpoint() == waiting &&
                                     (waiting || window_->currentcommand() == command);
                          },
                          [this, x, y] {
                              // No move first: a rubber band's move lets events
                              // through, and the next step with them.
                              QTest::mouseClick(window_->surface(), Qt::LeftButton, Qt::NoModifier,
                                                at(*window_, x, y));
                          }});
    }
    void escape()
    {
        steps_.push_back({"Esc", [this] { return window_ && window_->waitingforpoint(); },
                          [this] { QTest::keyClick(window_->surface(), Qt::Key_Escape); }});
    }

    // The text typed into the field over what it shows, as after a Tab into it.
    static void type(QWidget &dialog, const char *field, const char *text)
    {
        auto *edit = dialog.findChild<QLineEdit *>(field);
        ASSERT_NE(edit, nullptr) << field;
        // Selecting the whole content makes the first character replace what the dialog had filled
        // in: "14" typed over "12" gives "14" and not "1214".
        edit->setFocus(Qt::TabFocusReason);
        edit->selectAll();
        for (const QChar c : u(text)) {
            // The character travels as the event's text with key code 0, so Cyrillic letters take
            // the same path as digits.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(edit, &press);
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(edit, &release);
        }
        // Characters refused by the field, for instance by a validator or a length limit, show up
        // here and not later as a wrong name in the map.
        EXPECT_EQ(edit->text(), u(text)) << field;
    }
    static QString shown(QWidget &dialog, const char *field)
    {
        auto *edit = dialog.findChild<QLineEdit *>(field);
        // A missing field gives "?", so that an expectation of an empty field cannot be met by a
        // field that does not exist.
        return edit ? edit->text() : QString("?");
    }
    static void ok(QWidget &dialog)
    {
        auto *button = dialog.findChild<QPushButton *>("OKButton");
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Plays the steps; false when one never became ready.
    bool play()
    {
        stalled_ = false;
        playing_ = true;
        since_.start();
        poll();
        // Bounds the waiting at this outer level. While a modal loop is open, one processEvents()
        // call may last through many steps, so the number of rounds says nothing about the number
        // of steps.
        for (int i = 0; i < 1000 && !steps_.empty(); ++i)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        // A timer shot still pending sees this and returns without posting another.
        playing_ = false;
        settle(*window_);
        // A stall empties the queue itself, so an empty queue alone would not prove that the steps
        // were played.
        const bool done = steps_.empty() && !stalled_;
        for (const tstep &left : steps_)
            ADD_FAILURE() << "not reached: " << left.what;
        steps_.clear();
        return done;
    }
    // A fresh single shot each time: a timer does not fire again inside its
    // own handler, where a step may open a modal loop or a point wait. A
    // dialog or a wait that no step ends is ended after a while, so that a
    // fault fails the test instead of holding it up.
    void poll()
    {
        // The form is the context object: if it is destroyed, the pending shot is dropped and does
        // not run on a dead window.
        QTimer::singleShot(0, form_.get(), [this] {
            QWidget *modal = QApplication::activeModalWidget();
            const bool waiting = window_ && window_->waitingforpoint();
            // With no steps left polling still goes on while a dialog or a point wait is open,
            // since otherwise nothing would end it and play() would not get control back.
            if (!playing_ || (steps_.empty() && !modal && !waiting))
                return;
            if (steps_.empty() || !steps_.front().ready()) {
                // Five seconds since the last step played, not since the start. The clock is not
                // restarted after a stall, so if another dialog lies beneath the rejected one, the
                // next poll ends that one at once and reports it as well.
                if (since_.elapsed() > 5000) {
                    ADD_FAILURE() << "stalled before " << (steps_.empty() ? "the end" : steps_.front().what);
                    stalled_ = true;
                    steps_.clear();
                    if (auto *dialog = qobject_cast<QDialog *>(modal))
                        dialog->reject();
                    else if (waiting)
                        QTest::keyClick(window_->surface(), Qt::Key_Escape);
                }
                poll();
                return;
            }
            since_.restart();
            // Copied and removed before it runs: the act may stay inside a modal loop while later
            // steps are taken from the same queue.
            const tstep step = steps_.front();
            steps_.pop_front();
            // Posted before the act on purpose. If the act opens a modal loop, this shot is what
            // fires inside it and plays the next step; posted afterwards, it would come only once
            // the dialog had closed, and the dialog would wait for it.
            poll();
            step.act();
        });
    }

    // The new compartment "15" typed into the compartment picker, its creation
    // confirmed, and its label placed at (700, 700).
    void newcompartment()
    {
        // Accepting the unknown number brings up the question whether to create it, so a case
        // using this must list mrYes as the answer due at that point. The click then goes to
        // command 5, which takes it without a point wait.
        press(tbar::otdel, "Нов отдел");
        indialog<Tfchooseotd>("the compartment picker", [](Tfchooseotd &picker) {
            EXPECT_EQ(picker.windowTitle(), u("Нов отдел"));
            type(picker, "Edit1", "15");
            ok(picker);
        });
        clickmap(700, 700, false, 5);
    }

    tforestchoosers choosers_;
    // Set for each case and null between cases; the ready functions test it before use.
    TMDIChild *window_ = nullptr;
    std::deque<tstep> steps_;
    QElapsedTimer since_;
    bool stalled_ = false;
    bool playing_ = false;
};

// The steps function only fills the queue. Answers and asked go in step with each other, one
// answer to each question in the order of asking, and check may be null when the names say enough.
struct tnumbercase {
    const char *what;
    std::function<void()> steps;
    std::vector<int> answers;            // to the questions, in order
    std::vector<const char *> asked;     // the questions and messages, UTF-8
    std::vector<std::string> names;      // read back, "otdel/pod" in UTF-8
    std::function<void(tafile &)> check; // more of what was read back
};

// The names of the map as it was saved.
const std::vector<std::string> untouched{"12/1", "12/2", "13/3"};

TEST_F(RealNumbersWindow, TheNumberingCommandsWorkThroughTheRealDialogs)
{
    const char *create = "Не е намерен отдел с номер 15. Желаете ли да го създадете?";
    const std::vector<tnumbercase> cases{
        {"a new compartment placed with a click",
         [this] { newcompartment(); },
         {mrYes},
         {create},
         {"12/1", "12/2", "13/3", "15/"},
         [](tafile &back) {
             totdel *o15 = nullptr;
             ASSERT_TRUE(back.findotdeltrim("15", o15));
             // The click lands on a whole pixel, so the map coordinate is met only approximately;
             // hence the tolerance of 2.
             EXPECT_NEAR(o15->labelx, 700, 2);
             EXPECT_NEAR(o15->labely, 700, 2);
         }},
        {"a compartment deleted, made again in the picker, and all of it undone",
         [this] {
             // The deleted compartment is then typed into the picker as a new one. As 12 no longer
             // exists, the picker asks to create it, which accounts for the second question and
             // the second mrYes.
             press(tbar::otdel, "Изтриване на отдел");
             clickmap(500, 550, false, 70);
             press(tbar::otdel, "Нов отдел");
             indialog<Tfchooseotd>("the compartment picker", [](Tfchooseotd &picker) {
                 type(picker, "Edit1", "12");
                 ok(picker);
             });
             clickmap(700, 700, false, 5);
             // The label's placing, the new compartment and the deletion.
             for (int i = 0; i < 3; ++i)
                 steps_.push_back(
                     {"undo", [this] { return idle(); }, [this] { form_->action("doUnDo")->trigger(); }});
         },
         {mrYes, mrYes},
         {"Желаете ли да изтриете отдел 12?", "Не е намерен отдел с номер 12. Желаете ли да го създадете?"},
         untouched,
         [](tafile &back) {
             // The names alone would not tell where the label went. It is back at (500, 550) and
             // not at the (700, 700) of the second compartment 12, so the original place was
             // restored.
             totdel *o12 = nullptr;
             ASSERT_TRUE(back.findotdeltrim("12", o12));
             EXPECT_NEAR(o12->labelx, 500, 2);
             EXPECT_NEAR(o12->labely, 550, 2);
         }},
        {"a compartment renamed",
         [this] {
             press(tbar::otdel, "Редакция на номер на отдел");
             indialog<Tfchooseotd>("the compartment picker", [](Tfchooseotd &picker) {
                 EXPECT_EQ(picker.windowTitle(), u("Избор на отдел"));
                 type(picker, "Edit1", "12");
                 ok(picker);
             });
             // The picker chooses which compartment to rename, and only then does this dialog ask
             // for the new number. Its second field is hidden because a compartment has no
             // sub-compartment part; contours 1 and 2 move along and become 14/1 and 14/2.
             indialog<TfNewPod>("the number dialog", [](TfNewPod &dialog) {
                 EXPECT_EQ(dialog.windowTitle(), u("Нов номер на отдел."));
                 EXPECT_EQ(shown(dialog, "Edit1"), u("12"));
                 EXPECT_FALSE(dialog.findChild<QLineEdit *>("Edit2")->isVisible());
                 type(dialog, "Edit1", "14");
                 ok(dialog);
             });
         },
         {},
         {},
         {"13/3", "14/1", "14/2"},
         nullptr},
        {"a sub-compartment renamed into another compartment",
         [this] {
             press(tbar::contour, "Редакция на номер");
             indialog<Tfchoosepod>("the sub-compartment picker", [](Tfchoosepod &picker) {
                 EXPECT_EQ(picker.windowTitle(), u("Избор на подотдел"));
                 type(picker, "Edit1", "12");
                 type(picker, "Edit2", "2");
                 ok(picker);
             });
             indialog<TfNewPod>("the number dialog", [](TfNewPod &dialog) {
                 EXPECT_EQ(dialog.windowTitle(), u("Редакция на номер на подотдел."));
                 EXPECT_EQ(shown(dialog, "Edit1"), u("12"));
                 EXPECT_EQ(shown(dialog, "Edit2"), u("2"));
                 // Both parts change at once: 12/2 leaves its compartment and becomes 13/в, while
                 // 12/1 stays behind.
                 type(dialog, "Edit1", "13");
                 type(dialog, "Edit2", "в");
                 ok(dialog);
             });
         },
         {},
         {},
         {"12/1", "13/3", "13/в"},
         nullptr},
        {"an outside number set with command 73",
         [this] {
             press(tbar::contour, "Външен");
             clickmap(700, 300, false, 73);
             indialog<TfNewPod>("the number dialog", [](TfNewPod &dialog) {
                 EXPECT_TRUE(dialog.windowTitle().startsWith(u("Номер на външен за ")));
                 EXPECT_EQ(shown(dialog, "Edit1"), u(""));
                 EXPECT_EQ(shown(dialog, "Edit2"), u(""));
                 type(dialog, "Edit1", "7");
                 type(dialog, "Edit2", "б");
                 ok(dialog);
             });
         },
         {},
         {},
         untouched,
         [](tafile &back) {
             // The outside number does not rename the contour: it is still found as 12/2, and the
             // number is kept in the fields of its parent.
             tcontour *two = nullptr;
             ASSERT_TRUE(back.findpodotdel("12", "2", two));
             ASSERT_NE(two->parent, nullptr);
             EXPECT_EQ(two->parent->compartment, "7");
             EXPECT_EQ(two->parent->subcompartment, wintomik(cp1251::fromutf8("б")));
         }},
        {"two neighbours merged under a number typed in the picker",
         [this] {
             menu("Обекти/Подотдели/Обединяване");
             // This command asks for its points through point waits, so the clicks are queued with
             // waiting set and carry no command number. The first two choose the neighbours, and
             // the one after the picker places the label.
             clickmap(300, 300, true);
             clickmap(700, 300, true);
             indialog<Tfchoosepod>("the picker in the new mode", [](Tfchoosepod &picker) {
                 EXPECT_EQ(picker.windowTitle(), u("Нов подотдел"));
                 // The compartment is already filled in from the chosen contours, so only the
                 // second field is typed.
                 EXPECT_EQ(shown(picker, "Edit1"), u("12"));
                 type(picker, "Edit2", "9б");
                 ok(picker);
             });
             clickmap(500, 300, true);
         },
         {},
         {},
         {"12/9б", "13/3"},
         [](tafile &back) {
             tcontour *merged = nullptr;
             ASSERT_TRUE(back.findpodotdel("12", wintomik(cp1251::fromutf8("9б")), merged));
             // The area is calculated on the map that was read back; calcarea() has to succeed
             // before area is compared.
             ASSERT_TRUE(merged->calcarea());
             EXPECT_FLOAT_EQ(merged->area, 320000);
             EXPECT_NEAR(merged->labelx, 500, 2);
             EXPECT_NEAR(merged->labely, 300, 2);
         }},
        {"a contour built with command 66 in the new compartment",
         [this] {
             newcompartment();
             press(tbar::contour, "нов контур");
             indialog<Tfchoosepod>("the picker in the new mode", [](Tfchoosepod &picker) {
                 EXPECT_EQ(picker.windowTitle(), u("Нов подотдел"));
                 EXPECT_EQ(shown(picker, "Edit1"), u("15"));
                 EXPECT_EQ(shown(picker, "Edit2"), u(""));
                 type(picker, "Edit2", "1а");
                 ok(picker);
             });
             // The clicks pick lines and are not corners: they fall on the middles of the sides of
             // a square from 600 to 800. Its area is 200 × 200 = 40000, as checked below, whereas
             // a figure with the clicks as corners would have only 20000.
             clickmap(700, 600, false, 66);
             clickmap(800, 700, false, 66);
             clickmap(700, 800, false, 66);
             clickmap(600, 700, false, 66);
             // The ring closes and the label waits; Esc keeps the lines listed
             // for "Генерация".
             escape();
             press(tbar::contour, "Генерация");
             clickmap(650, 650, true);
         },
         {mrYes},
         {create},
         {"12/1", "12/2", "13/3", "15/1а"},
         [](tafile &back) {
             tcontour *made = nullptr;
             ASSERT_TRUE(back.findpodotdel("15", wintomik(cp1251::fromutf8("1а")), made));
             ASSERT_TRUE(made->calcarea());
             EXPECT_NEAR(made->area, 40000, 1);
             EXPECT_NEAR(made->labelx, 650, 2);
             EXPECT_NEAR(made->labely, 650, 2);
         }},
    };
    for (const tnumbercase &k : cases) {
        SCOPED_TRACE(k.what);
        // A new window for each case, so that no change or undo entry carries over; the assertion
        // that follows confirms the starting names before any step is queued.
        window_ = &opennumbers();
        ASSERT_EQ(names(*window_->curmapfile()), untouched);
        window_->curmapfile()->saved = 1;
        tscriptedasker answers(k.answers);
        {
            // The scripted answers apply only while the steps are queued and played; closing and
            // saving happen after the scope has ended.
            taskerscope scope(&answers);
            k.steps();
            // Not an ASSERT: after a stall the questions asked and the names reached are still
            // compared, which helps to see how far the case got.
            EXPECT_TRUE(play());
        }
        std::vector<std::string> asked;
        for (const tmsgrequest &r : answers.asked())
            asked.push_back(fromwin(r.text).toStdString());
        EXPECT_EQ(asked, std::vector<std::string>(k.asked.begin(), k.asked.end()));
        // Checked in memory first and again after reading back, so a failure tells a wrong edit
        // from a loss in saving or loading.
        EXPECT_EQ(names(*window_->curmapfile()), k.names);
        std::unique_ptr<tafile> back = closeandreadback(*window_, true);
        // The window has been closed, so the pointer is cleared before anything can look at it
        // again.
        window_ = nullptr;
        EXPECT_EQ(names(*back), k.names);
        if (k.check)
            k.check(*back);
    }
}

} // namespace
