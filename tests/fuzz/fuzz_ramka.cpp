// The print frame's "ramka.ini" beside a map comes from whoever made the map's
// folder: any bytes must load into a frame whose labels keep their length, and
// what the frame writes must read back to the same writing.
#include "layers/mapframe.h"
#include "platform/ini/inifile.h"
#include "tests/fuzz/fuzzsupport.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ini::IniFile file;
    file.settext(std::string(reinterpret_cast<const char *>(data), size));
    tmapframe frame;
    frame.LoadFrameSettings(file);
    for (const std::string &label : frame.labels)
        fuzzsupport::check(label.size() <= framelabellength);
    ini::IniFile written;
    frame.SaveFrameSettings(written);
    tmapframe again;
    again.LoadFrameSettings(written);
    ini::IniFile rewritten;
    again.SaveFrameSettings(rewritten);
    // What was written reads back as it was written.
    fuzzsupport::check(rewritten.text() == written.text());
    return 0;
}
