// The register tables of generated ZEM files: properties named by region,
// property and building, their land categories, rights, contracts, persons,
// localities, lower levels, buildings, history and easements, with rows
// that fit the generated contours and the planted problems of these tables.
#include "tests/tools/cadgenzem.h"

#include "foundation/cp1251.h"

#include <cstdio>

namespace cadgen
{

namespace
{

// One field declaration of a table. table() writes it as an F line, so {"IDENT", 'N', 8, 0}
// becomes "F IDENT N 8 0".
struct tfield {
    const char *name;
    char type;
    int width, decimals;
};

// The key as text: the region padded with spaces to 4, the property with zeros to 4, the building
// with zeros to 2. Property 2 without a building gives the region followed by "000200". The result
// keeps its 10 characters only while the property stays below 10000 and the building below 100.
std::string keytext(int32_t property, int32_t building)
{
    char b[32];
    std::snprintf(b, sizeof b, "%4d%04d%02d", zemregion, property, building);
    return b;
}

// The same key as a number, for the register records that hold it as int64_t: property 1, building
// 1 adds 101 to region * 1000000. The region is widened before the multiplication because a
// four-digit region can pass the range of int32_t.
int64_t keyof(int32_t property, int32_t building)
{
    return int64_t(zemregion) * 1000000 + int64_t(property) * 100 + building;
}

// The key as three separate row values, unpadded, for tables that declare region, property and
// building as fields of their own (IDENTM, IDENTI, IDENTN).
std::string three(int32_t property, int32_t building)
{
    return std::to_string(zemregion) + "," + std::to_string(property) + "," + std::to_string(building);
}

// Puts a C value in quotes without escaping anything, so the text must not hold a quote itself.
std::string quoted(const std::string &text)
{
    return "\"" + text + "\"";
}

// Writes the tables and, beside each row, records in out_.zem what the register should hold after
// the import, with the expected log lines going through expect_. A change to a row's values
// therefore needs the same change in the record next to it, or the expectation no longer fits the
// file.
class tzemwriter
{
  public:
    // The versions are compared as text, which works while the major version is one digit: "3.00"
    // sets both v2_ and v3_, "2.00" only v2_, "1.00" neither.
    tzemwriter(const tcadgenoptions &o, tcadgenfile &out,
               const std::function<int32_t(const std::string &)> &put,
               const std::function<void(const std::string &)> &expect)
        : o_(o), out_(out), put_(put), expect_(expect), v2_(o.version >= "2"), v3_(o.version >= "3")
    {
    }

    // The order of the calls is part of the result. Expected log lines are collected as the tables
    // are written, so moving a table moves its lines in the log. sgradi() also has to come before
    // niskiniva(), since both set typ of the building and the later value, 5, is the one expected.
    void write()
    {
        // The last contour of several becomes a building of the first property.
        const int32_t n = o_.properties;
        // With 4 contours there are 3 properties and contour 4 is building 1 of property 1. A
        // single contour stays a property and no building is written.
        properties_ = n > 1 ? n - 1 : n;
        for (int32_t i = 1; i <= n; ++i)
            out_.contournames.push_back(i <= properties_ ? keytext(i, 0) : keytext(1, 1));
        streetsanddocuments();
        imoti();
        zemimoti();
        podotdeli();
        mestnosti();
        persons();
        rights("SOBSTVENOST", false);
        rights("DOCS1", true);
        dogovori();
        sgradi();
        niskiniva();
        history();
        serv();
        // A table with a row but no field declarations; no log line is expected for it.
        put_("TABLE SKICI");
        put_("D 1");
        put_("END_TABLE");
        // The unknown table is logged once by its name. It comes last, so its line ends the log
        // lines of these tables.
        if (planted(tproblem::unknowntable)) {
            put_("TABLE FOO");
            put_("F A C 1 0");
            put_("END_TABLE");
            expect_(std::string("Непозната таблица "_w) + "FOO");
        }
    }

