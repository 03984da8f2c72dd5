#include "foundation/ui/runerror.h"

#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/objects.h"
#include "foundation/utils.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unistd.h>

namespace
{

// Resolved when the handler is installed: a signal handler must not allocate.
char logpath[4096];
bool running = false;

int signalcode(int sig)
{
    switch (sig) {
    case SIGFPE:
        return 200;
    case SIGABRT:
        return 217;
    default:
        return 216;
    }
}

void writestderr(const char *text, std::size_t length)
{
    while (length > 0) {
        ssize_t n = ::write(STDERR_FILENO, text, length);
        if (n <= 0)
            return;
        text += n;
        length -= static_cast<std::size_t>(n);
    }
}

// Only async-signal-safe work here: the process may be in any state. The
// message goes to the standard error; a dialog could deadlock a broken process.
void onfatalsignal(int sig)
{
    const int code = signalcode(sig);
    char line[128];
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::size_t n =
        runerrorline(line, sizeof line, code, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    if (logpath[0])
        appendrunlograw(logpath, line, n);
    char dateonly[64];
    const std::size_t datelength =
        runerrorline(dateonly, sizeof dateonly, 0, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    const char prefix[] = "Runtime error  ";
    writestderr(prefix, sizeof prefix - 1);
    if (n > datelength)
        writestderr(line + datelength, n - datelength);
    writestderr("\n", 1);
    ::_exit(code);
}

void onterminate()
{
    runtimeerrorexit(runtimeerrorcode(std::current_exception()));
}

} // namespace

int runtimeerrorcode(std::exception_ptr error)
{
    if (!error)
        return 217;
    try {
        std::rethrow_exception(error);
    } catch (const std::bad_alloc &) {
        return 203;
    } catch (const std::out_of_range &) {
        return 201;
    } catch (const std::range_error &) {
        return 201;
    } catch (const std::overflow_error &) {
        return 215;
    } catch (const tgeneralerror &e) {
        return std::string(e.what()) == "collection error" ? 213 : 217;
    } catch (...) {
        return 217;
    }
}

void runtimeerrorexit(int code)
{
    if (code == 0)
        code = 217;
    // A second error while the first is being reported ends at once.
    if (!running) {
        running = true;
        reporterror(code, "Runtime error ");
        appendrunlog(runerrorline(code));
    }
    std::fflush(nullptr);
    std::_Exit(code);
}

void installruntimeerrorhandler()
{
    const std::string path = runlogpath().string();
    if (path.size() < sizeof logpath)
        std::memcpy(logpath, path.c_str(), path.size() + 1);
    std::set_terminate(onterminate);

    // Its own stack, so that a stack overflow still reaches the handler.
    static char altstack[64 * 1024];
    stack_t ss{};
    ss.ss_sp = altstack;
    ss.ss_size = sizeof altstack;
    sigaltstack(&ss, nullptr);

    struct sigaction sa {
    };
    sa.sa_handler = onfatalsignal;
    sa.sa_flags = SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT})
        sigaction(sig, &sa, nullptr);
}

std::string commanderrortext(std::exception_ptr error)
{
    // The engine raises these few texts of its own in English.
    static constexpr std::pair<std::string_view, std::string_view> known[] = {
        {"Read beyond end of file", "файлът свършва преждевременно"_w},
        {"Invalid numeric format", "число в грешен формат"_w},
        {"Invalid numerical format", "число в грешен формат"_w},
        {"Disk read error", "грешка при четене от диска"_w},
        {"Disk write error", "грешка при запис на диска"_w},
        {"collection error", "индекс извън списъка"_w},
    };
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::bad_alloc &) {
        return std::string("няма достатъчно памет"_w);
    } catch (const std::exception &e) {
        const std::string_view text = e.what();
        for (const auto &[english, bulgarian] : known)
            if (text == english)
                return std::string(bulgarian);
        return text.empty() ? std::string("неизвестна грешка"_w) : std::string(text);
    } catch (...) {
    }
    return std::string("неизвестна грешка"_w);
}

bool tguardedapplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &) {
        // The message box runs an event loop of its own, in which a faulty
        // handler (a paint, say) may raise the same error again and again:
        // the user is told once.
        static bool showing = false;
        if (!showing) {
            showing = true;
            const std::string text = std::string("Грешка: "_w) + commanderrortext(std::current_exception());
            try {
                showmsg(text);
            } catch (...) {
            }
            showing = false;
        }
        return false;
    }
}
