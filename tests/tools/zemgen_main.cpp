// zemgen: writes one forestry exchange file for tests and benchmarks.
//
//   zemgen [options] output.zem
//     --version N        100 (no VERSION line), 200, 210, 211 or 212 (default)
//     --compartments N   number of compartments (default 4)
//     --sub N            sub-compartments per compartment (default 6)
//     --total N          sub-compartments in all, spread over the compartments
//     --seed N           default 1
//     --plant A,B,...    finding codes to plant; "all" plants every code but 1
//     --no-hunting       no HUNTING layer and no hunting rows (2.12)
//     --manifest         print the planted findings and the sub-compartments
#include "tests/tools/zemgen.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <string>
#include <string_view>

namespace
{

// Exit status 2 sets a malformed command line apart from status 1, which main returns when parsing
// a number, generating or writing fails.
int usage()
{
    std::fprintf(stderr, "usage: zemgen [--version N] [--compartments N] [--sub N] [--total N] [--seed N]\n"
                         "              [--plant A,B,...|all] [--no-hunting] [--manifest] output.zem\n");
    return 2;
}

// Accepts the text only when strtoll stops at its terminating zero: "12" gives 12, while "12x"
// stops at the x and throws. The exception lands in main's catch block, so a bad number prints a
// message and returns 1 instead of the usage text.
long long number(const char *text)
{
    char *end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    if (!end || *end != '\0')
        throw std::invalid_argument(std::string("not a number: ") + text);
    return v;
}

} // namespace

int main(int argc, char **argv)
{
    try {
        tzemgenoptions options;
        std::string output;
        bool manifest = false;
        for (int i = 1; i < argc; ++i) {
            const std::string_view arg = argv[i];
            // Options that take a value also test this, so one given last, such as a closing
            // "--seed", matches no branch and ends in usage(). The value is taken as it stands,
            // even when it starts with a dash.
            const bool hasvalue = i + 1 < argc;
            if (arg == "--version" && hasvalue)
                options.version = int32_t(number(argv[++i]));
            else if (arg == "--compartments" && hasvalue)
                options.compartments = int32_t(number(argv[++i]));
            else if (arg == "--sub" && hasvalue)
                options.subcompartments = int32_t(number(argv[++i]));
            else if (arg == "--total" && hasvalue)
                options.totalsubcompartments = int32_t(number(argv[++i]));
            else if (arg == "--seed" && hasvalue)
                options.seed = uint64_t(number(argv[++i]));
            else if (arg == "--plant" && hasvalue) {
                const std::string list = argv[++i];
                if (list == "all") {
                    // Code 1 stays out because planting it makes a 2.00 file, and the tables of
                    // that version stop after PODOTDELI, which leaves no place for the findings of
                    // the later tables.
                    for (int32_t code : zemplantablecodes())
                        if (code != 1)
                            options.plant.insert(code);
                    continue;
                }
                size_t from = 0;
                while (from <= list.size()) {
                    // min turns the npos of a search without a match into the list's length, so
                    // the last item ends there, and from then passes list.size() and ends the
                    // loop. Empty items are skipped: "201,,205" plants 201 and 205.
                    const size_t comma = std::min(list.find(',', from), list.size());
                    if (comma > from)
                        options.plant.insert(int32_t(number(list.substr(from, comma - from).c_str())));
                    from = comma + 1;
                }
            } else if (arg == "--no-hunting")
                options.hunting = false;
            else if (arg == "--manifest")
                manifest = true;
            else if (!arg.empty() && arg[0] != '-' && output.empty())
                output = arg;
            else
                return usage();
        }
        if (output.empty())
            return usage();

        const tzemgenfile file = generatezem(options);
        // Binary mode keeps the generated bytes as they are; text mode on Windows would turn each
        // CR LF into CR CR LF.
        std::ofstream out(output, std::ios::binary);
        out.write(file.text.data(), std::streamsize(file.text.size()));
        // Closing flushes the buffer before the test below, so a failure of the last write shows
        // up as well as a file that could not be opened.
        out.close();
        if (!out) {
            std::fprintf(stderr, "zemgen: cannot write %s\n", output.c_str());
            return 1;
        }
        const tzemgenmanifest &m = file.manifest;
        std::printf("%s: version %d, %d lines, %zu sub-compartments, %d contours, %d L records\n",
                    output.c_str(), m.version, m.textlines, m.subcompartments.size(), m.contours, m.lines);
        if (manifest) {
            for (const tzemgenfinding &f : m.findings)
                std::printf("finding %d line %d table %d nom %d ipara %lld spara %s%s\n", f.code, f.line,
                            f.table, f.nom, static_cast<long long>(f.ipara), f.spara.c_str(),
                            f.planted ? "" : " (follows)");
            // Names are Windows-1251 bytes, as the project tables hold them.
            for (const tzemgensub &s : m.subcompartments)
                std::printf("sub %s/%s ident %lld docarea %.1f drawn %.2f%s\n", s.otdel.c_str(),
                            s.pod.c_str(), static_cast<long long>(s.idents.empty() ? 0 : s.idents.front()),
                            s.docarea, s.drawnarea, s.cutout ? " cut-out" : "");
        }
        return 0;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "zemgen: %s\n", e.what());
        return 1;
    }
}
