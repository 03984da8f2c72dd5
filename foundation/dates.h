// Date texts of reports and logs, the three-byte date of the cadastral records,
// angles against surveying bearings, and the plane helpers of hit testing.
// Single precision unless said otherwise; nothing here fails.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Today's date as ‘05.03.2024 г.’.
std::string datetext();
inline std::string todaytext()
{
    return datetext();
}
// The same text for a given date.
std::string datetextof(int year, int month, int day);

// year - 1900, month 1..12, day 1..31; a zero month or day is the empty date.
struct tymddate {
    uint8_t year = 0;
    uint8_t month = 0;
    uint8_t day = 0;

    // dd.mm.yyyy read by position.
    void Init(std::string_view text);
    bool isempty() const { return day == 0 || month == 0; }
    // Strictly before (yearbyte, m, d).
    bool lessthan(uint8_t yearbyte, uint8_t m, uint8_t d) const;
    // An empty other date is later than every date; an empty date is before
    // nothing but an empty other.
    bool before(const tymddate &other) const;
    bool equals(const tymddate &other) const;
};

// Mathematical angles are radians counter-clockwise from the x axis; bearings
// are grads (400 to the turn) clockwise from north.
float angletobearing(float a);         // [0, 2π) to (0, 400]
float bearingtoangle(float g);         // [0, 400] to (0, 2π]
float vectorangle(float dx, float dy); // [0, 2π)
// Counter-clockwise turn from the first direction to the second, [0, 2π).
float anglebetween(float dx1, float dy1, float dx2, float dy2);
// Numbers cyclically 1..b, 0 staying 0.
uint16_t wrapmod(uint16_t a, uint16_t b);

// Intersection of the line through (x1, y1), (x2, y2) with the line through
// (x3, y3), (x4, y4); t and u are the positions along each line (0 at the
// first point, 1 at the second). False, outputs untouched, when the lines are
// parallel or nearly so.
bool intersectlines(float &x, float &y, double &t, float x1, float y1, float x2, float y2, float x3, float y3,
                    float x4, float y4, double &u);
// Lower-left corner first; edges count as inside.
bool pointinrect(float x1, float y1, float x2, float y2, float x, float y);
float distance(float x1, float y1, float x2, float y2);
