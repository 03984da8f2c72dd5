// The sub-compartment layers of the shapefile export and their attribute rows.
#include "exports/shppod.h"

#include "foundation/ask.h"
#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/listsel.h"
#include "foundation/numtext.h"
#include "foundation/progress.h"
#include "foundation/strutil.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/otdels.h"
#include "platform/db/dbf.h"
#include "project/checks/checkrun.h"
#include "project/tables/dmnom.h"
#include "project/tables/otdpod.h"
#include "project/tables/projdbfile.h"

#include <algorithm>
#include <charconv>
#include <deque>
#include <filesystem>

namespace fs = std::filesystem;

namespace exports
{

namespace
{

// Walks the contours of each compartment and turns the chosen ones into a polygon record with an
// attribute row, in a full or a short form. The constructor opens the project tables that exist
// and, for the full form, loads species and land district names into maps. The walk then builds a
// contour's row, has the writer append the shape and posts the row after it. Shapes and rows are
// paired by position, so a contour must yield both or neither. Rows and field lists meet by name,
// through the writer's column lookup.
constexpr tshpfield nasfields[] = {{"OTDEL", 5}, {"POD", 8}, {"DL", 30},
                                   {"VG", 30},   {"VP", 30}, {"TYPNASA", 30}};

// The thirteen fields of a species group, with the species table's column of each.
struct tspeciesfield {
    std::string_view prefix;
    int32_t width;
    std::string_view column;
    std::string_view component; // the nomenclature naming the code; empty: the value itself
};
// The order matters beyond the output: the loaded values of a species row are stored by position
// in this table and read back by the same position.
constexpr tspeciesfield speciesgroup[] = {
    {"DV", 30, "DV", "tNDV"},
    {"ET", 30, "ET", "tNETAJDV"},
    {"U", 2, "U", ""},
    {"PR", 30, "PR", "tNPROIZ"},
    {"W", 3, "W", ""},
    {"H", 4, "H", ""},
    {"B", 2, "B", ""},
    {"D", 3, "D", ""},
    {"HOARD", 9, "HOARD", ""},
    {"HOARDH", 9, "HOARDH", ""},
    {"USAGE", 9, "USAGE", ""},
    {"DAMRANGE", 5, "DAMRANGE", ""},
    {"DAMAGE", 30, "DAMAGE", "tNPOVREDI"},
};
// The number of species that get columns of their own; further species rows of a sub-compartment
// do not reach the output.
constexpr int speciesgroups = 5;

const std::vector<tshpfield> &podfields()
{
    // Built once on first use and kept for the program's life, because the spans and name views
    // handed out point into it.
    static const std::vector<tshpfield> fields = [] {
        static const tshpfield fixed[] = {
            {"PID", 10},     {"OTDEL", 5},    {"POD", 8},        {"XA", 8},        {"TU", 2},
            {"ZEML", 20},    {"VT", 30},      {"VG", 30},        {"VP", 30},       {"KLAS", 30},
            {"PRED1", 30},   {"PRED2", 30},   {"PRED3", 30},     {"PRED4", 30},    {"PRED5", 30},
            {"PRED6", 30},   {"PRED7", 30},   {"PRED8", 30},     {"PRED9", 30},    {"OBLAST", 15},
            {"PODPOAS", 30}, {"WISO", 4},     {"IZL", 30},       {"RELEF", 30},    {"NAKLON", 2},
            {"MESTO", 30},   {"STROEJ", 15},  {"STATUS", 10},    {"POCHVA", 30},   {"MEHS", 20},
            {"KAMEN", 30},   {"DEPTH", 30},   {"WLAJNOST", 15},  {"OSNSKALA", 30}, {"NELESO", 3},
            {"BOGAT", 25},   {"PASHA", 25},   {"SECH", 3},       {"SECHGOD", 4},   {"SECH1", 30},
            {"SECH2", 30},   {"SECH3", 30},   {"SECH4", 30},     {"SECH5", 30},    {"PRAVOSTUB", 3},
            {"SHEMA", 8},    {"EROZIA", 30},  {"VID_EROZ1", 30}, {"EXPLAN1", 8},   {"VID_EROZ2", 30},
            {"EXPLAN2", 8},  {"NASOKA", 25},  {"PCP1", 30},      {"PCPAREA1", 8},  {"PCP2", 30},
            {"PCPAREA2", 8}, {"MERGE", 15},   {"SHEMAL", 8},     {"PURPOS", 25},   {"VS", 30},
            {"NATURAB", 30}, {"NATURAH", 30}, {"MESTOOB", 30},
        };
        // The field list holds views of these names. A deque leaves its elements in place as it
        // grows, while a growing vector would move the strings and leave the views dangling.
        static std::deque<std::string> names;
        std::vector<tshpfield> all(std::begin(fixed), std::end(fixed));
        for (int n = 1; n <= speciesgroups; ++n)
            for (const tspeciesfield &f : speciesgroup) {
                // Gives DV1 to DAMAGE1, then DV2 and so on: 5 groups of 13 make 65 fields, which
                // follow the 63 fixed ones for 128 in total.
                names.push_back(std::string(f.prefix) + std::to_string(n));
                all.push_back({names.back(), f.width});
            }
        return all;
    }();
    return fields;
}

std::string nomname(std::string_view component, int64_t code)
{
    // Without a loaded nomenclature the text is empty, so the export goes on with blank names.
    const T_dmNom *nom = _dmNom();
    return nom ? nom->codename(component, int32_t(code)) : std::string();
}

// The shortest decimal text of the number with the regional separator.
std::string generalnumber(double value)
{
    char buf[64];
    // to_chars writes a point whatever the locale, so the separator is put in afterwards. 12.50
    // becomes "12.5", or "12,5" where the separator is a comma.
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    std::string text(buf, ec == std::errc() ? end : buf);
    std::replace(text.begin(), text.end(), '.', formatsettings.decimalseparator);
    return text;
}

std::string fixed73(double value)
{
    char buf[64];
    // Three decimals, padded on the left to seven characters: 1.5 gives "  1.500" before the
    // separator is replaced.
    std::snprintf(buf, sizeof buf, "%7.3f", value);
    std::string text = buf;
    std::replace(text.begin(), text.end(), '.', formatsettings.decimalseparator);
    return text;
}

// A column of the current row as text: numbers in their shortest form.
std::string columntext(const db::Table &table, int column)
{
    // A negative column is how a failed field search arrives here; it reads as an empty value,
    // like a null.
    if (column < 0 || table.isnull(column))
        return {};
    const db::FieldType type = table.fields()[size_t(column)].type;
    if (type == db::FieldType::Numeric || type == db::FieldType::Float) {
        char buf[64];
        const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, table.asfloat(column));
        return std::string(buf, ec == std::errc() ? end : buf);
    }
    return trimblanks(table.asstring(column));
}

// A project table beside the map ("dv", "ZE"), or an empty path when the project has none.
fs::path projecttable(const tafile &map, std::string_view suffix)
{
    const fs::path path =
        findpath(nativepath(tprojdbfile::tablename(map.name, map.gs().code(), suffix) + ".DBF"));
    // With an error code the check answers false instead of throwing, so a path that cannot be
    // examined counts as a missing table.
    std::error_code ec;
    return fs::is_regular_file(path, ec) ? path : fs::path();
}

} // namespace

