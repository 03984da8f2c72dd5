// The table object of one land-district register table: named by the
// district's EKATTE and a two-letter suffix in the folder of the district's
// cadastral map file, created from the register's own column list when
// missing, and rebuilt on opening when the file lacks part of that list.
#pragma once

#include "project/tables/dbfile.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cadreg
{

// "dd.mm.yyyy" of today.
std::string todaydmy();

// Columns of the current row by name. A code kept in a text column reads as
// its number and is written as the number's text; dates are "dd.mm.yyyy".
int32_t intof(const db::Table &t, std::string_view column);
int64_t int64of(const db::Table &t, std::string_view column);
double realof(const db::Table &t, std::string_view column);
std::string textof(const db::Table &t, std::string_view column);
bool boolof(const db::Table &t, std::string_view column);
std::string dateof(const db::Table &t, std::string_view column);
void setcode(db::Table &t, std::string_view column, int64_t value);
void setnumber(db::Table &t, std::string_view column, double value);
void settext(db::Table &t, std::string_view column, std::string_view value);
void setdateof(db::Table &t, std::string_view column, std::string_view dmy);

class tcaddbfile : public tdbfile
{
  public:
    // refpath: the district's cadastral map file, whose folder holds the
    // table. Nothing is opened yet. An EKATTE that is not five digits names
    // no file: such an object never opens, creates or writes anything.
    tcaddbfile(std::string_view ekatte, const std::string &refpath, std::string_view suffix,
               std::vector<std::string> tags);

    const std::string &ekatte() const { return ekatte_; }
    const std::string &suffix() const { return suffix_; }
    bool valid() const { return valid_; }

    // The number searched in the first index for an identifier text.
    virtual int64_t itemkey(std::string_view id) const;

    // Open (opening it when closed); false for an object that names no file.
    bool active();
    // Open and writable.
    bool canmodify();

    void zap() override;

  protected:
    bool createtable() override;
    void checkstructure() override;
    // Whether the opened file has the structure of this version; a file
    // that has not is rebuilt. Only asked of a writable table.
    virtual bool current(db::Table &t) { return !t.fields().empty(); }

    // Whether the column takes the value: set in a new row that is then
    // cancelled, so nothing reaches the file.
    static bool takes(db::Table &t, std::string_view column, double value);
    static bool hascolumn(const db::Table &t, std::string_view column) { return t.findfield(column) >= 0; }
    static int widthof(const db::Table &t, std::string_view column);

    // Exact searches in the current index.
    bool findnumber(int64_t key);
    bool findtext(std::string_view key);
    // Selects a tag; the first one when name is empty.
    void usetag(std::string_view name = {});

    // Shows an engine error of a row write, after cancelling the row.
    void failed(const db::Error &e, std::string_view what = {});

  private:
    // Writes the current structure aside with every row and puts it in the
    // file's place; the file stays as it was when that fails.
    bool rebuild();
    std::string asidename() const { return folder() + ekatte_ + "up"; }
    // A copy an interrupted rebuild left behind is the only copy of its rows
    // when its table is gone: it becomes the table again. True when it did.
    bool recoverleftover();
    // Moves a leftover copy to a free name of its own, so that a rebuild
    // can use the name without deleting anyone's rows.
    void keepleftover();

    std::string ekatte_, suffix_;
    bool valid_ = false;
    bool rebuilding_ = false;
};

} // namespace cadreg
