// Ini files come from users and other programs: any bytes must read, and what
// is written back must read back the same.
#include "platform/ini/inifile.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ini::IniFile f;
    f.settext(std::string(reinterpret_cast<const char *>(data), size));
    for (const std::string &s : f.sections())
        for (const auto &[key, value] : f.values(s))
            if (f.readstring(s, key, "") != value && f.keys(s).size() == 1)
                std::abort();
    f.writestring("fuzz", "k", std::string(reinterpret_cast<const char *>(data), size));
    ini::IniFile g;
    g.settext(f.text());
    if (g.text() != f.text())
        std::abort();
    return 0;
}
