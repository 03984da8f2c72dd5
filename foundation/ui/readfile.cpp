/*
 * Shows the progress of long work in a small window and lets waiting events run meanwhile. start()
 * sets the range, advance() and setposition() move the counter, and redrawandpump() updates the
 * gauge only past a threshold but pumps messages at every call. The engine gets such windows
 * through the factory that installprogresswindows() registers. A shared list of existing windows
 * lets tprogresswindowshidden take the visible ones off the screen and bring them back.
 */
#include "foundation/ui/readfile.h"

#include "foundation/operation.h"
#include "foundation/progress.h"
#include "foundation/pump.h"
#include "foundation/ui/codepageqt.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QScreen>

#include <algorithm>
#include <climits>
#include <memory>
#include <string_view>

Tformprogressbar::Tformprogressbar(QWidget *parent)
    : Tformprogressbar(parent, QSize(242, 49), QRect(12, 16, 225, 17))
{
    setWindowTitle(QStringLiteral("Четене"));
}

namespace
{
// Every progress window in existence.
std::vector<Tformprogressbar *> &progresswindows()
{
    static std::vector<Tformprogressbar *> windows;
    return windows;
}

// The main window the engine's own progress windows are centred on.
QWidget *mainwindow()
{
    // Null when no main window is visible; the progress window is then centred on the primary
    // screen.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow *>(w) && w->isVisible())
            return w;
    return nullptr;
}

// The window is a member, so it is on show from construction and disappears when the progress
// object is destroyed.
class twindowprogress : public tprogress
{
  public:
    twindowprogress() : window_(mainwindow()) { window_.show(); }
    void setrange(int64_t maximum) override
    {
        // The gauge counts in 32 bits: a maximum of 5000000000 is cut to INT_MAX, and a negative
        // one becomes 0.
        window_.start(int32_t(std::clamp<int64_t>(maximum, 0, INT_MAX)));
    }
    void setcaption(std::string_view caption) override { window_.setWindowTitle(fromwin(caption)); }
    void stepit() override { window_.advance(1); }

  private:
    Tformprogressbar window_;
};
} // namespace

Tformprogressbar::Tformprogressbar(QWidget *parent, QSize client, QRect gauge)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint),
      gauge_(new QProgressBar(this))
{
    progresswindows().push_back(this);
    setFixedSize(client);
    gauge_->setGeometry(gauge);
    gauge_->setRange(0, 100);
    gauge_->setValue(0);
    gauge_->setAlignment(Qt::AlignCenter);
}

Tformprogressbar::~Tformprogressbar()
{
    // Leaves the list here so that tprogresswindowshidden never walks over a destroyed window.
    auto &windows = progresswindows();
    windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
}

void Tformprogressbar::showEvent(QShowEvent *event)
{
    // Placed anew at each show, so a window brought back after a dialog follows an owner that has
    // moved.
    const QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
    QRect area =
        owner ? owner->frameGeometry()
              : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect());
    if (area.isValid())
        move(area.center() - QPoint(width() / 2, height() / 2));
    QWidget::showEvent(event);
}

// Closing only asks the operation to abort; the window stays until its owner destroys it.
void Tformprogressbar::closeEvent(QCloseEvent *event)
{
    raiseabort();
    event->ignore();
}

void Tformprogressbar::start(int32_t max)
{
    // With a maximum of 0 both ends are equal, which Qt shows as a busy indicator.
    gauge_->setRange(0, std::max(max, 0));
    gauge_->setValue(0);
    position_ = 0;
    threshold_ = 0;
    // About a hundred redraws per run: a maximum of 5000 gives steps of 50. For 40 the division
    // gives 0, which is raised to 1 so that the threshold can grow.
    step_ = max / 100;
    if (step_ <= 0)
        step_ = 1;
}

void Tformprogressbar::advance(int32_t n)
{
    position_ += n;
    redrawandpump();
}

void Tformprogressbar::setposition(int32_t value)
{
    // Going back below the threshold does not move the gauge; start() resets both.
    position_ = value;
    redrawandpump();
}

int32_t Tformprogressbar::getposition() const
{
    // The value drawn last, which can lag behind the counter by up to a step.
    return gauge_->value();
}

int32_t Tformprogressbar::getmax() const
{
    return gauge_->maximum();
}

void Tformprogressbar::redrawandpump()
{
    // With steps of 50 the gauge is drawn at 1, then at 51. The threshold rises one step per draw,
    // so after a big jump the following calls each redraw until it has caught up.
    if (position_ > threshold_) {
        // The gauge keeps its value inside its range, as a gauge shows it.
        gauge_->setValue(std::clamp(position_, gauge_->minimum(), gauge_->maximum()));
        threshold_ += step_;
    }
    // Done even without a redraw, so that Esc and repaints are served between steps. Event
    // handlers may run inside this call.
    pumpmessages();
}

Tformprogressbar1::Tformprogressbar1(QWidget *parent)
    : Tformprogressbar(parent, QSize(252, 67), QRect(8, 32, 241, 17)), label1_(new QLabel(this)),
      label2_(new QLabel(this))
{
    setWindowTitle(QStringLiteral("formprogressbar1"));
    label1_->move(8, 8);
    label1_->resize(160, 16);
    label2_->move(176, 8);
    label2_->resize(72, 16);
    label1_->clear();
    label2_->clear();
}

tprogresswindowshidden::tprogresswindowshidden()
{
    // Only visible windows are noted, so one that was already hidden stays hidden afterwards.
    for (Tformprogressbar *window : progresswindows())
        if (window->isVisible()) {
            hidden_.emplace_back(window);
            window->hide();
        }
}

tprogresswindowshidden::~tprogresswindowshidden()
{
    // The guarded pointer turns null if a window was destroyed while out of sight.
    for (const QPointer<Tformprogressbar> &window : hidden_)
        if (window)
            window->show();
}

void installprogresswindows()
{
    setprogresswindows([] { return std::make_unique<twindowprogress>(); });
}
