// The compound file (OLE2 structured storage) around a workbook: the sectors,
// their allocation table and the directory of one stream, as .xls readers
// expect it.
#pragma once

#include <string>
#include <string_view>

namespace xls
{

// The bytes of a compound file holding one stream of that name (at most 31
// characters of ASCII) and content. Streams under the 4096-byte cut-off are
// padded up to it, so that no mini stream is needed. Throws std::length_error
// beyond what a header without extra allocation-table sectors can hold (about
// 6.8 MB).
std::string compoundfile(std::string_view streamname, std::string_view content);

} // namespace xls
