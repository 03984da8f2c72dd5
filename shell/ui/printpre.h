// The print preview of a map window's page: the white sheet of the printer's
// page placed around the frame as printing places it, the frame and the map
// drawn on it at the frame's scale, with zoom, pan, print and set-up.
#pragma once

#include "foundation/geometry.h"

#include <QDialog>
#include <QImage>

#include <functional>
#include <memory>
#include <vector>

class QPushButton;
class QTimer;
class tafilecollection;
class tmapframe;
struct tpicturejob;
class tqpaintcanvas;
class trealcanvas;
class TPrintpreview;

// The preview's drawing area below its tool panel.
class tpreviewsurface : public QWidget
{
  public:
    explicit tpreviewsurface(TPrintpreview &owner);

  protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

  private:
    TPrintpreview &owner_;
};

class TPrintpreview : public QDialog
{
  public:
    using tcallback = std::function<void()>;

    // The print callback may be empty: "Принт" is then disabled.
    TPrintpreview(QWidget *owner, tcallback printersetup, tcallback print, tafilecollection &files,
                  tmapframe &frame);
    ~TPrintpreview() override;

    // Places the paper around the frame and shows it whole.
    void fitpaper();
    // "цял лист".
    void wholepaper();
    void requestredraw();
    // The paper in map units: Left, Top (the smaller y), Right, Bottom.
    const tfloatrect &paper() const { return paper_; }
    trealcanvas &canvas() const { return *canvas_; }
    QWidget *surface() const;
    // The last complete picture; null when there is none.
    const QImage *cachedpicture() const { return cached_.isNull() ? nullptr : &cached_; }
    bool paintpending() const { return wanted_ || painting_; }
    // Runs the paint that is asked for now.
    void paintnow();

  protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

  private:
    friend class tpreviewsurface;
    using tjob = tpicturejob;

    void surfacepaint();
    void surfaceresize();
    void mousemove(QPoint p);
    void doubleclick();
    void wheel(bool away, QPoint p);
    void makecanvas();
    void schedule();
    void slice();
    // True when the job has more to draw.
    bool step(tjob &job);
    void finish();
    void stopdraws();
    // Runs now, or once the slice under way has stopped.
    void outsideslice(tcallback run);

    tcallback printersetup_, print_;
    tcallback pending_;
    tafilecollection &files_;
    tmapframe &frame_;
    tpreviewsurface *surface_ = nullptr;
    QPushButton *printbutton_ = nullptr;
    std::unique_ptr<trealcanvas> canvas_;
    tfloatrect paper_;
    tfloatpoint cursor_{};

    QImage cached_, partial_;
    std::unique_ptr<tjob> job_;
    std::vector<bool *> abortlist_;
    QTimer *slicer_ = nullptr;
    QTimer *timer1_ = nullptr;
    bool painting_ = false, wanted_ = false, inslice_ = false;
    // The view is the whole sheet as fitted, not moved since.
    bool fitted_ = false;
};
