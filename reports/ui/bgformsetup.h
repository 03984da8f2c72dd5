// The output dialog of the numbered reports: where a report goes (printer,
// screen, file in one of the engine's formats), copies, collation and
// duplex, the management sheet number of report 14 and the selected-only
// check box of report 3; opened by the preview's print command it chooses
// the pages instead.
#pragma once

#include "platform/report/printjob.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QToolButton;

namespace reports
{
struct treportsystem;
class TfRVRPTS;
} // namespace reports

// A printer the dialog offers: its name and output port.
struct tprinterdevice {
    QString name;
    QString port;
};

class TBGSetup : public QDialog
{
  public:
    explicit TBGSetup(QWidget *owner = nullptr);

    // Set by the creator before the dialog is shown.
    reports::treportsystem *system = nullptr;   // not owned
    reports::TfRVRPTS *module = nullptr;        // the run's report module; not owned
    report::PrintJob *previewprinter = nullptr; // page-range mode: the preview's print job
    int previewpagecount = 0;
    bool pagerangemode = false;

    // The installed printers, the default one first; the desktop's list
    // unless a test replaces it.
    static std::function<std::vector<tprinterdevice>()> &printerdevices();
    // The "към WORD" route, the rich-text documents of the reports it
    // covers; for other reports, or with none installed, the button is
    // disabled. True closes the dialog as cancelled (the engine makes
    // nothing); false shows the dialog again.
    static std::function<bool(TBGSetup &)> &wordroute();

    // Controls, by their names.
    QPushButton *bbtnOK = nullptr;
    QPushButton *CancelBB = nullptr;
    QPushButton *SetupBB = nullptr;
    QLabel *PrinterLabel = nullptr;
    QLabel *CopiesLabel = nullptr;
    QLineEdit *CopiesED = nullptr;
    QCheckBox *CollateCK = nullptr;
    QCheckBox *DuplexCK = nullptr;
    QStackedWidget *PageControl1 = nullptr;
    QWidget *TabSheet1 = nullptr;
    QWidget *TabSheet2 = nullptr;
    QGroupBox *DestGB = nullptr;
    QRadioButton *PrinterRB = nullptr;
    QRadioButton *PreviewRB = nullptr;
    QRadioButton *FileRB = nullptr;
    QLineEdit *editFileName = nullptr;
    QToolButton *FileNameSB = nullptr;
    QComboBox *cboxFormat = nullptr;
    QGroupBox *RangeGB = nullptr;
    QRadioButton *AllRB = nullptr;
    QRadioButton *SelectionRB = nullptr;
    QRadioButton *PagesRB = nullptr;
    QLabel *SelectionLabel = nullptr;
    QLineEdit *SelectionED = nullptr;
    QLabel *FromLabel = nullptr;
    QLineEdit *FromED = nullptr;
    QLabel *ToLabel = nullptr;
    QLineEdit *ToED = nullptr;
    QPushButton *Button2 = nullptr;
    QLabel *Label2 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QCheckBox *CheckBox1 = nullptr;

  protected:
    void showEvent(QShowEvent *event) override;
    void FormShow();

  private:
    void refreshprinterlabel();
    bool hasprinter() const;
    void SetupBBClick();
    void FileNameSBClick();
    void PrinterRBClick();
    void FileRBClick();
    void AllRBClick();
    void SelectionRBClick();
    void PagesRBClick();
    void editFileNameChange();
    void pagesedited();
    void bbtnOKClick();
    void Button2Click();
    void takeprinteroptions(report::PrintJob &job) const;

    std::vector<tprinterdevice> devices_;
};
