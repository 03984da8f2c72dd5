#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

TEST(Files, FindsNamesCaseInsensitivelyFolderByFolder)
{
    fs::path root = kvtest::uniquetempdir("kv_files_test");
    fs::remove_all(root);
    fs::create_directories(root / "Data" / cp1251::toutf8("Проект_2024"_w));
    std::ofstream(root / "Data" / cp1251::toutf8("Проект_2024"_w) / "AB.DBF") << "x";

    std::string engine = enginepath(root) + "\\data\\" + std::string("ПРОЕКТ_2024"_w) + "\\ab.dbf";
    EXPECT_EQ(findfile(engine), root / "Data" / cp1251::toutf8("Проект_2024"_w) / "AB.DBF");
    // Nothing matches: the name as given, made native, for the caller to create.
    EXPECT_EQ(findfile(enginepath(root) + "\\data\\new.a"), root / "data" / "new.a");
    fs::remove_all(root);
}

TEST(Files, AtomicWriteReplacesWholeFile)
{
    fs::path dir = kvtest::uniquetempdir("kv_files_atomic");
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::string error;
    ASSERT_TRUE(writefileatomic(dir / "a.txt", "first", error));
    ASSERT_TRUE(writefileatomic(dir / "a.txt", "second", error));
    std::ifstream in(dir / "a.txt");
    std::string got;
    std::getline(in, got);
    EXPECT_EQ(got, "second");
    EXPECT_FALSE(writefileatomic(dir / "no" / "a.txt", "x", error));
    EXPECT_FALSE(error.empty());
    fs::remove_all(dir);
}