  private:
    bool planted(tproblem p) const { return o_.plant.count(p) != 0; }
    // Opens a table with its name and one F line for each field. The rows that follow must give
    // their values in this order, and end() has to close the table before the next one opens.
    void table(const char *name, std::initializer_list<tfield> fields)
    {
        put_(std::string("TABLE ") + name);
        for (const tfield &f : fields)
            put_(std::string("F ") + f.name + " " + f.type + " " + std::to_string(f.width) + " " +
                 std::to_string(f.decimals));
    }
    void row(const std::string &values) { put_("D " + values); }
    void end() { put_("END_TABLE"); }
    // Finds the expected record of a key or adds one with default values, so several tables can
    // each fill in their part of the same property. The reference points into a vector and may
    // dangle once another call adds a record; callers finish with it before they ask for the next.
    tzemregister::tproperty &property(const std::string &key)
    {
        for (auto &p : out_.zem.properties)
            if (p.key == key)
                return p;
        out_.zem.properties.push_back({});
        out_.zem.properties.back().key = key;
        return out_.zem.properties.back();
    }

    // The streets the properties (10 + p) and persons (20 + p) name and the
    // documents the rights name (100 + p, 151), so that the steps after the
    // last line find every one of them.
    void streetsanddocuments()
    {
        table("ULIC", {{"NULIC", 'L', 5, 0}, {"TYPE", 'C', 4, 0}, {"NAME", 'C', 45, 0}});
        // With 3 properties the codes are 11, 21, 12, 22, 13 and 23. From p = 11 on codes repeat
        // (10 + 11 = 20 + 1), but the name is made from the code, so a repeated row is identical.
        for (int32_t p = 1; p <= properties_; ++p)
            for (const int32_t code : {10 + p, 20 + p})
                row(std::to_string(code) + ",\"1\",\"" + std::string("Улица "_w) + std::to_string(code) + "\"");
        end();
        // From version 3 on DOCS has five more fields and some wider ones. The rows below match by
        // adding empty values for them, so a field added here needs a value there too.
        if (v3_)
            table("DOCS", {{"DOCCOD", 'L', 10, 0},  {"DOCVID", 'C', 4, 0},   {"DOCNOM", 'C', 10, 0},
                           {"DOCDATE", 'D', 10, 0}, {"DOCTOM", 'C', 12, 0},  {"DOCREG", 'C', 10, 0},
                           {"DOCDEL", 'C', 10, 0},  {"DOCIZD", 'C', 4, 0},   {"REGDATE", 'D', 10, 0},
                           {"DOCDATE1", 'D', 10, 0}, {"ACTNOMER", 'C', 10, 0}, {"DOCTOM1", 'C', 12, 0},
                           {"WHREGNO", 'C', 10, 0}, {"DOCDEL1", 'C', 4, 0}});
        else
            table("DOCS", {{"DOCCOD", 'L', 10, 0}, {"DOCVID", 'C', 4, 0}, {"DOCNOM", 'C', 6, 0},
                           {"DOCDATE", 'D', 10, 0}, {"DOCTOM", 'C', 12, 0}, {"DOCREG", 'C', 6, 0},
                           {"DOCDEL", 'C', 6, 0}, {"DOCIZD", 'C', 2, 0}, {"REGDATE", 'D', 10, 0}});
        // 151 is the document of the one DOCS1 right (100 + 1 + 50). Property 2 gets no document
        // because rights() writes its right with code 0.
        std::vector<int32_t> codes = {151};
        for (int32_t p = 1; p <= properties_; ++p)
            if (p != 2)
                codes.push_back(100 + p);
        // Kind 0 sets no right kind; the number is the code, as the rights expect.
        for (const int32_t code : codes)
            row(std::to_string(code) + ",\"0\",\"" + std::to_string(code) + "\",1.2.2001,\"\",\"\",\"\",\"\",," +
                (v3_ ? std::string(",\"\",\"\",\"\",\"\"") : std::string()));
        end();
    }

