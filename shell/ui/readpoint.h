// The coordinates dialog of keyboard point input: one point, relative or in
// full as the setting "fullcoord" says, and the point-input method.
#pragma once

#include <QDialog>

#include <array>
#include <functional>

class QAction;
class QCheckBox;
class QLineEdit;

class TFreadpoint : public QDialog
{
  public:
    // setmethod tells the main window of a method chosen in the dialog.
    TFreadpoint(int method, std::function<void(int)> setmethod);
    ~TFreadpoint() override;
    // x, y relative to the origin; on OK the values read back.
    bool Execute(double &x, double &y, double x0, double y0);

    QLineEdit *eastfield() const { return east_; }
    QLineEdit *northfield() const { return north_; }
    QCheckBox *fullbox() const { return full_; }
    QAction *methoditem(int method) const { return methods_.at(size_t(method)); }
    // "Ok": the fields read back, the dialog closed with OK.
    void confirm();
    static void sethook(void (*hook)(TFreadpoint &));

  protected:
    bool eventFilter(QObject *object, QEvent *event) override;

  private:
    void readfields();
    void showpoint();
    QLineEdit *east_, *north_;
    QCheckBox *full_;
    std::array<QAction *, 4> methods_{};
    std::function<void(int)> setmethod_;
    double x_ = 0, y_ = 0, x0_ = 0, y0_ = 0;
};
