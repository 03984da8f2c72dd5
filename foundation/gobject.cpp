/*
 * Holds the engine variables with their defaults, maps scale denominators to table positions, and
 * gives map elements their base behaviour. Visible ranges are kept as pairs of table indices, so
 * denominators pass through scaleindex before they are stored or compared. The drawing and editing
 * methods of the base are mostly empty, for element types to override. The stream constructor and
 * Store share one 18-byte layout and must change together.
 */
#include "foundation/gobject.h"

#include "foundation/cp1251.h"

#include <bit>
#include <istream>
#include <ostream>

const std::array<std::string_view, visrangecount> visrangelabels = {
    "Площи на подотдели"_w, "Номера на подотдели"_w,  "Площи на отдели"_w,   "Номера на отдели"_w,
    "Неграници"_w,          "Граници на подотдели"_w, "Граници на отдели"_w, "Граници на горски фонд"_w,
    "Реки и пътища"_w,      "Условни знаци"_w,
};

const std::string_view mapscalekey = "Мащаб"_w;

namespace
{

// Indexed by line style number. Names repeat (3 and 15 are the same), so a name does not identify
// a style.
constexpr std::array<std::string_view, linestylecount> linestyledefaults = {
    ""_w,
    "Плътна"_w,
    "Пунктир"_w,
    "Двойна"_w,
    "Двойна с пунктир"_w,
    "Пунктир с точки"_w,
    "Точки"_w,
    "Държавна граница"_w,
    "Два пунктира"_w,
    "Плътна с напречни"_w,
    "Пунктир с кръгове"_w,
    "Пунктир с напречни"_w,
    "Електропровод"_w,
    "Двойна с напречни"_w,
    "Гребен"_w,
    "Двойна"_w,
    "Двоен пунктир"_w,
    "плътна и пунктир"_w,
    "Зиг-заг"_w,
    "Горски отдел"_w,
    "канал с хидранти"_w,
    "Ограда"_w,
    "Канал"_w,
    "Лифт"_w,
    "Подпорна стена"_w,
    "канал"_w,
    "натура 2000"_w,
};

// The stored form is little-endian whatever the host.
void putsingle(char *out, float value)
{
    // Works on the bit pattern: 1.0 is 0x3F800000 and is stored as 00 00 80 3F.
    uint32_t bits = std::bit_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
}

float getsingle(const char *in)
{
    // Going through unsigned char keeps bytes from 0x80 up from sign-extending over the higher
    // bits.
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= uint32_t(static_cast<unsigned char>(in[i])) << (8 * i);
    return std::bit_cast<float>(bits);
}

} // namespace

uint8_t scaleindex(float denominator)
{
    // Rounds up to a table entry: 10000 gives 9, 12000 gives 10, and 0 gives 0.
    for (uint8_t i = 0; i < maxscaleindex; ++i)
        if (scaletable[i] >= denominator)
            return i;
    return maxscaleindex;
}

bool inscalerange(const tscalerange &range, uint8_t index)
{
    return range.low <= index && index <= range.high;
}

// Both ends round up, so limits 0 and 25000 become indices 0 to 10.
void setscalerange(tscalerange &range, float smallest, float largest)
{
    range.low = scaleindex(smallest);
    range.high = scaleindex(largest);
}

void tenginevars::reset()
{
    masscr = false;
    mapscale = 10000;
    curscaleindex = 0;
    workfolder.clear();
    for (int i = 0; i < linestylecount; ++i)
        linestylenames[i] = linestyledefaults[i];
    for (int i = 0; i < visrangecount; ++i)
        setscalerange(visranges[i], 0, visrangedefaults[i]);
}

tenginevars &enginevars()
{
    // Built on the first call, with the constructor running reset; later calls return the same
    // object.
    static tenginevars vars;
    return vars;
}

void defaultvisibility()
{
    tenginevars &v = enginevars();
    for (int i = 0; i < visrangecount; ++i)
        setscalerange(v.visranges[i], 0, visrangedefaults[i]);
}

tgobject::tgobject() : range(defaultrange), attr(initialattr) {}

tgobject::tgobject(std::istream &stream)
{
    // Four singles at 0, 4, 8 and 12, then the low and high range index at 16 and 17, as Store
    // writes them.
    char buf[storedsize];
    if (!stream.read(buf, storedsize))
        return;
    bounds.Left = getsingle(buf);
    bounds.Top = getsingle(buf + 4);
    bounds.Right = getsingle(buf + 8);
    bounds.Bottom = getsingle(buf + 12);
    range.low = static_cast<uint8_t>(buf[16]);
    range.high = static_cast<uint8_t>(buf[17]);
}

void tgobject::Draw(const bool &, trealcanvas &) {}

void tgobject::DrawSelected(const bool &abort, trealcanvas &canvas)
{
    // Goes through the virtual DrawColour, so a type that overrides just that one also shows its
    // selection, in red.
    DrawColour(abort, canvas, rgbcolor(255, 0, 0));
}

void tgobject::DrawColour(const bool &, trealcanvas &, tcolor) {}

void tgobject::MoveTo(float, float) {}

void tgobject::SetAngle(float) {}

void tgobject::GetPos(float &, float &) const {}

void tgobject::GetAngle(float &) const {}

void tgobject::CalcBounds() {}

std::string tgobject::GetName() const
{
    return {};
}

// Selection and the attribute fields are not part of the stored form.
void tgobject::Store(std::ostream &stream) const
{
    char buf[storedsize];
    putsingle(buf, bounds.Left);
    putsingle(buf + 4, bounds.Top);
    putsingle(buf + 8, bounds.Right);
    putsingle(buf + 12, bounds.Bottom);
    buf[16] = static_cast<char>(range.low);
    buf[17] = static_cast<char>(range.high);
    stream.write(buf, storedsize);
}

bool tgobject::Equal(const tgobject &other) const
{
    return selected == other.selected && range == other.range;
}

// The attribute fields keep this object's values.
void tgobject::Assign(const tgobject &other)
{
    range = other.range;
    bounds = other.bounds;
    selected = other.selected;
}
