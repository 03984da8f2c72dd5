// Rich-text documents read by programs that are not ours: LibreOffice (one
// office for the test program, tests/support/office.h); unrtf reads one file
// to text.
#pragma once

#include "tests/support/office.h"
#include "tests/support/spreadsheet.h"
#include "tests/support/tempdir.h"

#include <filesystem>
#include <string>
#include <vector>

namespace kvtest
{

inline bool haveunrtf()
{
    int status = -1;
    run("command -v unrtf >/dev/null 2>&1", &status);
    return status == 0;
}

// Converts the files into the folder with the filter ("txt:Text", "pdf",
// "html"); the converted files are named as the sources with the
// extension. False when LibreOffice failed, with its output in log.
inline bool sofficeconvertall(const std::vector<std::filesystem::path> &files, const std::string &filter,
                              const std::filesystem::path &outdir, std::string *log = nullptr)
{
    return tofficeservice::instance().convert(files, filter, outdir, log);
}

// The text LibreOffice's text filter wrote (UTF-8), CR LF made LF and a
// byte-order mark dropped.
inline std::string convertedtext(const std::filesystem::path &file)
{
    std::string text = readbytes(file);
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.erase(0, 3);
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            out += text[i];
    return out;
}

} // namespace kvtest