    void imoti()
    {
        table("IMOTI", {{"IDENT", 'N', 8, 0},
                        {"IDENTM", 'N', 4, 0},
                        {"IDENTI", 'N', 4, 0},
                        {"IDENTN", 'N', 2, 0},
                        {"VIDT", 'S', 1, 0},
                        {"NTP", 'S', 4, 0},
                        {"VIDS", 'S', 2, 0},
                        {"NULIC", 'L', 5, 0},
                        {"ADDRNUM", 'C', 4, 0},
                        {"NOMER1", 'C', 10, 0},
                        {"DOCAREA", 'N', 8, 3}});
        // Writes one row and its expected record. ident is the contour's number, p and b the
        // property and building it stands for; they differ for the building, where contour 4 of 4
        // is p = 1, b = 1.
        const auto add = [&](int32_t ident, int32_t p, int32_t b) {
            // Cycles through the kinds 1 to 3: p = 1 gives 2, p = 2 gives 3, p = 3 gives 1. Only
            // kind 3 is expected to set reg.
            const int32_t vt = 1 + p % 3;
            row(std::to_string(ident) + "," + three(p, b) + "," + std::to_string(vt) + ",2100," +
                std::to_string(p % 5) + "," + std::to_string(10 + p) + ",\"" + std::to_string(p) + "\",\" 0" +
                std::to_string(p) + "/" + std::to_string(b) + " \"," + std::to_string(1 + p) + ".250");
            tzemregister::tproperty &r = property(keytext(p, b));
            r.vt = vt;
            r.reg = vt == 3;
            r.ntp = 2100;
            r.vs = p % 5;
            // The file gives the area in thousands of the register's unit: p = 1 is written as
            // 2.250 and expected as 2250.
            r.docarea = (1 + p) * 1000 + 250;
            // The row writes this number with a space on either side (" 01/0 "), and the register
            // is expected to hold it without them.
            r.oldnomke = "0" + std::to_string(p) + "/" + std::to_string(b);
        };
        // One row for each contour in contour order, the same split between properties and
        // building as in contournames.
        for (int32_t i = 1; i <= o_.properties; ++i) {
            if (i <= properties_)
                add(i, i, 0);
            else
                add(i, 1, 1);
        }
        // The row names contour 99 and property 99, so the plant needs a district of fewer than 99
        // contours. add() still records the property: the row is logged, yet its data are expected
        // in the register.
        if (planted(tproblem::zemmissingcontour)) {
            add(99, 99, 0);
            expect_(std::string("Tаблица IMOTI- данни  за липсващ контур "_w) + "    99");
        }
        end();
    }

    void zemimoti()
    {
        // Both layouts are named variables because an initializer_list does not own its elements.
        // Their arrays live until the method returns, so choosing one by version for table() is
        // valid.
        std::initializer_list<tfield> v100 = {
            {"IDENTM", 'N', 4, 0},   {"IDENTI", 'N', 4, 0},   {"IDENTN", 'N', 2, 0},
            {"KAT", 'C', 2, 0},      {"WTYPE", 'C', 1, 0},    {"MESTNOST", 'C', 4, 0},
            {"DATATYPE", 'C', 3, 0}, {"VAVOD", 'B', 1, 0},    {"REGDATE", 'D', 10, 0},
            {"ENDDATE", 'D', 10, 0}, {"STOJNOST", 'N', 9, 0}, {"DANOCENKA", 'N', 9, 0},
            {"PREMAH", 'C', 1, 0},   {"PROM", 'C', 10, 0},    {"TYPRAZP", 'C', 2, 0}};
        // From version 2 on the two values carry decimals and ZAKON is added at the end; the row
        // appends its "3" under the same condition.
        std::initializer_list<tfield> v200 = {
            {"IDENTM", 'N', 4, 0},   {"IDENTI", 'N', 4, 0},   {"IDENTN", 'N', 2, 0},
            {"KAT", 'C', 2, 0},      {"WTYPE", 'C', 1, 0},    {"MESTNOST", 'C', 4, 0},
            {"DATATYPE", 'C', 3, 0}, {"VAVOD", 'B', 1, 0},    {"REGDATE", 'D', 10, 0},
            {"ENDDATE", 'D', 10, 0}, {"STOJNOST", 'N', 9, 2}, {"DANOCENKA", 'N', 9, 2},
            {"PREMAH", 'C', 1, 0},   {"PROM", 'C', 10, 0},    {"TYPRAZP", 'C', 2, 0},
            {"ZAKON", 'C', 1, 0}};
        table("ZEMIMOTI", v2_ ? v200 : v100);
        // Only properties get a row here, not the building, whose record keeps the defaults for
        // these fields. p is also the day of REGDATE, so the date is a real one only up to p = 31.
        for (int32_t p = 1; p <= properties_; ++p) {
            row(three(p, 0) + ",\"" + std::to_string(2 + p) + "\",\"" + std::to_string(p % 4) +
                "\",\"1\",\"9\",1," + std::to_string(p) + ".3.98,,1200.50,300,\"0\",\"\",\"01\"" +
                (v2_ ? ",\"3\"" : ""));
            tzemregister::tproperty &r = property(keytext(p, 0));
            r.kat = 2 + p;
            r.wast = p % 4;
            // A code given again under another name is stored under a code of
            // its own, and the file's code keeps pointing at its first locality.
            r.mes = 1;
            // From version 2 on this is the ZAKON value of the row. Older files have no such field
            // and 1 is expected.
            r.nwg = v2_ ? 3 : 1;
            // The row writes the date short, such as 1.3.98; the register is expected to hold it
            // padded and with the full year, 01.03.1998.
            char d[32];
            std::snprintf(d, sizeof d, "%02d.03.1998", p);
            r.regdate = d;
        }
        end();
    }

