// A folder of its own in the system's temporary folder, for a test or a fuzz
// run: two runs of the suite at once never meet in one.
#pragma once

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace kvtest
{

// <temp>/<prefix>_XXXXXX made by mkdtemp; the folder exists on return and is
// the caller's to remove.
inline std::filesystem::path uniquetempdir(std::string_view prefix)
{
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(prefix) + "_XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        throw std::filesystem::filesystem_error("mkdtemp", pattern,
                                                std::error_code(errno, std::generic_category()));
    return pattern;
}

// The same folder, removed with what it holds when the object goes.
class ttempdir
{
  public:
    explicit ttempdir(std::string_view prefix) : path_(uniquetempdir(prefix)) {}
    ~ttempdir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ttempdir(const ttempdir &) = delete;
    ttempdir &operator=(const ttempdir &) = delete;

    const std::filesystem::path &path() const { return path_; }

  private:
    std::filesystem::path path_;
};

} // namespace kvtest
