// The exchange-file generator of the tests: block structure, field lists per
// version, MIK texts, geometry that closes, determinism and the places of the
// planted findings.
#include "tests/tools/zemgen.h"

#include "foundation/codepage.h"
#include "foundation/cp1251.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// Cuts at CR LF pairs. A final CR LF adds no empty line, and a last line without one is marked so
// that comparisons fail: "A\r\n\r\nB" gives "A", "" and "B<no CR LF>". A lone CR or LF stays
// inside its line.
std::vector<std::string> splitlines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t from = 0;
    while (from < text.size()) {
        const size_t end = text.find("\r\n", from);
        if (end == std::string::npos) {
            lines.push_back(text.substr(from) + "<no CR LF>");
            break;
        }
        lines.push_back(text.substr(from, end - from));
        from = end + 2;
    }
    return lines;
}

// Splits at white space and knows nothing of quotes, so a quoted text with blanks falls into
// several words.
std::vector<std::string> words(const std::string &line)
{
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string s; in >> s;)
        w.push_back(s);
    return w;
}

// The first word of a line, or an empty text for a blank line. Leading blanks are skipped, so a
// test that cares about the column must look at the line itself.
std::string key(const std::string &line)
{
    const std::vector<std::string> w = words(line);
    return w.empty() ? std::string() : w.front();
}

// Builds a file of 5 compartments with 7 sub-compartments each unless told otherwise; the
// remaining options, the seed among them, keep their defaults. An unknown version or plant code
// ends in std::invalid_argument, as PlantDetails checks.
tzemgenfile make(int32_t version, std::set<int32_t> plant = {}, int32_t compartments = 5, int32_t sub = 7)
{
    tzemgenoptions o;
    o.version = version;
    o.compartments = compartments;
    o.subcompartments = sub;
    o.plant = std::move(plant);
    return generatezem(o);
}

// The F lines of each table as they stand in the file.
std::map<std::string, std::vector<std::string>> flines(const std::vector<std::string> &lines)
{
    std::map<std::string, std::vector<std::string>> tables;
    // Name of the table being read, empty between tables, so an F line outside a table is passed
    // over. A table without F lines gets no entry, and at() on it throws.
    std::string current;
    for (const std::string &line : lines) {
        const std::string k = key(line);
        if (k == "TABLE")
            current = words(line).at(1);
        else if (k == "END_TABLE")
            current.clear();
        else if (!current.empty() && k == "F") {
            // The four words after F are name, type, width and decimals. A shorter line makes at()
            // throw and fails the test; words after them are ignored.
            std::vector<std::string> w = words(line);
            std::string def = w.at(1) + " " + w.at(2) + " " + w.at(3) + " " + w.at(4);
            tables[current].push_back(def);
        }
    }
    return tables;
}

// Turns literals into strings. As a call in parentheses it can stand inside EXPECT_EQ, where the
// commas of a bare braced list would split the macro's arguments.
std::vector<std::string> expand(std::initializer_list<const char *> defs)
{
    return std::vector<std::string>(defs.begin(), defs.end());
}

