/*
 * Checks what becomes of errors nobody caught: the runtime error code, the text for the user, the
 * log line and the exit code. The first two tests call the mapping functions directly on exception
 * pointers. The last one runs a separate probe program once per mode, because the failures under
 * test end the process. Its runs share one temporary folder, so the log left by one run is the
 * starting point of the next.
 */
#include "foundation/cp1251.h"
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

// Binary mode keeps the "\r\n" line ends that the log comparison expects. A file that cannot be
// opened gives an empty string.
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

// The probe runs from folder/program, its user's data folder folder/data.
tprobe runprobe(const char *mode, const fs::path &folder)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Moves the user's data folder into the test folder, so the log lands where the test reads it
    // and not in the real user's data.
    env.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString((folder / "data").string()));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(KV_CRASHPROBE),
            {QString::fromLatin1(mode), QString::fromStdString((folder / "program").string())});
    // A non-fatal check, since gtest's ASSERT macros need a function returning void. The probe has
    // 20 seconds to finish.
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
    // Wraps the value under its own static type, so even a plain int can be passed.
    auto code = [](auto e) { return runtimeerrorcode(std::make_exception_ptr(e)); };
    EXPECT_EQ(code(std::bad_alloc()), 203);
    EXPECT_EQ(code(std::out_of_range("x")), 201);
    EXPECT_EQ(code(std::overflow_error("x")), 215);
    // The same type gives 213 or 217 depending on its message.
    EXPECT_EQ(code(tgeneralerror("collection error")), 213);
    EXPECT_EQ(code(tgeneralerror("other")), 217);
    EXPECT_EQ(code(42), 217);
    EXPECT_EQ(runtimeerrorcode(nullptr), 217);
}

// The engine's English texts reach the user in Bulgarian; other texts as they are.
TEST(RunError, CommandErrorTexts)
{
    // Exception pointers let one table mix unrelated types, down to an int that carries no text.
    struct tcase {
        std::exception_ptr error;
        std::string_view text;
    } cases[] = {
        {std::make_exception_ptr(tgeneralerror("Read beyond end of file")),
         "файлът свършва преждевременно"_w},
        {std::make_exception_ptr(tgeneralerror("Invalid numeric format")), "число в грешен формат"_w},
        {std::make_exception_ptr(tgeneralerror("collection error")), "индекс извън списъка"_w},
        {std::make_exception_ptr(std::bad_alloc()), "няма достатъчно памет"_w},
        {std::make_exception_ptr(tgeneralerror(std::string("Грешка при четене на номенклатурата"_w))),
         "Грешка при четене на номенклатурата"_w},
        {std::make_exception_ptr(std::out_of_range("vector")), "vector"},
        {std::make_exception_ptr(42), "неизвестна грешка"_w},
    };
    for (const tcase &c : cases)
        EXPECT_EQ(commanderrortext(c.error), c.text);
}

TEST(RunError, UnhandledErrorsAreShownLoggedAndEndTheProgramWithTheirCode)
{
    const fs::path dir = kvtest::uniquetempdir("kv_runerror_test");
    fs::create_directories(dir / "program");
    // The log goes to the user's folder: the program folder may be read-only.
    const fs::path log = dir / "data" / "kvellorn" / "Jorb.err";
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
        {"eventsegv", 216, "216 General Protection fault", false},
    };
    // The whole log expected so far. Each run must append one line and keep the earlier ones:
    // after "badalloc" it holds the 217 line, then the 203 line.
    std::string expected;
    for (const tcase &c : cases) {
        const tprobe r = runprobe(c.mode, dir);
        // Holds for the signal modes too: "segv" must end as a normal exit with code 216, not as a
        // process killed by the signal.
        EXPECT_FALSE(r.crashed) << c.mode;
        EXPECT_EQ(r.exitcode, c.code) << c.mode;
        if (c.shown) {
            EXPECT_EQ(r.out, "shown: Runtime error  " + std::string(c.text) + "\n") << c.mode;
        }
        expected += today + " " + c.text + "\r\n";
        EXPECT_EQ(readfile(log), expected) << c.mode;
    }

    // A run that ends well logs nothing and ends with 0.
    const tprobe ok = runprobe("ok", dir);
    EXPECT_EQ(ok.exitcode, 0);
    EXPECT_EQ(ok.out, "");
    // Still the six lines of the loop above.
    EXPECT_EQ(readfile(log), expected);

    // An exception out of an event handler is told once, in Bulgarian, and
    // the event loop goes on to the end of the run: nothing logged.
    const tprobe handled = runprobe("eventthrow", dir);
    EXPECT_FALSE(handled.crashed);
    EXPECT_EQ(handled.exitcode, 0);
    EXPECT_EQ(handled.out,
              "shown: " + std::string("Грешка: файлът свършва преждевременно"_w) + "\nwent on\n");
    EXPECT_EQ(readfile(log), expected);
    // Nothing was written beside the program in any of the runs.
    EXPECT_TRUE(fs::is_empty(dir / "program"));
    fs::remove_all(dir);
}
