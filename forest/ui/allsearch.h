// The query builder TfAllSearch: sub-compartments of the map file's project
// found by conditions on the fields of its sub-compartment table (page
// "Подотдели") and compartments by fixed criteria (page "Отдели"); results
// marked on the map or opened in the card. What it does without widgets is
// tallsearch (forest/ui/zaqvka.h).
#pragma once

#include "forest/ui/zaqvka.h"

#include <QAbstractTableModel>
#include <QDialog>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class QAction;
class QCheckBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QTableView;
class tafile;
class tformparams;
class tmapwindow;

// The condition grid's rows over the controller's conditions: "Условие",
// "Поле" (the field's row number as Qt::UserRole), "Долна граница",
// "Горна граница".
class tconditionmodel : public QAbstractTableModel
{
  public:
    tconditionmodel(tallsearch &search, QObject *parent);
    // After the controller's rows changed as a whole.
    void reload();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  private:
    tallsearch &search_;
};

// The result list: the looked-up names after the hidden codes.
class tresultmodel : public QAbstractTableModel
{
  public:
    tresultmodel(const tallsearch &search, QObject *parent);
    void reload();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // TU, VT, VG, VP and VS are not shown.
    static bool hidden(int column);

  private:
    const tallsearch &search_;
};

class TfAllSearch : public QDialog
{
  public:
    // Create: the window over the map file's project, the grid from the
    // current query; the caller picks the page, shows it modally and frees it.
    TfAllSearch(tmapwindow &owner, tafile &map);
    ~TfAllSearch() override;

    static tformparams &placement();

    tallsearch &search() { return *search_; }
    QTabWidget *pages() const { return pages_; }

    // Published operations.
    std::optional<tzaqvka> makezaqvka() const { return search_->makezaqvka(); }
    void savezaqvka() const { search_->savezaqvka(); }
    void loadzaqvka();
    bool savefile(const std::string &path);
    bool loadfile(const std::string &path);
    void setselected(bool mark);

    // Handlers.
    void Button1Click();   // "Търси"
    void Button2Click();   // "Запис на заявка"
    void Button3Click();   // "Четене на заявка"
    void CheckBox1Click(); // "Само от текущия файл"
    void Button4Click();   // "Изход"
    void Button5Click();   // "Редакция"
    void newcondition();
    void deletecondition();

  protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

  private:
    void build(tmapwindow &owner);
    void showresults();

    tafile &map_;
    tmapwindow &owner_;
    std::unique_ptr<tallsearch> search_;
    tconditionmodel *conditions_ = nullptr;
    tresultmodel *results_ = nullptr;
    QTabWidget *pages_ = nullptr;
    QTableView *StringGrid1 = nullptr;
    QTableView *DBGrid1 = nullptr;
    QLabel *Label1 = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    QPushButton *Button1 = nullptr, *Button2 = nullptr, *Button3 = nullptr, *Button4 = nullptr,
                *Button5 = nullptr, *Button6 = nullptr, *Button7 = nullptr;
};

// The builder for the map window's map file on the page (0 "Подотдели",
// 1 "Отдели"), modal, freed when it closes.
void showallsearch(tmapwindow &owner, tafile &map, int32_t page);
