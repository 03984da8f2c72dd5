/*
 * Answers whether a slope, soil, depth or stoniness is allowed for a site type, and produces the
 * same permissions as readable lists. The national table is kept as compact text and parsed once,
 * on first use, into bit sets that the four tests read. The build functions go through those sets
 * and write comma-separated texts into one shared tsitelists object, which registeredtexts hands
 * to whoever asks for site texts. A list stays empty until its own build function has run, while
 * the tests need no preparation.
 */
#include "project/checks/sitetypes.h"

#include "foundation/cp1251.h"
#include "platform/db/dbf.h"

#include <bitset>
#include <map>
#include <string_view>

namespace
{

// One row of the national table, in its own notation: lists of codes and
// ranges "a-b" joined by ",", empty for none.
struct tsiterow {
    // Used directly as an index into the parsed tables, so it must stay below sitetypecount; the
    // position of the row itself does not matter.
    int32_t site;
    std::string_view slopes, soils, depths, stones;
};

// clang-format off
constexpr tsiterow siterows[sitetypecount] = {
    {0, "", "", "1-9", "1-5"},
    {1, "1", "1-4,31-35,37,38", "4", "2"},
    {2, "1", "3,33-36", "3", "2"},
    {3, "1", "1,2,4,31-35,37,38", "4,5,9", "2,5"},
    {4, "1", "1,2,4,31-35,37,38", "3", "2"},
    {5, "1", "3,33-36", "4", "2"},
    {6, "1", "1-4,31-34,37,38", "4", "2"},
    {7, "1", "1,2,32,43", "4", "2"},
    {8, "1", "1,2,4,31,32", "3", "2"},
    {9, "1", "1,4,31,32", "3", "3"},
    {10, "1", "43,45", "4,5,9", "2"},
    {11, "1,2", "5-8,10,30,43-45,50", "4,5,9", "2"},
    {12, "1,2", "7,10,30,44,50", "4", "2"},
    {13, "1-3", "7,8,10,30,44,50", "3,4,8", "3"},
    {14, "2,3", "7,8,10,30,44,50", "4", "3"},
    {15, "2,3", "7-13,30,44,49-51", "3", "3"},
    {16, "1", "10,49-51", "4,5,9", "2"},
    {17, "1-3", "10,49-51", "3,4,8", "2,3"},
    {18, "1", "9-13,49,51", "3", "3"},
    {19, "1-3", "9-13,49,51", "2,3,7", "3"},
    {20, "2,3", "9-13,49,51", "2,3,7", "2,3"},
    {21, "2,3", "9-13,49,51", "2,3,7", "3,4"},
    {22, "2,3", "52", "4,5,9", "2"},
    {23, "2,3", "2,5", "2,3,7", "4"},
    {24, "2,3", "2,5", "3,4,8", "2,3"},
    {25, "2,3", "47", "4,5,9", "2"},
    {26, "2,3", "27,47", "3", "3"},
    {27, "2-4", "9-13,49,51", "3,7,8", "3"},
    {28, "2-4", "9-13,49,51", "2,3,7", "4"},
    {29, "2,3", "19-21,28,64,65", "3-5,7-9", "2,3"},
    {30, "3,4", "19-21,28,64,65", "3", "3"},
    {31, "3,4", "19-21,28,64", "2,3,7", "3,4"},
    {32, "3,4", "52", "3,4,8", "2,3"},
    {33, "3,4", "52", "2,3,7", "4"},
    {34, "3,4", "19-21,28,64,65", "4,5,9", "2"},
    {35, "3,4", "19-21,28,64,65", "4,5,9", "2,3"},
    {36, "3,4", "19-21,28,64,65", "3,4,8", "3"},
    {37, "3,4", "19-21,28,64,65", "3,4,8", "2"},
    {38, "3,4", "19-21,28,64,65", "2,3,7", "3,4"},
    {39, "3,4", "19-21,28,64,65", "3,4,8", "2"},
    {40, "3,4", "19-21,28,64,65", "3,4,9", "2"},
    {41, "3,4", "19-21,28,64,65", "3", "3"},
    {42, "3,4", "19-21,28,64,65", "3", "3"},
    {43, "3,4", "19-21,28,64,65", "2,3,7", "3,4"},
    {44, "3,4", "22,66,67", "4,5,9", "2,3"},
    {45, "3,4", "22,66,67", "2,3,7", "3,4"},
    {46, "3,4", "22,66,67", "4", "2"},
    {47, "3,4", "22,66,67", "2,3,7", "3,4"},
    {48, "3,4", "22,66,67", "3,4,8", "2,3"},
    {49, "3,4", "22,66,67", "2,3,7", "3"},
    {50, "3,4", "23", "3", "3"},
    {51, "1,3", "1-3,33-36,38", "4,5,9", "2"},
    {52, "1,3", "1,2,4,31,32", "4", "2"},
    {53, "1,3", "1,2,4,31,32,37,38,43", "4", "2"},
    {54, "1,3", "1,2,4,31,32", "2,3,7", "4"},
    {55, "1-3", "14-17,52", "3,4,8", "2"},
    {56, "3", "8,14-16,46-48,52-57", "3", "3"},
    {57, "1", "14-17,52", "2,3,7", "4"},
    {58, "1", "8,14-17,47", "4,5,9", "2"},
    {59, "3", "8,14-17,27,46-48", "3", "3"},
    {60, "2,3", "9,11-13,49,51", "3,4,8", "2"},
    {61, "3,4", "9,11-13,49-51", "2,3,7", "3,4"},
    {62, "2-4", "14-17,52", "4,5,9", "2"},
    {63, "3,4", "14-17,52", "3", "2,3"},
    {64, "4", "14-17,52,61-63", "2,3,7", "4"},
    {65, "3,4", "9,11-13,49,51", "3,4,8", "2,3"},
    {66, "4", "9-13,43", "2,3,7", "3,4"},
    {67, "3-5", "14-17,52", "4,5,9", "3"},
    {68, "3,4", "14-17,52", "2,3,7", "3,4"},
    {69, "", "1,2,4,31,32,37,38", "3,4,8", "2,3"},
    {70, "2-4", "19-21,28,64,65", "4,5,9", "2"},
    {71, "3,4", "19-21,28,64,65", "3,4,8", "3"},
    {72, "3,4", "19-21,28,64,65", "2,3,7", "4"},
    {73, "3,4", "19-21,28,64,65", "4", "2"},
    {74, "3,4", "19-21,28,64,65", "4,5,9", "2"},
    {75, "3,4", "19-21,28,64,65", "3,4,8", "3"},
    {76, "3,4", "19-21,28,64,65", "3,4,8", "2,3"},
    {77, "3,4", "19-21,28,64,65", "2,3,7", "4"},
    {78, "3,4", "19,22,38,42,50,53,66,67", "3,4,8", "2,3"},
    {79, "4", "19,22,38,42,50,53,64,66,67", "2,6,7", "4"},
    {80, "4", "19,22,38,42,50,53,66,67", "3,4,8", "3"},
    {81, "3,4", "19-21,28,64,65", "4", "2"},
    {82, "3,4", "19-21,28,64,65", "3", "3"},
    {83, "3,4", "19-21,28,64", "2", "4"},
    {84, "3,4", "19,22,38,42,50,53,66,67", "3,4,8", "3"},
    {85, "4", "19,22,38,42,50,53,66,67", "2", "4"},
    {86, "3,4", "19,22,23,38,42,50,53,66,67", "3,4,8", "3"},
    {87, "4", "19,22,23,38,42,50,53,66,67", "2,3,7", "3,4"},
    {88, "3,4", "23,66,67", "2,3,7", "3,4"},
    {89, "3,4", "23", "2,3,7", "3,4"},
    {90, "1", "31-34", "4", "3"},
    {91, "1", "2,31,32", "5", "1-5"},
    {92, "1", "1,2,4,31,32,37,38", "4", "3"},
    {93, "1", "1,2,4,31,32", "3", "4"},
    {94, "1", "14-16,27,52", "5", "2"},
    {95, "3,4", "14-16,27,52", "4", "2,3"},
    {96, "4", "14-17,52", "2,3,8", "4"},
    {97, "1,2", "47", "5", "2"},
    {98, "3", "14-17,47,52-57", "3,4,8", "3"},
    {99, "2,3", "18,53,60", "4", "2"},
    {100, "3,4", "18,53,60", "3", "3"},
    {101, "2,3", "14-17,27,52", "4,5,9", "2"},
    {102, "3,4", "14-17,27,52", "3,4,8", "3"},
    {103, "3,4", "14-17,27,52", "2", "4"},
    {104, "3,4", "19-21,28,64,65", "4", "2,3"},
    {105, "3,4", "19-21,28,64,65", "5", "2"},
    {106, "1", "1,2,4,31,32", "3,4,8", "2,3"},
    {107, "3,4", "19-21,28,64,65", "3", "3"},
    {108, "3,4", "19-21,28,64,65", "3,4,8", "2,3"},
    {109, "3,4", "19-21,64", "2,3,7", "4"},
    {110, "3,4", "19-21,28,64,65", "4", "2,3"},
    {111, "3,4", "19-21,28,64,65", "4", "2"},
    {112, "3,4", "19-21,28,64,65", "3", "3"},
    {113, "3,4", "19-21,28,64", "2", "4"},
    {114, "3,4", "22,66,67", "4", "2,3"},
    {115, "4", "22,66,67", "2", "4"},
    {116, "3,4", "19-21,28,64,65", "3,4,8", "2,3"},
    {117, "4", "19-21,28,64,65", "2", "4"},
    {118, "3,4", "22,23,66,67", "4", "3"},
    {119, "3,4", "22,23,66,67", "2", "4"},
    {120, "3,4", "23,67-69", "2,3,7", "3,4"},
    {121, "2-4", "14-17,24,27,71-75", "3", "3"},
    {122, "1-4", "24,74,75", "1,2,6", "3,4"},
    {123, "1-3", "24,74,75", "1", "4"},
    {124, "2,3", "24,74,75", "3", "3"},
    {125, "2-4", "24,74-76", "2,3,7", "4"},
    {126, "2-4", "24,70,74", "2", "4"},
    {127, "2-4", "24,74-76", "3", "3"},
    {128, "2,3", "24,74-76", "2,3,7", "4"},
    {129, "2-4", "24,70,74", "5", "4"},
    {130, "4,5", "1-76", "1", "4"},
    {131, "3,4", "1-76", "3", "3"},
    {132, "3,4", "1-76", "1,2,6", "4"},
    {133, "3,4", "1-76", "3", "3"},
    {134, "4", "1-76", "1,2,6", "4"},
    {135, "4", "19,24,66,67,74-76", "3", "3,4"},
    {136, "", "1,2,4,31,32", "3-5,7-9", "2,3"},
    {137, "", "1-76", "1-15", "1-5"},
    {138, "1-3", "1-76", "2,3,7", "4"},
    {139, "2,3", "9,11-13,49,51", "3", "3,4"},
    {140, "1,3", "56", "5", "2"},
    {141, "3", "14-17,27,46-48", "3,4,8", "2"},
    {142, "4,5", "14-17,52", "3", "3"},
    {143, "3,4", "24,76", "3", "3"},
    {144, "2,3", "24,74", "3", "3"},
    {145, "2-4", "24,74", "2,3,7", "3,4"},
    {146, "2-4", "74", "2,3,7", "3,4"},
    {147, "1,2", "1-76", "4", "2"},
    {148, "2,3", "1-76", "3,4,8", "2"},
    {149, "2,3", "52", "2,3,7", "3,4"},
    {150, "2,3", "27,52", "3,4,8", "2,3"},
    {151, "2,3", "1-76", "2,3,7", "3,4"},
    {152, "1-5", "1-76", "1-9", "1-5"},
    {153, "1-5", "1-76", "1-9", "1-5"},
    {154, "1-5", "1-76", "1-9", "1-5"},
    {155, "1-5", "1-76", "1-9", "1-5"},
};
// clang-format on

struct tsitetables {
    // Turned round compared with the other three: the class picks the set and the site type is the
    // bit, which limits site types to 255.
    std::array<std::bitset<256>, 5> slope; // by slope class, the site types allowing it
    // Here and below the site type picks the set and the code is the bit. A soil code in the table
    // must not exceed 255.
    std::array<std::bitset<256>, sitetypecount> soil;
    // Sixteen bits hold classes 0 to 15, and the row of site type 137 uses them up to 15. A higher
    // class in the table would make bitset::set throw.
    std::array<std::bitset<16>, sitetypecount> depth;
    // Eight bits hold stoniness 0 to 7.
    std::array<std::bitset<8>, sitetypecount> stone;
};

// Adds the codes of a list to the set without clearing it first. "3,33-36" sets 3, 33, 34, 35 and
// 36, and an empty list sets nothing. The text must be digits, commas and dashes without blanks,
// because nothing here checks it.
template <size_t n> void parseset(std::string_view list, std::bitset<n> &set)
{
    // Takes every character for a digit, so a stray blank would yield a wrong number instead of an
    // error.
    auto number = [](std::string_view s) {
        int32_t v = 0;
        for (char c : s)
            v = v * 10 + (c - '0');
        return v;
    };
    while (!list.empty()) {
        const size_t comma = list.find(',');
        // Without a comma the position is npos and substr takes the whole rest; the next line then
        // empties the list, which ends the loop.
        const std::string_view item = list.substr(0, comma);
        list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
        const size_t dash = item.find('-');
        const int32_t low = number(item.substr(0, dash));
        // A single code is treated as a range whose two ends are equal.
        const int32_t high = dash == std::string_view::npos ? low : number(item.substr(dash + 1));
        for (int32_t v = low; v <= high; ++v)
            set.set(size_t(v));
    }
}

const tsitetables &tables()
{
    // A local static is built on the first call, and the language guarantees that this happens
    // once even with several threads. Afterwards the tables are only read.
    static const tsitetables t = [] {
        tsitetables r;
        for (const tsiterow &row : siterows) {
            // The slopes are first parsed as classes and then spread over the sets per class. Site
            // type 13 with "1-3" sets bit 13 in the first three sets; a row with empty slopes sets
            // none, so no slope fits that type.
            std::bitset<8> slopes;
            parseset(row.slopes, slopes);
            for (size_t c = 1; c <= 5; ++c)
                if (slopes.test(c))
                    r.slope[c - 1].set(size_t(row.site));
            parseset(row.soils, r.soil[size_t(row.site)]);
            parseset(row.depths, r.depth[size_t(row.site)]);
            parseset(row.stones, r.stone[size_t(row.site)]);
        }
        return r;
    }();
    return t;
}

// The comma depends on the text so far, so an empty item at the start would leave no trace.
// buildstonelists needs to keep such places and therefore joins its items itself.
void append(std::string &list, std::string_view item)
{
    if (!list.empty())
        list += ',';
    list += item;
}

// Looks into the shared lists at the time of the call, so a list rebuilt after registration is
// seen without registering again.
tmestotexts registeredtexts(int32_t site)
{
    return sitelists().texts(site);
}

} // namespace

