// A table with its memo file, both from other programs: the input holds the
// length of the .dbf in its first two bytes (low byte first), then the .dbf,
// then the .dbt. Any bytes must either open and read within their buffers or
// be reported as a damaged table, and no memo text is longer than the memo
// file.
#include "platform/db/dbf.h"
#include "tests/support/tempdir.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace
{

void write(const fs::path &path, const uint8_t *data, size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const kvtest::ttempdir dir("kv_fuzz_dbfmemo");
    if (size < 2)
        return 0;
    const size_t tablesize = std::min<size_t>(size_t(data[0]) | size_t(data[1]) << 8, size - 2);
    const size_t memosize = size - 2 - tablesize;
    write(dir.path() / "t.dbf", data + 2, tablesize);
    write(dir.path() / "t.dbt", data + 2 + tablesize, memosize);
    try {
        db::Table t(dir.path() / "t.dbf", db::Table::Mode::readonly);
        for (t.first(); !t.eof(); t.next())
            for (int i = 0; i < int(t.fields().size()); ++i) {
                try {
                    const std::string text = t.asstring(i);
                    if (t.fields()[size_t(i)].type == db::FieldType::Memo && text.size() > memosize)
                        std::abort();
                    t.isnull(i);
                } catch (const db::Error &) {
                }
            }
    } catch (const db::Error &) {
    }
    std::error_code ec;
    fs::remove(dir.path() / "t.dbf", ec);
    fs::remove(dir.path() / "t.dbt", ec);
    return 0;
}