    void podotdeli()
    {
        table("PODOTDELI1",
              {{"DL", 'C', 2, 0}, {"OTDEL", 'S', 3, 0}, {"PODOTDEL", 'C', 4, 0}, {"SOBST", 'S', 2, 0}});
        // The row leaves no trace in tzemregister and no log line is expected, so it only has to
        // be read without complaint.
        row(std::string("\"01\",12,\"а\",3"_w));
        end();
    }

    void mestnosti()
    {
        table("MESTNOSTI", {{"MESTNOST", 'C', 4, 0}, {"IME", 'C', 20, 0}});
        const std::string upper = std::string("Горна нива"_w), lower = std::string("Долна нива"_w);
        row("\"1\",\"" + upper + "\"");
        row("\"2\",\"" + lower + "\"");
        out_.zem.localities = {{1, upper}, {2, lower}};
        // Code 1 comes again under another name. The first locality keeps its code and the new
        // name is expected under 3, the next free number after 1 and 2. The three log lines give
        // the code, the old name and the new one.
        if (planted(tproblem::zemduplicatelocality)) {
            const std::string middle = std::string("Средна нива"_w);
            row("\"1\",\"" + middle + "\"");
            out_.zem.localities.push_back({3, middle});
            expect_(std::string("Tаблица MES- дублиран код на местност 1"_w));
            expect_(std::string("Старо име : "_w) + upper);
            expect_(std::string("Ново  име : "_w) + middle + std::string(" нов код: 3"_w));
        }
        end();
    }

    // Ten digits, different for each person: p = 1 gives 7501010001. Rights and leases call this
    // too, so their person always matches the PERSONS row of the same p.
    std::string egn(int32_t p) const { return "75010" + std::to_string(10000 + p); }