// The expected PODOTDELI1 definitions in file order, written out here rather than taken from
// expectedfields, so that the generator is checked against an independent list. 37 fields, 9
// CARNAGE fields, 9 more and 7 PURPOSE fields make the 62 that all versions share.
std::vector<std::string> podotdeli1(int32_t version)
{
    std::vector<std::string> f =
        expand({"DL C 2 0",       "OTDEL S 4 0",    "PODOTDEL C 5 0",  "EKATTE S 5 0",   "STLIST S 3 0",
                "SECTION S 2 0",  "FIRE S 1 0",     "SECSECT S 2 0",   "SOBST S 2 0",    "SKLAS S 3 0",
                "OBLAST S 2 0",   "SUBBAND S 2 0",  "NADMVIS S 4 0",   "FRONTAGE S 1 0", "RELIEF S 2 0",
                "MESTO S 3 0",    "SLOPE N 2 0",    "STRUCTURE S 1 0", "STATE S 1 0",    "STALK N 2 0",
                "SCHEME C 8 0",   "SOIL S 2 0",     "COMPOSIT S 1 0",  "STONY S 2 0",    "DENSITY S 1 0",
                "DEPTH S 2 0",    "HUMIDITY S 2 0", "EROSION S 2 0",   "EROSION1 S 2 0", "EXPLAN1 C 8 0",
                "EROSION2 S 2 0", "EXPLAN2 C 8 0",  "ROCK S 2 0",      "RICHES S 1 0",   "NELESO N 2 0",
                "CARNAGE N 2 0",  "CARYEAR S 4 0"});
    for (int i = 1; i <= 9; ++i)
        f.push_back("CARNAGE" + std::to_string(i) + " C 20 0");
    for (const char *d : {"NASOKA S 2 0", "PCP1 S 2 0", "PCPAREA1 N 8 2", "PCP2 S 2 0", "PCPAREA2 N 8 2",
                          "MERGE S 2 0", "SCHEMEL C 8 0", "PURPOSE S 2 0", "GRAZING S 2 0"})
        f.push_back(d);
    for (int i = 1; i <= 7; ++i)
        f.push_back("PURPOSE" + std::to_string(i) + " S 3 0");
    // The two tails are alternatives: 2.12 does not take over the two ZONAN2K fields of 2.11.
    // Versions 100 and 210 get neither and stay at 62.
    if (version == 211)
        for (const char *d :
             {"N2KHABIT B 1 0", "N2KBIRDS B 1 0", "HABITAT S 3 0", "ZONAN2KH S 5 0", "ZONAN2KB S 5 0"})
            f.push_back(d);
    if (version == 212)
        for (const char *d : {"N2KHABIT B 1 0", "N2KBIRDS B 1 0", "HABITAT S 3 0", "N2HCODE C 9 0",
                              "N2BCODE C 9 0", "WIDGORA N 3 0", "NASOKAST N 3 0"})
            f.push_back(d);
    return f;
}

// The parameter is the version as a whole number; 100 stands for a file without a VERSION line.
class ZemGenVersions : public ::testing::TestWithParam<int32_t>
{
};

TEST_P(ZemGenVersions, BlocksAreBalancedAndTheTablesAreThoseOfTheVersion)
{
    const int32_t version = GetParam();
    const tzemgenfile file = make(version);
    const std::vector<std::string> lines = splitlines(file.text);
    // The manifest gives findings by line number, so both sides must count lines the same way.
    ASSERT_EQ(int32_t(lines.size()), file.manifest.textlines);
    // Name of the block being read, empty between blocks. One name is enough because blocks do not
    // nest.
    std::string open;
    std::vector<std::string> tables;
    int32_t layers = 0, controls = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string &line = lines[i];
        SCOPED_TRACE("line " + std::to_string(i + 1) + ": " + line);
        // splitlines removed the proper line ends, so a CR still here is a stray one.
        ASSERT_EQ(line.find('\r'), std::string::npos);
        const std::string k = key(line);
        // open still has its value from before this line, so a TABLE line is measured too, while F
        // lines, rows and END_TABLE are not.
        if (open != "TABLE") {
            EXPECT_LE(line.size(), 255u);
        }
        if (open.empty()) {
            if (k.empty())
                continue;
            ASSERT_TRUE(k == "HEADER" || k == "LAYER" || k == "CONTROL" || k == "TABLE");
            // key skips leading blanks, so the column needs its own check.
            ASSERT_EQ(line.find_first_not_of(' '), 0u);
            open = k;
            if (k == "TABLE")
                tables.push_back(words(line).at(1));
            layers += k == "LAYER";
            controls += k == "CONTROL";
        } else if (k == "END_" + open) {
            open.clear();
        } else {
            // A block whose END_ line is missing shows up here, when the next block opens inside
            // it.
            ASSERT_TRUE(k != "HEADER" && k != "LAYER" && k != "CONTROL" && k != "TABLE");
            if (open == "TABLE") {
                ASSERT_TRUE(k == "F" || k == "D") << "only field lines and rows inside a table";
            }
        }
    }
    // The last block has no successor to reveal a missing end.
    EXPECT_TRUE(open.empty());
    EXPECT_EQ(controls, 1);
    EXPECT_EQ(layers, version == 212 ? 2 : 1);
    // The comparison includes the order: the two tables added in 2.12 stand before IMOTI, which
    // comes last.
    std::vector<std::string> expected = {"PODOTDELI", "SECTIONS", "PODOTDELI1", "WOODTYPE", "COMPOSITE"};
    if (version == 212)
        expected.insert(expected.end(), {"HRAJON", "HUNTINGS"});
    expected.push_back("IMOTI");
    EXPECT_EQ(tables, expected);
    EXPECT_EQ(lines.at(1).rfind("VERSION", 0) == 0, version != 100);
    // A file without plants must give no findings at all, or the tests of planted ones could not
    // tell them apart.
    EXPECT_TRUE(file.manifest.findings.empty());
}

