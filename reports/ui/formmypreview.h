// The report preview window: pages and zooms through a finished report,
// prints it, saves it as a snapshot file or through one of the engine's
// renderers, and opens snapshot files saved earlier.
#pragma once

#include "platform/report/pagestream.h"
#include "platform/report/printjob.h"

#include <QDialog>
#include <QPrinter>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

class QAction;
class QFileDialog;
class QLabel;
class QLineEdit;
class QScrollArea;
class QStatusBar;

class TfMyPreview : public QDialog
{
  public:
    explicit TfMyPreview(QWidget *owner = nullptr);
    ~TfMyPreview() override;

    // Set by the creator before start().
    std::filesystem::path snapshotfile;          // empty: the snapshot is in memory
    const std::string *snapshotstream = nullptr; // the snapshot's bytes; not owned
    bool allowprint = true;                      // printing from the preview
    bool allowsetup = true;                      // the print set-up before printing
    std::filesystem::path folder; // where the open and save dialogs start; empty: the current one
    // The output set-up in page-range mode: fills the job, false on Cancel.
    std::function<bool(report::PrintJob &job, int pagecount)> printsetup;
    // Runs when start() has shown the first page.
    std::function<void(TfMyPreview &)> onpreviewshow;

    // Reads the snapshot (the file, read only, else the stream) and shows
    // page 1. Throws tgeneralerror when it cannot be read.
    void start();
    // Shows a snapshot file instead of the current one; a file that cannot
    // be read is reported and the current one stays.
    void opensnapshot(const std::filesystem::path &file);

    int currentpage() const { return page_; }
    int pagecount() const { return int(document_.pages.size()); }
    double zoom() const { return zoom_; }
    // Pages below 1 show page 1, pages above the count the last one.
    void showpage(int page);
    void setzoom(double percent);
    // The scroll position of the page area.
    int scrollx() const;
    int scrolly() const;

    QPrinter &printer() { return *printer_; }

    static constexpr double zoomstep = 10;

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    class PageView;

    void updateactions();
    void pagechanged();
    void zoomchanged();
    void render();
    void selectedits();
    bool formkeydown(QKeyEvent *key);
    bool formkeypress(QKeyEvent *key);
    void pageeditexit();
    void zoomeditexit();
    void setscroll(int y);
    int scrollmax() const;

    void openexecute();
    void saveexecute();
    void printexecute();
    void gotopageexecute();
    void zoomtopagewidth();
    void zoomtopage();

    report::Document document_;
    std::string bytes_; // the snapshot as read, which saving copies
    int page_ = 0;
    double zoom_ = 100;

    std::unique_ptr<QPrinter> printer_;
    QScrollArea *scrollbox_ = nullptr;
    PageView *view_ = nullptr;
    QStatusBar *status_ = nullptr;
    QLineEdit *pageedit_ = nullptr;
    QLabel *pagelabel_ = nullptr;
    QLineEdit *zoomedit_ = nullptr;
    QFileDialog *dlogopen_ = nullptr;
    QFileDialog *dlogsave_ = nullptr;

    QAction *open_ = nullptr;
    QAction *save_ = nullptr;
    QAction *print_ = nullptr;
    QAction *exit_ = nullptr;
    QAction *first_ = nullptr;
    QAction *previous_ = nullptr;
    QAction *next_ = nullptr;
    QAction *last_ = nullptr;
    QAction *zoomin_ = nullptr;
    QAction *zoomout_ = nullptr;
    QAction *pagewidth_ = nullptr;
    QAction *wholepage_ = nullptr;
    QAction *gotopage_ = nullptr;
};
