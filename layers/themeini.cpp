// The thematic layers in the settings file (one section per layer and the
// summary [maps]) and in the nomenclature file; the class text of both.
#include "foundation/cp1251.h"
#include "foundation/numtext.h"
#include "foundation/strutil.h"
#include "layers/themelayers.h"
#include "platform/ini/inifile.h"

#include <charconv>
#include <vector>

namespace
{
// Two decimals with a point whatever the locale, no leading blanks.
std::string fixed2(double value)
{
    char buffer[64];
    // A value whose digits do not fit the buffer, such as 1e100, gives an error code and is
    // written as 0.00.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    return result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string("0.00");
}

std::string num(int64_t value)
{
    return std::to_string(value);
}

std::string right(const std::string &text, int width)
{
    return padleft(text, width);
}

const std::string_view crlf = "\r\n";

// A dBase column name: the only field a layer brought back may name (its
// names table is "n" followed by it).
bool columnname(std::string_view text)
{
    if (text.empty() || text.size() > 10)
        return false;
    // Plain ranges instead of isalnum keep the test independent of the locale, so Cyrillic letters
    // are refused.
    for (const char c : text)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    return true;
}
} // namespace

// ---- class text

std::string tthemeitem::totext() const
{
    // The order of the fields is the format: fromtext reads them back by position. The name,
    // plotcolor, pen and penmode are not part of the text.
    return num(fillkind) + "," + num(color) + "," + num(brushstyle) + "," + fixed2(spacing) + "," +
           fixed2(slant) + "," + fixed2(thickness) + "," + num(percent) + "," + (visible ? "1" : "0");
}

// Members that the text does not carry keep their values. A missing field is parsed as an empty
// text, except the eighth: a text of seven fields leaves visible as it was.
void tthemeitem::fromtext(std::string_view text)
{
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const std::size_t comma = text.find(',', start);
        fields.push_back(
            text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos)
            break;
        // The blanks after a separator are not part of the field.
        start = text.find_first_not_of(' ', comma + 1);
        // With only blanks after the last comma the search gives npos, and substr would throw on
        // it. The end of the text is used instead, which adds one empty last field: "5, " gives
        // "5" and "".
        if (start == std::string_view::npos)
            start = text.size();
    }
    auto field = [&](std::size_t i) { return i < fields.size() ? fields[i] : std::string_view(); };
    fillkind = uint8_t(valint(field(0)));
    color = valint(field(1));
    brushstyle = uint8_t(valint(field(2)));
    spacing = valsingle(field(3));
    slant = valsingle(field(4));
    thickness = valsingle(field(5));
    percent = valint(field(6));
    if (fields.size() >= 8)
        visible = valint(field(7)) == 1 ? 1 : 0;
}

// ---- settings file

void tthemelayer::saveini(ini::IniFile &file) const
{
    file.writestring(name, "type", type);
    file.writeinteger(name, "mode", mode);
    file.writeinteger(name, "all", all ? 1 : 0);
    file.writebool(name, "active", active);
}

void tthemelayer::loadini(const ini::IniFile &file)
{
    // Each current value is passed as the default, so a key absent from the section leaves the
    // member unchanged.
    type = file.readstring(name, "type", type);
    mode = uint8_t(file.readinteger(name, "mode", mode));
    all = file.readinteger(name, "all", all ? 1 : 0) == 1;
    active = file.readbool(name, "active", active);
}

void tordinalmap::saveini(ini::IniFile &file) const
{
    tthemelayer::saveini(file);
    for (int32_t n = 0; n < classcount(); ++n)
        file.writestring(name, "map" + num(n), item(n)->totext());
}

void tordinalmap::loadini(const ini::IniFile &file)
{
    tthemelayer::loadini(file);
    for (const auto &[key, value] : file.values(name)) {
        if (key.substr(0, 3) != "map")
            continue;
        // The key itself carries the class number, so "map12" fills class 12 and the order of the
        // keys in the section does not matter.
        const int32_t n = valint(std::string_view(key).substr(3));
        // A negative number has no class; a huge one is not grown to.
        auto filler = [] { return new tthemeitem("", 0x000000, 0, 1, 1.0f, 0, 100); };
        // The list is extended with filler classes when it is too short for n, which has to happen
        // before item(n) is used. A refused number skips just its own key.
        if (!growwith(n, filler))
            continue;
        item(n)->fromtext(value);
    }
}

void tthemeuserlayer::saveini(ini::IniFile &file) const
{
    tordinalmap::saveini(file);
    // This key marks the section as a user layer's: the list's saveini erases sections by it, and
    // its loadini recreates a layer from it.
    file.writestring(name, "field", field);
}

bool tthemelist::saveini(const std::filesystem::path &path, std::string &error) const
{
    // Starts from the file as it stands, so sections that belong to no layer survive the save.
    ini::IniFile file(path);
    saveini(file);
    return file.save(error);
}