TEST_P(ZemGenVersions, FieldDefinitionsAreTheExpectedOnesAndRowsMatchThem)
{
    const int32_t version = GetParam();
    const tzemgenfile file = make(version);
    const std::vector<std::string> lines = splitlines(file.text);
    const auto tables = flines(lines);
    const bool old = version == 100;
    // Three widths are narrower in version 100, and PREDNA widens from 2 to 3 at 2.11.
    const std::vector<std::string> podotdeli = {"IDENT N 8 0",
                                                "DL C 2 0",
                                                "OTDEL S " + std::string(old ? "3" : "4") + " 0",
                                                "PODOTDEL C " + std::string(old ? "4" : "5") + " 0",
                                                "VT S 1 0",
                                                "VIDGORA S 1 0",
                                                "VIDPOD S " + std::string(old ? "2" : "3") + " 0",
                                                "PROIZHOD S 1 0",
                                                "PREDNA S " + std::string(version >= 211 ? "3" : "2") + " 0",
                                                "DVID S 3 0",
                                                "WASR N 4 0",
                                                "WISO N 3 0",
                                                "DIAM N 3 0",
                                                "ZAPAS N 9 0",
                                                "DOCAREA N 8 1"};
    EXPECT_EQ(tables.at("PODOTDELI"), podotdeli);
    EXPECT_EQ(tables.at("PODOTDELI1"), podotdeli1(version));
    EXPECT_EQ(tables.at("WOODTYPE"),
              expand({"DL C 2 0",     "OTDEL S 4 0",   "PODOTDEL C 5 0", "NUMBER S 2 0", "TYPE S 3 0",
                      "STAGE S 1 0",  "PART N 2 0",    "ORIGIN S 1 0",   "AGE S 3 0",    "FULLNESS S 3 0",
                      "HEIGHT N 4 1", "BONITET N 1 0", "DIAMETER N 3 0", "HOARD N 9 0",  "HOARDH N 9 0",
                      "HOARDM S 2 0", "HOARDK N 9 0",  "USAGE N 9 0",    "USAGEK N 9 0", "DAMRANGE C 5 0",
                      "DAMAGE S 2 0"}));
    EXPECT_EQ(tables.at("COMPOSITE"),
              expand({"DL C 2 0", "OTDEL S 4 0", "PODOTDEL C 5 0", "NUMBER S 2 0", "TYPE S 3 0", "PART N 2 0",
                      "BONITET N 3 0", "AREA N 5 1", "SCHEMEL C 8 0"}));
    EXPECT_EQ(tables.at("SECTIONS"), expand({"DL C 2 0", "COD S 2 0", "NAME C 40 0"}));
    EXPECT_EQ(tables.at("IMOTI"), expand({"IDENT N 8 0", "IDENTM N 4 0", "IDENTI N 4 0", "IDENTN N 2 0",
                                          "VIDT S 1 0", "NTP S 4 0", "VIDS S 2 0", "NULIC L 5 0",
                                          "ADDRNUM C 4 0", "NOMER1 C 10 0", "DOCAREA N 12 3"}));
    if (version == 212) {
        EXPECT_EQ(tables.at("HRAJON"), expand({"NOMER C 4 0", "DL C 2 0", "NAME C 60 0", "VIDD S 2 0",
                                               "BONITET N 9 2", "HOARD N 9 2", "USER C 60 0"}));
        EXPECT_EQ(tables.at("HUNTINGS"), expand({"NOMER C 9 0", "DL C 2 0", "TYPE C 1 0", "NAME C 60 0"}));
    }

    // Every row has one value per field (a trailing comma allowed) and no
    // comma inside a quoted text.
    std::string current;
    // fields belongs to the current table and is set anew at each TABLE line; rows counts through
    // the whole file.
    size_t fields = 0, rows = 0;
    for (const std::string &line : lines) {
        const std::string k = key(line);
        if (k == "TABLE") {
            current = words(line).at(1);
            fields = tables.at(current).size();
        } else if (k == "D") {
            ++rows;
            std::string rest = line.substr(2);
            // Without this the comma after the last value would count as one more: "1,2," would
            // give three values.
            if (!rest.empty() && rest.back() == ',')
                rest.pop_back();
            // Values are one more than the commas that separate them. An odd number of quotes so
            // far means the position is inside a text.
            size_t values = 1, quotes = 0;
            for (char ch : rest) {
                quotes += ch == '"';
                values += ch == ',' && quotes % 2 == 0;
                ASSERT_FALSE(ch == ',' && quotes % 2 == 1) << line;
            }
            EXPECT_EQ(values, fields) << current << ": " << line;
        }
    }
    // Keeps the test from passing on a file in which no rows were found to check.
    EXPECT_GT(rows, 50u);
}