std::span<const tshpfield> shppodfields()
{
    return podfields();
}

std::span<const tshpfield> shpnasfields()
{
    return nasfields;
}

tshpsubcompartments::tshpsubcompartments(tshpo &writer)
    : writer_(writer), full_(writer.layer_ == tshpo::tlayer::pod)
{
    tafile &map = *writer_.map_;
    // Only tables the project has are opened: opening a missing one would make it.
    if (!projecttable(map, "PO").empty())
        pod_ = std::make_unique<tpodbfile>(map.name, map.gs().code());
    // The short rows use neither species nor land districts, so these tables are read for the full
    // layer alone.
    if (full_) {
        loadspecies();
        loadlanddistricts();
    }
}

// Defined here because the header only declares tpodbfile, and the owning pointer needs the
// complete type to delete it.
tshpsubcompartments::~tshpsubcompartments() = default;

// Reads the whole species table once into a map, so that a contour's row later costs a lookup
// instead of a table scan. Codes are turned into their names while loading.
void tshpsubcompartments::loadspecies()
{
    const fs::path path = projecttable(*writer_.map_, "dv");
    if (path.empty())
        return;
    db::Table table(path, db::Table::Mode::readonly);
    const int otdel = table.findfield("OTDEL"), pod = table.findfield("POD"),
              number = table.findfield("NUMBER");
    // Without both key columns no row can be assigned to a sub-compartment; the map stays empty
    // and the species fields come out blank.
    if (otdel < 0 || pod < 0)
        return;
    std::vector<int> columns;
    // A column the table lacks is kept as a negative index, so the positions still match the
    // species group.
    for (const tspeciesfield &f : speciesgroup)
        columns.push_back(table.findfield(f.column));
    for (table.first(); !table.eof(); table.next()) {
        tspecies row;
        // A missing or null number counts as 0 and so sorts before the positive ones.
        row.number = number >= 0 && !table.isnull(number) ? table.asinteger(number) : 0;
        for (size_t i = 0; i < columns.size(); ++i) {
            const tspeciesfield &f = speciesgroup[i];
            if (f.component.empty())
                row.values.push_back(columntext(table, columns[i]));
            else
                row.values.push_back(columns[i] >= 0 && !table.isnull(columns[i])
                                         ? nomname(f.component, table.asinteger(columns[i]))
                                         : std::string());
        }
        // Both key parts are trimmed because the lookup uses trimmed keys too; padding left on one
        // side would make the match fail.
        species_[{trimblanks(table.asstring(otdel)), trimblanks(table.asstring(pod))}].push_back(
            std::move(row));
    }
    // The order decides which species get group 1, 2 and so on. The stable sort keeps rows of
    // equal number in table order.
    for (auto &[key, rows] : species_)
        std::stable_sort(rows.begin(), rows.end(),
                         [](const tspecies &a, const tspecies &b) { return a.number < b.number; });
}

