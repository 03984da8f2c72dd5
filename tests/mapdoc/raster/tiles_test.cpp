// Tile geometry level by level, the level chosen for a view, and the cache of
// tile images held in memory.
#include "mapdoc/raster/tiles.h"

#include <gtest/gtest.h>

#include <map>

namespace
{

std::map<int32_t, std::vector<const ttileplace *>> bylevel(const std::vector<ttileplace> &tiles)
{
    std::map<int32_t, std::vector<const ttileplace *>> out;
    for (const ttileplace &t : tiles)
        out[t.level].push_back(&t);
    return out;
}

TEST(TileLayout, LevelsAndTileSizesFollowTheImageSize)
{
    struct tlevel {
        int32_t columns, rows, lastwidth, lastheight; // of the tile at the last column and row
    };
    struct tcase {
        int32_t w, h;
        std::vector<tlevel> levels;
    };
    const tcase cases[] = {
        // Halved: 300 x 150 at level 1, 150 x 75 at level 2.
        {600, 300, {{3, 2, 88, 44}, {2, 1, 44, 150}, {1, 1, 150, 75}}},
        {256, 256, {{1, 1, 256, 256}}},
        {257, 100, {{2, 1, 1, 100}, {1, 1, 128, 50}}},
        // Wider than 4000: made from the full image, 256 << (level - 1) reaching 5000 at level 6.
        {5000,
         1000,
         {{20, 4, 136, 232},
          {10, 2, 196, 244},
          {5, 1, 226, 250},
          {3, 1, 113, 125},
          {2, 1, 57, 63},
          {1, 1, 157, 32}}},
    };
    const tfloatrect bounds = floatrect(1000, 2000, 1500, 2250);
    for (const tcase &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h);
        const std::vector<ttileplace> all = tilelayout(c.w, c.h, bounds);
        const auto levels = bylevel(all);
        ASSERT_EQ(levels.size(), c.levels.size());
        for (const auto &[level, tiles] : levels) {
            SCOPED_TRACE(::testing::Message() << "level " << level);
            const tlevel &want = c.levels[static_cast<std::size_t>(level)];
            ASSERT_EQ(tiles.size(), static_cast<std::size_t>(want.columns * want.rows));
            const ttileplace &last = *tiles.back();
            EXPECT_EQ(last.column, want.columns - 1);
            EXPECT_EQ(last.row, want.rows - 1);
            EXPECT_EQ(last.width, want.lastwidth);
            EXPECT_EQ(last.height, want.lastheight);
            // Every tile starts at 256 pixels per step in its level, and the
            // tiles of a level cover the raster's bounds exactly once.
            double area = 0;
            for (const ttileplace *t : tiles) {
                EXPECT_EQ(t->pixelx, 256 * t->column);
                EXPECT_EQ(t->pixely, 256 * t->row);
                EXPECT_LE(t->width, 256);
                EXPECT_LE(t->height, 256);
                EXPECT_TRUE(bounds.containsrect(t->rect));
                area += double(t->rect.Right - t->rect.Left) * (t->rect.Bottom - t->rect.Top);
            }
            EXPECT_NEAR(area, 500.0 * 250.0, 0.5);
        }
    }
}

TEST(TileLayout, TileRectanglesAreThePixelsScaledOntoTheBounds)
{
    // 600 x 300 pixels on 1200 x 300 map units: 2 units a pixel east, 1 north.
    const tfloatrect bounds = floatrect(0, 0, 1200, 300);
    for (const ttileplace &t : cutlevel(600, 300, bounds, 0)) {
        SCOPED_TRACE(::testing::Message() << t.column << "," << t.row);
        EXPECT_FLOAT_EQ(t.rect.Left, 2.0f * t.sourcex);
        EXPECT_FLOAT_EQ(t.rect.Right, 2.0f * (t.sourcex + t.sourcewidth));
        EXPECT_FLOAT_EQ(t.rect.Bottom, 300.0f - t.sourcey);
        EXPECT_FLOAT_EQ(t.rect.Top, 300.0f - (t.sourcey + t.sourceheight));
    }
    // A level made from the full image reads 2^level times the pixels.
    const std::vector<ttileplace> l2 = makelevel(5000, 1000, bounds, 2);
    ASSERT_FALSE(l2.empty());
    ASSERT_EQ(l2.size(), 5u);
    EXPECT_EQ(l2[1].sourcex, 1024);
    EXPECT_EQ(l2[1].pixelx, 256);
    EXPECT_EQ(l2[1].sourcewidth, 1024);
    EXPECT_EQ(l2[1].sourceheight, 1000);
    EXPECT_EQ(l2[1].width, 256);
    EXPECT_EQ(l2[1].height, 250);
    EXPECT_EQ(l2[4].sourcewidth, 5000 - 4096);
    EXPECT_EQ(l2[4].width, 226);
}

