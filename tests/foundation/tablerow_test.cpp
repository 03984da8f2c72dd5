/*
 * Checks copying a record's fields into an array, comparing the two and writing the array back. A
 * fake record holds the fields in memory, counts edit and post calls, and can refuse to read or
 * write field 2. A scripted asker collects the error messages that would otherwise go to the user.
 */
#include "foundation/ask.h"
#include "foundation/tablerow.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{

// A record of four fields: an auto-increment number, a text, a number that
// refuses to be read or written on demand, and a date.
class tfakerecord : public trecord
{
  public:
    tav fields{int64_t(7), std::string("abc"), 2.5, tdatevalue{2024, 3, 5}};
    bool unreadable = false;
    bool unwritable = false;
    int edits = 0, posts = 0;

    int fieldcount() const override { return static_cast<int>(fields.size()); }
    tfieldvalue fieldvalue(int index) const override
    {
        // Only field 2 can fail, so the fields on both sides of it show whether the copy goes on.
        if (index == 2 && unreadable)
            throw std::runtime_error("field 2 cannot be read");
        return fields.at(index);
    }
    void setfieldvalue(int index, const tfieldvalue &value) override
    {
        if (index == 2 && unwritable)
            throw std::runtime_error("refused");
        fields.at(index) = value;
    }
    // setfieldvalue would accept field 0 as well, so an unchanged number proves that the caller
    // skipped it.
    bool autoincrement(int index) const override { return index == 0; }
    void edit() override { ++edits; }
    void post() override { ++posts; }
};

} // namespace

TEST(TableRow, CopyCompareAndWriteBack)
{
    tfakerecord rec;
    tav values;
    rowtoarray(rec, values);
    EXPECT_EQ(values, rec.fields);
    EXPECT_FALSE(rowdiffers(values, rec));

    values[1] = std::string("abd");
    EXPECT_TRUE(rowdiffers(values, rec));
    values[0] = int64_t(99);
    arraytorow(values, rec);
    EXPECT_EQ(rec.edits, 1);
    EXPECT_EQ(rec.posts, 1);
    EXPECT_EQ(std::get<std::string>(rec.fields[1]), "abd");
    EXPECT_EQ(std::get<int64_t>(rec.fields[0]), 7); // auto-increment untouched

    // An array with fewer values than the record has fields differs, though the values it has are
    // equal.
    tav shorter(values.begin(), values.begin() + 2);
    EXPECT_TRUE(rowdiffers(shorter, rec));
    // A value of another type differs even when it reads the same.
    tav other = rec.fields;
    other[2] = int64_t(2);
    EXPECT_TRUE(rowdiffers(other, rec));
}

TEST(TableRow, FailingFieldsAreReportedOrSkipped)
{
    tscriptedasker script;
    // The script answers for as long as this scope lives, so it must be in place before the first
    // failing read.
    taskerscope scope(&script);
    tfakerecord rec;
    rec.unreadable = true;
    tav values;
    rowtoarray(rec, values);
    // The unreadable field keeps its place as an empty value, so later values stay at their own
    // index.
    ASSERT_EQ(values.size(), 4u);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(values[2]));
    EXPECT_EQ(values[3], rec.fields[3]);
    ASSERT_EQ(script.asked().size(), 1u);
    EXPECT_EQ(script.asked()[0].text, "field 2 cannot be read");
    EXPECT_FALSE(rowdiffers(values, rec)); // read the same way: empty

    rec.unreadable = false;
    rec.unwritable = true;
    tav changed = rec.fields;
    changed[1] = std::string("new");
    changed[2] = 9.0;
    // The refused field keeps 2.5, while the text before it is written and the record is still
    // posted once.
    arraytorow(changed, rec);
    EXPECT_EQ(std::get<std::string>(rec.fields[1]), "new");
    EXPECT_EQ(std::get<double>(rec.fields[2]), 2.5);
    EXPECT_EQ(rec.posts, 1);
}
