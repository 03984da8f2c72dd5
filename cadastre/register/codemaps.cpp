// Code maps of the exchange reader and the version 1.00 ownership kinds.
#include "cadastre/register/codemaps.h"

#include <array>

namespace cadreg
{

// The pair belongs to the collection once insert accepts it. A negative result means it was
// refused, so it is deleted here and the caller gets false.
bool tcodemap::add(std::string_view filecode, std::string_view stored)
{
    auto *pair = new tcodepair(filecode, stored);
    if (insert(pair) < 0) {
        delete pair;
        return false;
    }
    return true;
}

std::optional<std::string> tcodemap::find(std::string_view filecode) const
{
    // The code is cut to the pair's capacity before the search, so a longer one is looked up by
    // its beginning.
    const std::string key(filecode.substr(0, tcodepair::capacity));
    int32_t index = 0;
    if (!search(&key, index))
        return std::nullopt;
    return at<tcodepair>(index)->stored;
}

// Both pointers must address std::string objects, which is why find passes the address of a string
// and not of the view.
int32_t tcodemap::compare(const void *key1, const void *key2) const
{
    const int c = static_cast<const std::string *>(key1)->compare(*static_cast<const std::string *>(key2));
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

bool tnummap::add(int64_t filecode, int64_t stored)
{
    auto *pair = new tnumpair(filecode, stored);
    if (insert(pair) < 0) {
        delete pair;
        return false;
    }
    return true;
}

std::optional<int64_t> tnummap::find(int64_t filecode) const
{
    int32_t index = 0;
    if (!search(&filecode, index))
        return std::nullopt;
    return at<tnumpair>(index)->stored;
}

int32_t tnummap::compare(const void *key1, const void *key2) const
{
    const int64_t a = *static_cast<const int64_t *>(key1), b = *static_cast<const int64_t *>(key2);
    // Compared rather than subtracted, since a 64-bit difference could overflow or lose its sign
    // in the 32-bit result.
    return a < b ? -1 : a > b ? 1 : 0;
}

// Kinds 0 to 11 index the table: 3 gives 0, while 6 and 7 both give 7, so the mapping can't be
// reversed. Outside it, 99 gives 8 and other values, negative ones included, give 2.
int32_t vidsfromv1(int32_t kind)
{
    static constexpr std::array<int32_t, 12> stored = {5, 9, 1, 0, 4, 2, 7, 7, 5, 5, 3, 6};
    if (kind >= 0 && kind < int32_t(stored.size()))
        return stored[size_t(kind)];
    return kind == 99 ? 8 : 2;
}

} // namespace cadreg