INSTANTIATE_TEST_SUITE_P(Versions, ZemGenVersions, ::testing::Values(100, 210, 211, 212));

// The reader's ring walk: the first two lines by their nearest ends, each
// further line by which of its ends lies nearer the chain's end.
struct tringcheck {
    // Points of each boundary line by its number, in the order they are listed in the record.
    std::map<int64_t, std::vector<std::pair<double, double>>> lines;
    // Numbers of the boundary lines around each contour, in ring order and without their signs.
    std::map<int64_t, std::vector<int64_t>> contours;
    // The area that CONTUR_AREA states for a contour, to compare with the one worked out from its
    // ring.
    std::map<int64_t, double> declared;
    // From a cut-out contour to the contour it is cut from.
    std::map<int64_t, int64_t> surround;

    // Goes through the text once and keeps L and C records of the layer LESO only; the CONTUR_
    // records are taken wherever they stand.
    explicit tringcheck(const std::vector<std::string> &text)
    {
        std::string layer;
        // No step in the loop header: i moves past a record's first line before the record is
        // handled, and the L and C branches then take the lines that belong to them. They leave i
        // at the first line that does not, which is read as a record next.
        for (size_t i = 0; i < text.size();) {
            const std::vector<std::string> w = words(text[i]);
            const std::string k = w.empty() ? "" : w[0];
            ++i;
            if (k == "LAYER")
                layer = w.at(1);
            else if (k == "END_LAYER")
                layer.clear();
            else if (k == "CONTUR_AREA")
                declared[std::stoll(w.at(1))] = std::stod(w.at(2));
            else if (k == "CONTUR_SURROUND")
                surround[std::stoll(w.at(1))] = std::stoll(w.at(2));
            else if (layer == "LESO" && k == "L") {
                // A point line starts with a digit and can hold several points parted by
                // semicolons. Of each point the second and third words are kept, in swapped order,
                // which does not matter for distances or for an area without sign. The cast is
                // needed because isdigit must not get a negative char, and bytes of MIK letters
                // can be negative.
                auto &pts = lines[std::stoll(w.at(2))];
                for (; i < text.size() && !text[i].empty() && isdigit(uint8_t(text[i][0])); ++i) {
                    std::istringstream in(text[i]);
                    for (std::string part; std::getline(in, part, ';');) {
                        const std::vector<std::string> v = words(part);
                        // A piece with fewer than three words, such as blanks after the last
                        // semicolon, is no point.
                        if (v.size() >= 3)
                            pts.push_back({std::stod(v[2]), std::stod(v[1])});
                    }
                }
            } else if (layer == "LESO" && k == "C") {
                // Number lines may start with a minus. The sign is dropped because area() finds
                // each line's direction from the distances between ends.
                auto &ring = contours[std::stoll(w.at(2))];
                for (; i < text.size() && !text[i].empty() &&
                       (isdigit(uint8_t(text[i][0])) || text[i][0] == '-');
                     ++i)
                    for (const std::string &n : words(text[i]))
                        ring.push_back(std::llabs(std::stoll(n)));
            }
        }
    }

