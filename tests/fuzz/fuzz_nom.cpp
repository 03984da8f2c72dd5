// Nomenclature files come from other copies of the program and from users:
// any bytes must read without harm, pen numbers must stay inside the pen
// table, and what the writer makes of the tables must read back to itself.
#include "foundation/objects.h"
#include "mapdoc/nomenclature/cadnom.h"
#include "mapdoc/nomenclature/nomfile.h"
#include "mapdoc/nomenclature/nomtables.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{

void checkpens()
{
    for (const tlinetype &l : linetypes())
        if (l.pen < 0 || l.pen > maxpen)
            std::abort();
    for (const ttexttype &t : texttypes())
        if (t.pen < 0 || t.pen > maxpen)
            std::abort();
    for (const tsigntype &s : signtypes())
        if (s.pen < 0 || s.pen > maxpen)
            std::abort();
    for (const tdrobtype &d : drobtypes())
        if (d.pen < 0 || d.pen > maxpen)
            std::abort();
}

std::string rewrite(const std::string &text)
{
    nomtables().reset();
    enginevars().reset();
    readnomv3text(text);
    return nomfiletext();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string input(reinterpret_cast<const char *>(data), size);

    nomtables().reset();
    enginevars().reset();
    try {
        readnomtext(input);
    } catch (const tgeneralerror &) {
        // A damaged old-layout file: what was read stays.
    }
    checkpens();

    // A text file: no NUL in any column, whatever the names and symbols read.
    const std::string first = nomfiletext();
    if (first.find('\0') != std::string::npos)
        std::abort();
    // The written form settles after one pass: names too short to be written
    // and numbers beyond two decimals change only on the first.
    const std::string once = rewrite(first);
    if (rewrite(once) != once)
        std::abort();

    cadnomstate().reset();
    cadnomalloc();
    bool again = false;
    cadnomread(input, "fuzz", again);
    cadnomscale(1000);
    const std::string cad = cadnomtext(1000);
    cadnomalloc();
    cadnomread(cad, "fuzz", again);
    cadnomstate().reset();
    return 0;
}
