// Append-only arrays of fixed-size records kept in equal pages, so that a
// record never moves once stored, and an AVL tree whose nodes are such records.
#pragma once

#include "foundation/objects.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Every live array is entered in a process-wide registry; at process end the
// pages of whatever is still registered are freed, last registered first.
class tpagedarray : public tbaseobj
{
  public:
    static constexpr int32_t defaultpagelimit = 100000;
    static constexpr size_t namecapacity = 10;

    // A record size outside 1..page size raises "collection error".
    tpagedarray(uint16_t pagesize, int32_t recsize, std::string_view name);
    // The variant with a chain of released records for reuse. The chain link
    // lives in a record's first 4 bytes, so a smaller record gives no array.
    static std::unique_ptr<tpagedarray> initfree(uint16_t pagesize, int32_t recsize, std::string_view name);
    ~tpagedarray() override;

    // An index outside 0..count-1 raises "collection error".
    void get(int32_t index, void *buffer) const;
    void *getptr(int32_t index)
    {
        checkindex(index);
        return recordat(index);
    }
    const void *getptr(int32_t index) const
    {
        checkindex(index);
        return recordat(index);
    }
    // An index outside 0..count-1 is ignored.
    void put(int32_t index, const void *buffer);
    // Returns the new record's index.
    int32_t append(const void *buffer);

    // Chain variant only: reuses the most recently released record, else
    // appends.
    int32_t alloc(const void *buffer);
    // Chain variant only; an index outside 0..count-1 is ignored. Only the
    // first 4 bytes of the record are overwritten.
    void release(int32_t index);

    int32_t count() const { return count_; }
    int32_t recsize() const { return recsize_; }
    int32_t recsperpage() const { return recsperpage_; }
    int32_t pagelimit() const { return pagelimit_; }
    uint16_t pagesize() const { return pagesize_; }
    int32_t pagecount() const { return static_cast<int32_t>(pages_.size()); }
    const std::string &name() const { return name_; }
    bool chained() const { return chained_; }
    int32_t freehead() const { return freehead_; }

    // Number of arrays alive in the process.
    static int32_t registrycount();

  private:
    friend class tpagedavltree;
    friend struct tpagedregistry;

    tpagedarray(uint16_t pagesize, int32_t recsize, std::string_view name, bool chained);

    void checkindex(int32_t index) const
    {
        if (index < 0 || index >= count_)
            collectionerror();
    }
    // index div records per page through a multiply by a rounded-up
    // reciprocal, exact for every index below 2^31: a hardware division costs
    // more than the cache miss on the tree's hot paths.
    std::byte *recordat(int32_t index) const
    {
        uint32_t n = static_cast<uint32_t>(index);
        uint32_t page = static_cast<uint32_t>((static_cast<uint64_t>(n) * pagemagic_) >> pageshift_);
        uint32_t slot = n - page * static_cast<uint32_t>(recsperpage_);
        return pages_[page].get() + static_cast<size_t>(slot) * static_cast<size_t>(recsize_);
    }
    void freepages();

    int32_t recsperpage_ = 0;
    int32_t recsize_ = 0;
    int32_t pagelimit_ = 0;
    int32_t count_ = 0;
    uint16_t pagesize_ = 0;
    std::vector<std::unique_ptr<std::byte[]>> pages_;
    std::string name_;
    bool chained_ = false;
    int32_t freehead_ = -1;
    uint64_t pagemagic_ = 0;
    uint32_t pageshift_ = 0;

    // Registry links.
    tpagedarray *prev_ = nullptr;
    tpagedarray *next_ = nullptr;
};

struct tpagedavlnode {
    int32_t left = -1;  // smaller keys
    int32_t right = -1; // greater keys
    int32_t item = 0;
    int8_t balance = 0; // height(right) - height(left): -1, 0 or +1
};
static_assert(sizeof(tpagedavlnode) == 16);

// AVL tree of 32-bit items whose nodes live in the shared "avlnode" array.
// A concrete type keeps the key of a search in itself and sets it before
// every insert and remove; comparekey compares that key with a stored item.
//
// The destructor runs done() with this type's disposeitem, which does nothing.
// A type that disposes its items must call done() in its own destructor.
class tpagedavltree : public tbaseobj
{
  public:
    static constexpr uint16_t nodepagesize = 0xFF00;

    tpagedavltree();
    ~tpagedavltree() override;

    virtual int32_t compareitems(int32_t item1, int32_t item2) const = 0;
    // Exactly -1, 0 or 1; anything else raises "collection error".
    virtual int32_t comparekey(int32_t item) const = 0;
    virtual void disposeitem(int32_t) {}

    // Releases every node bottom-up, handing each item to disposeitem.
    void done();
    // The item now stored under the current key: the given one when the key
    // was new, else the stored one (the given item goes to disposeitem).
    int32_t insert(int32_t item);
    // `delete` in the engine's vocabulary, a keyword in C++. True when a node
    // equal to the current key was removed; its item is not disposed.
    bool remove(int32_t item);
    // Fills an empty tree in one pass from items already in strictly
    // increasing order of compareitems; a tree that is not empty or items out
    // of order raise "collection error". The tree has the least height for
    // its size. On failure the tree stays empty and takes no node.
    void buildsorted(const std::vector<int32_t> &items);

    int32_t root() const { return root_; }
    const tpagedavlnode &node(int32_t index) const
    {
        return *reinterpret_cast<const tpagedavlnode *>(nodes_->getptr(index));
    }
    // The "avlnode" array shared by every tree; it lives until process end.
    static tpagedarray &nodearray();

  protected:
    // buildsorted without the check of the order, for a derived tree that has
    // ordered the items itself.
    void buildordered(const std::vector<int32_t> &items);
    // Unchecked access for the walks of derived trees over their own nodes.
    const tpagedavlnode &nodeat(int32_t index) const
    {
        return *reinterpret_cast<const tpagedavlnode *>(nodes_->recordat(index));
    }

  private:
    tpagedavlnode &at(int32_t index) { return *reinterpret_cast<tpagedavlnode *>(nodes_->recordat(index)); }
    int32_t direction(int32_t item) const;
    void prefetchchildren(const tpagedavlnode &n) const;
    bool insertnode(int32_t &p, int32_t &stored, bool &found);
    void growleft(int32_t &p);
    void growright(int32_t &p);
    bool removenode(int32_t &p, bool &found);
    bool removerightmost(int32_t &p, int32_t &item);
    bool leftlowered(int32_t &p);
    bool rightlowered(int32_t &p);
    void disposenodes(int32_t n);
    int32_t buildrange(const std::vector<int32_t> &items, const std::vector<int32_t> &slots, size_t lo,
                       size_t hi, size_t &next);

    int32_t root_ = -1;
    tpagedarray *nodes_ = nullptr;
    int32_t pending_ = 0;
};
