// Map-sheet names, world files, JFIF and BMP resolutions and the choice of the
// file an image name opens.
#include "layers/raster/rasterfile.h"

#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/numtext.h"

#include <array>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

namespace
{

std::string_view withoutfolder(std::string_view name)
{
    const auto slash = name.find_last_of("/\\");
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// The upper-cased extension with its dot; empty when the name has none.
std::string extensionof(std::string_view name)
{
    const std::string_view base = withoutfolder(name);
    const auto dot = base.rfind('.');
    return dot == std::string_view::npos ? std::string() : cp1251::uppercase(base.substr(dot));
}

std::string withextension(std::string_view name, std::string_view extension)
{
    const std::string_view base = withoutfolder(name);
    const auto dot = base.rfind('.');
    const std::size_t keep = dot == std::string_view::npos ? name.size() : name.size() - base.size() + dot;
    return std::string(name.substr(0, keep)) + std::string(extension);
}

bool fileexists(std::string_view name)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(findfile(name), ec);
}

// At most limit bytes of the start of a file; empty when it cannot be read.
std::vector<uint8_t> readhead(std::string_view name, std::size_t limit)
{
    std::ifstream file(findfile(name), std::ios::binary);
    std::vector<uint8_t> bytes(limit);
    if (!file)
        return {};
    file.read(reinterpret_cast<char *>(bytes.data()), static_cast<std::streamsize>(limit));
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    return bytes;
}

// The first number of a line of text.
std::optional<double> firstnumber(std::string_view line)
{
    std::size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    if (i < line.size() && line[i] == '+')
        ++i;
    double value = 0;
    const auto [end, ec] = std::from_chars(line.data() + i, line.data() + line.size(), value);
    if (ec != std::errc() || end == line.data() + i || !std::isfinite(value))
        return std::nullopt;
    return value;
}

int dpiordefault(double dpi)
{
    // Also what a density too large for the resolution's integer becomes.
    return dpi >= 1 && dpi < 1e9 ? static_cast<int>(dpi) : defaultrasterdpi;
}

} // namespace

std::optional<trasterrect> RasterSheetExtent(std::string_view filename)
{
    const std::string name = cp1251::uppercase(withoutfolder(filename));
    if (name.size() < 3 || name[0] < 'A' || name[0] > 'F' || name[1] < '1' || name[1] > '9' || name[2] != '-')
        return std::nullopt;
    const int32_t n = valint(std::string_view(name).substr(3, 3));
    // Sheets 1 to 225 make up the block; any other number would place the
    // image in a neighbouring block under this block's name.
    if (n < 1 || n > 225)
        return std::nullopt;
    const int col = n % 15 == 0 ? 15 : n % 15;
    const int row = n % 15 == 0 ? n / 15 - 1 : n / 15;
    const int k = name[0] - 'A';
    const int d = name[1] - '0';
    trasterrect r;
    r.west = 100000.0 + 60000.0 * (d - 1) + 4000.0 * (col - 1);
    r.south = 4616000.0 + 60000.0 * k - 4000.0 * row;
    r.east = r.west + 4000;
    r.north = r.south + 4000;
    return r;
}

std::optional<trasterrect> parseworldfile(std::string_view text, int width, int height)
{
    std::array<std::optional<double>, 6> values;
    std::size_t start = 0;
    for (std::size_t line = 0; line < values.size() && start <= text.size(); ++line) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        values[line] = firstnumber(text.substr(start, end - start));
        start = end + 1;
    }
    const auto a = values[0], e = values[3], c = values[4], f = values[5];
    if (!a || !e || !c || !f)
        return std::nullopt;
    // The raster's first image row is its north edge: a file whose rows run
    // north (E positive) or that has no extent would show the image mirrored
    // or flat, so it places nothing and the next rule applies.
    if (*a <= 0 || *e >= 0)
        return std::nullopt;
    trasterrect r;
    r.west = *c - *a / 2;
    r.east = r.west + width * *a;
    r.north = *f - *e / 2;
    r.south = r.north + height * *e;
    if (!std::isfinite(r.east) || !std::isfinite(r.south))
        return std::nullopt;
    return r;
}