void tthemelist::saveini(ini::IniFile &file) const
{
    // Sections are written whole: classes removed since, and user layers
    // deleted since, leave nothing behind.
    for (const std::string &section : file.sections())
        if (file.valueexists(section, "field"))
            file.erasesection(section);
    // Must come before the layers write. A layer cut from eight classes to five writes map0 to
    // map4, and without the erasing map5 to map7 would return at the next load.
    for (int32_t i = 0; i < count(); ++i)
        file.erasesection(at(i)->name);
    file.writeinteger("maps", "count", count());
    // Keyed by the layer's id, not by its place in the list.
    for (int32_t i = 0; i < count(); ++i)
        file.writebool("maps", "map" + num(at(i)->id), at(i)->active);
    for (int32_t i = 0; i < count(); ++i)
        at(i)->saveini(file);
}

void tthemelist::loadini(const std::filesystem::path &path)
{
    loadini(ini::IniFile(path));
}

void tthemelist::loadini(const ini::IniFile &file)
{
    for (const std::string &section : file.sections()) {
        tthemelayer *layer = nullptr;
        // Runs to the end of the list, so of several layers with the same name the last one is
        // taken.
        for (int32_t i = 0; i < count(); ++i)
            if (at(i)->name == section)
                layer = at(i);
        if (!layer) {
            // The default type matches neither built-in name below, so a section without a type
            // depends on its field. One without a valid field either, such as the summary, is
            // passed over.
            const std::string type = file.readstring(section, "type", "ordinalmap");
            const std::string field = file.readstring(section, "field", "");
            if (type == "вид собственост"_w)
                layer = newbuiltinlayer(themeownership);
            else if (type == "вид територия"_w)
                layer = newbuiltinlayer(themeterritory);
            else if (columnname(field)) {
                auto *user = new tthemeuserlayer(section, field);
                user->loadnamesquietly();
                layer = user;
            } else
                continue;
            insert(layer);
        }
        // The layer goes through remove and insert again, so layers are reinserted in the order of
        // the file's sections. It is used after remove, which therefore must not delete it.
        remove(layer);
        layer->name = section;
        insert(layer);
        // Comes after the name is set, because the layer reads from the section called by its own
        // name.
        layer->loadini(file);
    }
}

// ---- nomenclature file

void tthemelayer::writenom(std::string &out) const
{
    out += right(num(id), 2) + " " + name;
    out += crlf;
}

void tordinalmap::writenom(std::string &out) const
{
    tthemelayer::writenom(out);
    // Class 0 is left out, which keeps the number 0 free to end the layer's rows.
    for (int32_t n = 1; n < classcount(); ++n) {
        const tthemeitem &c = *item(n);
        // Numbers are padded to fixed widths, so class 3 starts as "  3 ". The name may contain
        // blanks, and the tab marks where it ends.
        out += right(num(n), 3) + " " + right(num(c.color), 8) + " " + right(num(c.plotcolor), 8) + " " +
               right(num(c.pen), 5) + " " + right(num(c.fillkind), 4) + " " + right(fixed2(c.spacing), 7) +
               " " + right(fixed2(c.slant), 7) + " " + right(fixed2(c.thickness), 6) + " " +
               trimblanks(c.name) + "\t" + num(c.brushstyle) + " " + num(c.penmode) + " " + num(c.percent) +
               " " + (c.visible ? "1" : "0");
        out += crlf;
    }
}

void tthemeuserlayer::writenom(std::string &out) const
{
    // The field stands between the id and the name, so the base version is not called.
    out += right(num(id), 2) + " " + field + " " + name;
    out += crlf;
    for (int32_t n = 1; n < classcount(); ++n) {
        const tthemeitem &c = *item(n);
        // From the pen on, the padding alone separates the numbers: a pen of 1 takes five places
        // and a fill kind of 2 the next four.
        out += right(num(n), 3) + " " + right(num(c.color), 8) + " " + right(num(c.plotcolor), 8) +
               right(num(c.pen), 5) + right(num(c.fillkind), 4) + right(fixed2(c.spacing), 7) +
               right(fixed2(c.slant), 7) + right(fixed2(c.thickness), 6) + " " + c.name + "\t" +
               num(c.brushstyle) + " " + num(c.penmode) + " " + num(c.percent) + " " +
               (c.visible ? "1" : "0");
        out += crlf;
    }
}

void tthemelist::writenom(std::string &out) const
{
    for (int32_t i = 0; i < count(); ++i) {
        at(i)->writenom(out);
        // A 0 in the place of a class number closes each layer, and the -1 after the loop stands
        // where another layer's id would.
        out += " 0";
        out += crlf;
    }
    out += "-1";
    out += crlf;
}
