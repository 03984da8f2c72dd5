// A project imported from the menu into a real map window: the finding the
// error list locates is marked so that it shows on the map, the long steps
// show their progress windows, and a question asked during an import is not
// hidden behind its progress window.
#include "foundation/ask.h"
#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/gobject.h"
#include "foundation/realcanvas.h"
#include "foundation/strokefont.h"
#include "foundation/strutil.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/ui/getans.h"
#include "foundation/ui/msgdialog.h"
#include "foundation/ui/readfile.h"
#include "foundation/utils.h"
#include "layers/themefill.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/otdels.h"
#include "mapdoc/services/shellsvc.h"
#include "project/checks/checkrun.h"
#include "project/enginestart.h"
#include "project/findings/errdbfile.h"
#include "project/findings/errmarkerfile.h"
#include "project/tables/gsstore.h"
#include "project/ui/errlistform.h"
#include "shell/lastfiles.h"
#include "shell/ui/childwin.h"
#include "shell/ui/mainform.h"
#include "shell/ui/openfiles.h"
#include "tests/shell_ui/mainroad.h"
#include "tests/support/tempdir.h"
#include "tests/tools/zemgen.h"

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// The progress windows shown while it lives, with their last caption, their
// maximum and the last value of their gauge.
class tprogressseen : public QObject
{
  public:
    struct tshowing {
        std::string caption;
        int32_t maximum = 0, value = 0;
    };
    tprogressseen() { qApp->installEventFilter(this); }
    ~tprogressseen() override { qApp->removeEventFilter(this); }
    tprogressseen(const tprogressseen &) = delete;
    tprogressseen &operator=(const tprogressseen &) = delete;

    // The showings with this caption.
    std::vector<tshowing> captioned(const std::string &caption) const
    {
        std::vector<tshowing> found;
        for (const auto &s : showings)
            if (s->caption == caption)
                found.push_back(*s);
        return found;
    }

    std::vector<std::shared_ptr<tshowing>> showings;

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *window = event->type() == QEvent::Show ? dynamic_cast<Tformprogressbar *>(watched) : nullptr;
        if (!window || known_.count(window))
            return false;
        known_.insert(window);
        auto showing = std::make_shared<tshowing>();
        showings.push_back(showing);
        const auto note = [window, showing] {
            showing->caption = towin(window->windowTitle());
            showing->maximum = window->getmax();
            showing->value = window->getposition();
        };
        note();
        connect(window, &QWidget::windowTitleChanged, this, note);
        connect(window->Gauge(), &QProgressBar::valueChanged, this, note);
        connect(window, &QObject::destroyed, this, [this, window] { known_.erase(window); });
        return false;
    }

  private:
    std::set<QObject *> known_;
};

class MainRoad : public tmainroad
{
  protected:
    static void SetUpTestSuite()
    {
        tmainroad::SetUpTestSuite();
        // As the program sets itself up at its start.
        registerthemefill();
        installprogresswindows();
    }
    static void TearDownTestSuite()
    {
        setprogresswindows(nullptr);
        tmainroad::TearDownTestSuite();
    }
    void TearDown() override
    {
        for (tmapchild *window : form->mapwindows())
            for (int32_t i = 0; i < window->mapfilecount(); ++i)
                window->mapfile(i)->saved = 1;
        tmainroad::TearDown();
    }

    // A generated project with close points, imported from the menu; null
    // when the import made no window or a refused import closed it.
    TMDIChild *importproject()
    {
        tzemgenoptions options;
        options.compartments = 2;
        options.subcompartments = 3;
        options.hunting = false;
        tzemgenfile generated = generatezem(options);
        EXPECT_TRUE(plantclosepoints(generated.text));
        QPointer<TMDIChild> window = importfrommenu(writezem(generated, "Gora.zem"));
        for (int i = 0; i < 500 && window && window->paintpending(); ++i)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return window;
    }
};

