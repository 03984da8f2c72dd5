// A sub-compartment contour put together from existing boundary lines: the
// lines listed by hand or traced around an inside point, trimmed and joined
// where they meet, checked to close, and filed as a new contour.
//
// Cuts, gap closings and merges change the map's lines at once and are not
// undoable; whoever made any of them (changedlines) clears the map's undo
// history, whether or not a contour came of it.
#pragma once

#include "foundation/devcanvas.h"
#include "foundation/geometry.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class tafile;
class tcontour;
class tline;
class tmaphits;
class totdel;

class tcontourbuild
{
  public:
    static constexpr int32_t maxlines = 1000;
    // Colour of a line while the chain is examined.
    static constexpr tcolor tracecolour = 1;

    struct tentry {
        tline *line = nullptr;
        // The ring runs from the line's first point to its last.
        bool forward = true;
        // Decides which part of the line survives a cut.
        tfloatpoint point{};
    };

    // How a line is shown: in a colour, or normally (drawnormal).
    std::function<void(tline &, tcolor colour, bool normal)> drawline;
    // A red cross where the chain breaks.
    std::function<void(float x, float y)> drawgap;
    // Lets window messages through during a trace; true stops it.
    std::function<bool()> stoptrace;
    tcolor highlight = 16711680;

    tcontourbuild(tafile &map, tmaphits &hits);

    // Lines that may bound a contour.
    static bool contourtype(uint8_t type);

    const std::vector<tentry> &entries() const { return entries_; }
    // The line is listed, was made by a cut or is kept for a rollback.
    bool holds(const tline *line) const;
    // Forgets every line without drawing one: a line it holds is leaving the
    // map. The changes made so far stay made (changedlines). Asked while one
    // of its own operations runs, it forgets when that one ends.
    void abandon();
    // The map is being changed by the build itself (a cut, a merge, a
    // rollback), not by a command let through while a trace waits.
    bool ownchange() const { return depth_ > 0 && !pumping_; }
    // A line equal to the last listed one, or past the limit, is not added.
    bool add(tline *line, float x, float y);
    void droplast();
    void clear();
    // Cuts, gap closings or merges were made since the last reset.
    bool changedlines() const { return changed_; }
    void resetchanged() { changed_ = false; }

    // Lists the ring around the inside point; false when no ring can start there.
    bool trace(float x, float y);
    // Trims the pairs (all of them after a trace, else the last two and the
    // closing one) and checks the chain; true when it closes.
    bool close(bool allpairs);
    // The lines of the chain that connect, from the first (after close).
    int32_t chainlength() const { return chain_; }
    // When the list forms one chain, the last two entries become one line
    // where they may (same type and contours, end to end).
    void mergelast();
    // The contour of the closed chain, filed in the compartment.
    tcontour *file(totdel &otdel, const std::string &name, float labelx, float labely);
    // From here on the line changes are kept, so that rollback can take them
    // back and bring the list back as it was here (a cancelled wait).
    void mark();
    void rollback();
    // The box of the listed lines.
    tfloatrect box() const;

  private:
    // Counts the operations running, and forgets after the last one when
    // asked to meanwhile.
    class toperation
    {
      public:
        explicit toperation(tcontourbuild &build) : build_(build) { ++build_.depth_; }
        ~toperation();
        toperation(const toperation &) = delete;
        toperation &operator=(const toperation &) = delete;

      private:
        tcontourbuild &build_;
    };
    void forget();
    int32_t depth_ = 0;
    bool pumping_ = false;
    bool forgetpending_ = false;

    bool meets(tfloatpoint a, tfloatpoint b) const;
    void show(tline *line, tcolor colour);
    void shownormal(tline *line);
    // Cuts the line at the point; the entries from index on that refer to it
    // take the part nearer their indicated point.
    bool cut(tline *line, int32_t segment, float x, float y, std::size_t from);
    bool cutcrossing(tline *a, tline *b, std::size_t from);
    void trimpair(std::size_t a, std::size_t b);
    void cutjunctions();
    void remember(tline *line);
    void journal(tline *line, tline *part);

    struct tchange {
        tline *line;
        int32_t first, last;
        float dashphase;
        // The part a cut made, or null for a gap closing.
        tline *part;
    };

    tafile &map_;
    tmaphits &hits_;
    std::vector<tentry> entries_;
    // Lines made by cuts, which the index does not hold while it is kept as
    // built; valid while the map's revision is the one our own changes left.
    std::vector<tline *> made_;
    uint64_t revision_ = 0;
    bool changed_ = false;
    int32_t chain_ = 0;
    std::vector<tchange> journal_;
    std::vector<tentry> marked_;
    bool markedchanged_ = false;
    uint8_t markedsaved_ = 1;
};
