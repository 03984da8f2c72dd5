// The vertices of a map document's elements: an append-only paged array of
// point records with an index ordered by coordinates. A point added at the
// coordinates of one already stored links to it, so moving either moves both.
#pragma once

#include "foundation/geometry.h"
#include "foundation/paged.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

struct tpointrec {
    float x = 0;
    float y = 0;
    // -1 when the record is its own point, else the record that stands for it.
    int32_t link = -1;
    int32_t attribute = 0;
};
static_assert(sizeof(tpointrec) == 16);

class tpointstore;
struct tpointbulk;

// Orders the chain ends of a store by x, then y, compared exactly: one point
// index per distinct pair of coordinates.
class tpointindex : public tpagedavltree
{
  public:
    // Called for every visited point, including points outside the region:
    // the callback tests the region itself. Setting stop ends the walk.
    using twalkproc = std::function<void(const tpointrec &point, int32_t index, bool &stop)>;

    explicit tpointindex(const tpointstore &store);

    int32_t compareitems(int32_t item1, int32_t item2) const override;
    int32_t comparekey(int32_t item) const override;

    // Returns i when its coordinates were new, else the point already indexed
    // at them (i is then not indexed).
    int32_t insertpoint(int32_t i);
    // Removes the indexed point at the coordinates of record i.
    bool deletepoint(int32_t i);
    // The abort flag (may be null) is read before every step.
    void walkrect(const bool *abort, const twalkproc &proc, const tfloatrect &rect) const;

  private:
    friend class tpointstore;

    const tpointstore &store_;
    tpointrec key_;
};

class tpointstore : public tpagedarray
{
  public:
    static constexpr uint16_t pointpagesize = 0x7F00;

    // Receives a copy of a chain end; returning true writes the copy back.
    // Setting stop ends the run after this record.
    using tupdateproc = std::function<bool(tpointrec &point, bool &stop)>;

    tpointstore();
    ~tpointstore() override;

    // Always appends, so the result is count() - 1 of the moment.
    int32_t add(float x, float y) { return addattr(0, x, y); }
    int32_t addattr(int32_t attribute, float x, float y);
    // addattr for each point in turn (the link fields are not read): the
    // points take the indices from count() of the call upwards. In bulk mode
    // the hash slots of the points ahead are fetched while the one at hand
    // is entered, so a long run does not wait for memory point by point.
    void addattrs(std::span<const tpointrec> points);

    // Bulk loading, for reading a whole file. Between beginbulk and endbulk an
    // added point finds its equal through a hash of its coordinates instead of
    // the index, and endbulk builds the index from the sorted new points in
    // one pass. Records and links are set at once, exactly as adds outside
    // bulk mode set them, and the index ends up holding the same points;
    // only its shape may differ, and with it which of two equally near points
    // nearest meets first. Anything that reads the index (the walks, the
    // nearest point, moves, updateall) ends bulk mode first.
    // A store whose index is out of order (coordinates changed by updateall)
    // or holds a NaN does not enter bulk mode, and a NaN point added in bulk
    // mode ends it: comparing with a NaN depends on the index's shape, so
    // those points keep to the one-by-one path. beginbulk in bulk mode does
    // nothing.
    // expected: about how many points are coming, so that the hash starts
    // at its size instead of growing to it.
    void beginbulk(size_t expected = 0);
    // Does nothing outside bulk mode. When building the index fails the store
    // stays in bulk mode, and the next call or query tries again.
    void endbulk() { settle(); }
    bool inbulk() const { return bulk_ != nullptr; }

    // Read through the link chain; an index outside 0..count-1 raises
    // "collection error".
    void getxy(int32_t i, float &x, float &y) const
    {
        const tpointrec *r = &record(i);
        if (r->link != -1)
            r = &record(chainend(r->link));
        x = r->x;
        y = r->y;
    }
    void getpoint(int32_t i, float &x, float &y, int32_t &attribute) const;
    void setattr(int32_t i, int32_t attribute);
    // Moves the chain end of i, and with it every point linked to it; onto
    // another indexed point the two merge.
    void movepoint(int32_t i, float x, float y);
    // Takes back a move of the chain end p that merged it into another point:
    // p stands for itself again at (x, y) with the points linked to it, and
    // the point it joined stays. A chain end is simply moved.
    void separate(int32_t p, float x, float y);
    // The record that stands for the point i: the end of its link chain.
    int32_t chainend(int32_t i) const;

    void foreachinrect(const bool *abort, const tpointindex::twalkproc &proc, const tfloatrect &rect) const
    {
        settle();
        index_->walkrect(abort, proc, rect);
    }
    // Chain ends from index 0 upwards. The index is not updated: a callback
    // that changes coordinates leaves it ordered by the old ones.
    void updateall(const tupdateproc &proc);
    // Orders the index by the chain ends' present coordinates, after updateall
    // moved them; points that now coincide merge, the later linking to the
    // earlier.
    void reindex();
    // The indexed point strictly nearer to (x, y) than distance. When there is
    // one, index, px, py and distance take its values; else index is -1 and
    // the others are unchanged.
    void nearest(float x, float y, double &distance, int32_t &index, float &px, float &py) const;

    // The record itself, without following its link.
    const tpointrec &record(int32_t i) const { return *static_cast<const tpointrec *>(getptr(i)); }
    const tpointindex &index() const
    {
        settle();
        return *index_;
    }

  private:
    void prefetchvisit(const tpagedavlnode &node) const;
    int32_t bulkadd(int32_t attribute, float x, float y);
    void prefetchbulk(float x, float y) const;
    // Ends bulk mode; const because the queries bring the index up to date
    // on the way.
    void settle() const
    {
        if (bulk_)
            buildindex();
    }
    void buildindex() const;
    void replaybulk() const;

    std::unique_ptr<tpointindex> index_;
    mutable std::unique_ptr<tpointbulk> bulk_;
};

// Keeps a store in bulk mode for its lifetime. finish ends bulk mode and
// reports a failure; the destructor ends it quietly on any other way out.
class tpointbulkload
{
  public:
    explicit tpointbulkload(tpointstore &store, size_t expected = 0) : store_(store)
    {
        store_.beginbulk(expected);
    }
    ~tpointbulkload();
    tpointbulkload(const tpointbulkload &) = delete;
    tpointbulkload &operator=(const tpointbulkload &) = delete;

    void finish() { store_.endbulk(); }

  private:
    tpointstore &store_;
};

// The point number held in an attribute.
inline int32_t pointattrnum(int32_t attribute)
{
    return attribute;
}

// A small callback of the cadastral import: stores a point index into a
// reference variable.
inline void setpointref(int32_t i, const void * /*ignored*/, int32_t &ref)
{
    ref = i;
}
