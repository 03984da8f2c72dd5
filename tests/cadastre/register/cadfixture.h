// Shared by the register tests: a fresh folder per test holding a land
// district's cadastral map file, scripted answers that keep the messages, and
// helpers that make and look at table files as another program would.
#pragma once

#include "cadastre/register/cadformats.h"
#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "platform/db/dbf.h"
#include "project/tables/dbfile.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace cadtest
{

namespace fs = std::filesystem;

inline constexpr std::string_view ekatte = "12345";

inline std::string readbytes(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    if (!in)
        ADD_FAILURE() << "no file " << p;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class registertest : public ::testing::Test
{
  protected:
    // Made here, not in SetUp, so that members may build on the folder.
    registertest() : dir(kvtest::uniquetempdir("kv_cadreg")) {}
    void TearDown() override
    {
        opentables().done();
        fs::remove_all(dir);
    }

    // The district's cadastral map file, whose folder holds the tables.
    std::string refpath() const { return (dir / "12345.cad").string(); }
    // The table's file as it lies in the folder, else the name to make it under.
    fs::path table(std::string_view suffix) const
    {
        const std::string name = std::string(ekatte) + std::string(suffix) + ".DBF";
        for (const auto &e : fs::directory_iterator(dir))
            if (cp1251::uppercase(e.path().filename().string()) == name)
                return e.path();
        return dir / name;
    }

    // The register's columns of the suffix, the first count of them.
    static std::vector<tdefrec> columns(std::string_view suffix, size_t count = 1000)
    {
        const auto all = cadreg::cadtabledefinition(suffix);
        return {all.begin(), all.begin() + std::min(count, all.size())};
    }
    void make(std::string_view suffix, const std::vector<tdefrec> &definition)
    {
        db::Table::create(table(suffix), definition);
    }
    std::unique_ptr<db::Table> peek(std::string_view suffix) const
    {
        auto t = std::make_unique<db::Table>(table(suffix), db::Table::Mode::readonly);
        t->first();
        return t;
    }
    std::vector<std::string> files() const
    {
        std::vector<std::string> names;
        for (const auto &e : fs::directory_iterator(dir))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string message(size_t i = 0) const
    {
        return i < asker.asked().size() ? asker.asked()[i].text : std::string("(none)");
    }

    fs::path dir;
    tscriptedasker asker;
    taskerscope scope{&asker};
};

} // namespace cadtest
