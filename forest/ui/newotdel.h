// "Номер на отдел": the number of a new or renumbered compartment.
#pragma once

#include <QDialog>

#include <string>

class QLineEdit;
class QPushButton;

class TfNewOtdel : public QDialog
{
  public:
    explicit TfNewOtdel(QWidget *owner);

    QLineEdit *edit() const { return Edit1; }
    void OKButtonClick();

  private:
    QLineEdit *Edit1;
    QPushButton *OKButton, *ExitButton;
};

// Shows the number (Windows-1251); on OK it holds the typed one in normal
// form (right-aligned in 5). False when left with "Изход".
bool asknewotdel(QWidget *owner, std::string &otdel);
