// A program folder of the test's own holding the nomenclature tables a test
// writes, with the nomenclature module opened over it; the tables the test
// leaves out are reported missing to a scripted asker. Everything is put back
// at the end.
#pragma once

#include "foundation/ask.h"
#include "foundation/utils.h"
#include "platform/db/dbf.h"
#include "project/tables/dbfile.h"
#include "project/tables/dmnom.h"
#include "project/tables/regcodes.h"
#include "tests/support/tempdir.h"
#include "tests/support/userhome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace foresttest
{

namespace fs = std::filesystem;

inline tdefrec numeric(const char *name, int width)
{
    return {name, db::FieldType::Numeric, 0, width};
}
inline tdefrec text(const char *name, int width)
{
    return {name, db::FieldType::Character, width, 0};
}

class nomfoldertest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        setprogramfolder(folder.path());
        regcodes().reset();
    }
    void TearDown() override
    {
        freedmnom();
        regcodes().reset();
        opentables().done();
        setprogramfolder({});
    }

    // A table of the program folder; texts in Windows-1251, empty values
    // leave a column blank.
    void table(const std::string &file, const std::vector<tdefrec> &columns,
               const std::vector<std::vector<std::string>> &rows) const
    {
        const fs::path path = folder.path() / file;
        db::Table::create(path, columns);
        db::Table t(path);
        for (const auto &row : rows) {
            ASSERT_EQ(row.size(), columns.size()) << file;
            t.append();
            for (size_t i = 0; i < row.size(); ++i) {
                if (row[i].empty())
                    continue;
                if (columns[i].fieldtype == db::FieldType::Numeric)
                    t.setinteger(int(i), std::stoll(row[i]));
                else
                    t.setstring(int(i), row[i]);
            }
            t.post();
        }
        t.flush();
    }

    void opennomenclature() { createdmnom(); }

    // Every file of the folder with its bytes.
    std::map<std::string, std::string> files() const
    {
        std::map<std::string, std::string> all;
        for (const auto &entry : fs::directory_iterator(folder.path())) {
            std::ifstream in(entry.path(), std::ios::binary);
            all[entry.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
        }
        return all;
    }

    kvtest::tuserhome user;
    kvtest::ttempdir folder{"kv_forestnom"};
    tscriptedasker asker;
    taskerscope scope{&asker};
};

} // namespace foresttest
