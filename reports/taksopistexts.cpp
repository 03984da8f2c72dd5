// The sentences of the taxation description composed from codes.
#include "reports/taksopistexts.h"

#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/numtext.h"
#include "foundation/strutil.h"
#include "platform/db/dbf.h"
#include "project/tables/dmdata.h"
#include "project/tables/dmnom.h"
#include "reports/spislists.h"
#include "reports/taksopis.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace reports
{

namespace
{

// Turns the codes of one sub-compartment into the sentences of its description. tdescriptionnames
// holds the code names, which must be loaded first, because readdescriptionrows already looks up
// species names while it copies the fields and query rows. ttaksopistexts then composes each text
// from those copies alone, without going back to the tables. A code with no name is left out of
// most sentences, while an unknown damage letter is spelled out as unknown. The texts are in code
// page 1251, where a letter is one byte, and the damage codes are read byte by byte on that basis.
bool blank(std::string_view text)
{
    return trimspaces(text).empty();
}

// A whole number as the texts write it.
std::string whole(int64_t value)
{
    return std::to_string(value);
}

bool isdigit(char c)
{
    // Compares plain characters because Cyrillic letters of the code page can be negative as char,
    // which the C library's isdigit does not accept.
    return c >= '0' && c <= '9';
}

// The nomenclatures the description reads and the field of their codes.
constexpr std::pair<std::string_view, std::string_view> nomtables[] = {
    {"tNPRED", "PRED"},       {"tNOBLAST", "OBLAST"},
    {"tNIZL", "IZL"},         {"tNRELEF", "RELEF"},
    {"tNPODPOAS", "PODPOAS"}, {"tNPOCHVA", "POCHVA"},
    {"tNMEHSAST", "SASTAV"},  {"tNKAMEN", "KAMEN"},
    {"tNDENS", "DENSITY"},    {"tNDEPTH", "DEPTH"},
    {"tNVL", "VLAGA"},        {"tNOSS", "OSS"},
    {"tNBOG", "BOG"},         {"tNSECH", "SECH"},
    {"tNPPOD", "PODG"},       {"tNVP", "VP"},
    {"tNKLAS", "KLAS"},       {"tNVG", "VG"},
    {"tNVS", "VS"},           {"tNSTROEJ", "STROEJ"},
    {"tNSAST", "SAST"},       {"tNMESTO", "MESTORASTE"},
    {"tNCELZA", "CEL"},       {"tNPROIZ", "PROIZ"},
    {"tNDV", "DV"},           {"tNETAJDV", "ETAJ"},
};

// The damage kinds by their letter, the first row of a letter kept.
void readdamagekinds(const T_dmNom &nom, tdescriptionnames &names)
{
    const std::string &file = nom.tablefile("tNPOVREDI");
    // Without a damage table the letters stay unnamed, and the damage texts show them as unknown;
    // the same holds for a missing file or missing columns.
    if (file.empty())
        return;
    std::string folder = nom.folder();
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\')
        folder += '/';
    const std::filesystem::path path = findfile(folder + file);
    // The error code form makes a failed file check count as absence instead of throwing.
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        return;
    db::Table table(path, db::Table::Mode::readonly);
    const int letter = table.findfield("CKOD"), name = table.findfield("NAME");
    if (letter < 0 || name < 0)
        return;
    std::map<char, bool> seen;
    for (table.first(); !table.eof() && !table.empty(); table.next()) {
        const std::string code = table.isnull(letter) ? std::string() : table.asstring(letter);
        // Only the first character of a code counts, so "A" and "AB" are the same kind. Looking it
        // up in seen also adds it as false, which is harmless because the next lines mark it.
        if (code.empty() || seen[code[0]])
            continue;
        seen[code[0]] = true;
        names.setdamagekind(code[0], table.asstring(name));
    }
}

} // namespace

void tdescriptionnames::set(std::string_view component, int64_t code, std::string name)
{
    auto it = tables_.find(component);
    // The component's map is created on its first name. Setting a code again replaces the earlier
    // name.
    if (it == tables_.end())
        it = tables_.emplace(std::string(component), std::map<int64_t, std::string>()).first;
    it->second[code] = std::move(name);
}

void tdescriptionnames::setdamagekind(char letter, std::string name)
{
    // Replaces an earlier name; the rule that the first row of a letter wins is kept by
    // readdamagekinds, not here.
    damagekinds_[letter] = std::move(name);
}

// Gives no value for an unknown component as well as for an unknown code, so callers can tell a
// missing entry from one whose name is blank.
std::optional<std::string> tdescriptionnames::find(std::string_view component, int64_t code) const
{
    auto table = tables_.find(component);
    if (table == tables_.end())
        return std::nullopt;
    auto row = table->second.find(code);
    if (row == table->second.end())
        return std::nullopt;
    return row->second;
}

std::optional<std::string> tdescriptionnames::damagekind(char letter) const
{
    auto it = damagekinds_.find(letter);
    if (it == damagekinds_.end())
        return std::nullopt;
    return it->second;
}

std::string tdescriptionnames::name(std::string_view component, int64_t code) const
{
    // For callers that don't need that distinction: a missing entry becomes an empty name.
    return find(component, code).value_or(std::string());
}

tdescriptionnames tdescriptionnames::load(const T_dmNom *nom)
{
    tdescriptionnames names;
    // Without nomenclatures the result is empty and each lookup misses, but the description can
    // still be composed.
    if (!nom)
        return names;
    // Each table is read by its own key field but stored under its component name, the name the
    // lookups use.
    for (const auto &[component, keyfield] : nomtables)
        for (auto &[code, name] : codenames(nom, component, keyfield))
            names.set(component, code, std::move(name));
    readdamagekinds(*nom, names);
    return names;
}

tdescriptionrows readdescriptionrows(T_DMData &data, const tdescriptionnames &names)
{
    tdescriptionrows rows;
    const db::Table *tpo = data.table("tpo");
    // Without a current sub-compartment the rows keep their defaults and neither query is opened.
    if (!tpo || tpo->empty())
        return rows;
    tdescriptionsub &s = rows.sub;
    const auto code = [tpo](std::string_view field) {
        return int64_t(std::llround(fieldnumber(*tpo, field)));
    };
    for (size_t k = 0; k < 10; ++k) {
        // The fields are numbered from 1 and the arrays from 0: PRED1 goes to index 0, PRED10 to
        // index 9.
        s.PRED[k] = code("PRED" + std::to_string(k + 1));
        s.SECH[k] = code("SECH" + std::to_string(k + 1));
    }
    s.OBLAST = code("OBLAST");
    s.WISO = code("WISO");
    s.IZL = code("IZL");
    s.RELEF = code("RELEF");
    s.NAKLON = code("NAKLON");
    s.PODPOAS = code("PODPOAS");
    s.POCHVA = code("POCHVA");
    s.MEHS = code("MEHS");
    s.KAMEN = code("KAMEN");
    s.PLATNOST = code("PLATNOST");
    s.DEPTH = code("DEPTH");
    s.WLAJNOST = code("WLAJNOST");
    s.OSNSKALA = code("OSNSKALA");
    s.BOGAT = code("BOGAT");
    s.PCP1 = code("PCP1");
    s.PCP2 = code("PCP2");
    // The areas stay fractional, unlike the codes around them, because they are printed in tenths
    // of a hectare.
    s.PCPAREA1 = fieldnumber(*tpo, "PCPAREA1");
    s.PCPAREA2 = fieldnumber(*tpo, "PCPAREA2");

    // Each row is read from its own fields as the query walks it.
    if (tdmquery *dv = opensubcompartmentrows(data, "qDV"))
        for (; !dv->eof(); dv->next())
            rows.damranges.push_back(dv->findfield("DAMRANGE") < 0 ? std::string()
                                                                   : dv->asstring("DAMRANGE"));
    if (tdmquery *co = opensubcompartmentrows(data, "qCO"))
        for (; !co->eof(); co->next()) {
            tdescriptioncomposition c;
            // The species name is resolved here, so the composition rows carry text and the later
            // sentences need no species lookup.
            c.dvname = names.name("tNDV", int64_t(std::llround(querynumber(*co, "DV"))));
            c.U = int64_t(std::llround(querynumber(*co, "U")));
            c.B = int64_t(std::llround(querynumber(*co, "B")));
            c.AR = querynumber(*co, "AR");
            c.SHEMAL = co->findfield("SHEMAL") < 0 ? std::string() : co->asstring("SHEMAL");
            rows.composition.push_back(std::move(c));
        }
    return rows;
}

std::string ttaksopistexts::calcfunc() const
{
    std::string text;
    if (auto name = names_.find("tNPRED", rows_.sub.PRED[0]))
        text = *name;
    // Missing and blank names are skipped together with their comma: names A, blank and B give "A,
    // B".
    for (size_t k = 1; k < 10; ++k)
        if (auto name = names_.find("tNPRED", rows_.sub.PRED[k]); name && !blank(*name))
            text += ", " + *name;
    return text;
}

std::string ttaksopistexts::calcpolojenie() const
{
    const tdescriptionsub &s = rows_.sub;
    std::string text;
    if (auto name = names_.find("tNOBLAST", s.OBLAST))
        text = *name;
    // Zero means the height is not given and leaves the whole phrase out; 850 adds ", 850м н.в.".
    // The slope below follows the same rule.
    if (s.WISO != 0)
        text += ", " + whole(s.WISO) + std::string("м н.в."_w);
    for (const auto &[component, code] : {std::pair{"tNIZL", s.IZL}, std::pair{"tNRELEF", s.RELEF}})
        if (auto name = names_.find(component, code); name && !blank(*name))
            text += ", " + *name;
    if (s.NAKLON != 0)
        text += std::string(", наклон "_w) + whole(s.NAKLON) + std::string(" градуса"_w);
    if (auto name = names_.find("tNPODPOAS", s.PODPOAS); name && !blank(*name))
        text += ", " + *name;
    return text;
}

std::string ttaksopistexts::calcpochva() const
{
    const tdescriptionsub &s = rows_.sub;
    std::string text;
    if (auto name = names_.find("tNPOCHVA", s.POCHVA)) {
        // Here each part brings its comma after itself, not before. Soil A, depth B, rock C and
        // richness D join as "A, " then "B, " then " върху C, " then "D".
        text = *name;
        if (!blank(*name))
            text += ", ";
    }
    // The order of this list is the order of the words in the sentence.
    const std::pair<const char *, int64_t> properties[] = {{"tNMEHSAST", s.MEHS},
                                                           {"tNKAMEN", s.KAMEN},
                                                           {"tNDENS", s.PLATNOST},
                                                           {"tNDEPTH", s.DEPTH},
                                                           {"tNVL", s.WLAJNOST}};
    for (const auto &[component, code] : properties)
        if (auto name = names_.find(component, code); name && !blank(*name))
            text += *name + ", ";
    if (auto name = names_.find("tNOSS", s.OSNSKALA); name && !blank(*name))
        text += std::string(" върху "_w) + *name + ", ";
    if (auto name = names_.find("tNBOG", s.BOGAT); name && !blank(*name))
        text += *name;
    return text;
}

std::string ttaksopistexts::calcBS() const
{
    // Two strings, so that the site classes follow all the species. One row with species A, U 80
    // and B 2 gives "A 80, 2 бонитет".
    std::string species, bonitet;
    for (const tdescriptioncomposition &row : rows_.composition) {
        species += row.dvname;
        if (row.U != 0)
            species += " " + whole(row.U);
        species += ", ";
        if (row.B != 0)
            bonitet += whole(row.B) + std::string(" бонитет"_w);
    }
    return species + bonitet;
}

std::string ttaksopistexts::calcsech() const
{
    std::string text;
    if (auto name = names_.find("tNSECH", rows_.sub.SECH[0]))
        text = *name;
    // Same joining as in calcfunc, over the ten SECH codes.
    for (size_t k = 1; k < 10; ++k)
        if (auto name = names_.find("tNSECH", rows_.sub.SECH[k]); name && !blank(*name))
            text += ", " + *name;
    return text;
}

std::string ttaksopistexts::calczales() const
{
    // Zero as tenthstext writes it with the current decimal separator. The area is tested as
    // printed text, so a row whose area would show as zero gets no figure.
    const std::string zero = std::string("0") + formatsettings.decimalseparator + "0";
    std::string text;
    for (const tdescriptioncomposition &row : rows_.composition) {
        const std::string area = tenthstext(row.AR);
        // Every row is decided by its own scheme.
        if (valint(row.SHEMAL) != 0 && trimspaces(area) != zero)
            text += trimspaces(row.dvname) + " " + trimspaces(area) + std::string(" ха, "_w);
        else
            text += row.dvname + ", ";
    }
    // Each row ends in a comma and a blank. The trimmed length leaves out the blank and the minus
    // one drops the comma, so "A 1.2 ха, B, " becomes "A 1.2 ха, B". An empty text is checked
    // first because 0 - 1 would wrap around in size_t.
    const size_t length = trimspaces(text).size();
    return text.substr(0, length == 0 ? 0 : length - 1);
}

std::string ttaksopistexts::calcpochvopodg() const
{
    const tdescriptionsub &s = rows_.sub;
    std::string result;
    const auto addarea = [&result](const std::string &area) {
        if (blank(area))
            return;
        // The text so far is trimmed so that one blank stands before the area; name A with 1.5
        // becomes "A 1.5 ха, ". With nothing before it, the area opens the text.
        if (!blank(result))
            result = trimspaces(result) + " " + trimspaces(area) + std::string(" ха, "_w);
        else
            result = area + std::string(" ха, "_w);
    };
    // An area is printed only when its code is found in the nomenclature, even if the name found
    // is blank.
    if (auto name = names_.find("tNPPOD", s.PCP1)) {
        // An area of 0 becomes an empty text, which addarea ignores, so only the name is printed.
        const std::string area = s.PCPAREA1 != 0 ? tenthstext(s.PCPAREA1) : std::string();
        if (!blank(*name))
            result = *name;
        addarea(area);
    }
    if (auto name = names_.find("tNPPOD", s.PCP2)) {
        const std::string area = s.PCPAREA2 != 0 ? tenthstext(s.PCPAREA2) : std::string();
        if (!blank(*name))
            result += " " + *name;
        addarea(area);
    }
    return result;
}

// Appends to the list without clearing it and keeps the order in which the codes first appear.
// Rows "A5", " A5" and "A5B" give two lines, since codes are trimmed before they are compared.
void ttaksopistexts::calcpovredi(std::vector<std::string> &list) const
{
    // A code is listed once; codes are compared whole, so a short code that
    // stands inside a longer one is a damage of its own.
    std::vector<std::string> codes;
    for (const std::string &damrange : rows_.damranges) {
        const std::string code = trimspaces(damrange);
        if (code.empty() || std::find(codes.begin(), codes.end(), code) != codes.end())
            continue;
        codes.push_back(code);
    }
    for (const std::string &code : codes)
        list.push_back(code + " = " + calcpovrtext(code));
}

std::string ttaksopistexts::calcpovreditxt(std::vector<std::string> *list) const
{
    std::vector<std::string> own;
    std::vector<std::string> &lines = list ? *list : own;
    // Lines already in the caller's list stay there but are left out of the returned text: with
    // two lines present, the text starts at the third.
    const size_t from = lines.size();
    calcpovredi(lines);
    std::string text;
    for (size_t i = from; i < lines.size(); ++i) {
        if (i > from)
            text += '\n';
        text += lines[i];
    }
    return text;
}

std::string ttaksopistexts::calcpovrtext(std::string_view rawcode) const
{
    const std::string code = trimspaces(rawcode);
    if (code.empty())
        return {};
    const auto unknown = [](char c) { return std::string("неизвестна повреда ("_w) + c + ")"; };
    // The digit count picks the reading of the code: exactly three digits give a share for each
    // degree, any other number means one degree letter with its shares and kinds.
    const size_t digits = size_t(std::count_if(code.begin(), code.end(), isdigit));
    if (digits == 3) {
        // Shares of the degrees by position, damage kinds by letter.
        static const std::string_view degrees[] = {"леко "_w, "силно "_w, "загиващи "_w};
        // Kinds and shares are gathered apart, so the kinds come first wherever their letters
        // stand. The code "120A" gives the name of A, then "леко 10%, силно 20%"; the zero in
        // third place adds nothing.
        std::string kinds, shares;
        for (size_t j = 0; j < code.size(); ++j) {
            const char c = code[j];
            if (!isdigit(c)) {
                const std::optional<std::string> name = names_.damagekind(c);
                if (!kinds.empty())
                    kinds += ", ";
                kinds += name ? *name : unknown(c);
            } else if (c != '0' && j < 3) {
                // The position of the digit selects the degree; the limit on j keeps the index
                // within the three degree words.
                if (!shares.empty())
                    shares += ", ";
                shares += std::string(degrees[j]) + whole((c - '0') * 10) + "%";
            }
        }
        // Three digits without a letter are read as defoliation: "120" gives "обезлистване, леко
        // 10%, силно 20%".
        if (kinds.empty())
            kinds = std::string("обезлистване"_w);
        return kinds + ", " + shares;
    }
    // A degree letter, share digits and damage kind letters.
    std::string text;
    // Remembers that a share took two characters, which moves the later letters one place to the
    // right.
    bool hundred = false;
    const auto add = [&text](const std::string &part) {
        if (!text.empty())
            text += ", ";
        text += part;
    };
    for (size_t j = 0; j < code.size(); ++j) {
        const char c = code[j];
        // Counts characters of the code from 1, not the parts already written, and so includes
        // both digits of a 10.
        const size_t position = j + 1;
        if (!isdigit(c)) {
            if (position == 1) {
                const std::string letter(1, c);
                if (letter == "л"_w)
                    add(std::string("леко повредени"_w));
                else if (letter == "с"_w)
                    add(std::string("силно повредени"_w));
                else if (letter == "з"_w || letter == "н"_w)
                    add(std::string("загинали"_w));
                else if (letter == "/")
                    add(std::string("неповредени"_w));
                // A letter in first place is read as a degree and never as a damage kind; one
                // outside the list adds no text.
                continue;
            }
            if (const std::optional<std::string> name = names_.damagekind(c)) {
                // Marks the second kind letter. In "с5AB" that is B in place 4; in "с10AB" the
                // share is a character longer and B stands in place 5.
                const bool besides = (position == 4 && !hundred) || (position == 5 && hundred);
                add(besides ? std::string("освен това "_w) + *name : "  " + *name);
            } else {
                add(unknown(c));
            }
            continue;
        }
        // 1 followed by 0 is the full share, not 10% and a zero. Both characters are used up here;
        // a 1 on its own goes to the branch below and gives 10%.
        if (c == '1' && j + 1 < code.size() && code[j + 1] == '0') {
            add("100%");
            hundred = true;
            ++j;
        } else if (c != '0') {
            // A digit is a share in tens, so 5 prints as 50%; a 0 on its own adds nothing.
            add(whole((c - '0') * 10) + "%");
        }
    }
    return text;
}

// Chooses a text by number for callers that hold only the kind. The damages come as one text with
// a line for each code, and an unknown number gives an empty text.
std::string ttaksopistexts::DescriptionText(int kind) const
{
    switch (kind) {
    case 1:
        return calcfunc();
    case 2:
        return calcpolojenie();
    case 3:
        return calcpochva();
    case 4:
        return calcBS();
    case 5:
        return calcpovreditxt();
    case 6:
        return calcsech();
    case 7:
        return calczales();
    case 8:
        return calcpochvopodg();
    default:
        return {};
    }
}

} // namespace reports
