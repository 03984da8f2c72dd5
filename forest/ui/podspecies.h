// The tabs "Дървесен вид" and "Бъдещ състав" of the sub-compartment card:
// the species rows and the future composition of the card's sub-compartment
// in NUMBER order, read-only, each row opened in its dialog by "Редакция" or
// a double click; "Нов" and "Изтриване" add and delete rows, a confirmed
// "Редакция" stores its row.
#pragma once

#include "forest/ui/cardedit.h"
#include "forest/ui/podcardtab.h"
#include "project/tables/dmdata.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <string>
#include <utility>
#include <vector>

class QPushButton;
class QTableView;

// The rows of one list: the texts shown and the record behind each.
template <class trec> class tpodlistmodel : public QAbstractTableModel
{
  public:
    explicit tpodlistmodel(QStringList titles, QObject *parent = nullptr)
        : QAbstractTableModel(parent), titles_(std::move(titles))
    {
    }
    void setrows(std::vector<std::pair<QStringList, trec>> rows)
    {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
    }
    const trec *record(int row) const
    {
        return row >= 0 && row < int(rows_.size()) ? &rows_[size_t(row)].second : nullptr;
    }
    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(rows_.size());
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(titles_.size());
    }
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override
    {
        if (role != Qt::DisplayRole || !index.isValid() || index.row() >= int(rows_.size()))
            return {};
        const QStringList &texts = rows_[size_t(index.row())].first;
        return index.column() < texts.size() ? texts[index.column()] : QString();
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override
    {
        if (role == Qt::DisplayRole && orientation == Qt::Horizontal && section >= 0 &&
            section < titles_.size())
            return titles_[section];
        return QAbstractTableModel::headerData(section, orientation, role);
    }

  private:
    QStringList titles_;
    std::vector<std::pair<QStringList, trec>> rows_;
};

class tpodspecies : public tpodcardtabs
{
  public:
    // The project's data module; null: the program's.
    explicit tpodspecies(T_DMData *data = nullptr);

    std::vector<std::pair<QString, QWidget *>> pages(QWidget *parent) override;
    void show(const tpodcardrow &row) override;

    // Reopen the lists on the rows of a compartment and sub-compartment; a
    // blank one leaves them as they are.
    void setdv(const std::string &otdel, const std::string &pod);
    void setfuturemembers(const std::string &otdel, const std::string &pod);

    // "Редакция": the current row in its dialog. True when the dialog
    // confirmed, rec then holding its values; nothing is stored.
    bool editspecies(trecdv &rec);
    bool editcomposition(trecco &rec);
    void Button7Click();  // species "Нов"
    void Button8Click();  // species "Изтриване"
    void Button9Click();  // species "Редакция"
    void Button10Click(); // composition "Нов"
    void Button12Click(); // composition "Изтриване"
    void Button11Click(); // composition "Редакция"

    QTableView *speciesgrid() const { return DBGrid1; }
    QTableView *compositiongrid() const { return DBGrid2; }
    const tpodlistmodel<trecdv> &speciesrows() const { return *dvmodel_; }
    const tpodlistmodel<trecco> &compositionrows() const { return *comodel_; }

  private:
    T_DMData *data() const;
    QWidget *owner() const;
    // The editing commands over the card's project; writable: the map
    // file's project flag (without a map, the row's editability).
    tcardedit editor() const;
    // Reopens the lists after a command, a refused one too.
    void reopen();

    T_DMData *data_;
    tpodcardrow row_;
    tpodlistmodel<trecdv> *dvmodel_ = nullptr;
    tpodlistmodel<trecco> *comodel_ = nullptr;
    QTableView *DBGrid1 = nullptr, *DBGrid2 = nullptr;
    QPushButton *Button7 = nullptr, *Button8 = nullptr, *Button9 = nullptr;
    QPushButton *Button10 = nullptr, *Button12 = nullptr, *Button11 = nullptr;
};
