// Fails in the way its argument names, with the run-time error handler of the
// program installed; the message goes to the standard output instead of a
// dialog, so that no one has to press OK.
#include "foundation/ask.h"
#include "foundation/objects.h"
#include "foundation/ui/runerror.h"
#include "foundation/utils.h"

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
    return 0;
}
