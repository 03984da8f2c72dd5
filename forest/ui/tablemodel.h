// A read-only Qt model over one open dBase table for the grids of the forms:
// the visible fields under their titles, the rows in the order of the table's
// active index and through its filters and range, and the current row kept in
// step with the table's cursor, so that what the user leaves selected is the
// table's current record as the data module's other users see it.
#pragma once

#include <QAbstractTableModel>

#include <cstdint>
#include <string>
#include <vector>

namespace db
{
class Table;
}

// A visible field and its column title (Windows-1251).
struct ttablecolumn {
    std::string field;
    std::string title;
};

class ttablemodel : public QAbstractTableModel
{
  public:
    explicit ttablemodel(QObject *parent = nullptr);

    // Every field of the table in its order, titled by its name.
    static std::vector<ttablecolumn> fieldcolumns(const db::Table &table);

    // The table (not owned; null for none) with its visible fields; the rows
    // are read at once, the cursor stays where it is.
    void settable(db::Table *table, std::vector<ttablecolumn> columns);
    db::Table *table() const { return table_; }
    const std::vector<ttablecolumn> &columns() const { return columns_; }

    // Reads the rows again after the table changed, its order or its cursor
    // moved outside the model; the cursor stays on its record.
    void refresh();
    // The row of the table's current record; -1 when it has none or the
    // record is not among the rows read.
    int currentrow() const;
    // Puts the table's cursor on the record of a row.
    void movetorow(int row);
    // The field of a column; empty outside.
    std::string columnfield(int column) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  private:
    struct trow {
        uint32_t recno = 0;
        std::vector<QString> texts;
    };
    void readrows();

    db::Table *table_ = nullptr;
    std::vector<ttablecolumn> columns_;
    std::vector<int> fields_;   // field index of each column, -1 when the table lacks it
    std::vector<bool> numeric_; // right-aligned
    std::vector<trow> rows_;
};
