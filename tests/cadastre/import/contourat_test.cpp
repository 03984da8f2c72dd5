// The grid of boxes behind the search of the contour that holds a point:
// what it answers is checked against a walk over every box.
#include "cadastre/import/contourat.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace
{

std::vector<int32_t> plainmeeting(const std::vector<tfloatrect> &boxes, const tfloatrect &rect)
{
    std::vector<int32_t> out;
    for (size_t i = 0; i < boxes.size(); ++i)
        if (boxesmeet(boxes[i], rect))
            out.push_back(int32_t(i));
    return out;
}

TEST(BoxGridTest, AnswersWhatAWalkOverEveryBoxAnswers)
{
    struct tcase {
        const char *what;
        int32_t count;
        float span;  // of the whole set
        float large; // the largest box side
    };
    const tcase cases[] = {
        {"small boxes, many to a cell", 2000, 100, 2},
        {"boxes of every size, some over the whole set", 3000, 1000, 1200},
        {"one box", 1, 10, 5},
        {"points and lines without width", 500, 50, 0},
    };
    std::mt19937 random(7);
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.what);
        std::uniform_real_distribution<float> at(-c.span / 2, c.span / 2), side(0, c.large);
        std::vector<tfloatrect> boxes;
        for (int32_t i = 0; i < c.count; ++i) {
            const float x = at(random), y = at(random);
            // Every seventh box is empty and may never be met.
            boxes.push_back(i % 7 == 3 ? tfloatrect{} : floatrect(x, y, x + side(random), y + side(random)));
        }
        const cadimport::tboxgrid grid(boxes);
        for (int32_t q = 0; q < 500; ++q) {
            const float x = at(random) * 1.2f, y = at(random) * 1.2f, reach = q % 2 ? 1 : c.span / 20;
            const tfloatrect window = floatrect(x - reach, y - reach, x + reach, y + reach);
            ASSERT_EQ(grid.meeting(window), plainmeeting(boxes, window)) << x << " " << y << " " << reach;
        }
        // A window on a box's very edge meets it.
        const tfloatrect &b = boxes.front();
        EXPECT_EQ(grid.meeting(floatrect(b.Right, b.Bottom, b.Right + 1, b.Bottom + 1)).front(), 0);
    }
    EXPECT_TRUE(cadimport::tboxgrid({}).meeting(floatrect(0, 0, 1, 1)).empty());
}

} // namespace
