// The drawing parameters of the chosen entries: which of them the entries
// share, their texts, and the typed values taken back.
#include "shell/graphedit.h"

#include "foundation/cp1251.h"
#include "foundation/numtext.h"
#include "foundation/strutil.h"
#include "shell/nomedit.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>
#include <type_traits>

namespace
{

// A real as typed, with "." or "," before its decimals, that a single holds.
bool typedsingle(const std::string &text, float &value)
{
    std::string s = trimblanks(text);
    // Both marks become the configured separator, so "1.5" and "1,5" read alike whatever the
    // setting is.
    for (char &c : s)
        if (c == '.' || c == ',')
            c = formatsettings.decimalseparator;
    // NaN as the fallback tells a refused text from a typed 0. A number too large for a float is
    // refused too, as the cast could not hold it. On refusal the caller's value is left untouched,
    // which setvalues relies on.
    const double v = safestrtodouble(s, std::numeric_limits<double>::quiet_NaN());
    if (std::isnan(v) || std::fabs(v) > std::numeric_limits<float>::max())
        return false;
    value = float(v);
    return true;
}

bool typedinteger(const std::string &text, int32_t &value)
{
    const std::string s = trimblanks(text);
    // Two fallbacks tell a typed value from a refused one.
    const int32_t a = safestrtoint(s, 0), b = safestrtoint(s, 1);
    // "12" gives 12 twice and is taken; "x" gives 0 and 1 and is refused. A typed "0" or "1" still
    // passes, since the fallback is not used for it.
    if (a != b)
        return false;
    value = a;
    return true;
}

bool integerfield(tgraphfield field)
{
    return field == gffont || field == gfnumtype || field == gfdentype || field == gflinetype;
}

// The range an integer field takes: the font boxes' items, the tables' entries.
std::pair<int32_t, int32_t> fieldrange(tgraphfield field)
{
    // Both ends are inclusive, hence the count less one. The default case serves gfnumtype and
    // gfdentype, whose values are checked against the text types.
    switch (field) {
    case gffont:
        return {1, 4};
    case gflinetype:
        return {0, linetypecount - 1};
    default:
        return {0, texttypecount - 1};
    }
}

double todegrees(float radians)
{
    return double(radians) * 180 / std::numbers::pi;
}

// Drops the first three characters of the stored name, then the blanks around the rest. The size
// test is needed because substr(3) throws on a shorter string; a name of three characters or fewer
// is shown as empty.
std::string shownname(const std::string &name)
{
    return trimblanks(name.size() > 3 ? std::string_view(name).substr(3) : std::string_view());
}

} // namespace

// The tables are held by reference and must outlive this object, while the flags are copied. Until
// getproperties has run the selection is empty, so setproperties returns blanks and setvalues
// writes nothing.
tgraphparams::tgraphparams(tnomcopy &tables, int32_t current, int32_t kind, const std::vector<bool> &flags)
    : tables_(tables), current_(current), kind_(kind), flags_(flags)
{
    shared_.fill(true);
}

std::vector<int32_t> tgraphparams::getselel(const std::vector<bool> &flags)
{
    std::vector<int32_t> out;
    for (size_t i = 0; i < flags.size(); ++i)
        if (flags[i])
            out.push_back(int32_t(i));
    return out;
}

// A kind outside the four pages has no fields at all, so validate then accepts whatever it is
// given.
bool tgraphparams::hasfield(tgraphfield field) const
{
    switch (field) {
    case gfcolor:
    case gfplotcolor:
    case gfthickness:
        return kind_ == nomsignpage || kind_ == nomtextpage || kind_ == nomlinepage || kind_ == nomdrobpage;
    case gfsize:
        return kind_ == nomsignpage;
    case gffont:
    case gfheight:
    case gfwidth:
    case gfslant:
        return kind_ == nomtextpage;
    case gfvisible:
        return kind_ == nomlinepage;
    case gfnumtype:
    case gfdentype:
    case gflinetype:
        return kind_ == nomdrobpage;
    default:
        return false;
    }
}