    void persons()
    {
        // The widths follow the version: PERSON grows to 13 from version 3 on, NAME shrinks to 35
        // from version 2 on.
        table("PERSONS", {{"PERSON", 'C', v3_ ? 13 : 10, 0},
                          {"NAME", 'C', v2_ ? 35 : 45, 0},
                          {"NSTATE", 'S', 2, 0},
                          {"ADDEKNM", 'L', 5, 0},
                          {"PCOD", 'L', 4, 0},
                          {"NULIC", 'L', 5, 0},
                          {"ADDRNUM", 'C', 4, 0},
                          {"ADDRBLK", 'C', 4, 0},
                          {"ADDRWH", 'C', 4, 0},
                          {"ADDRET", 'C', 4, 0},
                          {"ADDRAP", 'C', 4, 0},
                          {"FLAG", 'B', 1, 0},
                          {"SUBTYPE", 'C', 1, 0},
                          {"WNOMER", 'C', 6, 0},
                          {"ADDR", 'C', 40, 0}});
        const std::string names[] = {std::string("Иван Петров Иванов"_w), std::string("Мария Георгиева"_w),
                                     std::string("Петър Стоянов"_w)};
        for (int32_t p = 1; p <= properties_; ++p) {
            const std::string name = names[(p - 1) % 3];
            // The first person lives in the district: no EKATTE of his own.
            const std::string eknm = p == 1 ? "" : "4321";
            row(quoted(egn(p)) + "," + quoted(name) + ",100," + eknm + ",1000," + std::to_string(20 + p) +
                ",\"5\",\"\",\"\",\"2\",\"\",0,\"1\",\"\",\"\"");
            // The street is expected right-aligned in 5 characters. Three spaces are right for
            // two-digit codes, that is up to p = 79.
            out_.zem.persons.push_back(
                {egn(p), name, p == 1 ? o_.ekatte : "04321", "   " + std::to_string(20 + p)});
        }
        // Unlike a repeated locality, a repeated person adds no record: the later name replaces
        // the first person's. The other values repeat those of the first row, so only the name
        // changes.
        if (planted(tproblem::zemduplicateperson)) {
            const std::string other = std::string("Друго Име"_w);
            row(quoted(egn(1)) + "," + quoted(other) +
                ",100,,1000,21,\"5\",\"\",\"\",\"2\",\"\",0,\"1\",\"\",\"\"");
            out_.zem.persons.front().name = other;
            expect_(std::string("Tаблица PERSONS- Дублиран ЕГН "_w) + egn(1));
            expect_(std::string("Старо име:"_w) + names[0]);
            expect_(std::string("Ново  име:"_w) + other);
        }
        end();
    }

    // Writes either table of rights, as both share one layout. SOBSTVENOST has a right for each
    // property, DOCS1 a single one for property 1, marked dopdoc.
    void rights(const char *name, bool dopdoc)
    {
        table(name, {{"IDENTM", 'N', 4, 0},
                     {"IDENTI", 'N', 4, 0},
                     {"IDENTN", 'N', 2, 0},
                     {"NOBEKT", 'S', 3, 0},
                     {"PERSON", 'C', v3_ ? 13 : 10, 0},
                     {"DOCCOD", 'L', 10, 0},
                     {"DOCI1", 'S', v3_ ? 5 : 3, 0},
                     {"DOCI2", 'N', v3_ ? 9 : 6, 2},
                     {"DOCAREA", 'N', 8, 3},
                     {"DATATYPE", 'C', 3, 0},
                     {"WNOMER", 'C', 6, 0},
                     {"PTYPE", 'C', 2, 0},
                     {"ENDDATE", 'D', 10, 0},
                     {"REGDATE", 'D', 10, 0}});
        const int32_t last = dopdoc ? 1 : properties_;
        for (int32_t p = 1; p <= last; ++p) {
            // The second property's right names no document.
            const int32_t doc = p == 2 ? 0 : 100 + p + (dopdoc ? 50 : 0);
            row(three(p, 0) + ",0," + quoted(egn(p)) + "," + std::to_string(doc) + ",1,2.00," +
                std::to_string(p) + ".500,\"9\",\"\",\"\",,1.2.2001");
            tzemregister::tright r;
            r.nomke = keyof(p, 0);
            r.egn = egn(p);
            // Code 0 means no document, so the expected number is empty. Otherwise it equals the
            // code, because DOCS writes each code as its own number.
            r.nomdok = doc ? std::to_string(doc) : "";
            r.idp1 = 1;
            r.docarea = p * 1000 + 500;
            r.dopdoc = dopdoc;
            // The document is parked as its negative code and found after the last line.
            r.parcel = 0;
            out_.zem.rights.push_back(r);
        }
        end();
    }

