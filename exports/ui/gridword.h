// A card's string grid written as a text file the user names, or handed to
// the word processor as a new document.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class QWidget;

namespace exports
{

// gridtotxt: the save dialog ("TXT", .txt, in the folder with the default
// name, asking before it replaces a file), then the header line and the
// listed columns of every row after the heading row. False when cancelled or
// the name is blank, or after a shown failure, which leaves an existing
// file as it was.
bool gridtotxt(QWidget *owner, const std::string &folder, const std::string &defaultname,
               const std::vector<std::vector<std::string>> &rows, const std::vector<int32_t> &columns,
               const std::string &header);

// gridtoword: the grid as a new, unsaved document of the word processor: the
// document is written under a name of its own in this run's temporary folder
// (removed when the program ends) and opened with the desktop's program for
// RTF. "MSWord mоже би не е инсталиран" when no program opens it. The written
// file; empty when it could not be written or opened.
std::filesystem::path gridtoword(QWidget *owner, const std::vector<std::vector<std::string>> &rows,
                                 const std::vector<int32_t> &pixelwidths, const std::string &title);

} // namespace exports