// Upper limits belong to the lower class: 10 degrees is class 2 and 11 is class 3. Anything above
// 30 is class 5, and zero or negative values fall into class 1.
int32_t slopeclass(int32_t degrees)
{
    if (degrees <= 4)
        return 1;
    if (degrees <= 10)
        return 2;
    if (degrees <= 20)
        return 3;
    if (degrees <= 30)
        return 4;
    return 5;
}

std::string slopename(int32_t slopecls)
{
    static constexpr std::string_view names[5] = {"равно"_w, "полегато"_w, "наклонено"_w, "стръмно"_w,
                                                  "много стръмно"_w};
    // Classes count from 1 and the array from 0, so a class outside 1 to 5 must be turned away
    // before the lookup.
    if (slopecls < 1 || slopecls > 5)
        return {};
    return std::string(names[slopecls - 1]);
}

// A site type up to 255 that has no row finds its bit unset and is refused. The other three tests
// instead accept site types beyond the table.
bool slopefitssite(int32_t slopecls, int32_t site)
{
    if (slopecls < 1 || slopecls > 5 || site < 0 || site > 255)
        return false;
    return tables().slope[size_t(slopecls - 1)].test(size_t(site));
}

// Takes the site type first, whereas the slope, depth and stoniness tests take it last. Both
// arguments are plain integers, so the compiler will not notice a swap.
bool soilfitssite(int32_t site, int32_t soil)
{
    // A site type beyond the table has no permissions to compare with and passes; a negative one
    // is refused below.
    if (site >= sitetypecount)
        return true;
    if (site < 0 || soil < 0 || soil > 255)
        return false;
    // The range check above must come first, since the site indexes an array unchecked and
    // bitset::test throws for a position outside the set.
    return tables().soil[size_t(site)].test(size_t(soil));
}

