#include "foundation/files.h"

#include "foundation/cp1251.h"
#include "foundation/utils.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

fs::path nativepath(std::string_view name)
{
    std::string text(name);
    for (char &ch : text)
        if (ch == '\\')
            ch = '/';
    return fs::path(cp1251::toutf8(text));
}

std::string enginepath(const fs::path &path)
{
    return cp1251::fromutf8(path.string());
}

namespace
{

bool present(const fs::path &p)
{
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

// Compared as the engine compares names: upper-cased Windows-1251.
bool samename(const fs::path &a, const fs::path &b)
{
    return cp1251::sametext(cp1251::fromutf8(a.string()), cp1251::fromutf8(b.string()));
}

} // namespace

fs::path findpath(const fs::path &path)
{
    if (path.empty() || present(path))
        return path;
    fs::path found = path.root_path();
    for (const fs::path &part : path.relative_path()) {
        fs::path next = found / part;
        if (!present(next) && part != "." && part != "..") {
            std::error_code ec;
            fs::path folder = found.empty() ? fs::path(".") : found;
            bool matched = false;
            for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
                if (samename(it->path().filename(), part)) {
                    next = found / it->path().filename();
                    matched = true;
                    break;
                }
            if (!matched)
                return path;
        }
        found = next;
    }
    return found;
}

fs::path findfile(std::string_view name)
{
    return findpath(nativepath(name));
}

bool writefileatomic(const fs::path &path, std::string_view bytes, std::string &error)
{
    fs::path temp = path;
    temp += ".tmp~";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) {
            error = std::strerror(errno);
            return false;
        }
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out) {
            error = std::strerror(errno);
            out.close();
            std::remove(temp.c_str());
            return false;
        }
    }
    std::error_code ec;
    fs::rename(temp, path, ec);
    if (ec) {
        error = ec.message();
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
    const fs::path own = userfolder(kind) / fs::path(std::string(name));
    std::error_code ec;
    if (fs::exists(own, ec))
        return own;
    return findpath(programfolder() / fs::path(std::string(name)));
}