    // The ring's area, or -1 when it does not close.
    double area(const std::vector<int64_t> &ring) const
    {
        auto dist = [](std::pair<double, double> a, std::pair<double, double> b) {
            return std::hypot(a.first - b.first, a.second - b.second);
        };
        // at() throws when a ring names a line that the layer does not have, so such a ring cannot
        // pass unnoticed.
        std::vector<std::vector<std::pair<double, double>>> parts;
        for (int64_t n : ring)
            parts.push_back(lines.at(n));
        // A ring of one line stays forward and closes only if that line's own ends meet.
        std::vector<bool> forward(parts.size(), true);
        if (parts.size() >= 2) {
            const auto &a = parts[0], &b = parts[1];
            // The order is start-start, start-end, end-start, end-end, and p is the place of the
            // smallest, from 1 to 4. If the first line runs (0,0) to (10,0) and the second (10,5)
            // to (10,0), the ends meet: p is 4, the first stays forward and the second is turned.
            // When two lines form the whole ring, two distances are near zero; either choice
            // closes it.
            const double d[4] = {dist(a.front(), b.front()), dist(a.front(), b.back()),
                                 dist(a.back(), b.front()), dist(a.back(), b.back())};
            const int p = int(std::min_element(d, d + 4) - d) + 1;
            forward[0] = p > 2;
            forward[1] = p == 1 || p == 3;
        }
        // Must run in ring order, since the end of line j - 1 depends on the direction just chosen
        // for it. A line goes forward when its start is the nearer end.
        for (size_t j = 2; j < parts.size(); ++j) {
            const auto end = forward[j - 1] ? parts[j - 1].back() : parts[j - 1].front();
            forward[j] = dist(parts[j].back(), end) > dist(parts[j].front(), end);
        }
        std::vector<std::pair<double, double>> pts;
        for (size_t j = 0; j < parts.size(); ++j) {
            // A copy, so that turning it leaves the stored line as it is for the neighbouring
            // contour.
            auto p = parts[j];
            if (!forward[j])
                std::reverse(p.begin(), p.end());
            if (!pts.empty() && dist(pts.back(), p.front()) > 0.001)
                return -1;
            // The first point of each further line repeats the last one already there and is left
            // out. The ring's first point does come again at the end, which the sum below needs
            // for its last side.
            pts.insert(pts.end(), p.begin() + (pts.empty() ? 0 : 1), p.end());
        }
        if (dist(pts.front(), pts.back()) > 0.001)
            return -1;
        // The sum gives twice the area, positive or negative by the sense of the walk. For the
        // rectangle (0,0), (10,0), (10,5), (0,5) only the second side counts: (10 + 10) * 5 = 100,
        // so the area is 50.
        double sum = 0;
        for (size_t k = 0; k + 1 < pts.size(); ++k)
            sum += (pts[k].first + pts[k + 1].first) * (pts[k + 1].second - pts[k].second);
        return std::fabs(sum) / 2;
    }
};

TEST(ZemGen, ContoursCloseAndAgreeWithTheControlBlockAndTheManifest)
{
    for (int32_t version : {100, 212}) {
        SCOPED_TRACE(version);
        // 9 compartments of 12 give 108 slices, enough for cut-outs to occur.
        const tzemgenfile file = make(version, {}, 9, 12);
        const tringcheck check(splitlines(file.text));
        // A parent may have several cut-outs, so their areas add up. One that does not close would
        // add -1 and upset the parent's net area below.
        std::map<int64_t, double> cutouts; // parent -> area cut out of it
        for (const auto &[cut, parent] : check.surround)
            cutouts[parent] += check.area(check.contours.at(cut));
        EXPECT_FALSE(cutouts.empty()) << "a map of this size has cut-outs";
        double total = 0;
        for (const tzemgensub &s : file.manifest.subcompartments) {
            ASSERT_EQ(s.idents.size(), 1u);
            const int64_t id = s.idents.front();
            const double gross = check.area(check.contours.at(id));
            ASSERT_GT(gross, 0) << s.otdel << " ring " << id << " does not close";
            // A contour without cut-outs gets 0 from the map, so net and gross are then equal.
            const double net = gross - cutouts[id];
            EXPECT_NEAR(net, s.drawnarea, 0.01);
            EXPECT_NEAR(check.declared.at(id), s.drawnarea, 0.01);
            // The document area is the drawn area divided by 10000 and rounded to one decimal:
            // 45678 gives 45.678, then 46, then 4.6.
            EXPECT_NEAR(s.docarea, std::round(s.drawnarea / 1000) / 10, 1e-9);
            EXPECT_LT(s.docarea, 30.0); // no "large sub-compartment" finding
            EXPECT_EQ(s.cutout, check.surround.count(id) == 1);
            total += gross - cutouts[id];
        }
        // Together with the loop above this shows that the layer has no contour the manifest does
        // not know.
        EXPECT_EQ(check.contours.size(), file.manifest.subcompartments.size());
        // A cut-out is taken off its parent and counted as its own sub-compartment, so no ground
        // is counted twice. The floor is an average of 30000 for each of the 108 slices.
        EXPECT_GT(total, 9 * 12 * 30000.0);
    }
}

