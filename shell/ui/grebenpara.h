// The dialog of the comb-line parameters that the map window's comb command
// draws with.
#pragma once

#include <QDialog>

#include <array>

struct tcombparams;
class QLineEdit;
class QPushButton;

class TFgrebenpara : public QDialog
{
  public:
    // Shows the record's six values; the record lasts longer than the dialog.
    TFgrebenpara(QWidget *owner, tcombparams &params);

    // 0 first distance, 1 second distance, 2 first height, 3 second height,
    // 4 first slant, 5 second slant.
    QLineEdit *field(int index) const { return fields_.at(static_cast<size_t>(index)); }

  private:
    // "ОК": the six values stored, once each is a number and the distances
    // are above 0 (else the dialog stays open on the field); "Отказ": nothing stored. Both close with
    // OK, so that the command goes on with the values it has; only closing
    // the window otherwise cancels.
    void Button1Click();
    void Button2Click();

    tcombparams &params_;
    std::array<QLineEdit *, 6> fields_{};
    QPushButton *Button1;
    QPushButton *Button2;
};
