// Spreadsheet files read by programs that are not ours: python3-xlrd (Debian's
// /usr/bin/python3; the one on PATH may lack it) and LibreOffice in headless
// mode. A test asks whether each is there and skips with a message when not.
#pragma once

#include "tests/support/office.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace kvtest
{

inline std::string readbytes(const std::filesystem::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The output of a command, empty when it failed.
inline std::string run(const std::string &command, int *status = nullptr)
{
    std::string out;
    FILE *pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        out.append(buffer, n);
    const int rc = ::pclose(pipe);
    if (status)
        *status = rc;
    return out;
}

// Asked once per test program: the machine does not change under it.
inline bool havexlrd()
{
    static const bool have = [] {
        int status = -1;
        run("/usr/bin/python3 -c 'import xlrd' 2>/dev/null", &status);
        return status == 0;
    }();
    return have;
}

inline bool havesoffice()
{
    static const bool have = [] {
        int status = -1;
        run("command -v soffice >/dev/null 2>&1", &status);
        return status == 0;
    }();
    return have;
}

// What xlrd reads of the first sheet, one fact a line.
inline constexpr const char *xlrdscript = R"(
import sys, xlrd
book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
sheet = book.sheet_by_index(0)
print('sheets', book.nsheets, sheet.name)
for r in range(sheet.nrows):
    for c in range(sheet.ncols):
        cell = sheet.cell(r, c)
        xf = book.xf_list[cell.xf_index]
        fmt = book.format_map[xf.format_key].format_str
        a = xf.alignment
        b = xf.border
        font = book.font_list[xf.font_index]
        print('cell', r, c, cell.ctype, repr(cell.value))
        print('style', r, c, repr(fmt), a.hor_align, a.vert_align, a.text_wrapped, font.weight,
              b.left_line_style, b.right_line_style, b.top_line_style, b.bottom_line_style)
for m in sheet.merged_cells:
    print('merged', *m)
for c, info in sorted(sheet.colinfo_map.items()):
    print('width', c, info.width)
for r, info in sorted(sheet.rowinfo_map.items()):
    print('height', r, info.height)
for n in book.name_obj_list:
    sheetref, rlo, rhi, clo, chi = n.area2d()
    print('name', n.name, n.builtin, n.scope, sheetref.name, rlo, rhi, clo, chi)
)";

inline std::map<std::string, std::vector<std::string>> xlrdfacts(const std::string &dump)
{
    std::map<std::string, std::vector<std::string>> out;
    std::istringstream in(dump);
    std::string line;
    while (std::getline(in, line)) {
        const auto space = line.find(' ');
        out[line.substr(0, space)].push_back(space == std::string::npos ? "" : line.substr(space + 1));
    }
    return out;
}

// What xlrd reads of the file's first sheet (the script's lines); work is a
// folder for the script.
inline std::string xlrddump(const std::filesystem::path &file, const std::filesystem::path &work)
{
    const std::filesystem::path script = work / "xlrddump.py";
    std::ofstream(script) << xlrdscript;
    int status = -1;
    std::string out = run("/usr/bin/python3 " + script.string() + " '" + file.string() + "' 2>&1", &status);
    if (status != 0)
        out = "failed " + out;
    return out;
}

// The file converted by LibreOffice (the test program's one office,
// tests/support/office.h) into a folder under work; the converted file's text,
// empty when there is none.
inline std::string sofficeconvert(const std::filesystem::path &file, const std::string &filter,
                                  const std::string &extension, const std::filesystem::path &work)
{
    const std::filesystem::path out = work / "converted";
    tofficeservice::instance().convert({file}, filter, out, nullptr);
    return readbytes(out / (file.stem().string() + "." + extension));
}

} // namespace kvtest
