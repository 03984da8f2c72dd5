/*
 * Stores object references in a pointer array, with range checks and shifting in the index-based
 * methods that insert, remove and pop build on. Slots from count_ up to limit_ are spare. Items
 * are freed through the virtual disposeitem, called by disposeat and disposeall; removeat, remove
 * and pop just drop the reference. The sorted variant finds a position by binary search, then
 * stores through the same insertat.
 */
#include "foundation/objects.h"

#include <algorithm>

void collectionerror()
{
    throw tgeneralerror("collection error");
}

tcollection::tcollection(int32_t limit, int32_t delta) : delta_(delta)
{
    tcollection::setcapacity(limit);
}

tcollection::~tcollection()
{
    disposeall();
}

void tcollection::disposeitem(tbaseobj *item)
{
    tbaseobj::free(item);
}

int32_t tcollection::indexof(tbaseobj *item)
{
    for (int32_t i = 0; i < count_; ++i)
        if (items_[i] == item)
            return i;
    return -1;
}

int32_t tcollection::insert(tbaseobj *item)
{
    int32_t index = count_;
    insertat(index, item);
    return index;
}

void tcollection::setcapacity(int32_t newlimit)
{
    // Capacity never falls below count_, so no stored item is lost: asking for 3 with 5 items
    // gives 5.
    newlimit = std::clamp(newlimit, count_, maxcollectionsize);
    if (newlimit == limit_)
        return;
    if (newlimit == 0) {
        items_.reset();
    } else {
        auto grown = std::make_unique<tbaseobj *[]>(static_cast<size_t>(newlimit));
        std::copy_n(items_.get(), count_, grown.get());
        items_ = std::move(grown);
    }
    limit_ = newlimit;
}

tbaseobj *tcollection::item(int32_t index) const
{
    if (index < 0 || index >= count_)
        collectionerror();
    return items_[index];
}

void tcollection::removeat(int32_t index)
{
    if (index < 0 || index >= count_)
        collectionerror();
    std::copy(items_.get() + index + 1, items_.get() + count_, items_.get() + index);
    --count_;
}

void tcollection::disposeat(int32_t index)
{
    tbaseobj *it = item(index);
    // Taken out first, so disposeitem runs when the collection no longer holds the item.
    removeat(index);
    disposeitem(it);
}

void tcollection::insertat(int32_t index, tbaseobj *item)
{
    if (index < 0 || index > count_)
        collectionerror();
    if (count_ >= limit_) {
        setcapacity(limit_ + delta_);
        // A delta of 0, or the size limit reached: the array cannot grow.
        if (count_ >= limit_)
            collectionerror();
    }
    // Copied from the end because source and target overlap; inserting at count_ moves nothing.
    std::copy_backward(items_.get() + index, items_.get() + count_, items_.get() + count_ + 1);
    items_[index] = item;
    ++count_;
}

void tcollection::replaceat(int32_t index, tbaseobj *item)
{
    if (index < 0 || index >= count_)
        collectionerror();
    // The item replaced here is not disposed.
    items_[index] = item;
}

void tcollection::remove(tbaseobj *item)
{
    int32_t index = indexof(item);
    if (index >= 0)
        removeat(index);
}

void tcollection::disposeall()
{
    for (int32_t i = 0; i < count_; ++i)
        disposeitem(items_[i]);
    count_ = 0;
}

bool tsortedcollection::search(const void *key, int32_t &index) const
{
    int32_t lo = 0;
    int32_t hi = count() - 1;
    bool found = false;
    while (lo <= hi) {
        int32_t mid = lo + (hi - lo) / 2;
        int32_t c = compare(itemkey(item(mid)), key);
        if (c < 0) {
            lo = mid + 1;
        } else {
            // With duplicates a match keeps narrowing leftwards: for key 20 in 10, 20, 20, 30 the
            // match at 1 sets hi to 0, then 10 sets lo to 1, the first 20. Without them lo = mid
            // ends the loop at once.
            hi = mid - 1;
            if (c == 0) {
                found = true;
                if (!duplicates)
                    lo = mid;
            }
        }
    }
    index = lo;
    return found;
}

int32_t tsortedcollection::indexof(tbaseobj *item)
{
    int32_t index;
    if (!search(itemkey(item), index))
        return -1;
    if (!duplicates)
        return index;
    // Equal keys are neighbours, so the scan starts at the first and compares pointers to find
    // this very object.
    for (; index < count(); ++index)
        if (this->item(index) == item)
            return index;
    return -1;
}

int32_t tsortedcollection::insert(tbaseobj *item)
{
    int32_t index;
    if (search(itemkey(item), index) && !duplicates)
        return -1;
    insertat(index, item);
    return index;
}

tbaseobj *tstack::pop()
{
    if (count() == 0)
        return nullptr;
    tbaseobj *top = item(count() - 1);
    removeat(count() - 1);
    return top;
}
