// The contour of a cadastral map file that holds a point, searched only
// among the lines and contours near it: their boxes are kept in a grid built
// once, so that a walk over every text of a file asks each point in about
// constant time instead of walking every line of the file.
#pragma once

#include "foundation/geometry.h"

#include <cstdint>
#include <vector>

class tcontour;
class tline;

namespace cadfiles
{
class tafilec;
}

namespace cadimport
{

// Boxes by the cells of a regular grid over their extent. A box that
// covers much of the grid is kept aside and met by every question.
class tboxgrid
{
  public:
    // Empty boxes take no part.
    explicit tboxgrid(std::vector<tfloatrect> boxes);
    // The indices of the boxes that meet the rectangle, ascending.
    std::vector<int32_t> meeting(const tfloatrect &rect) const;

  private:
    int32_t column(float x) const;
    int32_t row(float y) const;

    std::vector<tfloatrect> boxes_;
    tfloatrect extent_;
    int32_t columns_ = 0, rows_ = 0;
    float cellwidth_ = 1, cellheight_ = 1;
    // The boxes of cell i are items_[start_[i]] .. items_[start_[i + 1] - 1].
    std::vector<int32_t> start_, items_;
    std::vector<int32_t> wide_;
};

// The lines that border areas and the contours of every layer of the file,
// as they are when it is made: nothing may be filed, moved or removed while
// it is in use (texts may).
class tcontourlookup
{
  public:
    explicit tcontourlookup(cadfiles::tafilec &file);

    // The contour of the layer kind that holds (x, y), found among the lines
    // and contours whose boxes meet the square of half side reach around
    // the point. The nearest line that borders an area and meets the role
    // mask and the current level decides first: a point on it lies in no
    // contour. Then the first contour of the layer kind (the districts in
    // order, each layer in its order; in the regulation layer only plots)
    // that has the point inside. Null when there is none.
    tcontour *contourat(int32_t kind, float x, float y, float reach) const;

  private:
    std::vector<tline *> lines_;
    // The layer kind of each contour; filled with contours_.
    std::vector<int32_t> kinds_;
    std::vector<tcontour *> contours_;
    tboxgrid linegrid_, contourgrid_;
};

} // namespace cadimport