// Rebuilds the selection from the flags, then compares the entries field by field. It can be
// called again after the tables change. When no index survives the range check it returns early,
// and caption and label stay as they were.
void tgraphparams::getproperties()
{
    selected_ = getselel(flags_);
    if (selected_.empty())
        selected_.push_back(current_);
    shared_.fill(true);
    // An index past its table edits nothing.
    size_t count = 0;
    // For a kind outside the four, count stays 0 and the filter below removes every index, so the
    // lookups that follow never meet such a kind.
    switch (kind_) {
    case nomsignpage:
        count = signtypecount;
        break;
    case nomtextpage:
        count = texttypecount;
        break;
    case nomlinepage:
        count = linetypecount;
        break;
    case nomdrobpage:
        count = drobtypecount;
        break;
    }
    std::erase_if(selected_, [count](int32_t i) { return i < 0 || size_t(i) >= count; });
    if (selected_.empty())
        return;
    // Compares every entry with the first and only ever clears the flag, which is why all flags
    // are set to true beforehand. The test is exact: two thicknesses that round to the same shown
    // text still count as different.
    auto same = [this](tgraphfield field, auto value) {
        const auto first = value(selected_.front());
        for (int32_t i : selected_)
            if (!(value(i) == first))
                shared_[field] = false;
    };
    // Gives the part common to all four tables, so colours, thickness and name need no code for
    // each kind.
    auto base = [this](int32_t i) -> const tnomtype & {
        switch (kind_) {
        case nomsignpage:
            return tables_.signtypes[size_t(i)];
        case nomtextpage:
            return tables_.texttypes[size_t(i)];
        case nomdrobpage:
            return tables_.drobtypes[size_t(i)];
        default:
            return tables_.linetypes[size_t(i)];
        }
    };
    same(gfcolor, [&](int32_t i) { return base(i).color; });
    same(gfplotcolor, [&](int32_t i) { return base(i).plotcolor; });
    same(gfthickness, [&](int32_t i) { return base(i).thickness; });
    switch (kind_) {
    case nomsignpage:
        same(gfsize, [&](int32_t i) { return tables_.signtypes[size_t(i)].scale; });
        break;
    case nomtextpage:
        same(gfheight, [&](int32_t i) { return tables_.texttypes[size_t(i)].style.height; });
        same(gfwidth, [&](int32_t i) { return tables_.texttypes[size_t(i)].style.width; });
        same(gfslant, [&](int32_t i) { return tables_.texttypes[size_t(i)].style.slant; });
        same(gffont, [&](int32_t i) { return tables_.texttypes[size_t(i)].style.font; });
        break;
    case nomlinepage:
        same(gfvisible, [&](int32_t i) { return tables_.linetypes[size_t(i)].visible; });
        break;
    case nomdrobpage:
        same(gfnumtype, [&](int32_t i) { return tables_.drobtypes[size_t(i)].numtype; });
        same(gfdentype, [&](int32_t i) { return tables_.drobtypes[size_t(i)].dentype; });
        same(gflinetype, [&](int32_t i) { return tables_.drobtypes[size_t(i)].linetype; });
        break;
    }
    // With several entries the caption is in the plural and the label is empty; a single entry has
    // its name appended to the caption and kept as the label.
    if (selected_.size() > 1) {
        label_.clear();
        switch (kind_) {
        case nomsignpage:
            caption_ = "Редакция на параметри за условни знаци"_w;
            break;
        case nomtextpage:
            caption_ = "Редакция на параметри на текст"_w;
            break;
        case nomlinepage:
            caption_ = "Редакция на параметри за линии"_w;
            break;
        case nomdrobpage:
            caption_ = "Редакция на параметри за дроби"_w;
            break;
        }
        return;
    }
    label_ = shownname(base(selected_.front()).name);
    switch (kind_) {
    case nomsignpage:
        caption_ = "Редакция на параметри за условен знак: "_w;
        break;
    case nomtextpage:
        caption_ = "Редакция на параметри на текст: "_w;
        break;
    case nomlinepage:
        caption_ = "Редакция на параметри за линия: "_w;
        break;
    case nomdrobpage:
        caption_ = "Редакция на параметри за дроб: "_w;
        break;
    default:
        caption_.clear();
        return;
    }
    caption_ += label_;
}