void tshpsubcompartments::loadlanddistricts()
{
    const fs::path path = projecttable(*writer_.map_, "ZE");
    if (path.empty())
        return;
    db::Table table(path, db::Table::Mode::readonly);
    const int zeml = table.findfield("ZEML"), name = table.findfield("NAME");
    if (zeml < 0 || name < 0)
        return;
    // emplace does not overwrite, so when a district number occurs twice the first name stays.
    for (table.first(); !table.eof(); table.next())
        landdistricts_.emplace(valint(table.asstring(zeml)), trimright(table.asstring(name)));
}

// Appends the 65 species pairs in any case, with empty text for absent species, so that the row's
// length does not depend on the data.
void tshpsubcompartments::speciesfields(const std::string &otdelname, const tcontour &contour, trow &row)
{
    // The contour's name is converted to Windows-1251 and normalised before the search; the result
    // has to equal the trimmed text taken from the table.
    const auto key = std::make_pair(trimblanks(padwith(trimblanks(otdelname), 5, " ")),
                                    trimblanks(normpod(miktowin(contour.name))));
    const auto found = species_.find(key);
    // The loader keeps every species row; the limit of five is applied here. With no match the
    // count is 0 and found is not dereferenced below.
    const size_t rows = found == species_.end() ? 0 : std::min<size_t>(found->second.size(), speciesgroups);
    size_t field = 0;
    for (size_t n = 0; n < speciesgroups; ++n)
        for (size_t i = 0; i < std::size(speciesgroup); ++i, ++field) {
            // The species names are the last 65 of the 128, so counting starts at 63: the second
            // group's first field has number 13 and lands on index 76, DV2.
            const std::string_view name =
                podfields()[podfields().size() - speciesgroups * std::size(speciesgroup) + field].name;
            row.emplace_back(name, n < rows ? found->second[n].values[i] : std::string());
        }
}

