// A read-only Qt model over rows of texts for the result lists of the search
// forms: the rows a search produced, under their titles, numbers
// right-aligned.
#pragma once

#include <QAbstractTableModel>

#include <string>
#include <vector>

class ttextrowsmodel : public QAbstractTableModel
{
  public:
    // Titles in UTF-8; numeric: the columns aligned to the right.
    ttextrowsmodel(std::vector<const char *> titles, std::vector<int> numeric, QObject *parent = nullptr);

    // Texts in Windows-1251, one per title.
    void setrows(std::vector<std::vector<std::string>> rows);
    const std::vector<std::vector<std::string>> &rows() const { return rows_; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  private:
    std::vector<QString> titles_;
    std::vector<bool> numeric_;
    std::vector<std::vector<std::string>> rows_;
};
