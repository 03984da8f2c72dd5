#include "foundation/dates.h"
#include "foundation/objects.h"
#include "foundation/ui/runerror.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace
{

std::string readfile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct tprobe {
    int exitcode = -1;
    bool crashed = false;
    std::string out;
};

tprobe runprobe(const char *mode, const fs::path &folder)
{
    QProcess p;
    p.start(QStringLiteral(KV_CRASHPROBE),
            {QString::fromLatin1(mode), QString::fromStdString(folder.string())});
    EXPECT_TRUE(p.waitForFinished(20000)) << mode;
    tprobe r;
    r.crashed = p.exitStatus() != QProcess::NormalExit;
    r.exitcode = p.exitCode();
    r.out = p.readAllStandardOutput().toStdString();
    return r;
}

} // namespace

TEST(RunError, CodesOfExceptions)
{
    auto code = [](auto e) { return runtimeerrorcode(std::make_exception_ptr(e)); };
    EXPECT_EQ(code(std::bad_alloc()), 203);
    EXPECT_EQ(code(std::out_of_range("x")), 201);
    EXPECT_EQ(code(std::overflow_error("x")), 215);
    EXPECT_EQ(code(tgeneralerror("collection error")), 213);
    EXPECT_EQ(code(tgeneralerror("other")), 217);
    EXPECT_EQ(code(42), 217);
    EXPECT_EQ(runtimeerrorcode(nullptr), 217);
}

TEST(RunError, UnhandledErrorsAreShownLoggedAndEndTheProgramWithTheirCode)
{
    const fs::path dir = kvtest::uniquetempdir("kv_runerror_test");
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string today = datetext();

    struct tcase {
        const char *mode;
        int code;
        const char *text;
        bool shown; // fatal signals only write to the standard error
    } cases[] = {
        {"throw", 217, "217 ", true},
        {"badalloc", 203, "203 Heap overflow error", true},
        {"collection", 213, "213 Collection index out of range", true},
        {"segv", 216, "216 General Protection fault", false},
        {"fpe", 200, "200 Devision by zero", false},
    };
    std::string expected;
    for (const tcase &c : cases) {
        const tprobe r = runprobe(c.mode, dir);
        EXPECT_FALSE(r.crashed) << c.mode;
        EXPECT_EQ(r.exitcode, c.code) << c.mode;
        if (c.shown) {
            EXPECT_EQ(r.out, "shown: Runtime error  " + std::string(c.text) + "\n") << c.mode;
        }
        expected += today + " " + c.text + "\r\n";
        EXPECT_EQ(readfile(dir / "Jorb.err"), expected) << c.mode;
    }

    // A run that ends well logs nothing and ends with 0.
    const tprobe ok = runprobe("ok", dir);
    EXPECT_EQ(ok.exitcode, 0);
    EXPECT_EQ(ok.out, "");
    EXPECT_EQ(readfile(dir / "Jorb.err"), expected);
    fs::remove_all(dir);
}
