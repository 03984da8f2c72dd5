// A card's string grid (the outline points of a property, a building or a
// sub-compartment) as a plain text file and as a word-processor document: the
// text keeps chosen columns under a header line; the document is a table
// under a title row spanning it, the grid's heading row, then its rows with
// every "#" shown as the numero sign.
#pragma once

#include "platform/richtext/document.h"

#include <cstdint>
#include <string>
#include <vector>

class tpointsgrid;

namespace exports
{

// A point grid's cells, its heading row first, and its columns' widths in pixels.
std::vector<std::vector<std::string>> gridrows(const tpointsgrid &grid);
std::vector<int32_t> gridwidths(const tpointsgrid &grid);


// The header line, then for every row after the heading row each listed
// column preceded by one blank (cells as they are, a missing cell empty);
// CR LF line ends.
std::string gridtext(const std::vector<std::vector<std::string>> &rows, const std::vector<int32_t> &columns,
                     const std::string &header);

// The grid (its heading row first) as the table of a portrait document: the
// title merged over the first row, the headings centred, each column as wide
// as the grid shows it (pixels taken as points).
richtext::Document griddocument(const std::vector<std::vector<std::string>> &rows,
                                const std::vector<int32_t> &pixelwidths, const std::string &title);

} // namespace exports
