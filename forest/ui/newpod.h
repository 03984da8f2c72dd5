// The number dialog: a new or changed compartment and sub-compartment number,
// a compartment number alone, or the outside numbers of a map element.
#pragma once

#include <QDialog>

#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class tgobject;

class TfNewPod : public QDialog
{
  public:
    // Texts in Windows-1251, replaced only when the user confirmed: without
    // an element normalised (the compartment right-aligned in 5, the
    // sub-compartment as normpod makes it), with one only trimmed.
    static bool asknumber(QWidget *parent, std::string &otdel, std::string &pod, bool otdelonly,
                          const tgobject *element);

  private:
    explicit TfNewPod(QWidget *parent);

    QLabel *Label1;
    QLabel *Label2;
    QLineEdit *Edit1;
    QLineEdit *Edit2;
    QPushButton *OKButton;
    QPushButton *ExitButton;
};
