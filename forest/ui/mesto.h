// The site-type details: what the national reference tables recommend for a
// forest site type in a forest-growing sub-region (soil, exposure, slope, the
// type of the site, the present and the future composition). Read-only; the
// texts are worked out without widgets (mestotexts).
#pragma once

#include <QDialog>

#include <cstdint>
#include <string>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class tformparams;

// What the dialog shows, in Windows-1251.
struct tmestoview {
    std::string caption;
    std::string oblast;
    std::string pochva, izl, naklon, typme;
    std::string dv, dv1;
};

// The names come from the nomenclature module's NMESTO and NOBLAST, the
// recommendations from the site type's row for the sub-region; each is empty
// when its row is missing.
tmestoview mestotexts(int32_t region, int32_t site);

class Tfmesto : public QDialog
{
  public:
    // Filled at once; the caller shows it modally.
    Tfmesto(QWidget *owner, int32_t region, int32_t site);

    void fillinfo(int32_t region, int32_t site);
    // The placement section "fmesto".
    static tformparams &placement();

  protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

  private:
    QLineEdit *Edit1; // sub-region
    QLineEdit *Edit2; // soil
    QLineEdit *Edit3; // exposure
    QLineEdit *Edit4; // slope
    QLineEdit *Edit5; // type of the site
    QPlainTextEdit *Memo1;
    QPlainTextEdit *Memo2;
    QPushButton *OKBtn;
    QPushButton *CancelBtn;
};

// What the sub-compartment card calls with its sub-region and site type.
void showsitetype(QWidget *owner, int32_t region, int32_t site);
