#include "foundation/undo.h"

#include <algorithm>

tundohistory::tundohistory(int32_t capacity) : tcollection(10, 10)
{
    setcapacity(capacity);
}

int32_t tundohistory::add(tundoitem *item)
{
    for (int32_t i = count() - 1; i > cursor_; --i)
        disposeat(i);
    // A capacity below 1 still keeps the new item rather than looping forever.
    while (count() > 0 && count() >= capacity_)
        dropoldest();
    cursor_ = insert(item);
    return cursor_;
}

bool tundohistory::undo()
{
    if (cursor_ < 0)
        return false;
    at<tundoitem>(cursor_)->undo();
    --cursor_;
    return true;
}

bool tundohistory::redo()
{
    if (!canredo())
        return false;
    ++cursor_;
    at<tundoitem>(cursor_)->redo();
    return true;
}

void tundohistory::clear()
{
    for (int32_t i = count() - 1; i >= 0; --i)
        disposeat(i);
    cursor_ = -1;
}

void tundohistory::setcapacity(int64_t capacity)
{
    capacity_ =
        capacity == 0 ? unlimited : static_cast<int32_t>(std::clamp<int64_t>(capacity, INT32_MIN, unlimited));
}

void tundohistory::dropoldest()
{
    if (count() == 0)
        return;
    disposeat(0);
    // The cursor follows its item down; when that was item 0 nothing is left
    // to undo. Leaving it in place would count an undone item as performed.
    if (cursor_ >= 0)
        --cursor_;
}

void tundohistory::setcursor(int32_t cursor)
{
    if (cursor < -1 || cursor >= count())
        collectionerror();
    cursor_ = cursor;
}

void tundogroup::redo()
{
    for (int32_t i = 0; i < entries_.count(); ++i)
        entries_.at<tundoitem>(i)->redo();
}

void tundogroup::undo()
{
    for (int32_t i = entries_.count() - 1; i >= 0; --i)
        entries_.at<tundoitem>(i)->undo();
}
