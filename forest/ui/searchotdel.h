// The compartment page ("Отдели") of the query builder TfAllSearch: criteria,
// results, the compartment card, marks on the map and the cascade delete.
// totdelsearch does the work over the tables; this is the page.
#pragma once

#include "forest/ui/otdelsearch.h"

#include <QWidget>

#include <array>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QTableView;
class tafile;
class tmapwindow;
class ttextrowsmodel;

class totdelsearchpage : public QWidget
{
  public:
    // The map file's project, and the nomenclature tables' folder (the
    // program folder).
    totdelsearchpage(tmapwindow &owner, tafile &map, const tprojectplace &project,
                     const std::filesystem::path &nomfolder, QWidget *parent);

    // "Търси".
    void Button12Click();
    // Marks (true) or unmarks the result compartments on the map.
    void setselectedo(bool mark);
    // Deletes one compartment with its rows, the map's entry too with
    // frommap; false when nothing was deleted (refused or failed, said so).
    bool deleteorecord(const std::string &otdel, bool frommap);
    // "Изтриване" and "Изтриване на всички", with their questions.
    void deletecurrent();
    void deleteall();
    // "Редакция": the compartment card of the current result.
    void editcurrent();

    const totdelsearch &search() const { return search_; }

  private:
    struct tcriterionrow {
        QCheckBox *box = nullptr;
        QLineEdit *low = nullptr, *high = nullptr;
        QComboBox *lowlist = nullptr, *highlist = nullptr;
    };
    void build();
    totdelcriteria criteria() const;
    void runsearch(const totdelcriteria &criteria);
    void showrows();
    bool writable() const;
    std::string currentotdel() const;
    void chooseunit(QLineEdit &field, QComboBox &list);

    tmapwindow &owner_;
    tafile &map_;
    totdelsearch search_;
    totdelcriteria last_;
    std::array<tcriterionrow, 5> rows_{};
    QCheckBox *currentfile_ = nullptr;
    QTableView *grid_ = nullptr;
    ttextrowsmodel *model_ = nullptr;
    QLabel *count_ = nullptr;
    QMenu *menu_ = nullptr;
    std::vector<int> shown_; // result rows in the list, by list row
};

// The page over the map file's project for the builder's window; the
// project data module already points at the project.
QWidget *makeotdelsearchpage(tmapwindow &owner, tafile &map, QWidget *parent);