std::optional<trasterrect> ReadWorldFile(std::string_view imagename, int width, int height)
{
    const std::string worldname = withextension(imagename, ".tfw");
    if (!fileexists(worldname))
        return std::nullopt;
    // Six short lines; anything much longer is no world file.
    constexpr std::size_t limit = 4096;
    const std::vector<uint8_t> bytes = readhead(worldname, limit + 1);
    if (bytes.size() > limit)
        return std::nullopt;
    return parseworldfile(std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()), width,
                          height);
}

void jfifdpi(std::span<const uint8_t> head, int &horizontal, int &vertical)
{
    static constexpr uint8_t tag[] = {'J', 'F', 'I', 'F', 0};
    constexpr std::size_t searched = 50;
    const std::size_t last = std::min(head.size(), searched);
    for (std::size_t p = 0; p + sizeof tag <= last; ++p) {
        if (!std::equal(std::begin(tag), std::end(tag), head.begin() + static_cast<std::ptrdiff_t>(p)))
            continue;
        // Unit at p + 7, then two 16-bit big-endian densities.
        if (p + 12 > head.size())
            return;
        const int unit = head[p + 7];
        const int x = head[p + 8] << 8 | head[p + 9];
        const int y = head[p + 10] << 8 | head[p + 11];
        switch (unit) {
        case 1: // dots per inch
            horizontal = dpiordefault(x);
            vertical = dpiordefault(y);
            break;
        case 2: // dots per centimetre
            horizontal = dpiordefault(std::round(x * 25.4 / 10));
            vertical = dpiordefault(std::round(y * 25.4 / 10));
            break;
        default:
            // Unit 0 gives only the pixels' aspect ratio, no resolution.
            horizontal = defaultrasterdpi;
            vertical = defaultrasterdpi;
            break;
        }
        return;
    }
}

void readjfifdpi(std::string_view filename, int &horizontal, int &vertical)
{
    jfifdpi(readhead(filename, 64), horizontal, vertical);
}

void bmpdpi(std::span<const uint8_t> head, int &horizontal, int &vertical)
{
    horizontal = defaultrasterdpi;
    vertical = defaultrasterdpi;
    // The 14-byte file header, then an info header of at least 40 bytes; the
    // 12-byte header of the oldest BMPs has no resolution.
    constexpr std::size_t fileheader = 14, infoheader = 40;
    if (head.size() < fileheader + infoheader || head[0] != 'B' || head[1] != 'M')
        return;
    auto le32 = [&](std::size_t at) {
        return static_cast<int32_t>(uint32_t(head[at]) | uint32_t(head[at + 1]) << 8 |
                                    uint32_t(head[at + 2]) << 16 | uint32_t(head[at + 3]) << 24);
    };
    if (le32(fileheader) < static_cast<int32_t>(infoheader))
        return;
    horizontal = dpiordefault(std::round(le32(fileheader + 24) * 25.4 / 1000));
    vertical = dpiordefault(std::round(le32(fileheader + 28) * 25.4 / 1000));
}

void readbmpdpi(std::string_view filename, int &horizontal, int &vertical)
{
    bmpdpi(readhead(filename, 54), horizontal, vertical);
}

trasterrect rasterdpiextent(int width, int height, int horizontaldpi, int verticaldpi, double scale)
{
    const double h = horizontaldpi >= 1 ? horizontaldpi : defaultrasterdpi;
    const double v = verticaldpi >= 1 ? verticaldpi : defaultrasterdpi;
    trasterrect r;
    r.east = width / h * 25.4 * scale / 1000;
    r.north = height / v * 25.4 * scale / 1000;
    return r;
}

trastersource resolverasterfile(std::string_view filename)
{
    const std::string ext = extensionof(filename);
    if (ext == ".JPG" || ext == ".JPEG")
        return {trasterkind::jpeg, std::string(filename)};
    if (ext == ".BMP") {
        if (fileexists(filename))
            return {trasterkind::bmp, std::string(filename)};
        for (const char *jpeg : {".JPG", ".JPEG"}) {
            std::string other = withextension(filename, jpeg);
            if (fileexists(other))
                return {trasterkind::jpeg, other};
        }
        return {trasterkind::empty, std::string(filename)};
    }
    if (ext == ".TIFF" || ext == ".TIF")
        return {fileexists(filename) ? trasterkind::tiff : trasterkind::none, std::string(filename)};
    if (ext == ".BMPJORB")
        return {trasterkind::none, std::string(filename)};
    return {trasterkind::picture, std::string(filename)};
}
