// Undo history of a document or window and the compound undo item.
#pragma once

#include "foundation/objects.h"

#include <cstdint>

// An action that has been performed and can revert and repeat itself.
class tundoitem : public tbaseobj
{
  public:
    virtual void redo() = 0;
    virtual void undo() = 0;
};

// Bounded list of undo items that owns them. Items 0..cursor can be undone
// (the last first), items cursor + 1..count - 1 redone (the first first).
// Only tundoitem objects may be stored, through add.
class tundohistory : public tcollection
{
  public:
    static constexpr int32_t unlimited = maxcollectionsize;

    // A capacity of 0 means unlimited.
    explicit tundohistory(int32_t capacity);

    // The item has already been performed. Drops the redo tail and, while the
    // history is full, the oldest items; returns the item's index (the cursor).
    int32_t add(tundoitem *item);
    // A failure inside an item passes on; undo moves the cursor only after the
    // item has run, redo before.
    bool undo();
    bool redo();
    // Something can be undone while cursor() >= 0.
    bool canredo() const { return cursor_ < count() - 1; }
    void clear();
    // Takes effect at the next add. The parameter type differs from the
    // collection's virtual setcapacity on purpose: this one hides it for users
    // of the history, while the collection keeps growing its array through its own.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Woverloaded-virtual"
#endif
    void setcapacity(int64_t capacity);
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
    void dropoldest();

    int32_t cursor() const { return cursor_; }
    int32_t capacity() const { return capacity_; }

  protected:
    // For histories that step through their items themselves; -1..count - 1,
    // else "collection error".
    void setcursor(int32_t cursor);

  private:
    int32_t cursor_ = -1;
    int32_t capacity_ = 0;
};

// One undoable action made of several performed ones; owns them.
class tundogroup : public tundoitem
{
  public:
    explicit tundogroup(int32_t limit) : entries_(limit, 200) {}

    void redo() override;
    void undo() override;
    void add(tundoitem *item) { entries_.insert(item); }

    const tcollection &entries() const { return entries_; }

  private:
    tcollection entries_;
};
