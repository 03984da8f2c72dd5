// The dialog that asks for one number: the map window's double-line distance
// and the number of a window.
#pragma once

#include <QDialog>

#include <cstdint>
#include <string_view>

class QLineEdit;
class QPushButton;

class TSingleDlg : public QDialog
{
  public:
    explicit TSingleDlg(QWidget *parent = nullptr);

    // Shows the value with the decimals under the caption (Windows-1251); on
    // OK the field's number becomes the value. True on OK.
    bool Execute(std::string_view caption, float &value, int32_t decimals);

    QLineEdit *field() const { return Edit1; }

  private:
    // A text that is no number is refused and the dialog stays open.
    void OKBtnClick();

    float typed_ = 0;
    QLineEdit *Edit1;
    QPushButton *OKBtn;
    QPushButton *CancelBtn;
};
