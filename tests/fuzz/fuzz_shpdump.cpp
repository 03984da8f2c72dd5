// The text dump of a shapefile: the input holds the lengths of the .shp and
// the .shx in its first four bytes (two each, low byte first), then the .shp
// and the .shx. Any bytes must be dumped within their buffers or said to be
// damaged; a dump that succeeds has walked the main file to its end, record
// by record, so its content lengths and record headers add up to its size.
#include "exports/shpdump.h"
#include "tests/fuzz/fuzzsupport.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4)
        return 0;
    const size_t shplength = std::min<size_t>(data[0] | size_t(data[1]) << 8, size - 4);
    const size_t shxlength = std::min<size_t>(data[2] | size_t(data[3]) << 8, size - 4 - shplength);
    const std::string_view bytes(reinterpret_cast<const char *>(data) + 4, size - 4);
    const std::string_view shp = bytes.substr(0, shplength);
    const std::string_view shx = bytes.substr(shplength, shxlength);
    std::string text, error;
    const bool ok = exports::shpdumptext("x.shp", shp, shx, text, error);
    fuzzsupport::check(text.rfind("filename=x.shp\r\n", 0) == 0);
    fuzzsupport::check(ok == error.empty());
    if (!ok)
        return 0;
    size_t walked = 100;
    const std::string_view key = "ContentLen=";
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1))
        walked += 8 + std::stoul(text.substr(at + key.size(), text.find('\r', at) - at - key.size()));
    fuzzsupport::check(walked == shp.size());
    return 0;
}
