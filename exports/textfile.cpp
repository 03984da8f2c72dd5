// Export files written aside and put in place when whole.
#include "exports/textfile.h"

#include "foundation/objects.h"

#include <cerrno>
#include <cstring>

namespace exports
{

namespace
{
[[noreturn]] void failed(const std::filesystem::path &file)
{
    throw tgeneralerror(file.string() + ": " + std::strerror(errno));
}
} // namespace

ttextfile::ttextfile(const std::filesystem::path &target) : target_(target), aside_(target)
{
    aside_ += ".tmp~";
    out_.open(aside_, std::ios::binary | std::ios::trunc);
    if (!out_)
        failed(target_);
    // write() appends before it compares the size with piece, so the buffer can pass 1048576
    // bytes; the extra quarter lets an overshoot of up to 262144 bytes fit without a reallocation.
    buffer_.reserve(piece + piece / 4);
}

ttextfile::~ttextfile()
{
    if (done_)
        return;
    // Closed before the removal, because Windows does not delete a file that is still open.
    out_.close();
    std::error_code ignored;
    std::filesystem::remove(aside_, ignored);
}

void ttextfile::drain()
{
    out_.write(buffer_.data(), std::streamsize(buffer_.size()));
    if (!out_)
        failed(target_);
    buffer_.clear();
}

void ttextfile::commit()
{
    drain();
    // Closing flushes what the stream still holds, so its state is tested again before the rename
    // can replace the target.
    out_.close();
    if (!out_)
        failed(target_);
    std::error_code ec;
    std::filesystem::rename(aside_, target_, ec);
    if (ec)
        throw tgeneralerror(target_.string() + ": " + ec.message());
    done_ = true;
}

} // namespace exports
