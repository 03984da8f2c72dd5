// The program's side of a report run: the output dialog before the report is
// generated, the status window while it is, then the printer, the preview
// or the file; and the report service the shell and the cards call.
#pragma once

#include "reports/rvrpts.h"
#include "shell/reportsvc.h"

#include <QPointer>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

class QDialog;
class QLabel;
class QWidget;
class TfMyPreview;

namespace reports
{

class treportwindows : public treportoutput
{
  public:
    explicit treportwindows(QWidget *owner = nullptr);
    ~treportwindows() override;

    // rptSpisAllOverrideSetup: TBGSetup, modal; false on Cancel.
    bool setup(TfRVRPTS &module, treportsystem &system) override;
    // rptSpisAllOverrideStatus: the status window with its cancel button.
    void progress(treportsystem &system, int page) override;
    // The printer, rptSpisAllOverridePreview, or the file chosen.
    void deliver(TfRVRPTS &module, treportsystem &system, const report::Document &document) override;
    bool choosekind(bool territory, int32_t &code) override;
    void message(const std::string &text) override;

    // The status window of the report being generated; null between reports.
    QDialog *statuswindow() const { return status_; }

  private:
    void freestatus();
    void preview(treportsystem &system, const report::Document &document,
                 const std::filesystem::path &folder);

    QWidget *owner_;
    QPointer<QDialog> status_;
    QLabel *statuslabel_ = nullptr;
    bool cancelled_ = false;
};

// Prints a document on a printer by a job: the pages, copies, collation and duplex.
void printdocument(const report::Document &document, const report::PrintJob &job, const QString &printer);

// The report service the program installs: each run gets the windows above
// over the program's project data module.
class treportrunner : public treportservice
{
  public:
    // data: the program's project data module (null while there is none);
    // owner: the window the dialogs belong to.
    treportrunner(std::function<T_DMData *()> data, std::function<QWidget *()> owner);
    void run(uint8_t number, tafile &map, const std::string &otdel, const std::string &pod) override;
    bool available(uint8_t number) const override;

  private:
    std::function<T_DMData *()> data_;
    std::function<QWidget *()> owner_;
};

} // namespace reports