// The limit 15 is the width of the depth sets and has to change together with it. For site type 2,
// whose list is "3", depth 3 passes and 4 does not.
bool depthfitssite(int32_t depth, int32_t site)
{
    if (site >= sitetypecount)
        return true;
    if (site < 0 || depth < 0 || depth > 15)
        return false;
    return tables().depth[size_t(site)].test(size_t(depth));
}

bool stonefitssite(int32_t stoniness, int32_t site)
{
    if (site >= sitetypecount)
        return true;
    // The limit 7 follows from the eight bits of the stoniness sets.
    if (site < 0 || stoniness < 0 || stoniness > 7)
        return false;
    return tables().stone[size_t(site)].test(size_t(stoniness));
}

// Blanks the four lists but leaves the registration of the text source alone, so the texts read as
// empty until the build functions run again.
void tsitelists::reset()
{
    *this = tsitelists{};
}

// Gives empty texts for a site type outside the table. The four values are matched to the result
// by position, so their order must follow that of the fields of tmestotexts.
tmestotexts tsitelists::texts(int32_t site) const
{
    if (site < 0 || site >= sitetypecount)
        return {};
    const auto s = size_t(site);
    return {pochva[s], depth[s], kamen[s], naklon[s]};
}

// The one instance shared by the build functions and registeredtexts, created on first use.
tsitelists &sitelists()
{
    static tsitelists lists;
    return lists;
}

