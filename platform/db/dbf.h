// dBase tables (level 3) read and written by our own code. Texts are
// Windows-1251 bytes as the file holds them. Index tags are kept as in-memory
// sorted indexes, built when asked for and kept current on every write; no
// production index file is written, so the header says there is none.
#pragma once

#include "foundation/objects.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace db
{

enum class FieldType : char {
    Character = 'C',
    Numeric = 'N',
    Float = 'F', // read only
    Date = 'D',
    Logical = 'L',
    Memo = 'M', // read only, from the .DBT beside the table
};

} // namespace db

// One column of a table to create. Numeric: size is the number of decimals and
// precision the total width; text: size is the width.
struct tdefrec {
    std::string name;
    db::FieldType fieldtype = db::FieldType::Character;
    int32_t size = 0;
    int32_t precision = 0;
};

namespace db
{

// Language driver byte of "BGDB868".
inline constexpr uint8_t bulgariandriver = 0x8E;
inline constexpr size_t productionindexoffset = 28;
inline constexpr size_t languagedriveroffset = 29;
// Tables the program keeps open at once; the owner of the open tables enforces it.
inline constexpr int maxopentables = 20;

class Error : public tgeneralerror
{
  public:
    enum class Code {
        io,       // the file system refused
        notfound, // no such table file
        exists,   // a rename target is already there
        damaged,  // the file is not a readable dBase table
        state,    // the cursor is not in a state for the call
        field,    // no such field, or a value that does not fit
        index,    // no such tag, or a bad expression
        readonly,
    };
    Error(Code code, const std::string &message) : tgeneralerror(message), code_(code) {}
    Code code() const { return code_; }

  private:
    Code code_;
};

struct Field {
    std::string name;
    FieldType type = FieldType::Character;
    int width = 0;
    int decimals = 0;
    size_t offset = 0; // within the record, after the deleted flag
};

class Table
{
  public:
    enum class Mode { readwrite, readonly };
    enum class State { browse, edit, insert };

    // Opens an existing table; the name is resolved case-insensitively in its folder.
    explicit Table(const std::filesystem::path &path, Mode mode = Mode::readwrite);
    ~Table();
    Table(const Table &) = delete;
    Table &operator=(const Table &) = delete;

    // How a new table's field names are written: upper-cased, or as the
    // definition spells them (for formats whose readers expect mixed case).
    enum class Names { upper, asspelled };
    // Writes a new empty table with the given spelling of the name.
    static void create(const std::filesystem::path &path, std::span<const tdefrec> definition,
                       Names names = Names::upper);
    // The file bytes create() writes; the date is today's.
    static std::string headerbytes(std::span<const tdefrec> definition, Names names = Names::upper);
    // Renames a table file (and its .DBT); Code::exists when the target is there.
    static void rename(const std::filesystem::path &from, const std::filesystem::path &to);
    // Writes one byte of a closed table's header, leaving the rest untouched.
    static void writeheaderbyte(const std::filesystem::path &path, size_t offset, uint8_t value);
    // Tables currently open in this process.
    static int opencount();
    // The fields of a table, read from its header alone.
    static std::vector<Field> describe(const std::filesystem::path &path);
    // Puts a copy of the table taken earlier back in its place (renamed
    // over it); every open Table over the file reads it again.
    static void restore(const std::filesystem::path &path, const std::filesystem::path &copy);
    // Sends records held in the write buffer to the file, with the header's
    // count. Done by itself before any other Table reads the same file, and
    // when the table is closed.
    void flush();

    const std::filesystem::path &path() const { return path_; }
    bool readonly() const { return readonly_; }
    // Whether the last write was refused for the file's sake rather than for
    // its values: the table is read only, or the file system failed it.
    bool writerefused() const { return writerefused_; }
    uint8_t languagedriver() const { return language_; }
    bool productionindex() const { return production_ != 0; }

