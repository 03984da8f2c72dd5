// Shared inside the table engine only: text helpers and the shapes of tags and
// filter expressions.
#pragma once

#include "foundation/cp1251.h"
#include "platform/db/dbf.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <memory>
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
    text = trim(text);
    if (text.empty() || text.size() > 64)
        return false;
    std::string s(text);
    char *end = nullptr;
    errno = 0;
    value = std::strtod(s.c_str(), &end);
    return end == s.c_str() + s.size() && errno == 0 && std::isfinite(value) &&
           s.find_first_of("xXnNiIpP") == std::string::npos;
}

inline int comparebytes(std::string_view a, std::string_view b)
{
    return a.compare(b); // char_traits<char> compares as unsigned bytes
}

} // namespace detail

struct Table::Tag {
    std::string name;
    std::vector<int> fields;
    bool numeric = false;
    std::vector<std::string> keys; // by physical record
    std::vector<uint32_t> order;   // live records by (key, record)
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