void buildslopelists()
{
    for (int32_t site = 0; site < sitetypecount; ++site) {
        std::string &text = sitelists().naklon[size_t(site)];
        // Cleared first so that building again replaces the text instead of lengthening it.
        text.clear();
        // Goes through the public test, so the text agrees with what slopefitssite accepts. Site
        // type 11 with "1,2" becomes the names of the first two classes joined by a comma.
        for (int32_t c = 1; c <= 5; ++c)
            if (slopefitssite(c, site))
                append(text, slopename(c));
    }
    // Each build function registers the source itself, so any one of them may run first or alone;
    // repeating it sets the same function again.
    setsitetextsource(registeredtexts);
}

// The ranges of the table come out written in full and in rising order: "3,33-36" reads
// "3,33,34,35,36".
void buildsoillists()
{
    for (size_t site = 0; site < size_t(sitetypecount); ++site) {
        std::string &text = sitelists().pochva[site];
        text.clear();
        for (size_t soil = 0; soil < 256; ++soil)
            if (tables().soil[site].test(soil))
                append(text, std::to_string(soil));
    }
    setsitetextsource(registeredtexts);
}

// Site type 137 allows depths 1 to 15, yet its text ends at 9.
void builddepthlists()
{
    for (size_t site = 0; site < size_t(sitetypecount); ++site) {
        std::string &text = sitelists().depth[site];
        text.clear();
        // Classes 10-15 are tested but never listed.
        for (size_t d = 0; d <= 9; ++d)
            if (tables().depth[site].test(d))
                append(text, std::to_string(d));
    }
    setsitetextsource(registeredtexts);
}

