// cadgen: writes one cadastral exchange file for tests and fuzzing.
//
//   cadgen [options] output
//     --zem              the ZEM variant (default CAD)
//     --codepage CP      win (default), 866 or mik
//     --version V        the VERSION value (default 4.03)
//     --properties N     properties of the cadastral layer (default 4)
//     --plant            plant every problem the generator knows
#include "tests/tools/cadgen.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

int main(int argc, char **argv)
{
    cadgen::tcadgenoptions o;
    std::string output;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--zem") {
            o.cad = false;
            o.version = "3.00";
        } else if (a == "--codepage" && more) {
            const std::string_view cp = argv[++i];
            o.codepage = cp == "866"   ? cadgen::tcodepage::cp866
                         : cp == "mik" ? cadgen::tcodepage::mik
                                       : cadgen::tcodepage::win1251;
        } else if (a == "--version" && more) {
            o.version = argv[++i];
        } else if (a == "--properties" && more) {
            o.properties = std::atoi(argv[++i]);
        } else if (a == "--plant") {
            for (int p = 0; p <= int(cadgen::lastproblem); ++p)
                o.plant.insert(cadgen::tproblem(p));
        } else if (output.empty() && !a.starts_with("--")) {
            output = a;
        } else {
            output.clear();
            break;
        }
    }
    if (output.empty()) {
        std::fprintf(stderr, "usage: cadgen [--zem] [--codepage win|866|mik] [--version V] [--properties N]\n"
                             "              [--plant] output\n");
        return 2;
    }
    std::ofstream(output, std::ios::binary) << cadgen::generatecad(o).bytes;
    return 0;
}
