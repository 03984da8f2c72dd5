// The table print of a data set into a word-processor document (the error
// list and its statistics, a nomenclature): the records as shown, and the
// printer the reports install at start-up. Until then the print commands
// stay disabled.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QTableView;
class QWidget;
class tafile;

struct twordfield {
    std::string label; // the display label
    int32_t displaywidth = 0;
    int32_t size = 0;
    bool rightjustified = false;
    bool visible = true;
};

// The records of a data set as shown (display texts, one per field).
struct tworddataset {
    std::string name; // "qerr" (error statistics), "qerr1" (error list), "qAllSearch" ...
    std::vector<twordfield> fields;
    std::vector<std::vector<std::string>> records;
};

// The rows of a grid in its order as the data set to print: a field per
// column under the column's heading, hidden columns kept as hidden fields,
// right-justified where the column aligns right; the sizes (characters)
// by column, a missing one the longest text of the column.
tworddataset gridwordrecords(const QTableView &grid, const std::string &name,
                             const std::vector<int32_t> &sizes);

// The printer: asks for the document's name (the default one, in the map's
// folder) and writes and opens it; title empty for the test protocol's
// title, headerline for the unit's line in the page header.
using twordprinter = std::function<void(QWidget *owner, const tafile &map, const std::string &defaultname,
                                        const tworddataset &data, const std::string &title, bool headerline)>;
twordprinter &wordprinter();
