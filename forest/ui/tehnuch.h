// The dialogs with which the nomenclature chooser edits the project's
// forest-management units and renumbers units and land districts: TfTehnUch
// asks for the number and name of a new unit or the name of an existing one,
// Tfrenomtu for a new number that no row of its table has yet.
#pragma once

#include "forest/ui/projectsql.h"

#include <QDialog>

#include <string>

class QLineEdit;
class QPushButton;
struct trectu;

class TfTehnUch : public QDialog
{
  public:
    // An existing unit keeps its number: the number field is disabled.
    TfTehnUch(trectu &rec, const tprojectplace &place, bool existing, QWidget *parent = nullptr);

    // "OK": the checks, then the trimmed number and name into the record.
    void okclicked();

  private:
    trectu &rec_;
    tprojectplace place_;
    bool existing_;
    QLineEdit *Edit1;
    QLineEdit *Edit2;
    QPushButton *Button1;
    QPushButton *Button2;
};

// True on OK with the record's TU and NAME from the dialog. The caller says
// whether the unit is a row of the table already.
bool edittehnuch(trectu &rec, const tprojectplace &place, bool existing, QWidget *parent = nullptr);

enum class trenumberkind { unit, district };

class Tfrenomtu : public QDialog
{
  public:
    Tfrenomtu(const std::string &number, const std::string &name, trenumberkind kind,
              const tprojectplace &place, QWidget *parent = nullptr);

    void okclicked();
    // The trimmed new number after OK.
    const std::string &newnumber() const { return newnumber_; }

  private:
    trenumberkind kind_;
    tprojectplace place_;
    std::string newnumber_;
    QLineEdit *Edit1;
    QLineEdit *Edit2;
    QLineEdit *Edit3;
    QPushButton *Button1;
    QPushButton *Button2;
};

// Number in and out (Windows-1251 texts): on OK the trimmed new number.
bool renumbertu(const tprojectplace &place, std::string &number, const std::string &name, trenumberkind kind,
                QWidget *parent = nullptr);