TEST(ZemGen, TextsAreMikAndNamesReadBackAsTheManifestGivesThem)
{
    const tzemgenfile file = make(212);
    const std::vector<std::string> lines = splitlines(file.text);
    // A T record's string goes byte for byte into the map, whose texts are
    // Windows-1251; everything else of the file is MIK.
    bool river = false;
    // In Windows-1251 the letters from А to я lie at 0xC0 and above, in MIK at 0x80 to 0xBF, so a
    // higher byte is a letter that was not converted. The bytes are read as unsigned char because
    // negative values would pass the comparison.
    for (size_t i = 0; i < lines.size(); ++i) {
        // The string stands on the line after its T record; the first line of the file has none
        // before it.
        const bool tstring = i > 0 && key(lines[i - 1]) == "T";
        if (tstring)
            river = river || lines[i] == "\"" + std::string("р. Бели Искър"_w) + "\"";
        else
            for (unsigned char ch : lines[i])
                ASSERT_LT(ch, 0xC0) << "a Windows-1251 letter in line " << i + 1;
    }
    EXPECT_TRUE(river) << "no river name in Windows-1251";
    // The header has fixed places: index 3 is the fourth line, index 13 the fourteenth.
    EXPECT_EQ(lines.at(3), "NAME       " + wintomik("ДГС Самоков"_w));
    EXPECT_EQ(lines.at(13), "COORDTYPE  1970," + wintomik("Балтийска"_w) + ",K9");
    // The PODOTDELI rows in file order name the manifest's sub-compartments.
    std::vector<std::string> names;
    bool inpodotdeli = false;
    for (const std::string &line : lines) {
        if (line == "TABLE PODOTDELI")
            inpodotdeli = true;
        else if (line == "END_TABLE")
            inpodotdeli = false;
        else if (inpodotdeli && key(line) == "D") {
            const std::string row = miktowin(line.substr(2));
            // The search starts after the second comma, past the quoted DL, so the next quote
            // opens PODOTDEL. In 17,"AB",4,"a" it finds the quote before a.
            const size_t q = row.find('"', row.find(',', row.find(',') + 1));
            names.push_back(row.substr(q + 1, row.find('"', q + 1) - q - 1));
        }
    }
    // Stops here on a mismatch, as the loop below uses one index for both lists.
    ASSERT_EQ(names.size(), file.manifest.subcompartments.size());
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(names[i], file.manifest.subcompartments[i].pod);
}

TEST(ZemGen, SameSeedSameFileAndPlantsLeaveTheMapAlone)
{
    tzemgenoptions o;
    o.compartments = 6;
    o.subcompartments = 8;
    const std::string a = generatezem(o).text;
    EXPECT_EQ(generatezem(o).text, a);
    // Shows that the seed has an effect; without this the equality above would also hold for a
    // generator that ignores it.
    o.seed = 2;
    EXPECT_NE(generatezem(o).text, a);
    // Back to the seed that gave a, so that the plants are the only difference between the two
    // files.
    o.seed = 1;
    // A table-only plant changes no line of the map layer.
    o.plant = {210, 216};
    const std::string b = generatezem(o).text;
    EXPECT_NE(b, a);
    // The part before the control block. If that block were missing, find would give npos and the
    // whole texts would be compared, which differ, so the test would fail rather than pass by
    // accident.
    const auto layer = [](const std::string &text) { return text.substr(0, text.find("CONTROL LESO")); };
    EXPECT_EQ(layer(b), layer(a));
}

TEST(ZemGen, SizesFollowTheOptions)
{
    tzemgenoptions o;
    o.compartments = 7;
    o.subcompartments = 5;
    // The options set the number of slices; cut-outs come on top of them and are left out of the
    // count.
    auto slices = [](const tzemgenmanifest &m) {
        return std::count_if(m.subcompartments.begin(), m.subcompartments.end(),
                             [](const tzemgensub &s) { return !s.cutout; });
    };
    EXPECT_EQ(slices(generatezem(o).manifest), 35);
    // A total that does not divide: the first compartments take one more.
    o.totalsubcompartments = 1003;
    // The total overrides subcompartments, still 5 here. 1003 over 100 compartments is 10 each
    // with 3 left over, so compartments 1 to 3 have 11 and the fourth has 10.
    o.compartments = 100;
    const tzemgenfile big = generatezem(o);
    EXPECT_EQ(slices(big.manifest), 1003);
    std::map<std::string, int> perotdel;
    // A cut-out adds 0, so the counts are of slices alone.
    for (const tzemgensub &s : big.manifest.subcompartments)
        perotdel[s.otdel] += s.cutout ? 0 : 1;
    EXPECT_EQ(perotdel.size(), 100u);
    EXPECT_EQ(perotdel.at("1"), 11);
    EXPECT_EQ(perotdel.at("4"), 10);
    EXPECT_GT(big.text.size(), 1003u * 1000);
}

