// The error table of a project: one row per finding, beside the exchange file
// (or the map file) it belongs to.
#pragma once

#include "project/tables/dbfile.h"
#include "project/findings/errors.h"

#include <array>
#include <span>
#include <string>

class Terrdbfile : public tdbfile
{
  public:
    // Rows beyond this are not stored.
    static constexpr int32_t maxrows = 229000;

    // The table's name without extension for the file the findings belong to.
    // Every reader and writer of the table derives it here.
    static std::string tablename(const std::string &filename);
    // The same with the extension.
    static std::string tablefile(const std::string &filename);
    static std::span<const tdefrec> definition();

    explicit Terrdbfile(const std::string &filename);

    void append(const terror &e);
    // Removes every finding of the code, or of the codes in one statement.
    void deletecode(int32_t code);
    void deletecodes(std::span<const int32_t> codes);
    // The current row.
    void readfields(terror &e);
    // Rows of the table, counted as they are appended.
    int32_t count() const { return count_; }
    // Rows this object has appended.
    int32_t appended() const { return appended_; }
    // Whether findings were dropped at the limit since the object was built.
    bool overflowed() const { return overflowed_; }

  protected:
    bool createtable() override;
    void bindfields() override;
    void checkstructure() override;

  private:
    // The error table lives as long as the import or check run that writes
    // its findings, and so stands for that run.
    ttablerun run_;
    enum column { cCOD, cOTDEL, cPOD, cLINE, cTABLE, cIPARA, cRPARA, cNOM, cOTDEL1, cPOD1, cSPARA, cERRTYPE };
    std::array<int, 12> fields_{};
    int32_t count_ = 0;
    int32_t appended_ = 0;
    bool overflowed_ = false;
};
