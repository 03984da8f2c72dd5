// The editor of one of the project's land districts: its number, its EKATTE
// code and the name that the national land-district list gives the code.
#pragma once

#include "forest/ui/projectsql.h"

#include <QDialog>

#include <string>

class QLineEdit;
class QPushButton;
class QToolButton;
struct trecze;

class Tfzemledit : public QDialog
{
  public:
    // An existing district keeps its number: the number field is disabled.
    Tfzemledit(trecze &rec, const tprojectplace &place, bool existing, QWidget *parent = nullptr);
    ~Tfzemledit() override;

    // Leaving the EKATTE field: the name from the national list; false when
    // the code is not there while a name is shown (said, the field keeps
    // the focus).
    bool leaveekatte();
    void okclicked();
    // SpeedButton12: a district of the national list chosen by region and municipality.
    void choosenational();

  private:
    void focusmoved(QWidget *old, QWidget *now);

    trecze &rec_;
    tprojectplace place_;
    bool existing_;
    // The EKATTE field was left for "ОК", whose click looks it up.
    bool leftforok_ = false;
    QLineEdit *Edit1;
    QLineEdit *Edit2;
    QLineEdit *Edit3;
    QToolButton *SpeedButton12;
    QPushButton *Button1;
    QPushButton *Button2;
    QMetaObject::Connection focus_;
};

// True on OK with the record's trimmed number, EKATTE and name. The caller
// says whether the district is a row of the table already.
bool editzeml(trecze &rec, const tprojectplace &place, bool existing, QWidget *parent = nullptr);
