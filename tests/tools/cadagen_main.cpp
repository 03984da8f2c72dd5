// cadagen: writes one cadastral A file for tests and benchmarks.
//
//   cadagen [--version N] [--properties N] output.a
//     --version N      611 .. 623 (default 623)
//     --properties N   default 16
#include "tests/tools/cadagen.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char **argv)
{
    tcadagenoptions options;
    std::string output;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option without a value after it fails this test and falls through to the last branch.
        if ((arg == "--version" || arg == "--properties") && i + 1 < argc) {
            const int value = std::atoi(argv[++i]);
            (arg == "--version" ? options.version : options.properties) = value;
        } else if (!arg.empty() && arg[0] != '-' && output.empty()) {
            output = arg;
        } else {
            // An empty output name makes the check below print the usage text, so an unknown
            // option or a second file name ends there.
            output.clear();
            break;
        }
    }
    // atoi answers 0 for text that is no number, and both ranges exclude 0.
    if (output.empty() || options.version < 611 || options.version > 623 || options.properties < 1) {
        std::fprintf(stderr, "usage: cadagen [--version 611..623] [--properties N] output.a\n");
        return 2;
    }
    const std::string bytes = cadagenfile(options);
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // A failed open leaves the stream in its failed state, which ends in 1.
    return out ? 0 : 1;
}
