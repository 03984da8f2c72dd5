// The settings of the acceptance protocol: who handed the data over and who
// took it, and when the test was made; section "ProtFirm" of the settings
// file, one object for the whole run. And the protocol's output dialog with
// its button to the settings dialog.
#pragma once

#include "foundation/ui/params.h"
#include "reports/ui/bgformsetup.h"

#include <QDialog>

#include <string>

class QComboBox;
class QLineEdit;
class QPushButton;
class tafile;

namespace reports
{
class TfRVRPTS;
struct treportsystem;
} // namespace reports

class tprotfirmparams : public tparams
{
  public:
    tprotfirmparams();

    void Save(ini::IniFile &ini) override;
    // A missing key gives an empty text; a failure is shown with its message.
    void Load(ini::IniFile &ini) override;

    // Saved (Windows-1251).
    std::string TestSTR;
    std::string Priel;
    std::string PrielIme;
    std::string Predal;
    // Not saved.
    std::string firmrepresentative;
    std::string datetext; // today, "15.12.2026г."
};

// Creates the object (kept by the settings list), clears the selected-only
// flag of the reports and makes the protocol read its texts from it; the
// object, once made.
tprotfirmparams *createprotfirmsettings();
tprotfirmparams *protfirmsettings();

// The protocol's settings dialog over protfirmsettings(): "Запис" takes the
// six fields over and closes with OK, "Изход" changes nothing.
class TfNastrProt : public QDialog
{
  public:
    TfNastrProt(QWidget *owner, tafile *map);

    QLineEdit *Edit1 = nullptr;     // Priel
    QLineEdit *Edit2 = nullptr;     // PrielIme
    QLineEdit *Edit3 = nullptr;     // Predal
    QLineEdit *Edit4 = nullptr;     // firm representative
    QLineEdit *Edit5 = nullptr;     // date text
    QComboBox *ComboBox1 = nullptr; // TestSTR
    QPushButton *Button1 = nullptr; // "Запис"
    QPushButton *Button2 = nullptr; // "Изход"

  protected:
    void showEvent(QShowEvent *event) override;

  private:
    void FormShow();
    void Button1Click();
    tafile *map_;
};

// The output dialog of the protocol: the shared one without "към WORD" and
// with "Параметри", which opens the settings dialog.
class TfBGSetupProtFirm : public TBGSetup
{
  public:
    explicit TfBGSetupProtFirm(QWidget *owner = nullptr);

    QPushButton *Button1 = nullptr; // "Параметри"

  protected:
    void showEvent(QShowEvent *event) override;

  private:
    void Button1Click();
};

// rptProtFirmOverrideSetup: the protocol's dialog, modal; false on Cancel.
bool rptProtFirmOverrideSetup(reports::TfRVRPTS &module, reports::treportsystem &system, QWidget *owner);