    void dogovori()
    {
        std::initializer_list<tfield> v100 = {
            {"IDENTM", 'N', 4, 0},   {"IDENTI", 'N', 4, 0},  {"IDENTN", 'N', 2, 0}, {"NOBEKT", 'S', 3, 0},
            {"PERSON", 'C', 10, 0},  {"DOCCOD", 'L', 10, 0}, {"AREA", 'N', 8, 3},   {"BEGDATE", 'D', 10, 0},
            {"ENDDATE", 'D', 10, 0}, {"REGDATE", 'D', 10, 0}};
        std::initializer_list<tfield> v300 = {
            {"IDENTM", 'N', 4, 0},   {"IDENTI", 'N', 4, 0},   {"IDENTN", 'N', 2, 0},
            {"NOBEKT", 'S', 3, 0},   {"PERSON", 'C', 13, 0},  {"DOCCOD", 'L', 10, 0},
            {"AREA", 'N', 8, 3},     {"BEGDATE", 'D', 10, 0}, {"ENDDATE", 'D', 10, 0},
            {"REGDATE", 'D', 10, 0}, {"STOPDATE", 'D', 10, 0}};
        // The last field, STOPDATE, exists from version 3 on, and the row adds its value under the
        // same condition.
        table("DOGOVORI", v3_ ? v300 : v100);
        // A lease of the first property to the second person, ended long ago.
        row(three(1, 0) + ",0," + quoted(egn(2)) + ",0,0.750,1.1.2000,31.12.2030,1.1.2000" +
            (v3_ ? ",1.6.2005" : ""));
        tzemregister::tright r;
        r.nomke = keyof(1, 0);
        r.egn = egn(2);
        // A lease is expected among the rights, told apart by vpr 10. The area 0.750 becomes 750,
        // and nomdok stays empty because the document code is 0.
        r.vpr = 10;
        r.docarea = 750;
        // The early end can only be told by STOPDATE, so older files are expected to leave
        // datatype blank.
        r.datatype = v3_ ? '5' : ' ';
        out_.zem.rights.push_back(r);
        end();
    }

    void sgradi()
    {
        table("SGRADI", {{"IDENTM", 'N', 4, 0},
                         {"IDENTI", 'N', 4, 0},
                         {"IDENTN", 'N', 2, 0},
                         {"CONST", 'S', 2, 0},
                         {"FUNC", 'S', 3, 0},
                         {"GOD", 'S', 4, 0},
                         {"ET", 'S', 3, 0},
                         {"ET1", 'S', 3, 0}});
        // The same condition under which write() turns the last contour into building 1 of
        // property 1; without it the row would name a key no contour has.
        if (o_.properties > 1) {
            row(three(1, 1) + ",2,120,1987,3,1");
            out_.zem.buildings.push_back({keytext(1, 1), 2, 120, 1987, 3, 1});
            property(keytext(1, 1)).typ = 1;
        }
        // Key 97/1 belongs to no contour. The row is logged, but the building and a property
        // record with vt 0 are still expected; property() creates that record.
        if (planted(tproblem::zemmissingnumber)) {
            row(three(97, 1) + ",1,110,1960,1,0");
            out_.zem.buildings.push_back({keytext(97, 1), 1, 110, 1960, 1, 0});
            property(keytext(97, 1)).typ = 1;
            expect_(std::string("SGRADI Кадастралния номер не е намерен "_w) + keytext(97, 1));
        }
        end();
    }

