// Workbooks come from designers and other programs: any bytes must read
// without harm, and every cell read lies within its sheet's size with a text
// only in a text cell.
#include "platform/xls/xlsread.h"
#include "tests/fuzz/fuzzsupport.h"
#include "tests/support/tempdir.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const kvtest::ttempdir dir("kv_fuzz_xlsread");
    const std::filesystem::path file = dir.path() / "book.xls";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    }
    xls::ReadBook book;
    std::string error;
    // The import reads no more than the first hundred rows.
    if (xls::readworkbook(file, book, error, 100, 256)) {
        for (const xls::ReadSheet &sheet : book.sheets)
            for (const auto &[at, cell] : sheet.cells) {
                fuzzsupport::check(at.first >= 0 && at.first < sheet.rows && at.second >= 0 &&
                                   at.second < sheet.columns);
                fuzzsupport::check(cell.kind != xls::ReadCell::Kind::empty);
                fuzzsupport::check(cell.kind == xls::ReadCell::Kind::text || cell.text.empty());
            }
    } else {
        fuzzsupport::check(!error.empty() && book.sheets.empty());
    }
    return 0;
}
