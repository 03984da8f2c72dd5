// Rich-text documents read by programs that are not ours: LibreOffice in
// headless mode converts many files in one start (each start takes
// seconds) with a profile of the test program's own, so that programs run
// side by side do not lock each other; unrtf reads one file to text.
#pragma once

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

// The profile of this test program, removed when it ends.
inline const std::filesystem::path &sofficeprofile()
{
    static ttempdir profile("lo_profile");
    return profile.path();
}

// Converts the files into the folder with the filter ("txt:Text", "pdf",
// "html"); the converted files are named as the sources with the
// extension. False when LibreOffice failed, with its output in log.
inline bool sofficeconvertall(const std::vector<std::filesystem::path> &files, const std::string &filter,
                              const std::filesystem::path &outdir, std::string *log = nullptr)
{
    std::string command = "soffice -env:UserInstallation=file://" + sofficeprofile().string() +
                          " --headless --convert-to '" + filter + "' --outdir '" + outdir.string() + "'";
    for (const auto &f : files)
        command += " '" + f.string() + "'";
    int status = -1;
    const std::string out = run(command + " 2>&1", &status);
    if (log)
        *log = out;
    return status == 0;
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
