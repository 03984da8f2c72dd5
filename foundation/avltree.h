// Height-balanced search tree of object references in memory, ordered by the
// comparison of a concrete tree type.
#pragma once

#include "foundation/objects.h"

#include <cstdint>
#include <memory>

struct tavlnode {
    std::unique_ptr<tavlnode> left;  // smaller keys
    std::unique_ptr<tavlnode> right; // greater keys
    tbaseobj *item = nullptr;
    int8_t balance = 0; // height(right) - height(left): -1, 0 or +1
};

// Owns its items by default: an insert that meets an equal key disposes the
// newcomer, and done() disposes every item, both through disposeitem.
//
// The destructor runs done() with this type's disposeitem (it frees the items).
// A type that replaces disposeitem (a tree that does not own its items) must
// call done() in its own destructor, as the collections do: by the time the
// base destructor runs, the derived disposeitem is no longer reachable.
class tavltree : public tbaseobj
{
  public:
    tavltree() = default;
    ~tavltree() override;

    // Exactly -1 (key before the item), 0 or 1. On insertion the key is the new
    // item itself, a const tbaseobj *. Any other result raises "collection
    // error": it is a defect of the tree type and cannot be taken as a direction.
    virtual int32_t compare(const void *key, const tbaseobj *item) const = 0;
    virtual void disposeitem(tbaseobj *item);

    // Frees every node bottom-up, handing each item to disposeitem; the tree is
    // empty afterwards and may be filled again.
    void done();

    // False (item unchanged) when the key is absent.
    bool search(const void *key, tbaseobj *&item) const;

    // The tree takes the item: it returns the reference now stored under the
    // item's key, which is the stored one when the key existed (the newcomer is
    // then disposed). When insertion fails the item is disposed before the
    // error passes on. Inserting an item that is already stored returns it.
    tbaseobj *insert(tbaseobj *item);

    // Re-sorts after the keys of stored items have changed: items are inserted
    // anew in pre-order of the old tree, so of items that now compare equal the
    // first met is kept and the others are disposed.
    void rebuild();

    const tavlnode *root() const { return root_.get(); }

  private:
    using nodeptr = std::unique_ptr<tavlnode>;

    int32_t direction(const void *key, const tbaseobj *item) const;
    bool insertnode(nodeptr &p, tbaseobj *item, tbaseobj *&stored);
    void reinsert(nodeptr &n);
    void disposenodes(nodeptr &n);

    nodeptr root_;
};
