/*
 * Copies the visible texts of a table into memory and answers the grid from that copy, so drawing
 * does not move the table's cursor. settable resolves the columns to field indexes, and readrows
 * then walks the table and restores the cursor. Record numbers tie a grid row to the table's
 * current record. The copy does not follow later changes until refresh reads it again.
 */
#include "forest/ui/tablemodel.h"

#include "foundation/strutil.h"
#include "foundation/ui/codepageqt.h"
#include "platform/db/dbf.h"

ttablemodel::ttablemodel(QObject *parent) : QAbstractTableModel(parent) {}

std::vector<ttablecolumn> ttablemodel::fieldcolumns(const db::Table &table)
{
    std::vector<ttablecolumn> columns;
    for (const db::Field &f : table.fields())
        columns.push_back({f.name, f.name});
    return columns;
}

void ttablemodel::settable(db::Table *table, std::vector<ttablecolumn> columns)
{
    beginResetModel();
    table_ = table;
    columns_ = std::move(columns);
    fields_.clear();
    numeric_.clear();
    // fields_ and numeric_ run parallel to columns_. A column whose field is missing gets -1 and
    // stays in the grid, blank and left-aligned.
    for (const ttablecolumn &c : columns_) {
        const int f = table_ ? table_->findfield(c.field) : -1;
        fields_.push_back(f);
        const db::FieldType type = f < 0 ? db::FieldType::Character : table_->fields()[size_t(f)].type;
        numeric_.push_back(type == db::FieldType::Numeric || type == db::FieldType::Float);
    }
    // The rows must be complete before endResetModel, because the views ask for counts and texts
    // again from then on.
    readrows();
    endResetModel();
}

void ttablemodel::refresh()
{
    beginResetModel();
    readrows();
    endResetModel();
}

void ttablemodel::readrows()
{
    rows_.clear();
    if (!table_)
        return;
    db::Table &t = *table_;
    // Taken before the walk, which moves the cursor. If the walk does not meet this record, for
    // example because a filter hides it, the cursor ends on the first row.
    const uint32_t current = t.recno();
    size_t back = 0;
    bool found = false;
    for (t.first(); !t.eof() && !t.empty(); t.next()) {
        trow row;
        row.recno = t.recno();
        for (size_t c = 0; c < fields_.size(); ++c) {
            const int f = fields_[c];
            std::string text = f < 0 || t.isnull(f) ? std::string() : t.asstring(f);
            // Outer blanks of numeric texts are dropped so that right alignment lines up the
            // digits.
            row.texts.push_back(fromwin(numeric_[c] ? trimspaces(text) : text));
        }
        if (!found && row.recno == current) {
            back = rows_.size();
            found = true;
        }
        rows_.push_back(std::move(row));
    }
    // The walk leaves the cursor behind the last row: back to its record.
    if (found)
        movetorow(int(back));
    else
        t.first();
}

int ttablemodel::currentrow() const
{
    if (!table_ || table_->empty())
        return -1;
    const uint32_t recno = table_->recno();
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].recno == recno)
            return int(i);
    return -1;
}

void ttablemodel::movetorow(int row)
{
    if (!table_ || row < 0 || size_t(row) >= rows_.size())
        return;
    db::Table &t = *table_;
    if (t.recno() == rows_[size_t(row)].recno)
        return;
    // Reaches the record by position: row 3 means first and then three times next. This holds only
    // while the table's order and filters are those of the last readrows, so after changing them
    // refresh must come first.
    t.first();
    for (int i = 0; i < row && !t.eof(); ++i)
        t.next();
}

std::string ttablemodel::columnfield(int column) const
{
    return column < 0 || size_t(column) >= columns_.size() ? std::string() : columns_[size_t(column)].field;
}

int ttablemodel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and cells of a flat table have no children.
    return parent.isValid() ? 0 : int(rows_.size());
}

int ttablemodel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant ttablemodel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || size_t(index.row()) >= rows_.size() || size_t(index.column()) >= columns_.size())
        return {};
    if (role == Qt::DisplayRole)
        return rows_[size_t(index.row())].texts[size_t(index.column())];
    if (role == Qt::TextAlignmentRole)
        return int((numeric_[size_t(index.column())] ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    return {};
}

QVariant ttablemodel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section >= 0 && size_t(section) < columns_.size() ? fromwin(columns_[size_t(section)].title)
                                                                 : QVariant();
    return {};
}