TEST(TileLayout, AZoomedOutViewPicksADeeperLevel)
{
    struct tcase {
        double image, drawn;
        int32_t level;
    };
    const tcase cases[] = {
        {1000, 1000, 0}, {1000, 2000, 0}, {1000, 501, 0}, {1000, 500, 1}, {1000, 260, 1},
        {1000, 250, 2},  {8000, 100, 6},  {1e12, 1, 30},  {1000, 0, 0},   {0, 100, 0},
    };
    for (const tcase &c : cases)
        EXPECT_EQ(levelforview(c.image, c.drawn), c.level) << c.image << " on " << c.drawn;
}

TEST(TileCache, LimitFollowsThePhysicalMemory)
{
    struct tcase {
        uint64_t mb;
        int32_t limit;
    };
    const tcase cases[] = {{100, 2},  {126, 2},   {127, 5},    {300, 10},  {600, 40},
                           {900, 75}, {1022, 75}, {1023, 110}, {2048, 110}};
    for (const tcase &c : cases)
        EXPECT_EQ(tilecachelimit(c.mb << 20), c.limit) << c.mb;
    EXPECT_GE(tilecachelimit(), 2);
}

class TileCacheTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        tilecache().flush();
        saved = tilecache().limit;
    }
    void TearDown() override
    {
        tiles.clear();
        tilecache().limit = saved;
    }
    tbitrect &tile(int32_t level)
    {
        auto t = std::make_unique<tbitrect>(floatrect(0, 0, 1, 1), nullptr, "");
        t->level = level;
        t->bitmap = std::make_unique<QImage>(4, 4, QImage::Format_RGB32);
        tilecache().add(t.get());
        tiles.push_back(std::move(t));
        return *tiles.back();
    }
    std::vector<int32_t> loaded() const
    {
        std::vector<int32_t> out;
        for (std::size_t i = 0; i < tiles.size(); ++i)
            if (tiles[i]->bitmap)
                out.push_back(static_cast<int32_t>(i));
        return out;
    }
    std::vector<std::unique_ptr<tbitrect>> tiles;
    int32_t saved = 0;
};

TEST_F(TileCacheTest, TrimKeepsTheDrawnLevelAndTilesInUse)
{
    tilecache().limit = 3;
    tile(0);
    tile(1);
    tile(0).inuse = true;
    tile(1);
    tile(0);
    // Five held, three allowed: the unused tiles of other levels go, even
    // where a tile of the kept level is older.
    tilecache().trim(1);
    EXPECT_EQ(loaded(), (std::vector<int32_t>{1, 2, 3}));
    // With none of another level left to free, the oldest goes, never the
    // one in use.
    tile(1);
    tilecache().trim(1);
    EXPECT_EQ(loaded(), (std::vector<int32_t>{2, 3, 5}));
    EXPECT_EQ(tilecache().count(), 3);
    tilecache().flush();
    EXPECT_EQ(loaded(), std::vector<int32_t>{2});
    EXPECT_TRUE(tilecache().contains(tiles[2].get()));
    // A freed tile leaves the cache.
    tiles[2]->inuse = false;
    tiles.erase(tiles.begin() + 2);
    EXPECT_EQ(tilecache().count(), 0);
}

} // namespace
