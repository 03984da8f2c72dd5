#include "project/tables/dbfile.h"

#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/numtext.h"
#include "foundation/progress.h"
#include "foundation/pump.h"
#include "foundation/strutil.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace
{

// A repair that does not cure its error is retried on the next pass; after
// this many passes the open gives up and the object stays closed.
constexpr int maxrepairpasses = 4;
// Attempts to move an old copy out of the way during a restructure.
constexpr int maxrenameattempts = 3;

bool exists(const std::string &engine)
{
    std::error_code ec;
    return fs::is_regular_file(findfile(engine), ec);
}

// Deletes a file whose name matches case-insensitively; true when one went.
bool removefile(const std::string &engine)
{
    std::error_code ec;
    fs::path p = findfile(engine);
    return fs::is_regular_file(p, ec) && fs::remove(p, ec);
}

// The runs under way, and the tables said to be refused since the outermost began.
int runs = 0;
std::set<std::string> &refusedtables()
{
    static std::set<std::string> tables;
    return tables;
}

} // namespace

void createdbf(const std::string &folder, const std::string &name, std::span<const tdefrec> definition)
{
    try {
        db::Table::create(nativepath(folder + name + ".dbf"), definition);
    } catch (const std::exception &e) {
        std::string m = e.what();
        m.append(" ").append(folder).append(name);
        showmsg(m);
    }
}

// ---- topentables

topentables &opentables()
{
    static topentables list;
    return list;
}

void topentables::add(tdbfile *table)
{
    if (std::find(tables_.begin(), tables_.end(), table) == tables_.end())
        tables_.push_back(table);
}

void topentables::touch(tdbfile *table)
{
    auto it = std::find(tables_.begin(), tables_.end(), table);
    if (it != tables_.end())
        std::rotate(it, it + 1, tables_.end());
}

void topentables::remove(tdbfile *table)
{
    auto it = std::find(tables_.begin(), tables_.end(), table);
    if (it != tables_.end())
        tables_.erase(it);
}

void topentables::makeroom(int n)
{
    while (!tables_.empty() && n + count() > limit)
        tables_.front()->close();
}

void topentables::done()
{
    while (!tables_.empty())
        tables_.back()->close();
}

// ---- tdbfile

tdbfile::tdbfile(const std::string &filename, std::vector<std::string> indexexpressions)
    : tdbfile(filename, std::move(indexexpressions), deferopen{})
{
    start();
}

tdbfile::tdbfile(const std::string &filename, std::vector<std::string> indexexpressions, deferopen)
    : filename_(filename), expressions_(std::move(indexexpressions))
{
    // The name comes without its extension and may hold dots of its own
    // ("AB.2er"): only the folder is split off.
    const size_t cut = filename_.find_last_of("\\/");
    folder_ = cut == std::string::npos ? std::string() : filename_.substr(0, cut + 1);
    name_ = cut == std::string::npos ? filename_ : filename_.substr(cut + 1);
    for (size_t i = 0; i < expressions_.size(); ++i) {
        tags_.push_back(expressions_[i]);
        std::string stale = folder_ + name_;
        if (i > 0)
            stale += std::to_string(i + 1);
        stale_.push_back(stale + ".ntx");
    }
}

void tdbfile::start()
{
    dropstaleindexes();
    open();
}

tdbfile::~tdbfile()
{
    opentables().remove(this);
}

ttablerun::ttablerun()
{
    ++runs;
}

ttablerun::~ttablerun()
{
    if (--runs == 0)
        refusedtables().clear();
}

bool ttablerun::anyrefused()
{
    return runs > 0 && !refusedtables().empty();
}

std::filesystem::path tdbfile::nativefolder() const
{
    return nativepath(folder_.empty() ? std::string(".") : folder_);
}

std::string tdbfile::dbfpath() const
{
    return filename_ + ".DBF";
}

void tdbfile::dropstaleindexes()
{
    // Every table open looks for them: the folder is read once for all.
    std::vector<std::string> names;
    for (const auto &stale : stale_)
        names.push_back(stale.substr(folder_.size()));
    bool any = false;
    std::error_code ec;
    for (const fs::path &p : findfiles(folder_, names))
        any = (fs::is_regular_file(p, ec) && fs::remove(p, ec)) || any;
    if (any)
        removefile(folder_ + name_ + ".mdx");
}

void tdbfile::clearindexflag()
{
    db::Table::writeheaderbyte(findfile(dbfpath()), db::productionindexoffset, 0);
}

