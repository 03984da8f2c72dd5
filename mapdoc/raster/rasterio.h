// Little-endian fields of the raster records, read through a reader that knows
// how many bytes the stream still holds, so that no count or length taken from
// a file is used before it is checked against what is left.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <string>
#include <string_view>

class trasterin
{
  public:
    // Bounded by the bytes from the stream's position to its end.
    explicit trasterin(std::istream &stream);

    bool ok() const { return ok_; }
    uint64_t left() const { return left_; }
    // Position in the stream, counted from where the reader started.
    uint64_t consumed() const { return consumed_; }
    // Marks the input damaged; every later read fails.
    void fail() { ok_ = false; }

    bool bytes(char *into, uint64_t count);
    uint8_t byte();
    int32_t int32();
    int64_t int64();
    float single();
    double real();
    // A 32-bit length and that many characters.
    std::string text();
    // Whether count records of the given size can still follow.
    bool fits(uint64_t count, uint64_t size);

  private:
    std::istream &stream_;
    uint64_t left_ = 0;
    uint64_t consumed_ = 0;
    bool ok_ = true;
};

// Writers of whole files call these for every field: they are inline and
// append each value in one piece.
template <class T> inline void putle(std::string &out, T value)
{
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    if constexpr (std::endian::native == std::endian::big)
        std::reverse(bytes, bytes + sizeof(T));
    out.append(bytes, sizeof(T));
}
inline void putbyte(std::string &out, uint8_t value)
{
    out.push_back(static_cast<char>(value));
}
inline void putint32(std::string &out, int32_t value)
{
    putle(out, value);
}
inline void putint64(std::string &out, int64_t value)
{
    putle(out, value);
}
inline void putsingle(std::string &out, float value)
{
    putle(out, value);
}
inline void putreal(std::string &out, double value)
{
    putle(out, value);
}
void puttext(std::string &out, std::string_view text);
