// A text file of an export written beside its target in pieces of about a
// megabyte through one buffer, and put in place of the target only when the
// whole file was written: a failure leaves the target as it was and no piece
// of the new file behind.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace exports
{

class ttextfile
{
  public:
    // Opens the file aside; raises tgeneralerror with the reason when it
    // cannot be made.
    explicit ttextfile(const std::filesystem::path &target);
    // Without commit the file aside is removed.
    ~ttextfile();
    ttextfile(const ttextfile &) = delete;
    ttextfile &operator=(const ttextfile &) = delete;

    void write(std::string_view text)
    {
        buffer_ += text;
        if (buffer_.size() >= piece)
            drain();
    }
    // The rest written and the file renamed over the target; raises
    // tgeneralerror with the reason on a failure.
    void commit();

  private:
    static constexpr size_t piece = 1 << 20;
    void drain();

    std::filesystem::path target_, aside_;
    std::ofstream out_;
    std::string buffer_;
    bool done_ = false;
};

} // namespace exports