void tdbfile::setlanguagedriver()
{
    table_.reset();
    removefile(filename_ + ".MDX");
    try {
        db::Table::writeheaderbyte(findfile(dbfpath()), db::languagedriveroffset, db::bulgariandriver);
    } catch (const db::Error &) {
        // A table we may not write keeps its driver; it still opens.
    }
}

bool tdbfile::createfrom(std::span<const tdefrec> definition)
{
    try {
        db::Table::create(nativepath(folder_ + name_ + ".dbf"), definition);
    } catch (const db::Error &e) {
        if (e.code() == db::Error::Code::io)
            reportunwritable();
        else
            showmsg(std::string(e.what()) + ' ' + folder_ + name_);
        return false;
    }
    return exists(dbfpath());
}

void tdbfile::reportunwritable()
{
    if (writefailed_)
        return;
    writefailed_ = true;
    if (runs > 0 && !refusedtables().insert(cp1251::uppercase(filename_)).second)
        return;
    showmsg(std::string("Таблицата "_w) + name_ + ".dbf" + std::string(" не може да се записва в папка "_w) +
            (folder_.empty() ? std::string(".") : folder_));
}

void tdbfile::showerror(std::string_view message)
{
    // A folder or file that cannot be written refuses every row alike: one
    // message for the table, not one a row.
    if (table_ && table_->writerefused())
        reportunwritable();
    else
        showmsg(message);
}

bool tdbfile::OpenTableRepairing()
{
    // A table that could not be created is not tried again on every row.
    if (!exists(dbfpath()) && (writefailed_ || !createtable()))
        return false;
    opentables().makeroom(1);
    for (int pass = 0; pass < maxrepairpasses; ++pass) {
        try {
            auto mode = readonlyopen_ ? db::Table::Mode::readonly : db::Table::Mode::readwrite;
            try {
                table_ = std::make_unique<db::Table>(nativepath(dbfpath()), mode);
                ++generation_;
            } catch (const db::Error &e) {
                if (e.code() != db::Error::Code::readonly)
                    throw;
                table_ = std::make_unique<db::Table>(nativepath(dbfpath()), db::Table::Mode::readonly);
                ++generation_;
            }
            // The header announces a production index; we keep our indexes in
            // memory and never update one, so a writable table loses the flag
            // and the index file, which would otherwise go stale.
            if (table_->productionindex() && !table_->readonly()) {
                table_.reset();
                removefile(filename_ + ".MDX");
                clearindexflag();
                continue;
            }
            return true;
        } catch (const db::Error &e) {
            table_.reset();
            if (e.code() != db::Error::Code::notfound)
                throw;
            if (writefailed_ || !createtable())
                return false;
        }
    }
    table_.reset();
    return false;
}

void tdbfile::makesuretags()
{
    for (const auto &tag : tags_) {
        try {
            table_->setindex(tag);
        } catch (const db::Error &) {
            try {
                table_->addindex(tag);
            } catch (const db::Error &) {
                // The table stays usable without this tag.
            }
        }
    }
    if (!tags_.empty()) {
        try {
            table_->setindex(tags_.front());
        } catch (const db::Error &) {
        }
    }
}

void tdbfile::open()
{
    open_ = false;
    table_.reset();
    if (!OpenTableRepairing())
        return;
    open_ = true;
    checkstructure();
    // A table opened only for reading is not written to, not even its driver byte.
    if (table_ && !table_->readonly() && table_->languagedriver() != db::bulgariandriver) {
        setlanguagedriver();
        if (!OpenTableRepairing())
            return;
        open_ = true;
    }
    if (!table_) {
        open_ = false;
        return;
    }
    makesuretags();
    bindfields();
    open_ = true;
    opentables().add(this);
}

bool tdbfile::isactive()
{
    if (!open_)
        open();
    open_ = table_ != nullptr;
    return open_;
}

bool tdbfile::isopen()
{
    isactive();
    return open_;
}

void tdbfile::flush()
{
    if (table_)
        try {
            table_->flush();
        } catch (const std::exception &e) {
            if (table_->writerefused())
                reportunwritable();
            else
                showmsg(std::string(e.what()) + ' ' + filename_);
        }
}

void tdbfile::closetable()
{
    // The last rows and the record count reach the file here; a failure is
    // said, not lost with the table.
    flush();
    table_.reset();
}

void tdbfile::close()
{
    closetable();
    open_ = false;
    opentables().remove(this);
}

void tdbfile::erase()
{
    close();
    removefile(filename_ + ".dbf");
    removefile(filename_ + ".Mdx");
}

