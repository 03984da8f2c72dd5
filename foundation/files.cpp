/*
 * Turns engine names into native paths, finds existing files whatever their letter case, writes
 * files through a temporary one and locates the user's folders. A lookup tries the spelling as
 * given first and reads a folder only when that fails, so an exact match wins over one that
 * differs in case. System failures come back as return values or as texts from errnotext.
 */
#include "foundation/files.h"

#include "foundation/cp1251.h"
#include "foundation/utils.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

fs::path nativepath(std::string_view name)
{
    std::string text(name);
    // Windows-1251 has one byte per character, so a "\" byte here is a separator and not half of a
    // letter.
    for (char &ch : text)
        if (ch == '\\')
            ch = '/';
    return fs::path(cp1251::toutf8(text));
}

std::string enginepath(const fs::path &path)
{
    // Characters the code page lacks become '?', so such a name may not lead back to its file.
    return cp1251::fromutf8(path.string());
}

namespace
{

bool present(const fs::path &p)
{
    // The link itself is examined, not its target, so a dangling link counts as present. The error
    // code keeps a missing file from throwing.
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

bool ascii(std::string_view text)
{
    for (const unsigned char ch : text)
        if (ch >= 0x80)
            return false;
    return true;
}

// The names of the folder's entries that are the parts' names compared as the
// engine compares names (upper-cased Windows-1251), the first one for each
// part; empty where there is none. Opening a file that is not there scans its
// folder, and tables are probed for often: names in ASCII, nearly all, are
// compared as they stand, without a conversion or an allocation per entry.
std::vector<std::string> entriesnamed(const fs::path &folder, const std::vector<std::string> &parts)
{
    std::vector<std::string> found(parts.size());
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        return found;
    std::vector<std::string> wanted(parts.size()); // the parts in Windows-1251, made when a name needs them
    // Parts still without a match; at zero the scan stops before the end of the folder.
    size_t left = parts.size();
    while (left > 0) {
        const dirent *entry = ::readdir(dir);
        if (!entry)
            break;
        // The view points into the directory entry, which the next readdir may overwrite; found
        // therefore takes a copy.
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        const bool asciiname = ascii(name);
        std::string converted;
        for (size_t i = 0; i < parts.size(); ++i) {
            if (!found[i].empty())
                continue;
            bool same;
            // Below 0x80 UTF-8 and Windows-1251 have the same bytes, so the raw names can be
            // compared.
            if (asciiname && ascii(parts[i])) {
                same = cp1251::sametext(name, parts[i]);
            } else {
                // An empty string marks a conversion not made yet. The wanted part is converted
                // once per scan, the entry's name once per entry.
                if (wanted[i].empty())
                    wanted[i] = cp1251::fromutf8(parts[i]);
                if (converted.empty())
                    converted = cp1251::fromutf8(name);
                same = cp1251::sametext(converted, wanted[i]);
            }
            if (same) {
                found[i] = name;
                --left;
            }
        }
    }
    ::closedir(dir);
    return found;
}

} // namespace

fs::path findpath(const fs::path &path)
{
    if (path.empty() || present(path))
        return path;
    // Rebuilds the path part by part, correcting only the parts that are not there as spelled:
    // Data/MAP.DBF can become data/map.dbf. The root is empty for a relative path.
    fs::path found = path.root_path();
    for (const fs::path &part : path.relative_path()) {
        fs::path next = found / part;
        if (!present(next) && part != "." && part != "..") {
            // An empty path cannot be opened as a folder, so the first part of a relative path is
            // looked up in ".".
            const std::string name = entriesnamed(found.empty() ? fs::path(".") : found, {part.string()})[0];
            // One unmatched part gives back the whole path as given, not a half-corrected one.
            if (name.empty())
                return path;
            next = found / name;
        }
        found = next;
    }
    return found;
}

fs::path findfile(std::string_view name)
{
    return findpath(nativepath(name));
}

std::vector<fs::path> findfiles(std::string_view folder, const std::vector<std::string> &names)
{
    const fs::path where = findpath(nativepath(folder.empty() ? std::string_view(".") : folder));
    std::vector<fs::path> out;
    out.reserve(names.size());
    // A name present as written is taken as it stands, as findpath takes it;
    // the folder is read once for the others.
    std::vector<std::string> missing;
    // Positions in out of the missing names; out keeps the order and length of names, so callers
    // can match results by index.
    std::vector<size_t> at;
    for (const std::string &name : names) {
        out.push_back(where / nativepath(name));
        if (!present(out.back())) {
            missing.push_back(out.back().filename().string());
            at.push_back(out.size() - 1);
        }
    }
    if (missing.empty())
        return out;
    const std::vector<std::string> found = entriesnamed(where, missing);
    for (size_t i = 0; i < missing.size(); ++i)
        if (!found[i].empty())
            out[at[i]] = where / found[i];
    return out;
}

// The wording suits a failed write: opening for writing creates the file, so ENOENT is told as a
// missing folder.
std::string errnotext(int code)
{
    switch (code) {
    case ENOSPC:
    case EDQUOT:
        return std::string("няма място на диска"_w);
    case EROFS:
        return std::string("дискът е само за четене"_w);
    case EACCES:
    case EPERM:
        return std::string("няма права за запис"_w);
    case ENOENT:
        return std::string("папката не съществува"_w);
    case ENOTDIR:
        return std::string("част от пътя не е папка"_w);
    case EISDIR:
        return std::string("на мястото на файла има папка"_w);
    case EFBIG:
        return std::string("файлът е по-голям, отколкото системата позволява"_w);
    case EIO:
        return std::string("грешка при четене или запис на диска"_w);
    case ENAMETOOLONG:
        return std::string("името е твърде дълго"_w);
    default:
        return std::string("системна грешка "_w) + std::to_string(code);
    }
}

bool writefileatomic(const fs::path &path, std::string_view bytes, std::string &error)
{
    // The temporary file lies in the target's folder, so the rename stays within one file system
    // and replaces the target in one step. Until then the old file is untouched.
    fs::path temp = path;
    temp += ".tmp~";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) {
            error = errnotext(errno);
            return false;
        }
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Buffered bytes reach the system here, so a full disk shows in the check below and not
        // after the rename.
        out.flush();
        if (!out) {
            // The reason is read before close and remove, which may change errno.
            error = errnotext(errno);
            out.close();
            std::remove(temp.c_str());
            return false;
        }
    }
    std::error_code ec;
    fs::rename(temp, path, ec);
    if (ec) {
        error = errnotext(ec.value());
        // This reuses ec, so the text of the rename's failure has to be taken first.
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

fs::path userfolder(tuserfolder kind)
{
    const bool config = kind == tuserfolder::config;
    // The base folder's variable counts only when absolute, as the XDG rules say.
    const char *base = std::getenv(config ? "XDG_CONFIG_HOME" : "XDG_DATA_HOME");
    fs::path folder = base && *base == '/' ? fs::path(base) : fs::path();
    if (folder.empty()) {
        const char *home = std::getenv("HOME");
        // Without HOME the folder is placed under the root.
        folder = fs::path(home && *home ? home : "/") / (config ? ".config" : ".local/share");
    }
    return folder / "kvellorn";
}

fs::path userfile(tuserfolder kind, std::string_view name)
{
    const fs::path folder = userfolder(kind);
    std::error_code ec;
    fs::create_directories(folder, ec);
    return folder / fs::path(std::string(name));
}

fs::path userorprogramfile(tuserfolder kind, std::string_view name)
{
    // The user's copy is looked for by its exact name, and no folder is made. When neither copy
    // exists, the result is the path in the program folder.
    const fs::path own = userfolder(kind) / fs::path(std::string(name));
    std::error_code ec;
    if (fs::exists(own, ec))
        return own;
    return findpath(programfolder() / fs::path(std::string(name)));
}