// The names come from the given table. When it is null or lacks one of the two columns, the lists
// are still built with empty names, and "2,3" becomes a lone comma.
void buildstonelists(db::Table *nkamen)
{
    std::map<int64_t, std::string> names;
    if (nkamen && nkamen->findfield("KAMEN") >= 0 && nkamen->findfield("NAME") >= 0) {
        const int fcode = nkamen->fieldindex("KAMEN"), fname = nkamen->fieldindex("NAME");
        for (nkamen->first(); !nkamen->eof(); nkamen->next()) {
            const std::string name = nkamen->asstring(fname);
            // Keeps the name up to its first blank, or the whole name if it has none. With a
            // repeated code the first record wins, because try_emplace does not overwrite.
            names.try_emplace(nkamen->asinteger(fcode), name.substr(0, name.find(' ')));
        }
        // Leaves the table on its first record instead of past the end, where the loop stopped.
        nkamen->first();
    }
    for (size_t site = 0; site < size_t(sitetypecount); ++site) {
        std::string &text = sitelists().kamen[site];
        text.clear();
        // A flag is needed because the text may still be empty after the first item: "2,3" with no
        // name for 2 has to begin with a comma.
        bool firstitem = true;
        for (size_t s = 0; s <= 7; ++s) {
            if (!tables().stone[site].test(s))
                continue;
            // An absent name still takes its place in the list.
            if (!firstitem)
                text += ',';
            firstitem = false;
            const auto found = names.find(int64_t(s));
            if (found != names.end())
                text += found->second;
        }
    }
    setsitetextsource(registeredtexts);
}

// Passes null when the nomenclature module is not there, which yields lists without names rather
// than a failure.
void buildstonelists()
{
    buildstonelists(_dmNom() ? _dmNom()->table("tNKAMEN") : nullptr);
}
