/*
 * Turns a grid's model into text records for printing and holds the one printer function that
 * callers share. The texts come from the model's display role, so the printed document follows
 * what the grid shows.
 */
#include "project/ui/wordprint.h"

#include "foundation/ui/codepageqt.h"

#include <QAbstractItemModel>
#include <QTableView>

#include <algorithm>

tworddataset gridwordrecords(const QTableView &grid, const std::string &name,
                             const std::vector<int32_t> &sizes)
{
    tworddataset data;
    data.name = name;
    const QAbstractItemModel *model = grid.model();
    if (!model)
        return data;
    const int columns = model->columnCount();
    const int rows = model->rowCount();
    for (int c = 0; c < columns; ++c) {
        twordfield f;
        f.label = towin(model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString());
        f.visible = !grid.isColumnHidden(c);
        data.fields.push_back(std::move(f));
    }
    data.records.assign(size_t(rows), std::vector<std::string>(size_t(columns)));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const QModelIndex index = model->index(r, c);
            std::string text = towin(index.data(Qt::DisplayRole).toString());
            twordfield &f = data.fields[size_t(c)];
            f.size = std::max(f.size, int32_t(text.size()));
            // The first row alone decides the alignment of a column; with no rows the field stays
            // left-justified.
            if (r == 0) {
                const QVariant align = index.data(Qt::TextAlignmentRole);
                f.rightjustified = align.isValid() && (align.toInt() & Qt::AlignRight);
            }
            data.records[size_t(r)][size_t(c)] = std::move(text);
        }
    for (int c = 0; c < columns; ++c) {
        twordfield &f = data.fields[size_t(c)];
        // A missing, zero or negative size keeps the longest text. With longest text 7, size 0 and
        // an 11-character heading, size is 7 and displaywidth 11.
        if (size_t(c) < sizes.size() && sizes[size_t(c)] > 0)
            f.size = sizes[size_t(c)];
        f.displaywidth = std::max<int32_t>(f.size, int32_t(f.label.size()));
    }
    return data;
}

twordprinter &wordprinter()
{
    // Empty until assigned through the returned reference; calling it while empty throws
    // std::bad_function_call.
    static twordprinter printer;
    return printer;
}
