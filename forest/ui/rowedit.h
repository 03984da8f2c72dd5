// A data-aware editor of one table row for the forms: the texts typed into
// fields bound to the row are posted to the table's current record in one go,
// and a refusal (a file open for reading only, a value the field cannot hold)
// is reported and leaves the record as it was. trowedit holds the texts;
// trowbinding ties line edits to it; ttablerecord shows the current record to
// the row snapshot (rowtoarray, rowdiffers, arraytorow).
#pragma once

#include "foundation/tablerow.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace db
{
class Table;
}
class QLineEdit;

// The current record of a table as the row snapshot sees it; the edit buffer
// while the table is being edited. The table is not owned.
class ttablerecord : public trecord
{
  public:
    explicit ttablerecord(db::Table &t) : t_(t) {}
    int fieldcount() const override;
    tfieldvalue fieldvalue(int index) const override;
    void setfieldvalue(int index, const tfieldvalue &value) override;
    bool autoincrement(int) const override { return false; }
    void edit() override;
    void post() override;

  private:
    db::Table &t_;
};

class trowedit
{
  public:
    // The table is not owned; null edits nothing.
    explicit trowedit(db::Table *table = nullptr) : table_(table) {}

    void settable(db::Table *table);
    db::Table *table() const { return table_; }

    // The text a field of the current row shows (Windows-1251); empty for a
    // missing field or no row.
    std::string stored(std::string_view field) const;
    // The text the field shows: the pending change, else the stored text.
    std::string text(std::string_view field) const;
    // A new text for a field; the same text as the row's drops the change.
    void set(std::string_view field, std::string text);
    // Whether the field can hold the text, tried on the current record and
    // taken back; false with the reason in message. For a form that refuses
    // a value when it is typed rather than when the row is posted.
    bool fits(std::string_view field, std::string_view text, std::string &message) const;
    bool modified() const { return !pending_.empty(); }
    const std::map<std::string, std::string, std::less<>> &pending() const { return pending_; }
    void discard() { pending_.clear(); }

    // Writes the changed fields into the current record and posts it. On a
    // refusal the record is left as it was, the changes are dropped and
    // message holds the reason in the system's words. Nothing changed: true.
    bool post(std::string &message);

  private:
    db::Table *table_ = nullptr;
    std::map<std::string, std::string, std::less<>> pending_;
};

// Line edits bound to fields of one row.
class trowbinding
{
  public:
    explicit trowbinding(trowedit &row) : row_(row) {}

    void bind(QLineEdit *edit, std::string field);
    // Shows the current row in every edit; an edit whose field the table
    // lacks is disabled, and every edit is read-only unless editable.
    void load(bool editable);
    // Hands what the user changed to the row editor.
    void collect();
    const std::vector<std::pair<QLineEdit *, std::string>> &edits() const { return edits_; }
    QLineEdit *edit(std::string_view field) const;

  private:
    trowedit &row_;
    std::vector<std::pair<QLineEdit *, std::string>> edits_;
};
