// Shared by the cadastral map file tests: a fresh folder per test, scripted
// answers that keep the messages, and the format units left as the test
// found them.
#pragma once

#include "cadastre/files/afilec.h"
#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "project/tables/dbfile.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace cadfiletest
{

namespace fs = std::filesystem;

inline std::string readbytes(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writebytes(const fs::path &p, std::string_view bytes)
{
    std::ofstream(p, std::ios::binary) << bytes;
}

class cadfiletest : public ::testing::Test
{
  protected:
    cadfiletest() : dir(kvtest::uniquetempdir("kv_cadfile")), saved(cadfiles::cadformats()) {}
    void TearDown() override
    {
        cadfiles::cadformats() = saved;
        opentables().done();
        fs::remove_all(dir);
    }

    std::string path(std::string_view name) const { return (dir / name).string(); }
    // The messages shown so far, one text each.
    std::vector<std::string> messages() const
    {
        std::vector<std::string> texts;
        for (const auto &r : asker.asked())
            texts.push_back(r.text);
        return texts;
    }
    std::unique_ptr<cadfiles::tafilec> newfile(std::string_view name)
    {
        auto f = std::make_unique<cadfiles::tafilec>(nullptr, floatrect(1000, 1000, 0, 0));
        f->setfilename(path(name));
        return f;
    }

    fs::path dir;
    tscriptedasker asker;
    taskerscope scope{&asker};

  private:
    cadfiles::tcadformats saved;
};

} // namespace cadfiletest
