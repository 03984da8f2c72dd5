// "Избор на начин на добавяне": where a new species or composition row goes
// in its list, asked before the row's dialog.
#pragma once

#include <QDialog>

#include <cstdint>

class QButtonGroup;
class QPushButton;

class TfInsMethod : public QDialog
{
  public:
    explicit TfInsMethod(QWidget *owner);

    // The chosen method (0 to 3), -1 while none is.
    int32_t method() const;
    void OKButtonClick();

  private:
    QButtonGroup *RadioGroup1;
    QPushButton *OKButton, *CancelButton;
};

// The method on OK; false when cancelled.
bool askinsmethod(QWidget *owner, int32_t &method);
