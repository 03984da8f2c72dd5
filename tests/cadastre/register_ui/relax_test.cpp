// The wait box: its clock, the band's steps, the gradient lines, and the box
// shown while the work runs on its thread and gone when it has ended.
#include "cadastre/register/ui/relax.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>

namespace
{

TEST(WaitBox, ElapsedClock)
{
    const struct {
        int64_t ms;
        const char *shown;
    } cases[] = {
        {0, "00:00:00"},
        {999, "00:00:00"},
        {61000, "00:01:01"},
        {3600000, "01:00:00"},
        {86399000, "23:59:59"},
        // The hours run round after a day.
        {90000000, "01:00:00"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(elapsedclock(c.ms).toStdString(), c.shown) << c.ms;
}

TEST(WaitBox, TheBandGrowsToTheEdgeAndShrinksBack)
{
    tbandstep band;
    std::vector<int> edges;
    for (int i = 0; i < 115; ++i) {
        band.step(282);
        edges.push_back(band.edge);
    }
    // 5, 10 ... 280, clamped to 282, down by 5 to 2, then from 0 again.
    for (int i = 0; i < 56; ++i)
        EXPECT_EQ(edges[size_t(i)], 5 * (i + 1)) << i;
    EXPECT_EQ(edges[56], 282);
    EXPECT_EQ(edges[57], 277);
    EXPECT_EQ(edges[112], 2);
    EXPECT_EQ(edges[113], 0);
    EXPECT_EQ(edges[114], 5);

    // A panel narrower than 50 pixels keeps the band at its left edge.
    tbandstep narrow;
    for (int i = 0; i < 10; ++i) {
        narrow.step(40);
        EXPECT_EQ(narrow.edge, 0);
    }
}

TEST(WaitBox, GradientLinesTakeTheWholePartOfTheirColour)
{
    QImage image(11, 4, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        p.setPen(Qt::green);
        drawgradient(p, QRect(0, 0, 11, 4), 1, {QColor(0, 0, 0), QColor(100, 200, 255)}, 1);
        EXPECT_EQ(p.pen().color(), QColor(Qt::green));
    }
    for (int x = 0; x < 11; ++x) {
        const QColor c = image.pixelColor(x, 2);
        EXPECT_EQ(c.red(), 100 * x / 10) << x;
        EXPECT_EQ(c.green(), 200 * x / 10) << x;
        EXPECT_EQ(c.blue(), 255 * x / 10) << x;
    }
    // Two runs of horizontal lines: the extent 5 splits into 3 (rounded) and 2.
    QImage rows(2, 5, QImage::Format_RGB32);
    {
        QPainter p(&rows);
        drawgradient(p, QRect(0, 0, 2, 5), 2, {QColor(0, 0, 0), QColor(200, 0, 0), QColor(0, 0, 100)}, 0);
    }
    const int reds[] = {0, 100, 200, 200, 0};
    const int blues[] = {0, 0, 0, 0, 100};
    for (int y = 0; y < 5; ++y) {
        EXPECT_EQ(rows.pixelColor(1, y).red(), reds[y]) << y;
        EXPECT_EQ(rows.pixelColor(1, y).blue(), blues[y]) << y;
    }
}

Tfrelax *waitbox()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *box = dynamic_cast<Tfrelax *>(w))
            return box;
    return nullptr;
}

TEST(WaitBox, ShowsWhileTheWorkRunsAndGoesWhenItEnds)
{
    std::atomic<bool> started = false;
    std::promise<void> release;
    std::future<void> released = release.get_future();
    bool seen = false, visible = false;
    QString title, first, second;
    int edge = -1;
    // Looks at the box once the work has started, then lets it finish.
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!started || seen)
            return;
        seen = true;
        if (Tfrelax *box = waitbox()) {
            visible = box->isVisible();
            title = box->windowTitle();
            first = box->Label1->text();
            second = box->Label2->text();
            edge = box->Panel1->band().edge;
        }
        release.set_value();
    });
    watch.start();
    bool ended = false;
    runwithwaitbox(nullptr, QStringLiteral("Търсене на имоти"), [&] {
        started = true;
        released.wait();
        ended = true;
    });
    watch.stop();
    EXPECT_TRUE(seen);
    EXPECT_TRUE(ended);
    EXPECT_TRUE(visible);
    EXPECT_EQ(title, QStringLiteral("Търсене на имоти"));
    EXPECT_EQ(first, QStringLiteral("Моля почакайте !!!"));
    EXPECT_TRUE(second.startsWith(QStringLiteral("Изтекло време: 00:00:"))) << second.toStdString();
    EXPECT_GE(edge, 0);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(waitbox(), nullptr);
}

TEST(WaitBox, AFailedWorkEndsTheBoxAndRaisesHere)
{
    EXPECT_THROW(runwithwaitbox(nullptr, QStringLiteral("x"), [] { throw std::runtime_error("no table"); }),
                 std::runtime_error);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(waitbox(), nullptr);
    // A quick work shows the box all the same and ends.
    bool ran = false;
    runwithwaitbox(nullptr, QStringLiteral("x"), [&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_EQ(waitbox(), nullptr);
}

} // namespace