// The first entry can speak for all because a field is filled only when its shared flag is set.
// The others keep the defaults, a blank text or -1 for a colour. setvalues calls this again to
// find out what the user has changed.
tgraphvalues tgraphparams::setproperties() const
{
    tgraphvalues v;
    if (selected_.empty())
        return v;
    const size_t i = size_t(selected_.front());
    const tnomtype *e = nullptr;
    switch (kind_) {
    case nomsignpage: {
        const tsigntype &s = tables_.signtypes[i];
        e = &s;
        if (shared_[gfsize])
            v.texts[gfsize] = nomreal(s.scale, 0, 2);
        break;
    }
    case nomtextpage: {
        const ttexttype &x = tables_.texttypes[i];
        e = &x;
        // The font box shows its items "1" to "4" only.
        if (shared_[gffont] && x.style.font >= 1 && x.style.font <= 4)
            v.texts[gffont] = intstr(x.style.font, 1);
        if (shared_[gfheight])
            v.texts[gfheight] = nomreal(x.style.height, 0, 1);
        if (shared_[gfwidth])
            v.texts[gfwidth] = nomreal(x.style.width, 0, 1);
        // The slant is stored in radians and shown in degrees: 0.2618 appears as 15. setvalues
        // converts it back.
        if (shared_[gfslant])
            v.texts[gfslant] = nomreal(todegrees(x.style.slant), 0, 0);
        break;
    }
    case nomlinepage: {
        const tlinetype &l = tables_.linetypes[i];
        e = &l;
        // False can mean hidden everywhere or mixed; setvalues tells the two apart by the shared
        // flag.
        v.visible = shared_[gfvisible] && l.visible;
        break;
    }
    case nomdrobpage: {
        const tdrobtype &d = tables_.drobtypes[i];
        e = &d;
        if (shared_[gfnumtype])
            v.texts[gfnumtype] = intstr(d.numtype, 1);
        if (shared_[gfdentype])
            v.texts[gfdentype] = intstr(d.dentype, 1);
        if (shared_[gflinetype])
            v.texts[gflinetype] = intstr(d.linetype, 1);
        break;
    }
    default:
        return v;
    }
    v.color = shared_[gfcolor] ? e->color : -1;
    v.plotcolor = shared_[gfplotcolor] ? e->plotcolor : -1;
    if (shared_[gfthickness])
        v.texts[gfthickness] = nomreal(e->thickness, 5, 2);
    return v;
}

tgraphfield tgraphparams::validate(const tgraphvalues &values, std::string &message) const
{
    message.clear();
    // Starts at gfthickness because the two fields before it are colours and have no text.
    // gfvisible is skipped for the same reason.
    for (int f = gfthickness; f < gffieldcount; ++f) {
        const auto field = tgraphfield(f);
        if (field == gfvisible || !hasfield(field))
            continue;
        const std::string &text = values.texts[field];
        // A blank is valid: it leaves the entries' own values alone.
        if (trimblanks(text).empty())
            continue;
        if (!integerfield(field)) {
            float v = 0;
            if (!typedsingle(text, v)) {
                message = "'" + text + std::string("' не е правилно число."_w);
                return field;
            }
            continue;
        }
        int32_t v = 0;
        if (!typedinteger(text, v)) {
            message = "'" + text + std::string("' не е правилно цяло число."_w);
            return field;
        }
        const auto [low, high] = fieldrange(field);
        // For the font the range is 1 to 4, so "5" converts but is refused here.
        if (v < low || v > high) {
            message = std::string("Стойността трябва да е от "_w) + intstr(low, 1) + std::string(" до "_w) +
                      intstr(high, 1) + ".";
            return field;
        }
    }
    return gffieldcount;
}

