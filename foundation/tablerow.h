// Copying the current record of a table to an array of values and back, for
// forms that must tell whether the user changed a record.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

// A date field's value; all zero is the empty date.
struct tdatevalue {
    int year = 0;
    int month = 0;
    int day = 0;
    bool operator==(const tdatevalue &) const = default;
};

// A field's value: empty (monostate), text (character and memo fields, Windows-1251),
// integer, number, logical or date.
using tfieldvalue = std::variant<std::monostate, std::string, int64_t, double, bool, tdatevalue>;
using tav = std::vector<tfieldvalue>;

// The current record of an open table, as the database layer presents it.
// Reading and writing a field may raise an error (std::exception) for that field.
class trecord
{
  public:
    virtual ~trecord() = default;
    virtual int fieldcount() const = 0;
    virtual tfieldvalue fieldvalue(int index) const = 0;
    virtual void setfieldvalue(int index, const tfieldvalue &value) = 0;
    // Fields the table numbers itself are never assigned.
    virtual bool autoincrement(int index) const = 0;
    virtual void edit() = 0;
    virtual void post() = 0;
};

// One element per field; a field that cannot be read is reported to the user
// and left empty, the others are still copied.
void rowtoarray(const trecord &table, tav &values);
// True as soon as a field differs from the element of the same number (a
// missing element differs).
bool rowdiffers(const tav &values, const trecord &table);
// Edits the record, assigns every element but to auto-increment fields,
// ignoring fields that refuse their value, and posts it.
void arraytorow(const tav &values, trecord &table);
