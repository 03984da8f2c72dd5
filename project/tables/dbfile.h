// The table object every stored table goes through, and the list of open
// tables that keeps at most db::maxopentables of them open. An object closed to
// make room opens itself again on its next isactive() or isopen().
#pragma once

#include "foundation/objects.h"
#include "platform/db/dbf.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class tprogress;

// Creates the table name (the Part's spelling) in folder; an error is shown as
// "<text> <folder><name>" and nothing is raised.
void createdbf(const std::string &folder, const std::string &name, std::span<const tdefrec> definition);

class tdbfile : public tbaseobj
{
  public:
    // Opens at once: a plain table object with no definition of its own.
    tdbfile(const std::string &filename, std::vector<std::string> indexexpressions);
    ~tdbfile() override;

    bool isactive();
    bool isopen();
    void close();
    // Sends the rows written so far and the count to the file; a failure is
    // said as at the close.
    void flush();
    // Closes the table and deletes its file and production index.
    void erase();
    virtual void zap();
    void reindex();
    void pack();
    bool restructure();
    bool isreadonly();
    virtual bool isempty();
    int recordcount();
    void touch();
    // Replaces unreadable values: texts and dates by empty, numbers by 0.
    void testrecords(tprogress *progress);
    virtual int32_t keyvalue(std::string_view key) const;

    // The engine table; only while isactive() answers true.
    db::Table &dataset() { return *table_; }
    const std::string &filename() const { return filename_; } // without extension
    const std::string &folder() const { return folder_; }     // with its separator
    // The folder as the file system names it, for the local SQL over its tables.
    std::filesystem::path nativefolder() const;
    const std::string &name() const { return name_; }
    const std::vector<std::string> &indexexpressions() const { return expressions_; }
    const std::vector<std::string> &staleindexes() const { return stale_; }
    // Changes whenever the engine table is opened anew, so that column
    // positions looked up once stay valid until it changes.
    uint32_t generation() const { return generation_; }
    // Tables open read-only from their next open on.
    void setreadonlyopen(bool on) { readonlyopen_ = on; }
    // The file system refused the table (its file could not be created, or a
    // row or the close could not be written). Said once, naming the folder
    // (see ttablerun); an operation that writes many rows stops on it.
    bool writefailed() const { return writefailed_; }

  protected:
    struct deferopen {
    };
    // For descendants: they call start() at the end of their own constructor,
    // when their createtable() and checkstructure() are in place.
    tdbfile(const std::string &filename, std::vector<std::string> indexexpressions, deferopen);
    void start();

    virtual void bindfields() {}
    virtual bool createtable() { return false; }
    virtual void checkstructure() {}
    // createtable() of a type with a definition.
    bool createfrom(std::span<const tdefrec> definition);
    // Shows an engine error of a row write; nothing is raised. A write the
    // file refused is said only the first time.
    void showerror(std::string_view message);
    // Says once that the table cannot be written, naming its folder.
    void reportunwritable();

  private:
    friend class topentables;
    void open();
    bool OpenTableRepairing();
    void dropstaleindexes();
    void clearindexflag();
    void setlanguagedriver();
    void makesuretags();
    void reopen(db::Table::Mode mode);
    std::string dbfpath() const;
    void closetable();

    std::string filename_, folder_, name_;
    std::vector<std::string> expressions_, tags_, stale_;
    std::unique_ptr<db::Table> table_;
    bool open_ = false;
    bool readonlyopen_ = false;
    bool writefailed_ = false;
    uint32_t generation_ = 0;
};

// An operation that writes rows to many tables (an import, a check run) holds
// one while it runs: a table the file system refuses is then said once between
// all the objects the run makes over it. Outside any, each object says it once.
class ttablerun
{
  public:
    ttablerun();
    ~ttablerun();
    ttablerun(const ttablerun &) = delete;
    ttablerun &operator=(const ttablerun &) = delete;
    // A table was refused since the outermost run began: the operation
    // stops instead of going on without it.
    static bool anyrefused();
};

// The open tables of the process, oldest first.
class topentables
{
  public:
    static constexpr int limit = db::maxopentables;
    void add(tdbfile *table);
    void touch(tdbfile *table);
    void remove(tdbfile *table);
    // Closes the oldest tables while n plus the open count is above the limit.
    void makeroom(int n);
    // Closes every table, newest first.
    void done();
    int count() const { return int(tables_.size()); }
    const std::vector<tdbfile *> &tables() const { return tables_; }

  private:
    std::vector<tdbfile *> tables_;
};

// The one list; created on first use and never replaced.
topentables &opentables();
