// The .prj beside a shapefile comes from any program: its first line, any
// bytes, names one of the systems the program knows or none, and the same
// line always names the same.
#include "cadastre/import/shpread.h"
#include "geodesy/csystem.h"
#include "tests/fuzz/fuzzsupport.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string_view text(reinterpret_cast<const char *>(data), size);
    const std::string_view first = text.substr(0, text.find_first_of("\r\n"));
    const int32_t system = tshpreader::prjsystem(first);
    fuzzsupport::check(system == 0 || (system >= firstcoordsys && system <= lastcoordsys));
    fuzzsupport::check(tshpreader::prjsystem(first) == system);
    return 0;
}
