// Linked into every test program: the settings, registers and logs that the
// program keeps in the user's own folders go to a temporary folder of the test
// process, never into the home folder of whoever runs the suite. Temporary
// files go to a folder of the process too, so that programs running side by
// side never see each other's. Programs the tests start inherit the same folders.
#include "tests/support/tempdir.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace
{

class tuserfolders
{
  public:
    tuserfolders() : root_(kvtest::uniquetempdir("kv_userhome"))
    {
        ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
        std::error_code ec;
        std::filesystem::create_directories(root_ / "tmp", ec);
        if (!ec)
            ::setenv("TMPDIR", (root_ / "tmp").c_str(), 1);
    }
    ~tuserfolders()
    {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

  private:
    std::filesystem::path root_;
};

const tuserfolders folders;

} // namespace
