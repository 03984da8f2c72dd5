// The project register form "Файл на проекта": the register's projects
// filtered by status, the cadastre locations of the project under the
// cursor, and the commands that open, add and delete them through the main
// window.
#pragma once

#include "shell/projcad.h"

#include <QDialog>

#include <array>
#include <memory>

class QAction;
class QCheckBox;
class QMenu;
class QPushButton;
class QTableView;
class TMainForm;
class tafile;
class tcadlocmodel;
class tprojectmodel;

class Tfprojcad : public QDialog
{
  public:
    // Over the register of the table layer. The cursor goes to the project
    // of the map file, else of the active window's current map file.
    Tfprojcad(TMainForm &main, tafile *map = nullptr);
    ~Tfprojcad() override;

    tprojcad &registerview() { return reg_; }
    QTableView *projectgrid() const { return DBGrid1; }
    QTableView *cadlocgrid() const { return DBGrid2; }
    QCheckBox *statusbox(int status) const { return boxes_.at(size_t(status)); }
    QMenu *projectmenu() const { return PopupMenu2; }
    QMenu *cadlocmenu() const { return PopupMenu1; }
    // A menu's item by its caption ("Добавяне кадастър/от ZEM" for the sub-menu's).
    QAction *menuitem(QMenu *menu, const QString &caption) const;
    // The menu's enabling, as when it opens.
    void updatemenus();

    // The commands of the two menus.
    void showproject();
    void addproject();
    void deleteproject();
    void closeproject();
    void acceptproject();
    // "Работен проект": a working copy of the project in the folder beside
    // its own, named with "_RAB", opened in place of the project.
    void workingproject();
    void showcadastre();
    // "Добави кадастър": one of the main window's cadastral imports.
    void addcadastre(void (*run)(TMainForm &));
    void deletecadastre();
    // A click on a cell of the lower grid: VISIBLE is switched.
    void cadloccellclicked(int row, int column);

  protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

  private:
    void reload();
    void selectcurrent();
    void statusclicked();
    void titleclicked(int column);
    bool openproject();
    tafile *activemap() const;

    TMainForm &main_;
    tprojcad reg_;
    tprojectmodel *projects_ = nullptr;
    tcadlocmodel *cadlocs_ = nullptr;
    QTableView *DBGrid1 = nullptr;
    QTableView *DBGrid2 = nullptr;
    std::array<QCheckBox *, 3> boxes_{};
    QPushButton *Button1 = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QMenu *PopupMenu2 = nullptr;
    QAction *acceptitem_ = nullptr;
    QAction *workingitem_ = nullptr;
    bool placed_ = false;
};

// Shows the form modally (the menu's "Горскостопански планове").
void showprojcad(TMainForm &main);
// The form's placement section; made at start-up, before the settings are read.
void registerprojcad();
