// A user of the program for the length of a test: the XDG settings and data
// folders point into a temporary folder of its own, and the earlier ones come
// back when it goes. Two of them in turn are two users of one machine.
#pragma once

#include "tests/support/tempdir.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace kvtest
{

class tuserhome
{
  public:
    tuserhome() : root_("kv_user")
    {
        save("XDG_CONFIG_HOME", oldconfig_);
        save("XDG_DATA_HOME", olddata_);
        enter();
    }
    ~tuserhome()
    {
        restore("XDG_CONFIG_HOME", oldconfig_);
        restore("XDG_DATA_HOME", olddata_);
    }
    tuserhome(const tuserhome &) = delete;
    tuserhome &operator=(const tuserhome &) = delete;

    // Makes this the current user (another tuserhome may have taken over).
    void enter() const
    {
        ::setenv("XDG_CONFIG_HOME", (root_.path() / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root_.path() / "data").c_str(), 1);
    }
    // The program's folders of this user.
    std::filesystem::path config() const { return root_.path() / "config" / "kvellorn"; }
    std::filesystem::path data() const { return root_.path() / "data" / "kvellorn"; }

  private:
    static void save(const char *name, std::optional<std::string> &value)
    {
        if (const char *v = std::getenv(name))
            value = v;
    }
    static void restore(const char *name, const std::optional<std::string> &value)
    {
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }

    ttempdir root_;
    std::optional<std::string> oldconfig_, olddata_;
};

} // namespace kvtest
