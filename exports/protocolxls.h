// The acceptance protocol of a tested project as a one-sheet workbook: what
// was delivered (the exchange file with its format version, the cadastral
// files) and the results of the graphic tests, from the project's error
// table, its 1ГТ table and the map.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <vector>

class tafile;
namespace xls
{
class Workbook;
}

namespace exports
{

// What the protocol says (Windows-1251).
struct tprotocol {
    std::string delivered;      // the exchange file and its format version
    std::string cadastralfiles; // "name.FTYPE; ..."
    // Column B of the eight tests, in the sheet's order.
    std::array<std::string, 8> tests;
    // The failures met while the texts were gathered, to be shown.
    std::vector<std::string> messages;
};

// Where the protocol reads: the project's error table and 1ГТ table files
// (either may be missing), and the folder of the project register and the
// cadastre locations.
struct tprotocolsources {
    std::filesystem::path errortable, gt1table, registerfolder;
};

// The texts of the map's project.
tprotocol protocolcontent(const tafile &map, const tprotocolsources &sources);

// The workbook of the texts.
xls::Workbook protocolworkbook(const tprotocol &protocol);

// Rows of the eight tests' first row and of the error codes whose places
// they list, in the sheet's order (the sixth to eighth say other things).
inline constexpr int32_t protocolfirsttest = 15;
inline constexpr std::array<int32_t, 5> protocolplacecodes = {112, 111, 119, 240, 222};

} // namespace exports
