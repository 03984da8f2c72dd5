#include "foundation/ui/readfile.h"

#include "foundation/operation.h"
#include "foundation/pump.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>

#include <algorithm>

Tformprogressbar::Tformprogressbar(QWidget *parent)
    : Tformprogressbar(parent, QSize(242, 49), QRect(12, 16, 225, 17))
{
    setWindowTitle(QStringLiteral("Четене"));
}

Tformprogressbar::Tformprogressbar(QWidget *parent, QSize client, QRect gauge)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint),
      gauge_(new QProgressBar(this))
{
    setFixedSize(client);
    gauge_->setGeometry(gauge);
    gauge_->setRange(0, 100);
    gauge_->setValue(0);
    gauge_->setAlignment(Qt::AlignCenter);
}

void Tformprogressbar::showEvent(QShowEvent *event)
{
    const QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
    QRect area =
        owner ? owner->frameGeometry()
              : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect());
    if (area.isValid())
        move(area.center() - QPoint(width() / 2, height() / 2));
    QWidget::showEvent(event);
}

void Tformprogressbar::closeEvent(QCloseEvent *event)
{
    raiseabort();
    event->ignore();
}

void Tformprogressbar::start(int32_t max)
{
    gauge_->setRange(0, std::max(max, 0));
    gauge_->setValue(0);
    position_ = 0;
    threshold_ = 0;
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
    position_ = value;
    redrawandpump();
}

int32_t Tformprogressbar::getposition() const
{
    return gauge_->value();
}

int32_t Tformprogressbar::getmax() const
{
    return gauge_->maximum();
}

void Tformprogressbar::redrawandpump()
{
    if (position_ > threshold_) {
        // The gauge keeps its value inside its range, as a gauge shows it.
        gauge_->setValue(std::clamp(position_, gauge_->minimum(), gauge_->maximum()));
        threshold_ += step_;
    }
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
