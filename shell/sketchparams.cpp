/*
 * Keeps the sketch's page layouts, margins and switches and moves them to and from the settings
 * file. A layout is one "name=file" string, and the chosen index selects the entry that the
 * accessors and the editing functions work on. The first two entries are built in and can be given
 * another file but not renamed or deleted. Since load takes the index from the file unchecked,
 * every use of it goes through chosenvalid first.
 */
#include "shell/sketchparams.h"

#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/numtext.h"
#include "foundation/utils.h"
#include "platform/ini/inifile.h"
#include "shell/typednum.h"

#include <system_error>

namespace
{

constexpr std::string_view valuesection = "SKICA";
constexpr std::string_view layoutsection = "skici";

std::string programfile(std::string_view name)
{
    return enginepath(programfolder() / nativepath(name));
}

bool chosenvalid(const tsketchparams &p)
{
    return p.chosen >= 0 && p.chosen < p.count();
}

void readmargin(const ini::IniFile &ini, std::string_view key, double &value)
{
    const std::string text = ini.readstring(valuesection, key, doubletostr(value, 0, 2));
    double v = 0;
    // Text that is empty or not a number leaves the margin as it was.
    if (!text.empty() && typeddouble(text, v))
        value = v;
}

// The file's own name after its last separator, either kind.
std::string ownname(std::string_view file)
{
    // Both separators count, so a path written on Windows is also cut properly elsewhere:
    // C:\maps\maket3.rtf gives maket3.rtf.
    const size_t slash = file.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? file : file.substr(slash + 1));
}

} // namespace

tsketchparams::tsketchparams()
    : layouts{std::string("Отдел="_w) + programfile("maket1.rtf"),
              std::string("Подотдел="_w) + programfile("maket2.rtf")}
{
}

std::string layoutname(std::string_view entry)
{
    // The first "=" divides an entry, so a file path may contain one but a name may not. An entry
    // without any is all name and has no file.
    return std::string(entry.substr(0, entry.find('=')));
}

std::string layoutfile(std::string_view entry)
{
    const size_t eq = entry.find('=');
    return eq == std::string_view::npos ? std::string() : std::string(entry.substr(eq + 1));
}

std::string tsketchparams::layoutfile() const
{
    // The leading :: is needed, because inside the class the member of the same name hides the
    // free function.
    return chosenvalid(*this) ? ::layoutfile(layouts[size_t(chosen)]) : std::string();
}

std::string tsketchparams::layoutname() const
{
    return chosenvalid(*this) ? ::layoutname(layouts[size_t(chosen)]) : std::string();
}

void tsketchparams::setlayoutfile(std::string_view file)
{
    if (chosenvalid(*this))
        layouts[size_t(chosen)] = layoutname() + "=" + std::string(file);
}

void tsketchparams::load(const ini::IniFile &ini)
{
    const std::vector<std::string> keys = ini.keys(layoutsection);
    // The list only grows: with a single key in the section, the second built-in layout stays in
    // place.
    if (layouts.size() < keys.size())
        layouts.resize(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        std::string file = ini.readstring(layoutsection, keys[i], "");
        std::error_code ec;
        // A layout whose file is gone is pointed to the same file name in the program folder. The
        // error code keeps exists from throwing, and a failed check counts as gone.
        if (!std::filesystem::exists(findfile(file), ec))
            file = programfile(ownname(file));
        layouts[i] = keys[i] + "=" + file;
    }
    chosen = ini.readinteger(valuesection, "скица"_w, chosen);
    razshirenie = ini.readbool(valuesection, "разширение"_w, razshirenie);
    zapalvane = ini.readbool(valuesection, "запълване"_w, zapalvane);
    readmargin(ini, "Lmargin", lmargin);
    readmargin(ini, "Rmargin", rmargin);
    readmargin(ini, "Tmargin", tmargin);
    readmargin(ini, "Bmargin", bmargin);
}

void tsketchparams::save(ini::IniFile &ini) const
{
    ini.writeinteger(valuesection, "скица"_w, chosen);
    ini.writestring(valuesection, "Lmargin", doubletostr(lmargin, 0, 2));
    ini.writestring(valuesection, "Rmargin", doubletostr(rmargin, 0, 2));
    ini.writestring(valuesection, "Tmargin", doubletostr(tmargin, 0, 2));
    ini.writestring(valuesection, "Bmargin", doubletostr(bmargin, 0, 2));
    ini.writebool(valuesection, "разширение"_w, razshirenie);
    ini.writebool(valuesection, "запълване"_w, zapalvane);
    // Cleared first, otherwise renamed and deleted layouts would come back at the next load.
    ini.erasesection(layoutsection);
    for (const std::string &entry : layouts)
        ini.writestring(layoutsection, ::layoutname(entry), ::layoutfile(entry));
}

tsketchparams &sketchparams()
{
    static tsketchparams params;
    return params;
}

bool canrenamelayout(const tsketchparams &p)
{
    // Indexes 0 and 1 are the built-in pair.
    return chosenvalid(p) && p.chosen > 1;
}

bool candeletelayout(const tsketchparams &p)
{
    return p.count() > 2 && canrenamelayout(p);
}

void newlayout(tsketchparams &p)
{
    // With two layouts the new one is number 3, uses maket3.rtf and becomes chosen at index 2.
    // Only the entry is made here, not the file.
    const std::string n = std::to_string(p.count() + 1);
    p.layouts.push_back(std::string("Нов макет "_w) + n + "=" + programfile("maket" + n + ".rtf"));
    p.chosen = p.count() - 1;
}

void renamelayout(tsketchparams &p, std::string_view name)
{
    // A name containing "=" would be cut at that sign when the entry is split again.
    if (!canrenamelayout(p) || name.empty() || name.find('=') != std::string_view::npos)
        return;
    p.layouts[size_t(p.chosen)] = std::string(name) + "=" + p.layoutfile();
}

void deletelayout(tsketchparams &p)
{
    if (!candeletelayout(p))
        return;
    p.layouts.erase(p.layouts.begin() + p.chosen);
    // Deleting the last of four layouts moves the choice from 3 to 2; deleting an earlier one
    // keeps the index, which now selects the layout that followed.
    if (p.chosen >= p.count())
        p.chosen = p.count() - 1;
}
