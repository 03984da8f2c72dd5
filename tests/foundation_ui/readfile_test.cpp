#include "foundation/operation.h"
#include "foundation/progress.h"
#include "foundation/pump.h"
#include "foundation/ui/messagepump.h"
#include "foundation/ui/readfile.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>

#include <memory>

TEST(Progress, StepIsAHundredthOfTheMaximum)
{
    Tformprogressbar bar;
    const struct {
        int max, step;
    } cases[] = {{50, 1}, {99, 1}, {100, 1}, {1000, 10}, {0, 1}, {12345, 123}};
    for (const auto &c : cases) {
        bar.start(c.max);
        EXPECT_EQ(bar.step(), c.step) << c.max;
        EXPECT_EQ(bar.getmax(), c.max);
        EXPECT_EQ(bar.getposition(), 0);
    }
}

TEST(Progress, GaugeIsRedrawnEveryStep)
{
    Tformprogressbar bar;
    bar.start(1000);
    bar.setposition(0); // 0 is not above the threshold 0
    EXPECT_EQ(bar.threshold(), 0);
    bar.advance(1);
    EXPECT_EQ(bar.getposition(), 1);
    EXPECT_EQ(bar.threshold(), 10);
    for (int i = 2; i <= 10; ++i) {
        bar.advance(1);
        EXPECT_EQ(bar.getposition(), 1) << i; // lags behind the position
    }
    EXPECT_EQ(bar.position(), 10);
    bar.advance(1);
    EXPECT_EQ(bar.getposition(), 11);
    EXPECT_EQ(bar.threshold(), 20);

    // After a jump every call redraws until the threshold catches up.
    bar.setposition(500);
    EXPECT_EQ(bar.getposition(), 500);
    bar.advance(1);
    EXPECT_EQ(bar.getposition(), 501);
    EXPECT_EQ(bar.threshold(), 40);

    // Past the maximum the gauge stays full.
    bar.setposition(5000);
    EXPECT_EQ(bar.getposition(), 1000);
}

TEST(Progress, WindowsAsDesigned)
{
    Tformprogressbar bar;
    EXPECT_EQ(bar.windowTitle(), QStringLiteral("Четене"));
    EXPECT_EQ(bar.size(), QSize(242, 49));
    EXPECT_EQ(bar.Gauge()->geometry(), QRect(12, 16, 225, 17));
    EXPECT_FALSE(bar.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(bar.windowFlags() & Qt::WindowStaysOnTopHint);

    Tformprogressbar1 bar1;
    EXPECT_EQ(bar1.windowTitle(), QStringLiteral("formprogressbar1"));
    EXPECT_EQ(bar1.size(), QSize(252, 67));
    EXPECT_EQ(bar1.Gauge()->geometry(), QRect(8, 32, 241, 17));
    EXPECT_EQ(bar1.Label1()->pos(), QPoint(8, 8));
    EXPECT_EQ(bar1.Label2()->pos(), QPoint(176, 8));
    EXPECT_TRUE(bar1.Label1()->text().isEmpty());
    EXPECT_TRUE(bar1.Label2()->text().isEmpty());
}

TEST(Progress, CentredOnTheMainWindow)
{
    QWidget main;
    main.setGeometry(100, 100, 600, 400);
    main.show();
    Tformprogressbar bar(&main);
    bar.show();
    EXPECT_LE((bar.frameGeometry().center() - main.frameGeometry().center()).manhattanLength(), 4);
}

// The pump's clock, moved by the test: half a millisecond of work per item.
long long workedus = 0;
long long workedms()
{
    return workedus / 1000;
}

TEST(Progress, EscDuringTheLoopStopsIt)
{
    installmessagepump(); // with the filter that takes Esc for an abort
    tqtmessagepump pump(workedms);
    tmessagepump *const before = messagepump();
    setmessagepump(&pump);
    struct restore {
        tmessagepump *pump;
        ~restore() { setmessagepump(pump); }
    } restored{before};
    QWidget main;
    main.show();
    Tformprogressbar bar(&main);
    bar.show();
    toperation operation;
    const int items = 2000;
    bar.start(items);
    int done = 0;
    for (; done < items && !operation.aborted(); ++done) {
        if (done == 5)
            QCoreApplication::postEvent(&bar,
                                        new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        workedus += 500; // the work of one item
        bar.advance(1);
    }
    EXPECT_TRUE(operation.aborted());
    // The pump runs about 20 times a second: the stop comes within a tenth.
    EXPECT_LT(done, 5 + 300);
    EXPECT_TRUE(bar.isVisible());
}

TEST(Progress, CloseStopsTheOperationAndKeepsTheWindow)
{
    Tformprogressbar bar;
    bar.show();
    toperation operation;
    EXPECT_FALSE(bar.close());
    EXPECT_TRUE(operation.aborted());
    EXPECT_TRUE(bar.isVisible());
}

TEST(Progress, EscWithoutARunningOperationGoesOnAsUsual)
{
    installmessagepump();
    QDialog dialog;
    dialog.show();
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&dialog, &esc);
    EXPECT_FALSE(dialog.isVisible()); // the dialog was cancelled

    // A modal dialog opened during an operation keeps its Esc too.
    toperation operation;
    QDialog modal;
    modal.setModal(true);
    modal.show();
    ASSERT_EQ(QApplication::activeModalWidget(), &modal);
    QCoreApplication::sendEvent(&modal, &esc);
    EXPECT_FALSE(modal.isVisible());
    EXPECT_FALSE(operation.aborted());
}

// A question hides the windows shown for as long as it is asked and shows
// them again; a window already hidden stays so, one gone meanwhile is left alone.
TEST(Progress, WindowsShownAreOutOfSightWhileAQuestionIsAsked)
{
    Tformprogressbar shown, hidden;
    auto *gone = new Tformprogressbar1;
    shown.show();
    gone->show();
    {
        tprogresswindowshidden question;
        EXPECT_FALSE(shown.isVisible());
        EXPECT_FALSE(gone->isVisible());
        delete gone;
    }
    EXPECT_TRUE(shown.isVisible());
    EXPECT_FALSE(hidden.isVisible());
}

// The engine's own progress windows: none until the program registers its
// window, then a shown gauge window that takes the caption and counts the steps.
TEST(Progress, EngineOperationsOpenTheProgramsWindow)
{
    setprogresswindows(nullptr);
    EXPECT_EQ(openprogresswindow(), nullptr);
    installprogresswindows();
    {
        std::unique_ptr<tprogress> progress = openprogresswindow();
        ASSERT_NE(progress, nullptr);
        Tformprogressbar *window = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *bar = dynamic_cast<Tformprogressbar *>(w); bar && bar->isVisible())
                window = bar;
        ASSERT_NE(window, nullptr);
        progress->setcaption("Line levels");
        progress->setrange(50);
        progress->stepit();
        progress->stepit();
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Line levels"));
        EXPECT_EQ(window->getmax(), 50);
        EXPECT_EQ(window->getposition(), 2);
    }
    for (QWidget *w : QApplication::topLevelWidgets())
        EXPECT_EQ(dynamic_cast<Tformprogressbar *>(w), nullptr) << "the window goes with the operation";
    setprogresswindows(nullptr);
}
