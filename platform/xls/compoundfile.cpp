/*
 * Wraps one byte stream in a compound file: a 512-byte header, then the stream's sectors, one
 * directory sector and the allocation table, in that order. The sector counts are settled before
 * anything is written, because the header already names where the directory and the table start.
 * Sector numbers count from the end of the header, so sector 0 is the start of the stream.
 */
#include "platform/xls/compoundfile.h"

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace xls
{

namespace
{
constexpr uint32_t sectorsize = 512;
constexpr uint32_t ministreamcutoff = 4096;
constexpr uint32_t entriespersector = sectorsize / 4;
constexpr uint32_t headerfatslots = 109;
constexpr uint32_t freesect = 0xFFFFFFFF, endofchain = 0xFFFFFFFE, fatsect = 0xFFFFFFFD,
                   nostream = 0xFFFFFFFF;

void put16(std::string &out, uint16_t v)
{
    out += char(v & 0xFF);
    out += char(v >> 8);
}

void put32(std::string &out, uint32_t v)
{
    put16(out, uint16_t(v & 0xFFFF));
    put16(out, uint16_t(v >> 16));
}

// A directory entry of 128 bytes.
std::string direntry(std::string_view name, uint8_t type, uint32_t child, uint32_t start, uint32_t size)
{
    std::string e;
    for (char c : name)
        put16(e, uint16_t(uint8_t(c)));
    e.resize(64, '\0');
    // The length is in bytes and counts the closing zero: "Workbook" gives (8 + 1) * 2 = 18. An
    // unused entry has length 0.
    put16(e, name.empty() ? 0 : uint16_t((name.size() + 1) * 2));
    e += char(type);
    e += char(type == 0 ? 0 : 1); // black in the red-black tree
    put32(e, nostream);           // left sibling
    put32(e, nostream);           // right sibling
    put32(e, child);
    e.append(16, '\0'); // class id
    put32(e, 0);        // state bits
    e.append(16, '\0'); // creation and modification times
    put32(e, start);
    put32(e, size);
    put32(e, 0); // high half of the size
    return e;
}
} // namespace

std::string compoundfile(std::string_view streamname, std::string_view content)
{
    std::string stream(content);
    if (stream.size() < ministreamcutoff)
        stream.resize(ministreamcutoff, '\0');
    // Rounds up, so 4097 bytes take 9 sectors.
    const uint32_t datasectors = uint32_t((stream.size() + sectorsize - 1) / sectorsize);
    const uint32_t dirsectors = 1;
    // The table also describes its own sectors, so its size depends on itself. With 127 data
    // sectors and the directory, one table sector would need 129 entries but holds 128, so there
    // are two.
    uint32_t fatsectors = 1;
    while (fatsectors * entriespersector < datasectors + dirsectors + fatsectors)
        ++fatsectors;
    if (fatsectors > headerfatslots)
        throw std::length_error("workbook too large");

    // Sectors: the stream, the directory, then the allocation table.
    std::vector<uint32_t> fat(size_t(fatsectors) * entriespersector, freesect);
    // Each entry names the next sector of the chain.
    for (uint32_t i = 0; i < datasectors; ++i)
        fat[i] = i + 1 < datasectors ? i + 1 : endofchain;
    const uint32_t dirstart = datasectors;
    fat[dirstart] = endofchain;
    const uint32_t fatstart = dirstart + dirsectors;
    for (uint32_t i = 0; i < fatsectors; ++i)
        fat[fatstart + i] = fatsect;

    std::string out;
    out.reserve(sectorsize * (1 + datasectors + dirsectors + fatsectors));
    out += "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    out.append(16, '\0');
    put16(out, 0x003E); // minor version
    put16(out, 0x0003); // major version: 512-byte sectors
    put16(out, 0xFFFE); // little-endian
    put16(out, 9);      // sector shift
    put16(out, 6);      // mini sector shift
    out.append(6, '\0');
    put32(out, 0); // directory sectors (none counted in version 3)
    put32(out, fatsectors);
    put32(out, dirstart);
    put32(out, 0); // transaction signature
    put32(out, ministreamcutoff);
    put32(out, endofchain); // mini allocation table
    put32(out, 0);
    put32(out, endofchain); // extra allocation-table sectors
    put32(out, 0);
    for (uint32_t i = 0; i < headerfatslots; ++i)
        put32(out, i < fatsectors ? fatstart + i : freesect);

    out += stream;
    // Fills the last data sector with zeros, so that the directory starts exactly at sector
    // dirstart.
    out.resize(sectorsize * (1 + datasectors), '\0');

    // Child 1 is the index of the stream's entry, which must therefore come second. The two empty
    // entries fill the sector: 4 * 128 = 512 bytes.
    std::string dir = direntry("Root Entry", 5, 1, endofchain, 0);
    dir += direntry(streamname, 2, nostream, 0, uint32_t(stream.size()));
    dir += direntry("", 0, nostream, 0, 0);
    dir += direntry("", 0, nostream, 0, 0);
    out += dir;

    for (uint32_t v : fat)
        put32(out, v);
    return out;
}

} // namespace xls
