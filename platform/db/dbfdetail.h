// Shared inside the table engine only: text helpers and the shapes of tags and
// filter expressions.
#pragma once

#include "foundation/cp1251.h"
#include "platform/db/dbf.h"

#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace db
{

namespace detail
{

inline std::string upper(std::string_view text)
{
    std::string out(text);
    for (char &c : out)
        c = static_cast<char>(cp1251::toupper(static_cast<unsigned char>(c)));
    return out;
}

inline std::string_view trimright(std::string_view s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0'))
        s.remove_suffix(1);
    return s;
}

inline std::string_view trim(std::string_view s)
{
    s = trimright(s);
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    return s;
}

[[noreturn]] inline void fail(Error::Code code, const std::string &message)
{
    throw Error(code, message);
}

inline bool isnumeric(FieldType t)
{
    return t == FieldType::Numeric || t == FieldType::Float;
}

inline // Whole-text number; false for anything else, blanks around it allowed.
    bool
    parsenumber(std::string_view text, double &value)
{
    // A full stop whatever the process's locale: the files are written so.
    text = trim(text);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '-' || text.front() == '+'))
            return false;
    }
    if (text.empty() || text.size() > 64 || text.find_first_of("xXnNiIpP") != std::string_view::npos)
        return false;
    const std::from_chars_result r = std::from_chars(text.data(), text.data() + text.size(), value);
    return r.ec == std::errc() && r.ptr == text.data() + text.size() && std::isfinite(value);
}

inline int comparebytes(std::string_view a, std::string_view b)
{
    return a.compare(b); // char_traits<char> compares as unsigned bytes
}

} // namespace detail

struct Table::Tag {
    // A key prefix to search for: the records whose key begins with it.
    struct Probe {
        std::string_view key;
    };
    // Orders record numbers by (key, record); a probe compares with the key's
    // prefix of its own length.
    struct Less {
        using is_transparent = void;
        const Tag *tag;
        std::string_view prefix(uint32_t r, size_t n) const { return tag->keyof(r).substr(0, n); }
        bool operator()(uint32_t a, uint32_t b) const
        {
            // Eight bytes at a time: the tree compares on every step down.
            static_assert(std::endian::native == std::endian::little);
            const size_t n = tag->keylength;
            const char *pa = tag->keys.data() + size_t(a) * n;
            const char *pb = tag->keys.data() + size_t(b) * n;
            size_t i = 0;
            for (; i + 8 <= n; i += 8) {
                uint64_t x, y;
                std::memcpy(&x, pa + i, 8);
                std::memcpy(&y, pb + i, 8);
                if (x != y)
                    return __builtin_bswap64(x) < __builtin_bswap64(y);
            }
            for (; i < n; ++i)
                if (pa[i] != pb[i])
                    return static_cast<unsigned char>(pa[i]) < static_cast<unsigned char>(pb[i]);
            return a < b;
        }
        bool operator()(uint32_t a, Probe p) const
        {
            return detail::comparebytes(prefix(a, p.key.size()), p.key) < 0;
        }
        bool operator()(Probe p, uint32_t a) const
        {
            return detail::comparebytes(p.key, prefix(a, p.key.size())) < 0;
        }
    };

    Tag() = default;
    Tag(const Tag &) = delete;
    Tag &operator=(const Tag &) = delete;

    std::string name;
    std::vector<std::string> fieldnames;
    std::vector<int> fields;
    bool numeric = false;
    // Every key has the same length; they lie one after another by physical record.
    size_t keylength = 0;
    std::string keys;
    std::string_view keyof(uint32_t r) const
    {
        return std::string_view(keys.data() + size_t(r) * keylength, keylength);
    }
    std::set<uint32_t, Less> order{Less{this}}; // live records
    // The record being edited keeps its key and its place in order.
    bool kept = false;
};

struct Table::Node {
    enum class Kind { andop, orop, notop, compare, truth } kind = Kind::compare;
    std::unique_ptr<Node> a, b;
    int field = -1;
    std::string op;
    std::string text;
    bool prefix = false;
};

} // namespace db
