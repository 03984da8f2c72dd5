// Pixel comparison of the pictures the tests take of map windows.
#pragma once

#include <QImage>

namespace kvtest
{

// Pixels that differ between two pictures of one size; -1 when the sizes differ.
inline int differences(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return -1;
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            count += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
    return count;
}

} // namespace kvtest
