/*
 * Checks how engine paths, written in Windows-1251 with backslashes, are matched to real files
 * whose names are UTF-8 and may differ in case, and how a file is replaced whole. The folder scan
 * is compared with a slow but plain reference, and the lookup of several names with that of single
 * ones.
 */
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

TEST(Files, FindsNamesCaseInsensitivelyFolderByFolder)
{
    fs::path root = kvtest::uniquetempdir("kv_files_test");
    fs::remove_all(root);
    fs::create_directories(root / "Data" / cp1251::toutf8("Проект_2024"_w));
    std::ofstream(root / "Data" / cp1251::toutf8("Проект_2024"_w) / "AB.DBF") << "x";

    // Both folders and the file differ in case from the disk, so each level has to be matched in
    // turn.
    std::string engine = enginepath(root) + "\\data\\" + std::string("ПРОЕКТ_2024"_w) + "\\ab.dbf";
    // A match takes its spelling from the disk. When the last name is missing, as in the next
    // check, the result keeps "data" as asked although the folder is "Data".
    EXPECT_EQ(findfile(engine), root / "Data" / cp1251::toutf8("Проект_2024"_w) / "AB.DBF");
    // Nothing matches: the name as given, made native, for the caller to create.
    EXPECT_EQ(findfile(enginepath(root) + "\\data\\new.a"), root / "data" / "new.a");
    fs::remove_all(root);
}

// The folder scan against the plain way: every entry's name converted and
// compared upper-cased in Windows-1251, for names in ASCII, in Cyrillic, mixed,
// and names that only a conversion makes equal.
TEST(Files, TheFolderScanFindsWhatComparingEveryConvertedNameFinds)
{
    const kvtest::ttempdir dir("kv_files_scan");
    // No two of these names are equal once converted and upper-cased, so the order in which the
    // folder is read cannot change the result.
    const std::vector<std::string> present = {
        "AB.DBF",        "ab.mdx", "Les.A", cp1251::toutf8("Проект.dbf"_w), cp1251::toutf8("мАп_2024.A"_w),
        "x\xC3\xA9.txt", "README"};
    for (const std::string &name : present)
        std::ofstream(dir.path() / name) << "x";
    // The reference: both names are converted before comparing, so é turns into "?" on both sides
    // and "x?.txt" finds the file too. Without a match the wanted name comes back unchanged.
    auto plain = [&](const std::string &wanted) {
        for (const auto &entry : fs::directory_iterator(dir.path()))
            if (cp1251::sametext(cp1251::fromutf8(entry.path().filename().string()),
                                 cp1251::fromutf8(wanted)))
                return dir.path() / entry.path().filename();
        return dir.path() / wanted;
    };
    // The last two are one letter shorter and one longer than an existing name, and must not match
    // on a common beginning.
    const std::vector<std::string> asked = {"ab.dbf",
                                            "AB.MDX",
                                            "les.a",
                                            "LES.A",
                                            cp1251::toutf8("ПРОЕКТ.DBF"_w),
                                            cp1251::toutf8("проект.Dbf"_w),
                                            cp1251::toutf8("МАП_2024.a"_w),
                                            "X\xC3\xA9.TXT", // a letter outside Windows-1251 reads as "?"
                                            "x?.txt",
                                            "readme",
                                            "missing.dbf",
                                            "AB.DB",
                                            "AB.DBFX"};
    for (const std::string &name : asked)
        EXPECT_EQ(findpath(dir.path() / name), plain(name)) << name;

    // Several names in one reading of the folder: each as findfile finds it.
    const std::string folder = enginepath(dir.path());
    std::vector<std::string> engine;
    // The conversion loses é, so the results are compared with findfile() on the same converted
    // name and not with the reference.
    for (const std::string &name : asked)
        engine.push_back(cp1251::fromutf8(name));
    const std::vector<fs::path> found = findfiles(folder + "\\", engine);
    // Results stand in the order of the names, one for each, misses included; the loop below
    // relies on that.
    ASSERT_EQ(found.size(), asked.size());
    for (size_t i = 0; i < asked.size(); ++i)
        EXPECT_EQ(found[i], findfile(folder + "\\" + engine[i])) << asked[i];
}

TEST(Files, AtomicWriteReplacesWholeFile)
{
    fs::path dir = kvtest::uniquetempdir("kv_files_atomic");
    fs::remove_all(dir);
    // writefileatomic() does not create folders, as the failing write into "no" shows further
    // down.
    fs::create_directories(dir);
    std::string error;
    ASSERT_TRUE(writefileatomic(dir / "a.txt", "first", error));
    // The target already exists here, so the write has to replace it.
    ASSERT_TRUE(writefileatomic(dir / "a.txt", "second", error));
    std::ifstream in(dir / "a.txt");
    std::string got;
    std::getline(in, got);
    EXPECT_EQ(got, "second");
    EXPECT_FALSE(writefileatomic(dir / "no" / "a.txt", "x", error));
    EXPECT_FALSE(error.empty());
    fs::remove_all(dir);
}
