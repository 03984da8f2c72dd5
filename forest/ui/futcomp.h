// The future-composition dialog: one species of the mixture to be
// established in a sub-compartment. It stores nothing: OK hands the row as
// its fields show it back to the caller, who stores it.
#pragma once

#include "project/tables/dmdata.h"

#include <QDialog>

class QLineEdit;
class QPushButton;
class QToolButton;
class tafile;
class tnomlookup;

class Tffutcomp : public QDialog
{
  public:
    // map: the project the species chooser opens over (may be null).
    Tffutcomp(QWidget *owner, const trecco &rec, const tafile *map);

    // The row as the fields show it, converted as shown; keys from the copy.
    trecco record() const;

    void SpeedButton1Click();

  protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    trecco rec_;
    const tafile *map_;
    QLineEdit *Edit1, *Edit2, *Edit3, *Edit4, *Edit6, *Edit11, *Edit19, *Edit20;
    tnomlookup *DBLookupComboBox1;
    QToolButton *SpeedButton1;
    QPushButton *Button1, *Button2;
};

// Shows the dialog for a copy of the row. True on OK with rec holding the
// dialog's values; on "Отказ" false and rec as it was. Nothing is stored.
bool editcorec(QWidget *owner, trecco &rec, const tafile *map);
