// The two tables in which the cadastral exchange reader keeps a file's
// documents and addresses until the rights and subjects that refer to them
// are written. Both live in the temporary folder and are created when missing.
#pragma once

#include "project/tables/dbfile.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace cadreg
{

// The texts of a document row; f4 and f14 are dates.
struct tdocrec {
    int32_t f2 = 0;
    std::string f3, f4, f5, f6, f7, f8, f10, f11, f13, f14, f15, f16, f17;
};

class tdocsdbfile : public tdbfile
{
  public:
    // "T<name>_0" in folder (the program's temporary folder when empty).
    explicit tdocsdbfile(std::string_view name, const std::string &folder = {});
    static std::span<const tdefrec> definition();

    // False, writing nothing, when the code is already there or the table
    // cannot be opened.
    bool putdoc(int64_t code, const tdocrec &rec);
    // A bare year in f4 or f14 reads as the first of January of that year.
    bool getdoc(int64_t code, tdocrec &rec);

  protected:
    bool createtable() override;
    void checkstructure() override;

  private:
    bool find(int64_t code);
};

// Six parts of an address and its text.
struct taddress {
    std::array<std::string, 6> parts;
    std::string text;
};

class taddrdbfile : public tdbfile
{
  public:
    // "T<name>_" in folder (the program's temporary folder when empty).
    explicit taddrdbfile(std::string_view name, const std::string &folder = {});
    static std::span<const tdefrec> definition();

    bool putaddress(int64_t code, const taddress &address);
    bool getaddress(int64_t code, taddress &address);

  protected:
    bool createtable() override;

  private:
    bool find(int64_t code);
};

} // namespace cadreg
