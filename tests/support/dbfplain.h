// A plain dBase reader of the tests, apart from the program's own table
// layer, so that a test can check figures the program printed against the
// rows on disk: the fields of every live record as text, numbers summed.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace dbfplain
{

struct ttable {
    std::vector<std::string> fields; // upper case, as stored
    std::vector<std::map<std::string, std::string>> rows; // live records only, blanks trimmed

    // The field of every row as a number (blank: 0), summed.
    double sum(const std::string &field) const
    {
        double total = 0;
        for (const auto &row : rows) {
            auto it = row.find(field);
            if (it == row.end())
                throw std::runtime_error("no field " + field);
            total += std::strtod(it->second.c_str(), nullptr);
        }
        return total;
    }
};

inline ttable read(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 32)
        throw std::runtime_error("not a dBase table: " + path.string());
    auto u = [&](size_t at, int n) {
        uint32_t v = 0;
        for (int i = n - 1; i >= 0; --i)
            v = v << 8 | uint8_t(bytes[at + i]);
        return v;
    };
    const uint32_t count = u(4, 4);
    const uint32_t headerlength = u(8, 2);
    const uint32_t recordlength = u(10, 2);
    struct tfield {
        std::string name;
        uint32_t offset, length;
    };
    std::vector<tfield> fields;
    uint32_t offset = 1;
    for (size_t at = 32; at + 32 <= headerlength && bytes[at] != '\r'; at += 32) {
        std::string name = bytes.substr(at, 11);
        name = name.substr(0, name.find('\0'));
        const uint32_t length = uint8_t(bytes[at + 16]);
        fields.push_back({name, offset, length});
        offset += length;
    }
    auto trim = [](std::string s) {
        const size_t b = s.find_first_not_of(' ');
        if (b == std::string::npos)
            return std::string();
        return s.substr(b, s.find_last_not_of(' ') - b + 1);
    };
    ttable table;
    for (const auto &f : fields)
        table.fields.push_back(f.name);
    for (uint32_t r = 0; r < count; ++r) {
        const size_t at = size_t(headerlength) + size_t(r) * recordlength;
        if (at + recordlength > bytes.size())
            throw std::runtime_error("truncated dBase table: " + path.string());
        if (bytes[at] == '*')
            continue;
        std::map<std::string, std::string> row;
        for (const auto &f : fields)
            row[f.name] = trim(bytes.substr(at + f.offset, f.length));
        table.rows.push_back(std::move(row));
    }
    return table;
}

} // namespace dbfplain
