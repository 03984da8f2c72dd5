/*
 * Serves a grid from rows of ready texts held in memory, under titles fixed at construction.
 * setrows replaces the whole content inside a model reset, and the views then fetch counts and
 * cells anew. Texts stay in Windows-1251 and are converted each time a cell is asked for.
 */
#include "forest/ui/textrows.h"

#include "foundation/ui/codepageqt.h"

ttextrowsmodel::ttextrowsmodel(std::vector<const char *> titles, std::vector<int> numeric, QObject *parent)
    : QAbstractTableModel(parent), numeric_(titles.size())
{
    for (const char *title : titles)
        titles_.push_back(QString::fromUtf8(title));
    // Indexes without a title are ignored: with three titles, {0, 5} marks only column 0.
    for (int column : numeric)
        if (column >= 0 && size_t(column) < numeric_.size())
            numeric_[size_t(column)] = true;
}

void ttextrowsmodel::setrows(std::vector<std::vector<std::string>> rows)
{
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int ttextrowsmodel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

int ttextrowsmodel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(titles_.size());
}

QVariant ttextrowsmodel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || size_t(index.row()) >= rows_.size() || size_t(index.column()) >= titles_.size())
        return {};
    if (role == Qt::TextAlignmentRole)
        return numeric_[size_t(index.column())] ? int(Qt::AlignRight | Qt::AlignVCenter)
                                                : int(Qt::AlignLeft | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    const std::vector<std::string> &row = rows_[size_t(index.row())];
    // A row may be shorter than the titles; its missing cells show blank.
    return size_t(index.column()) < row.size() ? fromwin(row[size_t(index.column())]) : QString();
}

QVariant ttextrowsmodel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section >= 0 && size_t(section) < titles_.size() ? titles_[size_t(section)] : QVariant();
    // Row headers count from 1.
    return section + 1;
}
