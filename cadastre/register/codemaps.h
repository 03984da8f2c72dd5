// What the cadastral exchange reader needs of the register while it reads:
// maps from the codes a file uses to the codes the district's tables store,
// and the ownership kinds of version 1.00 files.
#pragma once

#include "foundation/objects.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cadreg
{

// A code of the file and the code stored for it, each at most 10 characters.
class tcodepair : public tbaseobj
{
  public:
    static constexpr size_t capacity = 10;
    tcodepair(std::string_view filecode, std::string_view stored)
        : filecode(filecode.substr(0, capacity)), stored(stored.substr(0, capacity))
    {
    }
    std::string filecode, stored;
};

// Pairs ordered by the file's code, byte by byte; a second pair of the same
// file's code is not added.
class tcodemap : public tsortedcollection
{
  public:
    tcodemap() : tsortedcollection(100, 100) {}
    // False when the file's code is already there.
    bool add(std::string_view filecode, std::string_view stored);
    std::optional<std::string> find(std::string_view filecode) const;
    int32_t compare(const void *key1, const void *key2) const override;
    const void *itemkey(tbaseobj *item) const override { return &static_cast<tcodepair *>(item)->filecode; }
};

class tnumpair : public tbaseobj
{
  public:
    tnumpair(int64_t filecode, int64_t stored) : filecode(filecode), stored(stored) {}
    int64_t filecode = 0, stored = 0;
};

class tnummap : public tsortedcollection
{
  public:
    tnummap() : tsortedcollection(100, 100) {}
    bool add(int64_t filecode, int64_t stored);
    std::optional<int64_t> find(int64_t filecode) const;
    int32_t compare(const void *key1, const void *key2) const override;
    const void *itemkey(tbaseobj *item) const override { return &static_cast<tnumpair *>(item)->filecode; }
};

// The stored ownership kind of a version 1.00 file's kind.
int32_t vidsfromv1(int32_t kind);

} // namespace cadreg
