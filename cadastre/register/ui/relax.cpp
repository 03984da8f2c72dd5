/*
 * Keeps a wait box moving on the calling thread while a job runs on a second one. runwithwaitbox
 * shows a Tfrelax, starts the worker and enters a local event loop, where a timer refreshes the
 * elapsed time and moves the band until the worker reports its end. A frame steps the band's edge
 * and asks for a repaint; paintEvent then draws two gradients from that edge. The done flag and
 * the stored exception carry the outcome back.
 */
#include "cadastre/register/ui/relax.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <QVBoxLayout>

#include <atomic>
#include <cmath>
#include <exception>
#include <thread>

// Whole days drop out of the hours: 90061000 ms is 25 h 1 min 1 s and shows as 01:01:01.
QString elapsedclock(int64_t milliseconds)
{
    const int64_t seconds = milliseconds / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(int(seconds / 3600 % 24), 2, 10, QChar('0'))
        .arg(int(seconds / 60 % 60), 2, 10, QChar('0'))
        .arg(int(seconds % 60), 2, 10, QChar('0'));
}

void drawgradient(QPainter &painter, const QRect &rect, int n, const std::vector<QColor> &colours,
                  int direction)
{
    if (rect.isEmpty() || n < 1 || colours.size() < size_t(n) + 1)
        return;
    const QPen saved = painter.pen();
    const bool horizontal = direction == 0;
    const int extent = horizontal ? rect.height() : rect.width();
    const int run = int(std::lround(double(extent) / n));
    int at = 0;
    for (int i = 0; i < n && at < extent; ++i) {
        // With an extent of 10 and n = 3 the rounded run is 3, so the runs take 3, 3 and 4 lines;
        // min keeps a rounded-up run inside the rectangle.
        const int lines = i == n - 1 ? extent - at : std::min(run, extent - at);
        const QColor &c0 = colours[size_t(i)], &c1 = colours[size_t(i) + 1];
        const int d = lines - 1;
        for (int r = 0; r < lines; ++r) {
            // Dividing by lines - 1 lets the last line reach the second colour exactly. A run of
            // one line would divide by zero, so it takes the first colour.
            const auto mix = [&](int a, int b) { return d == 0 ? a : a + (b - a) * r / d; };
            painter.setPen(
                QColor(mix(c0.red(), c1.red()), mix(c0.green(), c1.green()), mix(c0.blue(), c1.blue())));
            const int p = at + r;
            if (horizontal)
                painter.drawLine(rect.left(), rect.top() + p, rect.right(), rect.top() + p);
            else
                painter.drawLine(rect.left() + p, rect.top(), rect.left() + p, rect.bottom());
        }
        at += lines;
    }
    painter.setPen(saved);
}

void tbandstep::step(int width)
{
    // At a width of 280 the step is 5: the 56th frame reaches 280, the 57th overshoots, is cut
    // back to 280 and turns the direction.
    const int s = width / 50;
    if (growing) {
        edge += s;
        if (edge > width) {
            edge = width;
            growing = false;
        }
    } else {
        edge -= s;
        if (edge < 1) {
            edge = 0;
            growing = true;
        }
    }
}

tbandpanel::tbandpanel(QWidget *parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0xA6, 0xCA, 0xF0)); // sky blue
    setPalette(p);
}

void tbandpanel::advance()
{
    running_ = true;
    band_.step(drawrect().width());
    update();
}

QRect tbandpanel::drawrect() const
{
    const int border = 1;
    return rect().adjusted(border, 0, -border, 0);
}

void tbandpanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The lowered inner bevel.
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawLine(0, 0, width() - 1, 0);
    painter.drawLine(0, 0, 0, height() - 1);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(0, height() - 1, width() - 1, height() - 1);
    painter.drawLine(width() - 1, 0, width() - 1, height() - 1);
    if (!running_)
        return;
    const QRect r = drawrect();
    const QColor caption = palette().color(QPalette::Active, QPalette::Highlight);
    const QColor end = caption.lighter(170);
    drawgradient(painter, r, 1, {caption, end}, 1);
    // The part left of the band's edge is painted over the full gradient with the colours swapped.
    // An edge of 0 gives an empty rectangle, for which drawgradient returns at once.
    drawgradient(painter, QRect(r.left(), r.top(), band_.edge, r.height()), 1, {end, caption}, 1);
}

Tfrelax::Tfrelax(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
{
    setWindowTitle(QStringLiteral("Подготовка на данните за кадастрален регистър"));
    setFixedSize(282, 59);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Label1 = new QLabel(QStringLiteral("Моля почакайте !!!"), this);
    QFont big = Label1->font();
    big.setPixelSize(24);
    Label1->setFont(big);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setFixedHeight(29);
    Label2 = new QLabel(this);
    Label2->setFixedHeight(13);
    Label2->setContentsMargins(1, 1, 0, 0);
    Panel1 = new tbandpanel(this);
    layout->addWidget(Label1);
    layout->addWidget(Label2);
    layout->addWidget(Panel1, 1);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

void runwithwaitbox(QWidget *parent, const QString &caption, const std::function<void()> &work)
{
    auto box = std::make_unique<Tfrelax>(parent);
    box->setWindowTitle(caption);
    box->setWindowModality(Qt::ApplicationModal);
    box->show();

    std::atomic<bool> done = false;
    std::exception_ptr failure;
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    const auto frame = [&] {
        box->Label2->setText(QStringLiteral("Изтекло време: ") + elapsedclock(clock.elapsed()));
        box->Panel1->advance();
    };
    frame();
    // The box paints itself before the work begins.
    QApplication::processEvents();
    // The work runs off the GUI thread and so must not touch widgets. Its exception is caught here
    // because one that leaves a thread's function ends the program.
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
        // The quit is queued to the loop's own thread. If the worker ends between the test of done
        // and exec, the event is still waiting and ends the loop once it runs.
        QMetaObject::invokeMethod(
            &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    QTimer timer;
    timer.setInterval(25);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        if (done)
            loop.quit();
        else
            frame();
    });
    timer.start();
    if (!done)
        loop.exec();
    timer.stop();
    // The join ends the worker's use of loop, done and failure before they go out of scope, and
    // makes failure readable on this thread.
    worker.join();
    box->hide();
    box.reset();
    QApplication::processEvents();
    if (failure)
        std::rethrow_exception(failure);
}
