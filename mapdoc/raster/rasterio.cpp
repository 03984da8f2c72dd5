/*
 * Reads and writes the basic fields of raster records. The typed reads go through bytes, which
 * keeps the count of remaining bytes and the failure flag. After one failure the reads return zero
 * or empty values, so a caller can read several fields and test ok once before using them.
 */
#include "mapdoc/raster/rasterio.h"

#include <bit>
#include <cstring>
#include <istream>

trasterin::trasterin(std::istream &stream) : stream_(stream)
{
    const std::istream::pos_type start = stream.tellg();
    if (start < 0 || !stream.seekg(0, std::ios::end)) {
        ok_ = false;
        return;
    }
    const std::istream::pos_type end = stream.tellg();
    stream.seekg(start);
    // A start position beyond the end leaves nothing to read instead of a wrapped, huge count.
    left_ = end > start ? static_cast<uint64_t>(end - start) : 0;
}

bool trasterin::bytes(char *into, uint64_t count)
{
    if (!ok_ || count > left_ || !stream_.read(into, static_cast<std::streamsize>(count))) {
        ok_ = false;
        return false;
    }
    left_ -= count;
    consumed_ += count;
    return true;
}

namespace
{
template <class T> T readle(trasterin &in)
{
    unsigned char buf[sizeof(T)] = {};
    if (!in.bytes(reinterpret_cast<char *>(buf), sizeof(T)))
        return T{};
    // Built from the last byte down, independent of the machine's byte order: 2C 01 00 00 gives
    // 300.
    uint64_t v = 0;
    for (std::size_t i = sizeof(T); i-- > 0;)
        v = (v << 8) | buf[i];
    using U =
        std::conditional_t<sizeof(T) == 4, uint32_t, std::conditional_t<sizeof(T) == 8, uint64_t, uint8_t>>;
    return std::bit_cast<T>(static_cast<U>(v));
}

} // namespace

uint8_t trasterin::byte()
{
    return readle<uint8_t>(*this);
}
int32_t trasterin::int32()
{
    return readle<int32_t>(*this);
}
int64_t trasterin::int64()
{
    return readle<int64_t>(*this);
}
float trasterin::single()
{
    return readle<float>(*this);
}
double trasterin::real()
{
    return readle<double>(*this);
}

std::string trasterin::text()
{
    const int32_t n = int32();
    // The length is checked before the string is allocated.
    if (!ok_ || n < 0 || static_cast<uint64_t>(n) > left_) {
        ok_ = false;
        return {};
    }
    std::string s(static_cast<std::size_t>(n), '\0');
    bytes(s.data(), s.size());
    return s;
}

bool trasterin::fits(uint64_t count, uint64_t size)
{
    // Dividing avoids an overflow of count * size: with 100 bytes left and size 27, 3 records fit
    // and 4 fail.
    if (!ok_ || (size != 0 && count > left_ / size))
        ok_ = false;
    return ok_;
}

void puttext(std::string &out, std::string_view text)
{
    putint32(out, static_cast<int32_t>(text.size()));
    out.append(text);
}
