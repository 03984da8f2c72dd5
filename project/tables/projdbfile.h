// The project tables: one dBase file per table kind beside the map file, named
// by the project's two-character code and the kind's suffix.
#pragma once

#include "project/tables/dbfile.h"

#include <string>
#include <string_view>

// Compartment key: trimmed, trailing non-digits dropped, right-aligned in 5.
std::string normotdel(std::string_view otdel);
// Sub-compartment key: trimmed, two blanks appended when it starts with a
// digit, right-aligned in 8.
std::string normpod(std::string_view pod);

class tprojdbfile : public tdbfile
{
  public:
    const std::string &code() const { return code_; }
    const std::string &suffix() const { return suffix_; } // at most 3 characters
    // The table's file name without extension: the folder of the reference
    // file, the code and the whole suffix.
    static std::string tablename(const std::string &reffile, std::string_view code, std::string_view suffix);

  protected:
    // Descendants call start() at the end of their constructor.
    tprojdbfile(const std::string &reffile, std::string_view code, std::string_view suffix,
                std::vector<std::string> indexexpressions);
    // Opened and not read-only: statements write the file past the dataset,
    // so they must respect a table opened read-only themselves.
    bool writable();

  private:
    std::string code_, suffix_;
};
