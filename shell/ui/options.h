// The options dialog "Параметри": the pages of its groups in their fixed tab
// order, the buttons below them, and the main window's command that opens it
// and does the work that follows.
#pragma once

#include "shell/ui/optionpage.h"

#include <QDialog>

#include <array>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

class QPushButton;
class QTabWidget;
class TMainForm;
class tsettingshost;

using toptionfactory = std::function<std::unique_ptr<toptionpages>(toptionscontext &)>;

// The groups of pages the program's options dialog is made of.
std::vector<toptionfactory> optiongroups();

// Makes the dialog's placement known before the settings file is read.
void registeroptions();

class TOptionPagesDlg : public QDialog
{
  public:
    // Every page the dialog can have, in tab order (UTF-8); a page's index
    // here is the one "ParaPage" keeps, whichever pages a showing has.
    static constexpr std::array<std::string_view, 12> pagecaptions = {
        "Общи",      "Видимости",      "Линии",          "Текст",
        "Усл.знаци", "Дроби",          "Тем.карти лесо", "Схема",
        "Файл",      "Картни листове", "файл кадастър",  "Тематични карти кадастър"};

    // map: the active map window's current map file, or null. The settings
    // file's reader and writer of "Load Ini" and "Save Ini" work through host
    // (a bare one when null).
    TOptionPagesDlg(QWidget *owner, tafile *map, const std::vector<toptionfactory> &groups = optiongroups(),
                    tsettingshost *host = nullptr);
    ~TOptionPagesDlg() override;

    // The page of that index in pagecaptions; the first page when the
    // showing has none of that caption.
    void setpageindex(int32_t index);
    int32_t pageindex() const;
    toptionscontext &context() { return context_; }
    // Values were taken by "Save Ini" or "Load Ini", whatever the result.
    bool applied() const { return applied_; }

    void done(int result) override;

  protected:
    void showEvent(QShowEvent *event) override;

  private:
    // Every group fills its pages: at show and after "Load Ini".
    void fill();
    // Every group checked first, then every group applied; false, with the
    // refused field shown and focused, when a field does not convert.
    bool applyall();
    void showcaption();
    void OKBtnClick();
    void Button1Click(); // "Load Ini"
    void Button6Click(); // "Save Ini"

    toptionscontext context_;
    std::vector<std::unique_ptr<toptionpages>> groups_;
    std::vector<int32_t> tabindex_; // pagecaptions index of each tab
    tsettingshost *host_;
    std::unique_ptr<tsettingshost> barehost_;
    QTabWidget *pages_ = nullptr;
    float showscale_ = 0;
    bool filled_ = false;
    bool applied_ = false;
};

// "&Параметри" (F8) and the tool button "Параметри": the dialog on the page
// shown last; after OK, or after values were taken by "Save Ini" or "Load
// Ini", the map windows take the settings and are redrawn. In every case the
// page is remembered, the nomenclature file follows the tables, the status bar
// shows the scale and the point-method buttons are refreshed.
void ParafileClick(TMainForm &form);