// Located from the error list, the finding's sub-compartment shows marked: its
// area is drawn inverted over the map (white through an exclusive-or pen),
// the other sub-compartments and the cached picture stay as painted.
TEST_F(MainRoad, ALocatedSubCompartmentShowsItsMark)
{
    tscriptedasker answers;
    taskerscope scope(&answers);
    TMDIChild *window = importproject();
    ASSERT_NE(window, nullptr);
    answers.clear();
    run("Тест/Тест на данните");
    settle(*window);
    // The test ends saying how many findings it wrote.
    {
        const Terrdbfile errors(errortableowner(*window->curmapfile()));
        ASSERT_GT(errors.count(), 0);
        ASSERT_FALSE(answers.asked().empty());
        EXPECT_EQ(answers.asked().back().text,
                  std::string("Тест на данните: открити грешки: "_w) + std::to_string(errors.count()) + ".");
    }

    struct tseen {
        tcontour *marked = nullptr;
        QImage shown, cached;
    } seen;
    QTimer::singleShot(0, [&] {
        TfErrlist *list = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *l = dynamic_cast<TfErrlist *>(w); l && l->isVisible())
                list = l;
        if (!list)
            return;
        const std::vector<terrrow> &rows = list->list().rows();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].finding.cod == 240) {
                list->grid()->setCurrentIndex(list->grid()->model()->index(int(i), 0));
                list->locatebutton()->click();
                settle(*window);
                seen.marked = window->markedcontour();
                seen.shown = window->surface()->grab().toImage();
                if (const QImage *cached = window->cachedpicture())
                    seen.cached = cached->copy();
                break;
            }
        list->reject();
    });
    run("Списък с грешките");
    ASSERT_NE(seen.marked, nullptr);
    ASSERT_FALSE(seen.cached.isNull());
    ASSERT_EQ(seen.shown.size(), seen.cached.size());

    // Every few pixels: those inside the marked sub-compartment (or the parts
    // of its name) are shown inverted, those of the other sub-compartments as
    // painted. A pixel or two along the boundaries may go either way.
    tafile &map = *window->curmapfile();
    int inside = 0, inverted = 0, elsewhere = 0, unchanged = 0;
    for (int y = 2; y < seen.shown.height(); y += 6)
        for (int x = 2; x < seen.shown.width(); x += 6) {
            float wx = 0, wy = 0;
            window->canvas()->toworld(x, y, wx, wy);
            const QRgb shown = seen.shown.pixel(x, y) & 0xFFFFFF, cached = seen.cached.pixel(x, y) & 0xFFFFFF;
            bool marked = false, other = false;
            for (int32_t i = 0; i < map.otdels().count(); ++i)
                for (tcontour *c = map.otdels().at(i)->contours; c; c = c->next)
                    if (pointincontour(c, wx, wy) == 0)
                        (c == seen.marked || (c->owner == seen.marked->owner && c->name == seen.marked->name)
                             ? marked
                             : other) = true;
            if (marked && !other) {
                ++inside;
                inverted += shown == (~cached & 0xFFFFFF) ? 1 : 0;
            } else if (other && !marked) {
                ++elsewhere;
                unchanged += shown == cached ? 1 : 0;
            }
        }
    ASSERT_GT(inside, 20);
    ASSERT_GT(elsewhere, 20);
    EXPECT_GE(inverted, inside * 95 / 100) << inverted << " of " << inside << " inverted";
    EXPECT_GE(unchanged, elsewhere * 95 / 100) << unchanged << " of " << elsewhere << " as painted";
}

// Setting the line levels shows its own progress window, captioned with the
// map's name and counting the lines: after an import and from the menu.
TEST_F(MainRoad, LineLevelsShowTheirProgressWindow)
{
    tscriptedasker answers;
    taskerscope scope(&answers);
    tprogressseen seen;
    TMDIChild *window = importproject();
    ASSERT_NE(window, nullptr);
    tafile &map = *window->curmapfile();
    const std::string caption = std::string("Четене на "_w) + map.name;
    auto levels = seen.captioned(caption);
    ASSERT_EQ(levels.size(), 1u) << "after the import";
    EXPECT_EQ(levels[0].maximum, map.linecount());
    EXPECT_GT(levels[0].value, 0);

    answers.answer(mrYes);
    run("Обекти/Генерализация/Определяне на нивата");
    levels = seen.captioned(caption);
    ASSERT_EQ(levels.size(), 2u) << "from the menu";
    EXPECT_EQ(levels[1].maximum, map.linecount());
    EXPECT_GT(levels[1].value, 0);
    EXPECT_EQ(map.saved, 0);
}

// An import into a folder that holds a project asks before it replaces the
// data; the import's progress window is out of sight while it asks, and the
// program's own dialog asks.
TEST_F(MainRoad, TheReplaceQuestionIsNotHiddenBehindTheProgressWindow)
{
    {
        tscriptedasker answers;
        taskerscope scope(&answers);
        ASSERT_NE(importproject(), nullptr);
        form->activemapwindow()->mapfile(0)->saved = 1;
        run("&Файл/&Затваряне прозорец");
        for (int i = 0; i < 50 && !form->mapwindows().empty(); ++i) {
            QApplication::processEvents(QEventLoop::AllEvents, 10);
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    tqtasker real;
    taskerscope scope(&real);
    struct tasked {
        QString text;
        int progressshown = 0, progressexisting = 0;
    } asked;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *question = dynamic_cast<TFgetans *>(w);
            if (!question || !question->isVisible() || !asked.text.isNull())
                continue;
            asked.text = question->windowTitle();
            for (QWidget *p : QApplication::topLevelWidgets())
                if (dynamic_cast<Tformprogressbar *>(p)) {
                    ++asked.progressexisting;
                    asked.progressshown += p->isVisible() ? 1 : 0;
                }
            question->reject();
        }
    });
    poll.start(5);
    importproject();
    poll.stop();
    ASSERT_FALSE(asked.text.isNull()) << "the replace question was asked";
    EXPECT_EQ(asked.progressexisting, 1) << "during the import's progress window";
    EXPECT_EQ(asked.progressshown, 0);
}

} // namespace
