/*
 * Checks the undo history with items that write each redo, undo and release into one shared log,
 * so that the order of calls can be compared as plain text. The cursor is the index of the last
 * performed item, or -1 when none is. Items after it form the redo tail, which the next add
 * disposes of. An added item belongs to the history, and a test sees its release as a "free"
 * entry. The tests empty the log after their preparation, so that a comparison covers just the
 * step being checked.
 */
#include "foundation/undo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using tlog = std::vector<std::string>;

// Records every call into a shared log; may be told to fail.
struct logitem : tundoitem {
    logitem(std::string name, tlog *log) : name(std::move(name)), log(log) {}
    ~logitem() override { log->push_back("free " + name); }
    void redo() override
    {
        // The entry goes into the log before the throw, so a failing call still leaves its trace.
        log->push_back("redo " + name);
        if (failredo)
            throw tgeneralerror("redo failed");
    }
    void undo() override
    {
        log->push_back("undo " + name);
        if (failundo)
            throw tgeneralerror("undo failed");
    }
    std::string name;
    tlog *log;
    bool failredo = false;
    bool failundo = false;
};

class UndoHistory : public testing::Test
{
  protected:
    // The caller must hand the item to a history or a group, which then frees it.
    logitem *item(const std::string &name) { return new logitem(name, &log); }

    // Adds the named items, which count as performed, and forgets the log.
    void fill(tundohistory &h, const std::vector<std::string> &names)
    {
        for (const std::string &n : names)
            h.add(item(n));
        // This also forgets the "free" entries of items that the adds pushed out.
        log.clear();
    }

    static std::vector<std::string> names(const tundohistory &h)
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < h.count(); ++i)
            out.push_back(h.at<logitem>(i)->name);
        return out;
    }

    // Items write here from their destructors. The fixture's log outlives the histories, which are
    // locals of the test bodies.
    tlog log;
};

TEST_F(UndoHistory, NewHistoryHasNothingToUndoOrRedo)
{
    tundohistory h(0);
    EXPECT_EQ(h.capacity(), tundohistory::unlimited);
    EXPECT_EQ(h.cursor(), -1);
    EXPECT_FALSE(h.undo());
    EXPECT_FALSE(h.redo());
    EXPECT_FALSE(h.canredo());
}

TEST_F(UndoHistory, UndoLastFirstRedoFirstFirstAndAddNeverRuns)
{
    tundohistory h(10);
    int32_t expected = 0;
    for (const char *n : {"A", "B", "C"})
        EXPECT_EQ(h.add(item(n)), expected++);
    EXPECT_TRUE(log.empty()) << "adding must not perform the item again";
    EXPECT_EQ(h.cursor(), 2);

    // The loop ends because undo returns false once the cursor is at -1. Three items take three
    // turns, from cursor 2 down to -1.
    while (h.undo())
        ;
    EXPECT_EQ(h.cursor(), -1);
    EXPECT_TRUE(h.canredo());
    while (h.redo())
        ;
    EXPECT_EQ(h.cursor(), 2);
    EXPECT_FALSE(h.canredo());
    EXPECT_EQ(log, (tlog{"undo C", "undo B", "undo A", "redo A", "redo B", "redo C"}));
}

TEST_F(UndoHistory, AddDropsTheRedoTailLastFirst)
{
    tundohistory h(10);
    fill(h, {"A", "B", "C"});
    h.undo();
    h.undo();
    EXPECT_EQ(h.cursor(), 0);
    log.clear();
    // Two undos moved the cursor from 2 to 0, so B and C are the redo tail. Both go, C first, and
    // D takes index 1 right after A.
    EXPECT_EQ(h.add(item("D")), 1);
    EXPECT_EQ(log, (tlog{"free C", "free B"}));
    EXPECT_EQ(names(h), (std::vector<std::string>{"A", "D"}));
    EXPECT_EQ(h.cursor(), 1);
    EXPECT_FALSE(h.redo());
}

TEST_F(UndoHistory, FullHistoryDropsTheOldest)
{
    struct capcase {
        int32_t capacity;
        std::vector<std::string> kept;
        tlog freed;
    };
    // A capacity below 1 still keeps the newest item.
    for (const capcase &c : std::vector<capcase>{
             {3, {"B", "C", "D"}, {"free A"}},
             {1, {"D"}, {"free A", "free B", "free C"}},
             {-5, {"D"}, {"free A", "free B", "free C"}},
             {0, {"A", "B", "C", "D"}, {}},
         }) {
        SCOPED_TRACE(c.capacity);
        {
            tundohistory h(c.capacity);
            for (const char *n : {"A", "B", "C", "D"})
                h.add(item(n));
            // The log is compared while the history is still alive, since its destructor adds
            // "free" entries for the kept items. The clear after the block removes those before
            // the next case.
            EXPECT_EQ(log, c.freed);
            EXPECT_EQ(names(h), c.kept);
            EXPECT_EQ(h.cursor(), h.count() - 1);
        }
        log.clear();
    }
}