// Compartment "999" is the enterprise's outline: numbering passes it by, and
// the compartment after it keeps its own place in the tables and the labels.
TEST(ZemGen, NoCompartmentIsNumbered999)
{
    tzemgenoptions o;
    o.compartments = 1000;
    // One sub-compartment in each compartment, so the set below must hold as many numbers as there
    // are compartments.
    o.totalsubcompartments = 1000;
    const tzemgenfile file = generatezem(o);
    std::set<std::string> numbers;
    for (const tzemgensub &s : file.manifest.subcompartments)
        numbers.insert(s.otdel);
    // A thousand numbers without 999 run from 1 to 1001.
    EXPECT_EQ(numbers.size(), 1000u);
    EXPECT_EQ(numbers.count("999"), 0u);
    EXPECT_EQ(numbers.count("998"), 1u);
    EXPECT_EQ(numbers.count("1001"), 1u);
    // With the line end right behind the quote this matches a label, which ends its line, and not
    // a value in the middle of a table row.
    EXPECT_EQ(file.text.find("\"999\"\r\n"), std::string::npos);
    EXPECT_NE(file.text.find("\"1001\"\r\n"), std::string::npos);
}

// code, key of the line the finding is reported at ("" for none)
struct tplantcase {
    int32_t code;
    // The word "number" is no record key: it stands for a line of boundary numbers, recognised by
    // its first digit.
    const char *key;
};

class ZemGenPlants : public ::testing::TestWithParam<tplantcase>
{
};

