#include "platform/xls/xlsread.h"

#include "foundation/cp1251.h"

#include <freexl.h>

#include <algorithm>

namespace xls
{

const ReadCell ReadSheet::empty_;

const ReadCell &ReadSheet::cell(int32_t row, int32_t column) const
{
    const auto found = cells.find({row, column});
    return found == cells.end() ? empty_ : found->second;
}

namespace
{
struct Handle {
    const void *handle = nullptr;
    ~Handle()
    {
        if (handle)
            freexl_close(handle);
    }
};

std::string failure(const char *what, int code)
{
    return std::string(what) + " (" + std::to_string(code) + ")";
}
} // namespace

bool readworkbook(const std::filesystem::path &file, ReadBook &book, std::string &error, int32_t maxrows,
                  int32_t maxcolumns)
{
    book.sheets.clear();
    ReadBook read;
    Handle xl;
    if (const int rc = freexl_open(file.c_str(), &xl.handle); rc != FREEXL_OK) {
        error = failure("not a workbook that can be read", rc);
        return false;
    }
    unsigned int value = 0;
    if (freexl_get_info(xl.handle, FREEXL_BIFF_PASSWORD, &value) == FREEXL_OK &&
        value == FREEXL_BIFF_OBFUSCATED) {
        error = "the workbook is protected by a password";
        return false;
    }
    unsigned int sheets = 0;
    if (const int rc = freexl_get_info(xl.handle, FREEXL_BIFF_SHEET_COUNT, &sheets); rc != FREEXL_OK) {
        error = failure("the workbook's sheets cannot be read", rc);
        return false;
    }
    for (unsigned int s = 0; s < sheets && s < 0xFFFF; ++s) {
        ReadSheet sheet;
        const char *name = nullptr;
        if (freexl_get_worksheet_name(xl.handle, uint16_t(s), &name) == FREEXL_OK && name)
            sheet.name = cp1251::fromutf8(name);
        if (const int rc = freexl_select_active_worksheet(xl.handle, uint16_t(s)); rc != FREEXL_OK) {
            error = failure("a sheet cannot be read", rc);
            return false;
        }
        unsigned int rows = 0;
        unsigned short columns = 0;
        if (const int rc = freexl_worksheet_dimensions(xl.handle, &rows, &columns); rc != FREEXL_OK) {
            error = failure("a sheet's size cannot be read", rc);
            return false;
        }
        sheet.rows = int32_t(std::min<unsigned int>(rows, unsigned(std::max(maxrows, 0))));
        sheet.columns = int32_t(std::min<unsigned int>(columns, unsigned(std::max(maxcolumns, 0))));
        for (int32_t r = 0; r < sheet.rows; ++r)
            for (int32_t c = 0; c < sheet.columns; ++c) {
                FreeXL_CellValue v{};
                if (freexl_get_cell_value(xl.handle, unsigned(r), uint16_t(c), &v) != FREEXL_OK)
                    continue;
                ReadCell cell;
                switch (v.type) {
                case FREEXL_CELL_INT:
                    cell.kind = ReadCell::Kind::number;
                    cell.number = v.value.int_value;
                    break;
                case FREEXL_CELL_DOUBLE:
                    cell.kind = ReadCell::Kind::number;
                    cell.number = v.value.double_value;
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME:
                    cell.kind = ReadCell::Kind::text;
                    if (v.value.text_value)
                        cell.text = cp1251::fromutf8(v.value.text_value);
                    break;
                default:
                    continue;
                }
                sheet.cells[{r, c}] = std::move(cell);
            }
        read.sheets.push_back(std::move(sheet));
    }
    book = std::move(read);
    return true;
}

} // namespace xls
