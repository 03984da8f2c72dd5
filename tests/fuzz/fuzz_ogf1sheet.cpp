// The first sheet of a 1ГТ workbook read back comes from whoever filled the
// workbook: any cells must give either the rows of the two tables or a
// message, never a fault. The input is a list of cells: a row byte, a column
// byte, a kind byte (0 a number of eight bytes, else a text of as many bytes
// as the next byte says).
#include "exports/ogf1xls.h"
#include "platform/xls/xlsread.h"
#include "tests/fuzz/fuzzsupport.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    xls::ReadSheet sheet;
    size_t at = 0;
    while (at + 3 <= size) {
        const int32_t row = data[at], column = data[at + 1];
        const uint8_t kind = data[at + 2];
        at += 3;
        xls::ReadCell cell;
        if (kind == 0) {
            if (at + 8 > size)
                break;
            cell.kind = xls::ReadCell::Kind::number;
            std::memcpy(&cell.number, data + at, 8);
            at += 8;
        } else {
            if (at >= size)
                break;
            const size_t n = data[at++];
            if (at + n > size)
                break;
            cell.kind = xls::ReadCell::Kind::text;
            cell.text.assign(reinterpret_cast<const char *>(data + at), n);
            at += n;
        }
        sheet.rows = std::max(sheet.rows, row + 1);
        sheet.columns = std::max(sheet.columns, column + 1);
        sheet.cells[{row, column}] = std::move(cell);
    }
    std::vector<reports::tgt1row> rows;
    std::string message;
    if (!exports::readogf1tables(sheet, rows, message))
        fuzzsupport::check(!message.empty());
    return 0;
}