// Collects the values of the full layer for one contour: the record's own fields, codes replaced
// by nomenclature names, then the species groups. It writes nothing itself, so a failure in here
// leaves the output untouched.
tshpsubcompartments::trow tshpsubcompartments::podrow(const std::string &pidprefix,
                                                      const std::string &otdelname, const tcontour &contour)
{
    tpodrec rec;
    // Without the table the record is filled from the two names alone, and the contour still gets
    // a row.
    if (pod_)
        pod_->readrec(otdelname, contour.name, true, rec);
    else
        newpodrec(otdelname, miktowin(contour.name), rec);
    // The year of the last cut and the management unit have no place in the
    // record; they are read from the row.
    int32_t sechgod = 0, tu = 0;
    // A failed read leaves no usable value behind, so the number is set back to 0. A zero TU is
    // printed as blank, a zero SECHGOD as "0".
    if (pod_ && !pod_->getint(otdelname, contour.name, true, "SECHGOD", sechgod))
        sechgod = 0;
    if (pod_ && !pod_->getint(otdelname, contour.name, true, "TU", tu))
        tu = 0;
    // A district number that is not in the table gives an empty name instead of an error.
    const auto zeml = landdistricts_.find(rec.zeml);
    trow row = {
        {"PID", pidprefix + trimblanks(rec.pod)},
        {"OTDEL", rec.otdel},
        {"POD", miktowin(contour.name)},
        {"XA", generalnumber(rec.xa)},
        {"TU", tu ? std::to_string(tu) : std::string()},
        {"ZEML", zeml == landdistricts_.end() ? std::string() : zeml->second},
        {"VT", nomname("tNVT", rec.vt)},
        {"VG", nomname("tNVG", rec.vg)},
        {"VP", nomname("tNVP", rec.vp)},
        {"KLAS", nomname("tNKLAS", rec.klas)},
    };
    static constexpr std::string_view prednames[] = {"PRED1", "PRED2", "PRED3", "PRED4", "PRED5",
                                                     "PRED6", "PRED7", "PRED8", "PRED9"};
    // Nine fixed names follow the ten pairs above. The names must be ones the field list knows,
    // since the writer looks each of them up.
    for (size_t i = 0; i < std::size(prednames); ++i)
        row.emplace_back(prednames[i], nomname("tNPRED", rec.pred[i]));
    const std::pair<std::string_view, std::string> rest[] = {
        {"OBLAST", nomname("tNOBLAST", rec.oblast)},
        {"PODPOAS", nomname("tNPODPOAS", rec.podpoas)},
        {"WISO", std::to_string(rec.wiso)},
        {"IZL", nomname("tNIZL", rec.izl)},
        {"RELEF", nomname("tNRELEF", rec.relef)},
        {"NAKLON", std::to_string(rec.naklon)},
        {"MESTO", nomname("tNMESTO", rec.mestoraste)},
        {"STROEJ", nomname("tNSTROEJ", rec.stroej)},
        {"STATUS", nomname("tNSAST", rec.status)},
        {"POCHVA", nomname("tNPOCHVA", rec.pochva)},
        {"MEHS", nomname("tNMEHSAST", rec.mehs)},
        {"KAMEN", nomname("tNKAMEN", rec.kamen)},
        {"DEPTH", nomname("tNDEPTH", rec.depth)},
        {"WLAJNOST", nomname("tNVL", rec.wlajnost)},
        {"OSNSKALA", nomname("tNOSS", rec.osnskala)},
        {"NELESO", std::to_string(rec.neleso)},
        {"BOGAT", nomname("tNBOG", rec.bogat)},
        {"PASHA", nomname("tNPASHA", rec.pasha)},
        {"SECH", nomname("tNSECH", rec.sech)},
        {"SECHGOD", std::to_string(sechgod)},
        {"SECH1", nomname("tNSECH", rec.secharr[0])},
        {"SECH2", nomname("tNSECH", rec.secharr[1])},
        {"SECH3", nomname("tNSECH", rec.secharr[2])},
        {"SECH4", nomname("tNSECH", rec.secharr[3])},
        {"SECH5", nomname("tNSECH", rec.secharr[4])},
        {"PRAVOSTUB", std::to_string(rec.stalk)},
        {"SHEMA", rec.shema},
        {"EROZIA", nomname("tNEROZIA", rec.erozia)},
        {"VID_EROZ1", nomname("tNVIDERO", rec.erosion1)},
        {"EXPLAN1", rec.explan1},
        {"VID_EROZ2", nomname("tNVIDERO", rec.erosion2)},
        {"EXPLAN2", rec.explan2},
        {"NASOKA", nomname("tNCELZA", rec.nasoka)},
        {"PCP1", nomname("tNPPOD", rec.pcp1)},
        {"PCPAREA1", fixed73(rec.pcparea1)},
        {"PCP2", nomname("tNPPOD", rec.pcp2)},
        {"PCPAREA2", fixed73(rec.pcparea2)},
        {"MERGE", std::to_string(rec.merge)},
        {"SHEMAL", rec.shemal},
        {"PURPOS", nomname("tNSTCEL", rec.purpos)},
        {"VS", nomname("tNVS", rec.vs)},
        {"NATURAB", rec.naturab ? std::string("Натура 2000 за птици"_w) : std::string()},
        {"NATURAH", rec.naturah ? std::string("Натура 2000 за местообитание"_w) : std::string()},
        {"MESTOOB", nomname("tnnatob", rec.mestoob)},
    };
    // These 44 pairs bring the row to 63; the species fields then make it 128, the same for each
    // contour.
    row.insert(row.end(), std::begin(rest), std::end(rest));
    speciesfields(otdelname, contour, row);
    return row;
}