// Expects texts that validate has accepted. One that does not convert is passed over without a
// message, and the entry keeps its value.
void tgraphparams::setvalues(const tgraphvalues &values)
{
    // Only what the user changed is taken: a value shown rounded and left as
    // it was keeps its stored precision.
    const tgraphvalues shown = setproperties();
    // Both sides are trimmed, so padding alone is no change, and clearing a field changes nothing.
    // The shown texts were taken once before the loop, so writing the first entry does not alter
    // what the later ones are compared with. A thickness of 0.254 shown as "0.25" and left alone
    // stays 0.254.
    auto typed = [&](tgraphfield field, std::string &text) {
        text = trimblanks(values.texts[field]);
        return !text.empty() && text != trimblanks(shown.texts[field]);
    };
    auto single = [&](tgraphfield field, float &to) {
        std::string text;
        if (typed(field, text))
            typedsingle(text, to);
    };
    // The cast narrows to the field's own type; it is the range test in validate that keeps the
    // value within the tables.
    auto integer = [&](tgraphfield field, auto &to) {
        std::string text;
        int32_t v = 0;
        if (typed(field, text) && typedinteger(text, v))
            to = static_cast<std::remove_reference_t<decltype(to)>>(v);
    };
    // Dividing by a float keeps the fraction: a map scale of 500 gives 0.5, and 5000 gives 5.
    const float scale = mapscale() / 1000.0f;
    for (int32_t i : selected_) {
        const size_t n = size_t(i);
        tnomtype *e = nullptr;
        switch (kind_) {
        case nomsignpage: {
            tsigntype &s = tables_.signtypes[n];
            e = &s;
            single(gfsize, s.scale);
            break;
        }
        case nomtextpage: {
            ttexttype &x = tables_.texttypes[n];
            e = &x;
            integer(gffont, x.style.font);
            single(gfheight, x.style.height);
            single(gfwidth, x.style.width);
            float degrees = 0;
            std::string text;
            // Not passed to single, because the typed degrees must become radians before they are
            // stored: "15" is stored as about 0.2618.
            if (typed(gfslant, text) && typedsingle(text, degrees))
                x.style.slant = float(double(degrees) * std::numbers::pi / 180);
            // A text type holds its colours twice, in the style here and in the common part
            // written after the switch; both must be set to stay equal.
            if (values.color != -1)
                x.style.color = values.color;
            if (values.plotcolor != -1)
                x.style.plotcolor = values.plotcolor;
            break;
        }
        case nomlinepage: {
            tlinetype &l = tables_.linetypes[n];
            e = &l;
            // In a mixed selection the box shows unticked, so taking it would hide every line;
            // each entry keeps its own state instead.
            if (shared_[gfvisible])
                l.visible = values.visible ? 1 : 0;
            break;
        }
        case nomdrobpage: {
            tdrobtype &d = tables_.drobtypes[n];
            e = &d;
            integer(gfnumtype, d.numtype);
            integer(gfdentype, d.dentype);
            integer(gflinetype, d.linetype);
            break;
        }
        // Leaves before the common part below, where e would still be null.
        default:
            return;
        }
        // -1 stands for a colour that is not shared, so each entry keeps its own.
        if (values.color != -1)
            e->color = values.color;
        if (values.plotcolor != -1)
            e->plotcolor = values.plotcolor;
        single(gfthickness, e->thickness);
        // Recalculated for every selected entry, even when no thickness was typed, so it follows
        // the current map scale. A thickness of 0.2 at scale 5000 gives 1.0.
        e->sthickness = e->thickness * scale;
    }
}
