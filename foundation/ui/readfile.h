// Progress windows of long operations: a gauge alone, or two text lines above
// it. Every step lets waiting events through, so the program stays responsive
// and Esc can raise the abort flag of the running operation (toperation).
#pragma once

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <vector>

class QLabel;
class QProgressBar;

class Tformprogressbar : public QWidget
{
  public:
    // Centred on parent's window (the main window), or on the screen without one.
    explicit Tformprogressbar(QWidget *parent = nullptr);
    ~Tformprogressbar() override;
    Tformprogressbar(const Tformprogressbar &) = delete;
    Tformprogressbar &operator=(const Tformprogressbar &) = delete;

    void start(int32_t max);
    void advance(int32_t n);
    void setposition(int32_t value);
    // What the gauge shows, which lags behind the position between redraws.
    int32_t getposition() const;
    int32_t getmax() const;

    int32_t position() const { return position_; }
    int32_t threshold() const { return threshold_; }
    int32_t step() const { return step_; }
    QProgressBar *Gauge() const { return gauge_; }

  protected:
    Tformprogressbar(QWidget *parent, QSize client, QRect gauge);
    void showEvent(QShowEvent *event) override;
    // The window has no close box; a close asked for anyway stops the operation.
    void closeEvent(QCloseEvent *event) override;

  private:
    void redrawandpump();

    QProgressBar *gauge_;
    int32_t position_ = 0;
    int32_t threshold_ = 0;
    int32_t step_ = 1;
};

class Tformprogressbar1 : public Tformprogressbar
{
  public:
    explicit Tformprogressbar1(QWidget *parent = nullptr);

    QLabel *Label1() const { return label1_; }
    QLabel *Label2() const { return label2_; }

  private:
    QLabel *label1_;
    QLabel *label2_;
};

// The progress windows shown are put out of sight for the life of the guard,
// so that a question asked during their operation is never hidden behind one
// (they stay on top), and shown again afterwards.
class tprogresswindowshidden
{
  public:
    tprogresswindowshidden();
    ~tprogresswindowshidden();
    tprogresswindowshidden(const tprogresswindowshidden &) = delete;
    tprogresswindowshidden &operator=(const tprogresswindowshidden &) = delete;

  private:
    std::vector<QPointer<Tformprogressbar>> hidden_;
};

// Registers the program's progress windows for the engine's operations that
// show one of their own (foundation/progress.h): a gauge window centred on
// the main window.
void installprogresswindows();
