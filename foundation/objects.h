// Root object type and the collections that hold the engine's objects.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

// The system's common error: raised for range errors of the containers
// ("collection error") and caught where the callers catch.
class tgeneralerror : public std::runtime_error
{
  public:
    using std::runtime_error::runtime_error;
};

[[noreturn]] void collectionerror();

// Root of the engine's object types. Fields of derived types start at zero
// through their default member initialisers; the destructor is the finaliser.
class tbaseobj
{
  public:
    tbaseobj() = default;
    virtual ~tbaseobj() = default;
    tbaseobj(const tbaseobj &) = delete;
    tbaseobj &operator=(const tbaseobj &) = delete;

    // Finalises and releases an object; null is ignored.
    static void free(tbaseobj *obj) { delete obj; }
};

// Growable array of object references that owns its items: disposing an entry
// or the collection frees the items through the virtual disposeitem.
//
// A derived type that replaces disposeitem must empty the collection (or
// dispose of its items its own way) in its own destructor: by the time the
// base destructor runs, the derived disposeitem is no longer reachable.
class tcollection : public tbaseobj
{
  public:
    static constexpr int32_t maxcollectionsize = 0x1FFFFFFF;

    tcollection(int32_t limit, int32_t delta);
    ~tcollection() override;

    virtual void indexerror() {}
    virtual void disposeitem(tbaseobj *item);
    virtual int32_t indexof(tbaseobj *item);
    // Returns the index the item was stored at, or -1 when it was not stored
    // (a sorted collection refusing an equal key): the caller keeps it then.
    virtual int32_t insert(tbaseobj *item);
    virtual void setcapacity(int32_t newlimit);

    tbaseobj *item(int32_t index) const;
    template <class T> T *at(int32_t index) const { return static_cast<T *>(item(index)); }
    void removeat(int32_t index);
    void disposeat(int32_t index);
    void insertat(int32_t index, tbaseobj *item);
    void replaceat(int32_t index, tbaseobj *item);
    void remove(tbaseobj *item);
    void removeall() { count_ = 0; }
    void disposeall();

    int32_t count() const { return count_; }
    int32_t limit() const { return limit_; }
    int32_t delta() const { return delta_; }

  private:
    std::unique_ptr<tbaseobj *[]> items_;
    int32_t count_ = 0;
    int32_t limit_ = 0;
    int32_t delta_ = 0;
};

// Holds references to objects owned elsewhere: never frees an item.
class tnoowncollection : public tcollection
{
  public:
    using tcollection::tcollection;
    ~tnoowncollection() override { removeall(); }
    void disposeitem(tbaseobj *) override {}
};

// Collection kept in the order of compare(itemkey(a), itemkey(b)). With
// duplicates set, a new item goes in front of the items with an equal key.
class tsortedcollection : public tcollection
{
  public:
    using tcollection::tcollection;

    int32_t indexof(tbaseobj *item) override;
    int32_t insert(tbaseobj *item) override;

    virtual int32_t compare(const void *key1, const void *key2) const = 0;
    virtual const void *itemkey(tbaseobj *item) const { return item; }
    // Position of the key (the first of equal keys when duplicates is set) or
    // where it would be inserted.
    virtual bool search(const void *key, int32_t &index) const;

    bool duplicates = false;
};

// Last-in first-out stack of references; does not own them.
class tstack : public tcollection
{
  public:
    tstack() : tcollection(10, 2) {}
    ~tstack() override { removeall(); }

    void push(tbaseobj *item) { insert(item); }
    tbaseobj *pop();
    bool isempty() const { return count() == 0; }
};