    void niskiniva()
    {
        std::initializer_list<tfield> v100 = {
            {"IDENTM", 'N', 4, 0}, {"IDENTI", 'N', 4, 0},   {"IDENTN", 'N', 2, 0},
            {"TYPE", 'C', 1, 0},   {"MESTNOST", 'C', 4, 0}, {"NTP", 'C', 4, 0},
            {"KAT", 'C', 2, 0},    {"DOCAREA", 'N', 8, 3},  {"AREA", 'N', 8, 3}};
        std::initializer_list<tfield> v300 = {
            {"IDENTM", 'N', 4, 0},   {"IDENTI", 'N', 4, 0},   {"IDENTN", 'N', 2, 0},
            {"TYPE", 'C', 1, 0},     {"MESTNOST", 'C', 4, 0}, {"NTP", 'C', 4, 0},
            {"KAT", 'C', 2, 0},      {"DOCAREA", 'N', 8, 3},  {"AREA", 'N', 8, 3},
            {"REGDATE", 'D', 10, 0}, {"HISTORY", 'C', 1, 0},  {"ENDDATE", 'D', 10, 0}};
        table("NISKINIVA", v3_ ? v300 : v100);
        // Fills the three fields of the longer layout with an empty REGDATE, an empty HISTORY
        // string and an empty ENDDATE.
        const std::string tail = v3_ ? ",,\"\"," : "";
        // Needs a real second property, so at least 3 contours: with 2, the second one is the
        // building. The row is expected to set typ 14, the second category 9 and its area, 0.400
        // becoming 400.
        if (properties_ >= 2) {
            // A second category on the second property.
            row(three(2, 0) + ",\"1\",\"1\",\"2100\",\"9\",0.400,0.400" + tail);
            tzemregister::tproperty &r = property(keytext(2, 0));
            r.typ = 14;
            r.kat2 = 9;
            r.a2 = 400;
        }
        if (o_.properties > 1) {
            // The building: a kind from its category.
            row(three(1, 1) + ",\"2\",\"1\",\"2100\",\"1350\",0.100,0.100" + tail);
            // Replaces the 1 that sgradi() set for the same building.
            property(keytext(1, 1)).typ = 5;
        }
        // Uses 98 where sgradi() uses 97, so each plant has its own record and its own log line.
        if (planted(tproblem::zemmissingnumber)) {
            row(three(98, 0) + ",\"1\",\"1\",\"2100\",\"9\",0.200,0.200" + tail);
            tzemregister::tproperty &r = property(keytext(98, 0));
            r.typ = 14;
            r.kat2 = 9;
            r.a2 = 200;
            expect_(std::string("NISKINIVA Кадастралния номер не е намерен "_w) + keytext(98, 0));
        }
        end();
    }

    void history()
    {
        table("HISTORY", {{"IDENTM1", 'N', 4, 0},
                          {"IDENTI1", 'N', 4, 0},
                          {"IDENTN1", 'N', 2, 0},
                          {"IDENTM2", 'N', 4, 0},
                          {"IDENTI2", 'N', 4, 0},
                          {"IDENTN2", 'N', 2, 0},
                          {"TYPE", 'S', 1, 0},
                          {"REGDATE", 'D', 10, 0}});
        // Links property 1 to property 2. The register holds both keys as numbers and the date
        // with a padded month, 15.06.2003.
        row(three(1, 0) + "," + three(2, 0) + ",1,15.6.2003");
        out_.zem.history.push_back({keyof(1, 0), keyof(2, 0), 1, "15.06.2003"});
        end();
    }

    void serv()
    {
        table("SERV", {{"IDENTM1", 'N', 4, 0},
                       {"IDENTI1", 'N', 4, 0},
                       {"IDENTN1", 'N', 2, 0},
                       {"IDENTM2", 'N', 4, 0},
                       {"IDENTI2", 'N', 4, 0},
                       {"IDENTN2", 'N', 2, 0},
                       {"TYPE", 'C', 2, 0},
                       {"AREA", 'N', 8, 3},
                       {"WIDTH", 'N', 6, 3},
                       {"DOCCOD", 'L', 10, 0},
                       {"REGDATE", 'D', 10, 0}});
        // An easement between properties 1 and 2 that names no document. Nothing is recorded for
        // it and no log line is expected.
        row(three(1, 0) + "," + three(2, 0) + ",\"01\",0.050,3.000,0,1.1.2001");
        end();
    }

    // References to the caller's objects, not copies, so they must outlive the writer.
    const tcadgenoptions &o_;
    tcadgenfile &out_;
    const std::function<int32_t(const std::string &)> &put_;
    const std::function<void(const std::string &)> &expect_;
    // Cumulative: a version 3 file has v2_ set as well, so a test of v2_ means version 2 or later.
    bool v2_, v3_;
    // Set by write() before any table is written. The table methods depend on it and would see no
    // properties if called earlier.
    int32_t properties_ = 0;
};

} // namespace

// Appends to out.contournames and out.zem without clearing them, so out should come in with both
// empty. The writer lives only for this one call, which keeps its references valid.
void writezemtables(const tcadgenoptions &options, tcadgenfile &out,
                    const std::function<int32_t(const std::string &)> &put,
                    const std::function<void(const std::string &)> &expect)
{
    tzemwriter(options, out, put, expect).write();
}

} // namespace cadgen
