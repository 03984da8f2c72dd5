// The workbooks of the cards' lists: a dataset behind a data grid, a column
// per visible field with per-type formats and alignment in a bordered
// table; and a string grid written cell by cell as text.
#pragma once

#include "platform/xls/xls.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace exports
{

enum class tfieldkind : uint8_t { string, integer, floating, date, other };

struct tdatasetfield {
    std::string name;        // as the dataset names it ("AREA"); compared with case
    std::string displayname; // the heading (Windows-1251)
    tfieldkind kind = tfieldkind::string;
    double displaywidth = 10; // characters
    bool visible = true;
};

// A field's value of a record: the text the grid shows and, for numbers,
// the value itself.
struct tdatasetvalue {
    std::string display;
    double number = 0;
};

struct tdataset {
    std::string name; // "qIMSEPOD"; compared with case
    std::vector<tdatasetfield> fields;
    std::vector<std::vector<tdatasetvalue>> records; // a value per field
};

// Told after each record (datasets) or cell (grids) is written.
using tadvance = std::function<void()>;

// The data rows from firstrow, firstcolumn (from 0): a cell per visible
// field by the field's kind, the dataset's and the field's names, each row
// wrapped. The number of visible fields; rows holds the records written.
int32_t WriteDataSetSheet(xls::Workbook &book, const tdataset &dataset, const tadvance &advance,
                          int32_t firstrow, int32_t firstcolumn, int32_t &rows);

// The dataset's workbook: the page header with the title and the subtitle,
// the headings in row 1 repeated on every page, the records, the table
// bordered.
xls::Workbook datasetworkbook(const tdataset &dataset, const std::string &title, const std::string &subtitle,
                              const tadvance &advance = {});

// A string grid's workbook: rows of texts (the heading row first), each
// trimmed and written as text, the columns as wide as the grid's (pixels).
xls::Workbook stringgridworkbook(const std::vector<std::vector<std::string>> &rows,
                                 const std::vector<int32_t> &pixelwidths, const std::string &title,
                                 const tadvance &advance = {});

} // namespace exports
