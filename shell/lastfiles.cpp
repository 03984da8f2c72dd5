#include "shell/lastfiles.h"

#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/strutil.h"
#include "platform/ini/inifile.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace
{

constexpr std::string_view section = "Lastfiles";

// The menu shows "&" as the accelerator mark; a path keeps its own.
std::string menutext(std::string_view path)
{
    std::string out;
    out.reserve(path.size());
    for (char c : path) {
        if (c == '&')
            out += '&';
        out += c;
    }
    return out;
}

} // namespace

void tlastfiles::add(std::string_view path)
{
    // Paths are kept whole: one cut short would open another file, or none.
    // A line break, which the settings file cannot hold, is a blank there, so
    // it is one here too and the list reads back as it was written.
    std::string text(path);
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    // Kept as the file system spells it, compared upper-cased.
    std::string name = trimblanks(text);
    if (name.empty())
        return;
    const std::string key = cp1251::uppercase(name);
    std::erase_if(paths_, [&key](const std::string &path) { return cp1251::uppercase(path) == key; });
    paths_.insert(paths_.begin(), std::move(name));
    if (paths_.size() > size_t(maxlastfiles))
        paths_.resize(maxlastfiles);
    changed();
}

void tlastfiles::clear()
{
    paths_.clear();
    changed();
}

std::vector<tlastfileentry> tlastfiles::entries() const
{
    std::vector<tlastfileentry> out;
    out.reserve(paths_.size());
    for (size_t i = 0; i < paths_.size(); ++i) {
        const std::string number = std::to_string(i + 1);
        out.push_back({"fm" + number, "&" + number + " " + menutext(paths_[i]), paths_[i]});
    }
    return out;
}

void tlastfiles::read(const ini::IniFile &ini)
{
    for (const auto &[key, value] : ini.values(section))
        if (!isblank(value))
            add(value);
}

void tlastfiles::write(ini::IniFile &ini) const
{
    ini.erasesection(section);
    for (size_t n = paths_.size(); n > 0; --n)
        ini.writestring(section, std::to_string(n), paths_[n - 1]);
}

void tlastfiles::changed() const
{
    if (onchange_)
        onchange_();
}

tlastfiles &lastfiles()
{
    static tlastfiles list;
    return list;
}

void addlastfile(std::string_view path)
{
    // A name given in other letters than the file's (an upper-cased register
    // path, an older list) is shown as the file system spells it.
    const std::string name = trimblanks(path);
    std::error_code ec;
    const std::filesystem::path found = findfile(name);
    lastfiles().add(std::filesystem::exists(found, ec) ? enginepath(found) : name);
}

tlastfileclick lastfileonclick(const std::string &path, tlastfileopener &opener)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(findfile(path), ec)) {
        plainmessage(std::string("Файлът "_w) + path + std::string(" не съществува."_w));
        return tlastfileclick::missing;
    }
    if (opener.activateopenfile(path))
        return tlastfileclick::activated;
    opener.openinnewwindow(path);
    return tlastfileclick::opened;
}
