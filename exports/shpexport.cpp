// The shapefile layers as the graphics export dialog asks for them.
#include "exports/shpexport.h"

#include "exports/shpwriter.h"
#include "foundation/objects.h"

#include <exception>
#include <memory>

namespace exports
{

namespace
{

// Maps the dialog's layer number to a file suffix and a writer factory, then runs that writer. The
// table's order is the numbering, counted from 1, so reordering its rows changes what a number
// exports. Exceptions from the writer end here as a false result with their text.
struct tlayerdef {
    std::string_view suffix;
    std::unique_ptr<tshpo> (*init)(std::string base, bool all, bool geographic, tafile &map);
};

constexpr tlayerdef layerdefs[] = {
    {"pod", &tshpo::initpod},     {"nas", &tshpo::initnas},     {"texts", &tshpo::inittexts},
    {"sings", &tshpo::initsigns}, {"lines", &tshpo::initlines},
};

} // namespace

std::string shpnamebase(const std::string &base)
{
    const size_t slash = base.find_last_of("/\\");
    const size_t name = slash == std::string::npos ? 0 : slash + 1;
    // "maps/12" becomes "maps/_12"; an empty name, as after a trailing slash, stays unchanged.
    const bool digit = name < base.size() && base[name] >= '0' && base[name] <= '9';
    return base.substr(0, name) + (digit ? "_" : "") + base.substr(name);
}

std::string shplayerbase(int layer, const std::string &base)
{
    // The range check protects the table index below; an unknown layer gives an empty path.
    if (layer < 1 || layer > int(std::size(layerdefs)))
        return {};
    return shpnamebase(base) + std::string(layerdefs[layer - 1].suffix);
}

bool exportshplayer(int layer, const std::string &base, tafile &map, bool geographic, bool all,
                    std::string &error)
{
    error.clear();
    if (layer < 1 || layer > int(std::size(layerdefs))) {
        error = "layer " + std::to_string(layer);
        return false;
    }
    try {
        std::unique_ptr<tshpo> writer =
            layerdefs[layer - 1].init(shplayerbase(layer, base), all, geographic, map);
        writer->exportset();
        return true;
    } catch (const std::exception &e) {
        error = e.what();
        return false;
    }
}

} // namespace exports