TEST_F(UndoHistory, SmallerCapacityTakesEffectAtNextAdd)
{
    tundohistory h(0);
    fill(h, {"A", "B", "C", "D", "E"});
    h.setcapacity(2);
    EXPECT_EQ(h.count(), 5);
    EXPECT_TRUE(log.empty());
    // Lowering the limit to 2 leaves all five items in place. This add then frees the four oldest,
    // A to D, to make room, so E moves to index 0 and F lands at 1.
    EXPECT_EQ(h.add(item("F")), 1);
    EXPECT_EQ(log, (tlog{"free A", "free B", "free C", "free D"}));
    EXPECT_EQ(names(h), (std::vector<std::string>{"E", "F"}));

    h.setcapacity(0);
    EXPECT_EQ(h.capacity(), tundohistory::unlimited);
    fill(h, {"G", "H"});
    // E and F remained from before, so G and H make four. The next eight letters bring the count
    // to 12, with nothing dropped.
    EXPECT_EQ(h.count(), 4);
    // The collection still grows its array on its own past the first limit.
    fill(h, {"I", "J", "K", "L", "M", "N", "O", "P"});
    EXPECT_EQ(h.count(), 12);
    EXPECT_GE(h.limit(), 12);
}

TEST_F(UndoHistory, DropOldestKeepsTheCursorOnItsItem)
{
    tundohistory h(0);
    fill(h, {"A", "B", "C"});
    h.undo();
    h.undo(); // A performed, B and C undone
    log.clear();
    // With A, B, C and the cursor at 0, removing A shifts B to index 0. The cursor must drop to -1
    // as well, or it would mark the undone B as performed.
    h.dropoldest();
    EXPECT_EQ(log, tlog{"free A"});
    EXPECT_EQ(h.cursor(), -1) << "B is undone and must not be undone again";
    EXPECT_FALSE(h.undo());
    EXPECT_TRUE(h.redo());
    EXPECT_EQ(log.back(), "redo B");

    h.clear();
    h.dropoldest(); // empty: nothing happens
    EXPECT_EQ(h.cursor(), -1);
}

TEST_F(UndoHistory, ClearDisposesEverythingLastFirst)
{
    tundohistory h(0);
    fill(h, {"A", "B", "C"});
    h.undo();
    log.clear();
    h.clear();
    // Clearing frees the undone C too, and works from the end to the start. Destroying the history
    // frees from start to end instead.
    EXPECT_EQ(log, (tlog{"free C", "free B", "free A"}));
    EXPECT_EQ(h.count(), 0);
    EXPECT_EQ(h.cursor(), -1);
    EXPECT_FALSE(h.undo());
    EXPECT_FALSE(h.redo());
}

TEST_F(UndoHistory, HistoryFreesEachItemOnceWhenDestroyed)
{
    {
        tundohistory h(0);
        fill(h, {"A", "B", "C"});
        h.undo();
        log.clear();
    }
    EXPECT_EQ(log, (tlog{"free A", "free B", "free C"}));
}

TEST_F(UndoHistory, FailureInsideAnItemPassesOnWithTheCursorAsSet)
{
    tundohistory h(0);
    fill(h, {"A", "B"});
    h.at<logitem>(1)->failundo = true;
    try {
        h.undo();
        ADD_FAILURE() << "undo failure swallowed";
    } catch (const tgeneralerror &e) {
        EXPECT_STREQ(e.what(), "undo failed");
    }
    // The exception leaves undo before the cursor changes, so B still counts as performed and can
    // be undone again.
    EXPECT_EQ(h.cursor(), 1) << "undo moves the cursor only after the item ran";

    h.at<logitem>(1)->failundo = false;
    h.at<logitem>(1)->failredo = true;
    EXPECT_TRUE(h.undo());
    EXPECT_EQ(h.cursor(), 0);
    try {
        h.redo();
        ADD_FAILURE() << "redo failure swallowed";
    } catch (const tgeneralerror &e) {
        EXPECT_STREQ(e.what(), "redo failed");
    }
    // Redo steps the cursor from 0 to 1 first, so a B that failed halfway counts as performed and
    // the next undo starts with it.
    EXPECT_EQ(h.cursor(), 1) << "redo moves the cursor before the item runs";
    EXPECT_EQ(log, (tlog{"undo B", "undo B", "redo B"}));
}

TEST_F(UndoHistory, GroupUndoesBackwardsRedoesForwardsAsOneItem)
{
    {
        tundohistory h(0);
        fill(h, {"A"});
        tundogroup *g = new tundogroup(2);
        for (const char *n : {"1", "2", "3"})
            g->add(item(n));
        // The group was built with 2 and holds three entries, so that argument is no upper limit.
        EXPECT_EQ(g->entries().count(), 3);
        EXPECT_EQ(h.add(g), 1);
        EXPECT_TRUE(h.undo());
        EXPECT_TRUE(h.redo());
        EXPECT_EQ(h.cursor(), 1);
        // The history sees one item at index 1. One undo runs the group's entries from 3 to 1, and
        // one redo runs them from 1 to 3.
        EXPECT_EQ(log, (tlog{"undo 3", "undo 2", "undo 1", "redo 1", "redo 2", "redo 3"}));
        h.undo();
        log.clear();
        h.add(item("B")); // the undone group is the redo tail
        EXPECT_EQ(log, (tlog{"free 1", "free 2", "free 3"}));
        log.clear();
    }
    EXPECT_EQ(log, (tlog{"free A", "free B"}));
}

} // namespace