// The short counterpart of podrow, using the same record lookup and the same fallback when the
// project has no such table.
tshpsubcompartments::trow tshpsubcompartments::nasrow(const std::string &otdelname, const tcontour &contour)
{
    tpodrec rec;
    if (pod_)
        pod_->readrec(otdelname, contour.name, true, rec);
    else
        newpodrec(otdelname, miktowin(contour.name), rec);
    return {
        {"OTDEL", rec.otdel},
        {"POD", miktowin(contour.name)},
        {"DL", writer_.map_->gs().name()},
        {"VG", nomname("tNVG", rec.vg)},
        {"VP", nomname("tNVP", rec.vp)},
    };
}

// Visits the contours compartment by compartment. An error while collecting a row is shown and
// costs that one contour, while an error in the shape or the table leaves this method and ends the
// export.
void tshpsubcompartments::run()
{
    tafile &map = *writer_.map_;
    const totdellist &otdels = map.otdels();
    std::unique_ptr<tprogress> gauge = openprogresswindow();
    if (gauge) {
        gauge->setcaption(std::string("Обработка на "_w) + std::to_string(map.contourcount()) +
                          std::string(" елемента"_w));
        gauge->setrange(map.contourcount());
    }
    for (int32_t i = 0; i < otdels.count(); ++i) {
        const totdel *entry = otdels.at(i);
        const std::string otdelname = miktowin(entry->name);
        const std::string pidprefix =
            trimblanks(map.gs().code()) + "-" + inttostrz(valint(otdelname), 4) + "-";
        for (tcontour *c = entry->contours; c; c = c->next) {
            // The enterprise's outline and the contours no row described are
            // no sub-compartments.
            if ((writer_.all_ || c->selected) && c->name.find('*') == std::string::npos &&
                projectcontour(*c)) {
                trow row;
                try {
                    // The row is made before the shape because reading the tables may fail, and at
                    // this point nothing of the contour has been appended yet.
                    row = full_ ? podrow(pidprefix, otdelname, *c) : nasrow(otdelname, *c);
                } catch (const std::exception &e) {
                    // The contour is left out whole, so that records and rows stay paired.
                    plainmessage(std::string(e.what()) + "\r" + otdelname + "/" + miktowin(c->name));
                    // An empty row is the sign to skip the contour; podrow and nasrow return at
                    // least one pair on success.
                    row.clear();
                }
                // A false answer from contourshape means that no record was appended, so no row
                // may be posted either.
                if (!row.empty() && writer_.contourshape(*c)) {
                    writer_.beginrow();
                    // Every row names the same fields in the same order.
                    if (columns_.size() != row.size())
                        for (const auto &[name, value] : row)
                            columns_.push_back(writer_.column(name));
                    // Columns are resolved by name on the first row and reused by position. This
                    // spares a search through up to 128 names for each value, and holds because
                    // one object builds one kind of row.
                    for (size_t k = 0; k < row.size(); ++k)
                        writer_.setfield(columns_[k], row[k].second);
                    writer_.postrow();
                }
            }
            // Skipped contours count too, since the range was set to the number of all contours.
            if (gauge)
                gauge->stepit();
        }
    }
}

} // namespace exports