TEST_P(ZemGenPlants, EachPlantIsListedWithTheLineThatRaisesIt)
{
    const tplantcase c = GetParam();
    const tzemgenfile file = make(212, {c.code});
    const std::vector<std::string> lines = splitlines(file.text);
    const tzemgenmanifest &m = file.manifest;
    ASSERT_FALSE(m.findings.empty());
    // A plant can bring further findings with it, but the planted one must come first in the list.
    const tzemgenfinding &f = m.findings.front();
    EXPECT_EQ(f.code, c.code);
    EXPECT_TRUE(f.planted);
    if (std::string(c.key).empty()) {
        EXPECT_EQ(f.line, 0);
        return;
    }
    ASSERT_GT(f.line, 0);
    ASSERT_LE(f.line, int32_t(lines.size()));
    // Findings count lines from 1, the vector from 0; the two asserts before keep the index in
    // range.
    const std::string &line = lines[size_t(f.line - 1)];
    SCOPED_TRACE(line);
    if (std::string(c.key) == "number") { // a line of boundary numbers
        EXPECT_TRUE(isdigit(uint8_t(line.at(0))));
    } else {
        EXPECT_EQ(key(line), c.key);
    }
    if (c.code == 101 || c.code == 103 || c.code == 104 || c.code == 105) {
        EXPECT_EQ(words(line).at(1), std::to_string(f.ipara)) << "the code is the record's";
    }
    // Here the finding names a boundary line, and the plant puts that number last on its line.
    if (c.code == 106) {
        EXPECT_EQ(words(line).back(), std::to_string(f.ipara));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Codes, ZemGenPlants,
    ::testing::Values(tplantcase{1, "VERSION"}, tplantcase{10, "LAYER"}, tplantcase{11, "CONTUR_AREA"},
                      tplantcase{12, "REMARK"}, tplantcase{13, "TABLE"}, tplantcase{14, ""},
                      tplantcase{101, "T"}, tplantcase{102, "X"}, tplantcase{103, "S"}, tplantcase{104, "P"},
                      tplantcase{105, "L"}, tplantcase{106, "number"}, tplantcase{107, "T"},
                      tplantcase{108, "C"}, tplantcase{109, "X"}, tplantcase{110, ""}, tplantcase{114, ""},
                      tplantcase{120, ""}, tplantcase{201, "TABLE"}, tplantcase{202, "F"},
                      tplantcase{203, "F"}, tplantcase{204, "F"}, tplantcase{205, "TABLE"},
                      tplantcase{206, "X"}, tplantcase{207, "D"}, tplantcase{208, "D"}, tplantcase{209, "D"},
                      tplantcase{210, "D"}, tplantcase{211, "D"}, tplantcase{212, "D"}, tplantcase{213, "D"},
                      tplantcase{214, "D"}, tplantcase{215, "TABLE"}, tplantcase{216, "D"},
                      tplantcase{219, "D"}, tplantcase{220, "D"}, tplantcase{221, "D"}, tplantcase{222, ""},
                      tplantcase{223, "D"}, tplantcase{224, "D"}, tplantcase{225, "D"},
                      tplantcase{226, "D"}));

TEST(ZemGen, PlantDetails)
{
    // 1: a 2.00 file; the reader stops at VERSION and misses the four tables.
    tzemgenfile file = make(212, {1});
    EXPECT_EQ(file.manifest.version, 200);
    EXPECT_EQ(splitlines(file.text).at(1), "VERSION    2.00");
    // The planted finding comes first, followed by one for each of the four tables, the last being
    // COMPOSITE.
    ASSERT_EQ(file.manifest.findings.size(), 5u);
    EXPECT_EQ(file.manifest.findings[0].ipara, 200);
    EXPECT_EQ(file.manifest.findings[4].spara, "COMPOSITE");
    EXPECT_FALSE(file.manifest.findings[4].planted);

    // 107: the line after the duplicate's numbers; its C record comes before.
    file = make(211, {107});
    std::vector<std::string> lines = splitlines(file.text);
    // A copy, because file is given a new value further down.
    const tzemgenfinding dup = file.manifest.findings.at(0);
    EXPECT_EQ(words(lines.at(size_t(dup.line - 3))).at(2), std::to_string(dup.ipara));
    const tringcheck check(lines);
    EXPECT_EQ(check.declared.count(dup.ipara), 1u);

    // 110 and 222 name the contour and the area they disagree with.
    file = make(210, {110, 222});
    lines = splitlines(file.text);
    const tringcheck areas(lines);
    for (const tzemgenfinding &f : file.manifest.findings) {
        if (f.code == 110) {
            const auto &sub =
                *std::find_if(file.manifest.subcompartments.begin(), file.manifest.subcompartments.end(),
                              [&](const tzemgensub &s) { return s.idents.front() == f.ipara; });
            // The planted contour states an area 500 larger than the one drawn.
            EXPECT_NEAR(areas.declared.at(f.ipara) - sub.drawnarea, 500, 0.01);
        } else {
            ASSERT_EQ(f.code, 222);
            const auto &subs = file.manifest.subcompartments;
            // Looks for the sub-compartment whose document area is 1.0 above its drawn one.
            // Rounding to one decimal can shift the difference by up to 0.05, which the limit of
            // 0.06 allows for.
            const auto sub = std::find_if(subs.begin(), subs.end(), [](const tzemgensub &s) {
                return std::fabs(s.docarea - s.drawnarea / 10000 - 1.0) < 0.06;
            });
            ASSERT_NE(sub, subs.end());
            // The finding carries whole numbers, so the area is given in tenths: 5.6 becomes 56.
            EXPECT_EQ(f.ipara, std::llround(sub->docarea * 10));
        }
    }

    // 219 brings 220 on the same row; 215 leaves one END_TABLE out.
    file = make(212, {219, 215});
    // The two plants and the 220 that follows from the first, in the order 219, 220, 215.
    ASSERT_EQ(file.manifest.findings.size(), 3u);
    EXPECT_EQ(file.manifest.findings[1].code, 220);
    EXPECT_EQ(file.manifest.findings[1].line, file.manifest.findings[0].line);
    EXPECT_FALSE(file.manifest.findings[1].planted);
    EXPECT_EQ(file.manifest.findings[2].spara, "HUNTINGS");
    lines = splitlines(file.text);
    EXPECT_EQ(
        std::count(lines.begin(), lines.end(), "END_TABLE") + 1,
        std::count_if(lines.begin(), lines.end(), [](const std::string &l) { return key(l) == "TABLE"; }));

    // Every plant at once in each version: one finding per planted code.
    for (int32_t version : {100, 210, 211, 212}) {
        std::set<int32_t> all(zemplantablecodes().begin(), zemplantablecodes().end());
        // Plant 1 turns the file into version 2.00 and so cannot be combined with the versions of
        // this loop.
        all.erase(1);
        file = make(version, all);
        std::set<int32_t> found;
        for (const tzemgenfinding &f : file.manifest.findings)
            if (f.planted) {
                // insert reports false for a code already in the set, so a plant listed twice
                // fails here; a missing one fails in the comparison after the loop.
                EXPECT_TRUE(found.insert(f.code).second) << f.code;
            }
        EXPECT_EQ(found, all) << version;
    }
    // A code that cannot be planted and a version that does not exist are both refused, rather
    // than giving a file without the finding asked for.
    EXPECT_THROW(make(212, {115}), std::invalid_argument);
    EXPECT_THROW(make(300), std::invalid_argument);
}

} // namespace