void tdbfile::zap()
{
    try {
        // A table the open-table limit closed is opened again to be emptied.
        if (isactive() && table_)
            table_->zap();
    } catch (const std::exception &) {
    }
}

void tdbfile::reopen(db::Table::Mode mode)
{
    std::string index = table_->indexname();
    table_.reset();
    table_ = std::make_unique<db::Table>(nativepath(dbfpath()), mode);
    ++generation_;
    makesuretags();
    if (!index.empty()) {
        try {
            table_->setindex(index);
        } catch (const db::Error &) {
        }
    }
    bindfields();
}

void tdbfile::reindex()
{
    if (!open_ || !table_)
        return;
    // Our indexes live in memory: reading the file again rebuilds every tag.
    reopen(table_->readonly() ? db::Table::Mode::readonly : db::Table::Mode::readwrite);
}

void tdbfile::pack()
{
    if (!open_ || !table_ || table_->readonly())
        return;
    table_->pack();
    bindfields();
}

bool tdbfile::restructure()
{
    close();
    std::string p = name_.substr(0, std::min<size_t>(5, name_.size()));
    std::string up = folder_ + p + "up";
    // The name the file has on disk, letter case included, for putting it back.
    const std::filesystem::path original = findfile(dbfpath());
    for (int attempt = 0;; ++attempt) {
        try {
            db::Table::rename(original, nativepath(up + ".dbf"));
            break;
        } catch (const db::Error &e) {
            if (e.code() != db::Error::Code::exists || attempt + 1 >= maxrenameattempts)
                throw;
            removefile(up + ".dbf");
            removefile(up + ".MDX");
        }
    }
    if (!createtable()) {
        // Without a definition the old rows go back where they were.
        db::Table::rename(findfile(up + ".dbf"), original);
        return false;
    }
    try {
        db::Table fresh(nativepath(dbfpath()));
        db::Table old(findfile(up + ".dbf"), db::Table::Mode::readonly);
        fresh.appendfrom(old);
    } catch (...) {
        // A row the new structure cannot take: the old table goes back whole
        // rather than stay half copied under the new structure.
        std::error_code ignored;
        std::filesystem::remove(findfile(dbfpath()), ignored);
        db::Table::rename(findfile(up + ".dbf"), original);
        throw;
    }
    if (!OpenTableRepairing())
        return false; // the old rows stay in the up copy
    open_ = true;
    makesuretags();
    bindfields();
    opentables().add(this);
    removefile(up + ".dbf");
    removefile(up + ".MDX");
    return true;
}

bool tdbfile::isreadonly()
{
    return !isactive() || table_->readonly();
}

bool tdbfile::isempty()
{
    return isopen() && table_->recordcount() == 0;
}

int tdbfile::recordcount()
{
    return isactive() ? table_->recordcount() : 0;
}

void tdbfile::touch()
{
    if (open_)
        opentables().touch(this);
}

int32_t tdbfile::keyvalue(std::string_view key) const
{
    return vallong(key);
}

void tdbfile::testrecords(tprogress *progress)
{
    if (!isactive() || table_->readonly())
        return;
    db::Table &t = *table_;
    if (progress) {
        progress->setrange(t.recordcount());
        std::string caption{"Тест "_w};
        caption.append(name_).append(" ").append(std::to_string(t.recordcount())).append(" записа."_w);
        progress->setcaption(caption);
    }
    std::string index = t.indexname();
    t.setindex("");
    const auto &fields = t.fields();
    for (t.first(); !t.eof(); t.next()) {
        if (progress)
            progress->stepit();
        pumpmessages();
        for (int f = 0; f < int(fields.size()); ++f) {
            bool bad = false;
            try {
                switch (fields[size_t(f)].type) {
                case db::FieldType::Character:
                    (void)t.asstring(f);
                    break;
                case db::FieldType::Numeric:
                case db::FieldType::Float:
                    bad = t.isnull(f);
                    if (!bad)
                        (void)t.asfloat(f);
                    break;
                case db::FieldType::Date:
                    (void)t.asdate(f);
                    break;
                default:
                    continue;
                }
            } catch (const db::Error &) {
                bad = true;
            }
            if (!bad)
                continue;
            t.edit();
            if (fields[size_t(f)].type == db::FieldType::Numeric ||
                fields[size_t(f)].type == db::FieldType::Float)
                t.setinteger(f, 0);
            else
                t.clear(f);
            t.post();
        }
    }
    t.setindex(index);
}