    const std::vector<Field> &fields() const { return fields_; }
    // Column by name regardless of letter case; -1 when there is none.
    int findfield(std::string_view name) const;
    int fieldindex(std::string_view name) const; // Code::field when missing

    // Records the cursor can visit: not deleted, within the range, through the filters.
    int recordcount() const;
    // Records in the file, deleted ones included.
    uint32_t physicalcount() const { return count_; }

    void first();
    void last();
    void next();
    void prior();
    // To a record by its physical number; false, the cursor where it was,
    // when the cursor cannot visit that record.
    bool moveto(uint32_t recno);
    bool eof() const { return eof_; }
    bool bof() const { return bof_; }
    bool empty() const { return current_ == none; }
    // Physical record number of the current record, from 1; 0 when there is none.
    uint32_t recno() const { return current_ == none ? 0 : current_ + 1; }

    State state() const { return state_; }
    void append();
    void edit();
    void post();
    void cancel();
    // Marks the current record deleted; the cursor moves to the next one.
    void remove();
    void zap();
    // Drops the deleted records, rewriting the file.
    void pack();
    // Rewrites the table to a new definition, keeping the columns of equal name.
    void restructure(std::span<const tdefrec> definition);
    // Appends every record of another table, columns matched by name.
    void appendfrom(Table &source);

    // Values of the current record (of the edit buffer while editing). A blank
    // value is null: texts read empty, numbers 0, dates empty.
    bool isnull(int field) const;
    std::string asstring(int field) const; // texts without trailing blanks; other types as stored
    double asfloat(int field) const;       // Code::field when the stored text is no number
    int64_t asinteger(int field) const;
    bool asboolean(int field) const;
    // YYYYMMDD, or empty; Code::field when the stored date is not a date.
    std::string asdate(int field) const;

    void setstring(int field, std::string_view value);
    void setfloat(int field, double value);
    void setinteger(int field, int64_t value);
    void setboolean(int field, bool value);
    void setdate(int field, int year, int month, int day);
    void clear(int field);

    std::string asstring(std::string_view name) const { return asstring(fieldindex(name)); }
    double asfloat(std::string_view name) const { return asfloat(fieldindex(name)); }
    int64_t asinteger(std::string_view name) const { return asinteger(fieldindex(name)); }
    bool asboolean(std::string_view name) const { return asboolean(fieldindex(name)); }
    void setstring(std::string_view name, std::string_view v) { setstring(fieldindex(name), v); }
    void setfloat(std::string_view name, double v) { setfloat(fieldindex(name), v); }
    void setinteger(std::string_view name, int64_t v) { setinteger(fieldindex(name), v); }
    void setboolean(std::string_view name, bool v) { setboolean(fieldindex(name), v); }

    // Index tags, named by their expression: fields joined with "+".
    void addindex(std::string_view expression);
    std::vector<std::string> tags() const;
    // Empty selects physical order; Code::index when the tag is missing.
    void setindex(std::string_view tag);
    const std::string &indexname() const { return tagname_; }

    // Key values are one per field of the current tag, fewer for a leading part.
    // Texts are padded as the field is; numbers and dates are given as texts.
    bool findkey(const std::vector<std::string> &values);
    // The first record whose key is not below the values.
    void findnearest(const std::vector<std::string> &values);
    void setrange(const std::vector<std::string> &low, const std::vector<std::string> &high);
    void cancelrange();

    // Fields separated by ";", values one per field, compared without trailing blanks.
    bool locate(std::string_view fieldnames, const std::vector<std::string> &values);

    // FIELD op value joined with AND, OR, NOT and brackets; op = <> < > <= >=,
    // values in quotes, numbers, TRUE or FALSE; a text value ending in "*"
    // matches a beginning.
    void setfilter(std::string_view expression);
    void setfiltercallback(std::function<bool(const Table &)> accept);
    void setfiltered(bool on);
    bool filtered() const { return filtered_; }

