// The dialog that asks how a selection window selects.
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>

class QCheckBox;
class QPushButton;
class QRadioButton;

class Tfseltype : public QDialog
{
  public:
    explicit Tfseltype(QWidget *parent = nullptr);

    // The method of selectinrect (0 to 3) and whether the earlier selection stays.
    int32_t method() const;
    bool adding() const;

    // True, with the method and the box, when the user confirmed.
    static bool choose(QWidget *parent, int32_t &method, bool &adding);

  private:
    std::array<QRadioButton *, 4> methods_{};
    QCheckBox *CheckBox1;
    QPushButton *Button1;
    QPushButton *Button2;
};
