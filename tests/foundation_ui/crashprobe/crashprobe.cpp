// Fails in the way its argument names, with the run-time error handler of the
// program installed; the message goes to the standard output instead of a
// dialog, so that no one has to press OK.
#include "foundation/ask.h"
#include "foundation/objects.h"
#include "foundation/ui/runerror.h"
#include "foundation/utils.h"

#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>

namespace
{
struct tprintingasker : tasker {
    int ask(const tmsgrequest &request) override
    {
        std::printf("shown: %s\n", request.text.c_str());
        std::fflush(stdout);
        return mrOk;
    }
};
} // namespace

int main(int argc, char **argv)
{
    if (argc < 3)
        return 2;
    setprogramfolder(argv[2]);
    static tprintingasker asker;
    setasker(&asker);
    installruntimeerrorhandler();
    const char *mode = argv[1];
    if (!std::strcmp(mode, "throw"))
        throw std::runtime_error("unhandled");
    if (!std::strcmp(mode, "badalloc"))
        throw std::bad_alloc();
    if (!std::strcmp(mode, "collection"))
        collectionerror();
    if (!std::strcmp(mode, "segv"))
        std::raise(SIGSEGV);
    if (!std::strcmp(mode, "fpe"))
        std::raise(SIGFPE);
    // The same inside an event handler of the program's application object:
    // an exception is told and the loop goes on; a signal still ends it all.
    if (!std::strncmp(mode, "event", 5)) {
        tguardedapplication app(argc, argv);
        QTimer::singleShot(0, [mode] {
            if (!std::strcmp(mode, "eventthrow"))
                throw tgeneralerror("Read beyond end of file");
            if (!std::strcmp(mode, "eventsegv"))
                std::raise(SIGSEGV);
        });
        QTimer::singleShot(0, [] {
            std::printf("went on\n");
            std::fflush(stdout);
            QApplication::exit(0);
        });
        return app.exec();
    }
    return 0;
}
