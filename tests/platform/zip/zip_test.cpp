/*
 * Packs small files with zipfile::create, reads them back with list and read, and compares names
 * and bytes with the sources. Each test works in its own temporary folder, with the files to pack
 * under root and the archives beside it, so an archive is never among its own inputs. Further
 * tests cover replacing an archive, failures that must carry a message, and unpacking with the
 * unzip command.
 */
#include "platform/zip/zip.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

std::string readfile(const fs::path &p)
{
    // A file that cannot be opened gives an empty string, the same as an empty file.
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writefile(const fs::path &p, const std::string &bytes)
{
    // The stream creates no folders and a failed write goes unreported, so the parent must exist;
    // SetUp makes root and root/sub.
    std::ofstream out(p, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

class ZipTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        dir = kvtest::uniquetempdir("kv_zip");
        fs::remove_all(dir);
        fs::create_directories(dir / "root" / "sub");
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir;
};

// Bytes of every value, a run that compresses well and an empty file.
std::string binarybytes()
{
    std::string bytes;
    // The largest product, 69999 * 7919, still fits an int. The shift changes with i and the cast
    // keeps the low byte: i = 6 gives 47514 >> 1 = 23757, stored as 0xCD.
    for (int i = 0; i < 70000; ++i)
        bytes.push_back(char((i * 7919) >> (i % 5)));
    return bytes;
}

TEST_F(ZipTest, MembersComeBackByteForByteAndMissingOnesAreSkipped)
{
    const fs::path root = dir / "root";
    writefile(root / "LES1.A", binarybytes());
    // At 100003 bytes this member alone would break the 80000-byte limit at the end of the test if
    // it were stored uncompressed.
    writefile(root / "ABdv.DBF", std::string(100000, ' ') + "end");
    writefile(root / "LES1.INI", "");
    writefile(root / "sub" / "x.txt", "inner");
    // This file really exists, so leaving out "../outside.txt" cannot be put down to a missing
    // file.
    writefile(dir / "outside.txt", "not mine");

    const zipfile::Result r = zipfile::create(
        dir / "out.zip", root,
        {"LES1.A", "ABO.DBF", "ABdv.DBF", "LES1.INI", "sub/x.txt", "sub", "../outside.txt", "/etc/hostname"});
    ASSERT_TRUE(r.ok) << r.error;
    // Members keep the order of the request; the absent ABO.DBF, the folder "sub" and the two
    // paths outside root drop out without failing the call.
    const std::vector<std::string> expected = {"LES1.A", "ABdv.DBF", "LES1.INI", "sub/x.txt"};
    EXPECT_EQ(r.added, expected);

    std::vector<std::string> names;
    std::string error;
    ASSERT_TRUE(zipfile::list(dir / "out.zip", names, error)) << error;
    EXPECT_EQ(names, expected);
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        std::string bytes;
        ASSERT_TRUE(zipfile::read(dir / "out.zip", name, bytes, error)) << error;
        EXPECT_EQ(bytes, readfile(root / name));
    }
    std::string bytes;
    EXPECT_FALSE(zipfile::read(dir / "out.zip", "ABO.DBF", bytes, error));
    EXPECT_FALSE(error.empty());
    // Deflated: the run of blanks takes little room.
    EXPECT_LT(fs::file_size(dir / "out.zip"), 70000u + 100000u / 10);
}

TEST_F(ZipTest, RewritingReplacesTheEarlierArchive)
{
    const fs::path root = dir / "root";
    writefile(root / "a.DBF", "first");
    writefile(root / "b.DBF", "second");
    ASSERT_TRUE(zipfile::create(dir / "out.zip", root, {"a.DBF", "b.DBF"}).ok);
    writefile(root / "a.DBF", "changed");
    // The second request omits b.DBF, so a create that appended to or updated the old archive
    // would still list it.
    ASSERT_TRUE(zipfile::create(dir / "out.zip", root, {"a.DBF"}).ok);

    std::vector<std::string> names;
    std::string error, bytes;
    ASSERT_TRUE(zipfile::list(dir / "out.zip", names, error)) << error;
    EXPECT_EQ(names, std::vector<std::string>{"a.DBF"});
    ASSERT_TRUE(zipfile::read(dir / "out.zip", "a.DBF", bytes, error));
    EXPECT_EQ(bytes, "changed");
}

TEST_F(ZipTest, FailuresLeaveNoArchiveAndSayWhy)
{
    const fs::path root = dir / "root";
    // Nothing to archive: no file is written.
    zipfile::Result r = zipfile::create(dir / "none.zip", root, {"missing.DBF"});
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.empty());
    EXPECT_FALSE(fs::exists(dir / "none.zip"));

    // A folder that does not exist.
    writefile(root / "a.DBF", "x");
    r = zipfile::create(dir / "nofolder" / "out.zip", root, {"a.DBF"});
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.empty());

    // Not an archive, and a truncated one.
    writefile(dir / "text.zip", "this is no archive");
    // The leftover entry shows that a failed list empties the vector.
    std::vector<std::string> names{"stale"};
    std::string error;
    EXPECT_FALSE(zipfile::list(dir / "text.zip", names, error));
    EXPECT_TRUE(names.empty());
    EXPECT_FALSE(error.empty());

    ASSERT_TRUE(zipfile::create(dir / "good.zip", root, {"a.DBF"}).ok);
    const std::string whole = readfile(dir / "good.zip");
    // A zip keeps its central directory at the end, so the first half has lost it.
    writefile(dir / "cut.zip", whole.substr(0, whole.size() / 2));
    // Drops the message from text.zip, so the check below needs a new one.
    error.clear();
    EXPECT_FALSE(zipfile::list(dir / "cut.zip", names, error));
    EXPECT_FALSE(error.empty());
}

TEST_F(ZipTest, ReadableByUnzip)
{
    if (std::system("unzip -v >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "unzip is not installed";
    const fs::path root = dir / "root";
    writefile(root / "LES1.A", binarybytes());
    // A hex escape runs on through every hex digit after it; the dot ends the last one here.
    writefile(root / "\xd0\x9b\xd0\x95\xd0\xa1.INI", "cyrillic name"); // ЛЕС.INI
    ASSERT_TRUE(zipfile::create(dir / "out.zip", root, {"LES1.A", "\xd0\x9b\xd0\x95\xd0\xa1.INI"}).ok);
    const std::string zipfile = (dir / "out.zip").string();
    // Testing with -t checks each member against its stored CRC before anything is unpacked.
    ASSERT_EQ(std::system(("unzip -tq '" + zipfile + "' >/dev/null").c_str()), 0);
    const fs::path out = dir / "unpacked";
    ASSERT_EQ(std::system(("unzip -q '" + zipfile + "' -d '" + out.string() + "'").c_str()), 0);
    EXPECT_EQ(readfile(out / "LES1.A"), readfile(root / "LES1.A"));
    EXPECT_EQ(readfile(out / "\xd0\x9b\xd0\x95\xd0\xa1.INI"), "cyrillic name");
}

} // namespace
