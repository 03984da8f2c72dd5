#include "mapdoc/services/layersvc.h"

#include "platform/ini/inifile.h"

#include <algorithm>

namespace
{
constexpr std::string_view section = "bitmaps";
}

void tbit::readparam(std::string_view value)
{
    const std::size_t comma = value.rfind(',');
    filename = std::string(value.substr(0, comma));
    visible = comma != std::string_view::npos && value.substr(comma + 1) == "1";
}

std::string tbit::writeparam() const
{
    return "BITMAP=" + filename + (visible ? ",1" : ",0");
}

void trasterlist::insert(tbit bit)
{
    const auto at = std::upper_bound(bits_.begin(), bits_.end(), bit,
                                     [](const tbit &a, const tbit &b) { return a.filename < b.filename; });
    bits_.insert(at, std::move(bit));
}

void trasterlist::saveini(ini::IniFile &file) const
{
    file.erasesection(section);
    for (std::size_t i = 0; i < bits_.size(); ++i)
        file.writestring(section, "bitmap" + std::to_string(i), bits_[i].writeparam().substr(7));
}

void trasterlist::loadini(const ini::IniFile &file)
{
    bits_.clear();
    for (const std::string &key : file.keys(section)) {
        tbit bit;
        bit.readparam(file.readstring(section, key, ""));
        if (!bit.filename.empty())
            insert(std::move(bit));
    }
}

tlayerobjects &layerobjects()
{
    static tlayerobjects objects;
    return objects;
}