    // Data made from the rows as read (a lookup of a statement, say), kept
    // with them: every Table that reads the same unchanged file shares it,
    // and it goes when the rows change. The first call for a key makes it.
    std::shared_ptr<const void> derived(const std::string &key,
                                        const std::function<std::shared_ptr<const void>()> &make);

    struct Node;
    struct Tag;
    struct Shared;
    struct Rows;

  private:
    static constexpr uint32_t none = 0xFFFFFFFFu;

    static std::shared_ptr<Shared> sharedfile(const std::filesystem::path &path);
    void flushothers();
    void changed();
    // Reads the file again when another Table over it has written since.
    void sync();

    void load();
    void parseheader(const std::string &header, uint32_t count);
    void reopenfile();
    std::string_view record(uint32_t r) const;
    std::string_view rawfield(uint32_t r, int f) const;
    std::string_view currentfield(int f) const;
    char *bufferfield(int f);
    const Field &checkedfield(int f) const;
    void needbrowse() const;
    void needwritable();
    void needediting() const;
    void writerecord(uint32_t r);
    // Sends the records waiting for the file; false when the file system refused.
    bool writeunwritten();
    void rewrite(std::string bytes);
    std::string wholefile() const;
    std::string readmemo(const Field &f, std::string_view digits) const;

    void key(std::string_view rec, const Tag &tag, char *dst) const;
    std::string keyofvalues(const Tag &tag, const std::vector<std::string> &values) const;
    void indexinsert(uint32_t r);
    // With the record's next bytes given, a tag whose key they keep leaves
    // the record where it is, and the next indexinsert passes it by.
    void indexerase(uint32_t r, std::string_view next = {});
    void rebuildindexes();
    void buildtag(Tag &tag);
    Tag *currenttag() const;
    bool accepted(uint32_t r) const;
    bool inrange(uint32_t r) const;
    uint32_t step(uint32_t from, bool forward) const;
    uint32_t edge(bool forward) const;
    void settle(uint32_t r, bool forward);

    std::filesystem::path path_;
    bool readonly_ = false;
    bool writerefused_ = false;
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> file_{nullptr, &std::fclose};
    std::shared_ptr<Shared> shared_;
    uint64_t seen_ = 0;               // the shared version this table's copy reflects
    bool pending_ = false;            // written since the last flush
    long filepos_ = -1;               // where the stream is, when known
    std::vector<uint32_t> unwritten_; // records changed since they were last sent

    uint8_t version_ = 3;
    uint8_t production_ = 0;
    uint8_t language_ = 0;
    std::string header_; // as read, up to the header length
    std::vector<Field> fields_;
    size_t headerlength_ = 0;
    size_t recordlength_ = 0;
    uint32_t count_ = 0;
    // Every record, deleted flag first. Tables that read an unchanged file
    // share them; a Table copies them before its first change.
    std::shared_ptr<Rows> rows_;
    const std::string &data() const;
    std::string &ownrows();
    // The .DBT, when there is one: read a memo at a time, never whole.
    std::filesystem::path memopath_;
    uint64_t memosize_ = 0;
    size_t memoblock_ = 512;

    std::vector<std::unique_ptr<Tag>> tags_;
    std::string tagname_;
    bool ranged_ = false;
    std::string rangelow_, rangehigh_;

    std::unique_ptr<Node> filter_;
    std::function<bool(const Table &)> callback_;
    bool filtered_ = false;

    // The last search by key without a filter or range, and its row (none
    // when nothing was found), as long as the file's rows are at version.
    struct Lastfind {
        const Tag *tag = nullptr;
        std::string key;
        uint64_t version = 0;
        uint32_t record = none;
    };
    Lastfind lastfind_;

    uint32_t current_ = none;
    mutable uint32_t probe_ = none; // the record a filter callback sees
    bool eof_ = true;
    bool bof_ = true;
    State state_ = State::browse;
    std::string buffer_;
};

} // namespace db
