// The wait box of a long database read: a small always-on-top box with a
// moving gradient band and the elapsed time, animated by the window's thread
// while the read runs on a worker thread with its own database connection.
#pragma once

#include <QColor>
#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

class QLabel;
class QPainter;

// "hh:mm:ss" of a duration, the hours running 00 to 23.
QString elapsedclock(int64_t milliseconds);

// Lines one pixel wide through n + 1 colours: horizontal lines running from
// top to bottom for direction 0, vertical ones from left to right otherwise.
// Each of the n runs takes the extent / n (rounded) lines, the last the rest.
void drawgradient(QPainter &painter, const QRect &rect, int n, const std::vector<QColor> &colours,
                  int direction);

// The band's right edge: it grows by width / 50 a frame up to the width,
// then shrinks to the left edge and grows again.
struct tbandstep {
    int edge = 0;
    bool growing = true;
    void step(int width);
};

// The panel the band moves across; it draws only what it was last given.
class tbandpanel : public QWidget
{
  public:
    explicit tbandpanel(QWidget *parent);
    // The next frame: the band moves on.
    void advance();
    const tbandstep &band() const { return band_; }
    // The drawing rectangle: the panel less its border on the left and right.
    QRect drawrect() const;

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    tbandstep band_;
    bool running_ = false;
};

class Tfrelax : public QDialog
{
  public:
    explicit Tfrelax(QWidget *parent);

    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    tbandpanel *Panel1 = nullptr;
};

// Runs the work on a worker thread while the wait box with the caption shows
// and animates every 25 ms; returns when the work has ended and the box is
// gone. An exception of the work is raised here afterwards.
void runwithwaitbox(QWidget *parent, const QString &caption, const std::function<void()> &work);
