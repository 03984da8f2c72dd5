// Shared by the tests of the project tables: a fresh temporary folder per test,
// a scripted asker that records the messages, and a look at the files written.
#pragma once

#include "foundation/ask.h"
#include "foundation/files.h"
#include "foundation/gobject.h"
#include "foundation/utils.h"
#include "platform/db/dbf.h"
#include "project/tables/dbfile.h"
#include "tests/support/tempdir.h"
#include "tests/support/userhome.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <linux/fs.h>
#include <memory>
#include <string>
#include <string_view>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace projecttest
{

namespace fs = std::filesystem;

inline std::string readfile(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writefile(const fs::path &p, std::string_view bytes)
{
    std::ofstream out(p, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// The columns of a table file in the notation "OTDEL C5, H N5.1".
inline std::string layout(const db::Table &t)
{
    std::string out;
    for (const db::Field &f : t.fields()) {
        out.append(out.empty() ? "" : ", ").append(f.name).append(" ").push_back(char(f.type));
        out.append(std::to_string(f.width));
        if (f.decimals)
            out.append(".").append(std::to_string(f.decimals));
    }
    return out;
}

// A file this process cannot write for as long as the object lives: without
// the write right, or, for root (whom rights do not stop), kept immutable by
// the file system. made() is false where neither can be done.
class tunwritable
{
  public:
    explicit tunwritable(fs::path file) : file_(std::move(file))
    {
        if (::geteuid() != 0)
            made_ = ::chmod(file_.c_str(), 0444) == 0;
        else
            made_ = immutable(true);
        // The proof: an open for writing is refused.
        if (const int fd = made_ ? ::open(file_.c_str(), O_WRONLY) : -1; fd >= 0) {
            ::close(fd);
            made_ = false;
        }
    }
    ~tunwritable()
    {
        if (::geteuid() != 0)
            ::chmod(file_.c_str(), 0644);
        else
            immutable(false);
    }
    tunwritable(const tunwritable &) = delete;
    tunwritable &operator=(const tunwritable &) = delete;
    bool made() const { return made_; }

  private:
    bool immutable(bool on) const
    {
        const int fd = ::open(file_.c_str(), O_RDONLY);
        if (fd < 0)
            return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
            ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return ok;
    }

    fs::path file_;
    bool made_ = false;
};

// Each test works in a folder of its own, named by suite, process and test,
// and removed at the end after the tables left open are closed.
class tempfoldertest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        dir = kvtest::uniquetempdir("kv_project");
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        opentables().done();
        fs::remove_all(dir);
    }

    std::string at(std::string_view name) const { return (dir / name).string(); }
    // The file as another program sees it.
    std::unique_ptr<db::Table> peek(std::string_view name) const
    {
        auto t = std::make_unique<db::Table>(dir / name, db::Table::Mode::readonly);
        t->first();
        return t;
    }
    // The text of message i, "(none)" when fewer were shown.
    std::string message(size_t i = 0) const
    {
        return i < asker.asked().size() ? asker.asked()[i].text : std::string("(none)");
    }

    fs::path dir;
    tscriptedasker asker;
    taskerscope scope{&asker};
};

// The temporary folder is the work folder; the earlier one and the program
// folder come back at the end. The register tables are the test's user's own.
class workfoldertest : public tempfoldertest
{
  protected:
    // The folder of the register tables.
    fs::path registerdir() const { return user.data(); }

    void SetUp() override
    {
        tempfoldertest::SetUp();
        oldfolder = enginevars().workfolder;
        enginevars().workfolder = enginepath(dir) + "/";
    }
    void TearDown() override
    {
        enginevars().workfolder = oldfolder;
        setprogramfolder({});
        tempfoldertest::TearDown();
    }

    std::string oldfolder;
    kvtest::tuserhome user;
};

} // namespace projecttest
