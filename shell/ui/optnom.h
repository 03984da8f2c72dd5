// The symbology pages of the options dialog: "Линии", "Текст", "Усл.знаци"
// and "Дроби", one grid per table of the nomenclature over a working copy
// that the program takes back on OK only. Each page has the nomenclature
// file buttons "Load NOM", "Save NOM" and "Default NOM" under its grid; they
// read and write files when pressed.
#pragma once

#include "shell/nomedit.h"
#include "shell/ui/optionpage.h"

#include <QPointer>
#include <QTableView>

#include <array>
#include <memory>

class QEvent;
class QMenu;
class QObject;
class QPushButton;
class tnomgridmodel;

class toptionnompages : public toptionpages
{
  public:
    explicit toptionnompages(toptionscontext &context);
    ~toptionnompages() override;

    std::vector<std::pair<QString, QWidget *>> pages(QWidget *parent) override;
    void fill() override;
    QString validate(QWidget *&field) override;
    void apply() override;

    // What the pages show and edit until OK.
    tnomcopy &tables() { return *copy_; }
    tnomselection &selection() { return selection_; }
    QTableView *grid(int code) const;

    // The popup menu: "Редакция", "Избери всички", "Махни всички" on a page.
    void MenuItem1Click(int code);
    void MenuItem2Click(int code);
    void MenuItem3Click(int code);
    // "Load NOM", "Save NOM", "Default NOM".
    void Button2Click(QWidget *page);
    void Button3Click(QWidget *page);
    void Button4Click();

  private:
    struct tpage {
        int code = 0;
        QWidget *widget = nullptr;
        // The dialog may free its pages before or after the group.
        QPointer<QTableView> grid;
        // What the filter watches, kept apart: while the grid is being freed
        // their events still come, and the grid is a grid no longer.
        QPointer<QWidget> viewport, header;
        tnomgridmodel *model = nullptr;
        QMenu *menu = nullptr;
    };

    void fillnomgrids();
    void showeditform(int code);
    void refresh();
    void loadnom(const std::string &path);
    void setnompath(const std::string &path);
    tpage *pageof(int code);
    bool gridevent(tpage &page, QObject *watched, QEvent *event);

    class tfilter;

    toptionscontext &context_;
    std::unique_ptr<tnomcopy> copy_;
    tnomselection selection_;
    std::array<tpage, 4> pages_{};
    std::unique_ptr<tfilter> filter_;
    // The program's nomenclature file when the copy was taken.
    std::string takenfrom_;
    bool taken_ = false;
};
