// Table files come from other programs: any bytes must either open and read
// within their buffer or be reported as a damaged table.
#include "platform/db/dbf.h"
#include "tests/support/tempdir.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The folder is made once and kept for the whole run, and each input reuses the same file name
    // in it.
    static const kvtest::ttempdir dir("kv_fuzz_dbf");
    static const std::filesystem::path path = dir.path() / "fuzz.dbf";
    // Mode "wb" truncates, so an input shorter than the one before leaves no old bytes at the end
    // of the table.
    if (std::FILE *f = std::fopen(path.c_str(), "wb")) {
        if (size > 0)
            std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return 0;
    }
    try {
        db::Table t(path, db::Table::Mode::readonly);
        t.addindex(t.fields()[0].name);
        // The rows are walked twice, under the empty tag and under the tag of the first field, so
        // both orders meet the damaged data.
        for (const std::string &tag : {std::string(), t.fields()[0].name}) {
            t.setindex(tag);
            for (t.first(); !t.eof(); t.next())
                for (int i = 0; i < int(t.fields().size()); ++i) {
                    // Caught per field, so one unreadable value does not end the walk; it only
                    // skips the remaining reads of that field.
                    try {
                        t.asstring(i);
                        t.isnull(i);
                        if (t.fields()[size_t(i)].type == db::FieldType::Date)
                            t.asdate(i);
                        else if (t.fields()[size_t(i)].type == db::FieldType::Logical)
                            t.asboolean(i);
                        else if (t.fields()[size_t(i)].type != db::FieldType::Memo)
                            t.asfloat(i);
                    } catch (const db::Error &) {
                    }
                }
        }
    } catch (const db::Error &) {
    }
    std::filesystem::remove(path);
    return 0;
}
