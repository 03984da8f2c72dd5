// The species-row dialog: one row of a sub-compartment's species in plain
// edits, checked when the dialog opens against the stock, yield and
// height-diameter tables, the disagreeing fields coloured; the growth tables
// behind the check one button away. The dialog stores nothing: OK hands the
// row as its fields show it back to the caller, who stores it.
#pragma once

#include "forest/ui/dvdialg.h"
#include "project/checks/dvcheck.h"
#include "project/tables/dmdata.h"

#include <QComboBox>
#include <QDialog>

#include <cstdint>
#include <string_view>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class tafile;
class tformparams;

// A lookup beside a code edit: the rows of a nomenclature table of the
// program's module, showing the code's name. It follows the code and never
// changes the row: a pick is put back to the row's own code.
class tnomlookup : public QComboBox
{
  public:
    // The table component ("tNDV") and the fields shown, the code first.
    tnomlookup(QWidget *parent, const char *name, std::string_view component,
               std::initializer_list<std::string_view> fields);
    // No item for a code the table lacks.
    void setcode(int32_t code);
    int32_t code() const { return code_; }

  private:
    int32_t code_ = 0;
};

class Tfdv : public QDialog
{
  public:
    // A copy of the row is shown and checked at once; map: the project the
    // species chooser opens over (may be null).
    Tfdv(QWidget *owner, const trecdv &rec, const tafile *map);

    // The row as the fields show it, converted as shown; keys, XA and LAREA
    // from the copy.
    trecdv record() const;
    // The last check and what it ran on.
    const tdvcheckresult &checked() const { return result_; }
    const tdvinputs &growthinputs() const { return inputs_; }

    void Button3Click(); // the check
    void Button4Click(); // the growth tables
    void SpeedButton1Click();
    void Edit4Exit();
    void Edit5Exit();
    void Edit7Exit();

    // The placement section "fdv".
    static tformparams &placement();

  protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    QLineEdit *edit(const char *name);

    trecdv rec_;
    const tafile *map_;
    tdvcheckresult result_;
    tdvinputs inputs_;
    QLineEdit *Edit1, *Edit2, *Edit3, *Edit4, *Edit5, *Edit6, *Edit7, *Edit8, *Edit9, *Edit10;
    QLineEdit *Edit11, *Edit12, *Edit13, *Edit14, *Edit15, *Edit16, *Edit17, *Edit18, *Edit19, *Edit20;
    tnomlookup *DBLookupComboBox1, *DBLookupComboBox2, *DBLookupComboBox3;
    QToolButton *SpeedButton1;
    QLabel *StockLabel, *SiteLabel, *FormulaLabel, *HeightLabel;
    QPushButton *Button1, *Button2, *Button3, *Button4;
};

// Shows the dialog for a copy of the row. True on OK with rec holding the
// dialog's values; on "Отказ" false and rec as it was. Nothing is stored.
bool editdvrec(QWidget *owner, trecdv &rec, const tafile *map);

// Helpers of the row dialogs.
namespace dvedits
{
// Blank for 0.
QString codetext(int32_t value);
// Right-aligned in 6.
QString intext(int32_t value);
QString decimaltext(double value, int width, int decimals);
int32_t intof(const QLineEdit *edit);
// The decimal comma of the filters is read as a point.
double decimalof(const QLineEdit *edit);
void colour(QLineEdit *edit, tdvmark mark);
} // namespace dvedits
