/*
 * Imports a forest exchange file into a project folder of its own. A quick first pass over the
 * text picks out the two-character code and the year, which together name the folder. The import
 * then checks both, makes the folder, copies the exchange file into it, has old project data
 * confirmed and emptied, and hands the file to the reader for the full read. A step that fails or
 * is refused ends the import with false.
 */
#include "project/zemimport.h"

#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/strutil.h"
#include "mapdoc/afile.h"
#include "mapdoc/gs.h"
#include "mapdoc/shellsvc.h"
#include "project/zemformat.h"
#include "project/zemreader.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace
{

// Lines up to the one whose key is endkey, inclusive.
void skipblock(std::istream &in, std::string_view endkey)
{
    std::string line;
    // Without the end key the loop runs to the end of the file, so an unclosed block swallows
    // whatever follows it.
    while (std::getline(in, line)) {
        stripleading(line);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (takefield(line) == endkey)
            return;
    }
}

bool readstripped(std::istream &in, std::string &line, std::string &key)
{
    if (!std::getline(in, line))
        return false;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    stripleading(line);
    // The key leaves the line here; callers take what remains in line as the record's values.
    key = takefield(line);
    return true;
}

// DATE 05.06.2015 gives 2015: the text after the second point, four characters.
std::string yearof(std::string text)
{
    // With no point left the text stays as it is, so 06.2015 and a bare 2015 give 2015 as well.
    for (int i = 0; i < 2; ++i)
        if (const std::size_t point = text.find('.'); point != std::string::npos)
            text.erase(0, point + 1);
    return trimblanks(text.substr(0, 4));
}

bool isyear(const std::string &year)
{
    if (year.empty() || year.find_first_not_of("0123456789") != std::string::npos)
        return false;
    // The digit check and the four characters at most from yearof keep stoi from throwing.
    return std::stoi(year) >= 1900;
}

// The code becomes a folder and file names: letters and digits only.
bool iscode(const std::string &code)
{
    if (code.size() != 2)
        return false;
    for (const char c : code)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
            return false;
    return true;
}

// The same file under both names (links and letter case of an existing name
// included), not merely the same text.
bool samefile(const fs::path &a, const fs::path &b)
{
    std::error_code ec;
    // False also when the target does not exist yet; the resolved paths are compared then. A path
    // that cannot be resolved counts as a different file.
    if (fs::equivalent(a, b, ec))
        return true;
    const fs::path ca = fs::weakly_canonical(a, ec);
    if (ec)
        return false;
    const fs::path cb = fs::weakly_canonical(b, ec);
    return !ec && ca == cb;
}

// Copies beside the target first, so that a failed copy never leaves half a file.
bool copyexchange(const fs::path &source, const fs::path &target, std::string &error)
{
    std::error_code ec;
    fs::path temporary = target;
    // In the target's own folder, so the rename stays on one file system and replaces an older
    // copy in one step.
    temporary += ".tmp~";
    if (fs::copy_file(source, temporary, fs::copy_options::overwrite_existing, ec))
        fs::rename(temporary, target, ec);
    if (ec) {
        // A separate code, because a successful remove would clear ec and lose the message of the
        // copy or rename that failed.
        std::error_code ignored;
        fs::remove(temporary, ignored);
        error = ec.message();
        return false;
    }
    return true;
}

// Asks before the project tables of the folder are emptied; true when they
// hold nothing or the user confirmed the replacement and they were emptied.
bool replaceolddata(const std::string &code, const std::string &mapname)
{
    tgs holder(code);
    holder.open(code, mapname);
    if (holder.tablesok())
        return true;
    const int choice = askchoice(std::string("В директорията вече има данни за ДГС "_w) + holder.name(),
                                 {std::string("Отказ"_w), std::string("Заместване"_w)}, 1);
    if (choice != 1)
        return false;
    if (showmsgdlg("Сигурни ли сте, че искате да изтриете старите данни?"_w, mtConfirmation, mbYesNo, 0) !=
        mrYes)
        return false;
    holder.refreshtables();
    return true;
}

} // namespace

tprescan prescanexchange(const std::string &path)
{
    tprescan found;
    std::ifstream in(findfile(path), std::ios::binary);
    std::string line, key, date;
    // Reading ends at the first code found, so the year is picked up only from a HEADER that
    // stands before that table.
    while (found.code.empty() && readstripped(in, line, key)) {
        if (key == "HEADER") {
            while (readstripped(in, line, key)) {
                if (key == "DATE")
                    date = line;
                // The format's header key is PLANDATA; PLANDATE is taken too.
                else if (key == "PLANDATE" || key == "PLANDATA")
                    found.year = line;
                else if (key == "END_HEADER") {
                    // Decided at the end of the header, so a plan date wins over DATE whichever
                    // comes first.
                    if (found.year.empty())
                        found.year = date;
                    break;
                }
            }
        } else if (key == "LAYER")
            skipblock(in, "END_LAYER");
        else if (key == "CONTROL")
            skipblock(in, "END_CONTROL");
        else if (key == "TABLE") {
            const std::string name = takefield(line);
            if (name != "PODOTDELI" && name != "HRAJON" && name != "HUNTINGS") {
                skipblock(in, "END_TABLE");
                continue;
            }
            while (found.code.empty() && readstripped(in, line, key) && key != "END_TABLE") {
                if (key != "D")
                    continue;
                // The first value of the row is dropped and the second is the code. One that is
                // not two characters long is passed over and the next row tried.
                takevalue(line);
                const std::string code = trimblanks(readquoted(takevalue(line)));
                if (code.size() == 2)
                    found.code = code;
            }
        }
    }
    return found;
}

bool importforestzem(tafile &map, const std::string &filename, tcheckprogress *progress)
{
    if (!fileexist(filename)) {
        showmsg(std::string("Файлаt:"_w) + filename + std::string(" не е намерен"_w));
        return false;
    }
    const tprescan found = prescanexchange(filename);
    const std::string year = yearof(found.year);
    const std::string code = trimblanks(found.code);
    if (code.empty()) {
        showmsg("Липсва код на ДГС"_w);
        return false;
    }
    if (!iscode(code)) {
        showmsg(std::string("Грешен код на ДГС "_w) + code);
        return false;
    }
    if (!isyear(year)) {
        showmsg("Липсва година на проекта"_w);
        return false;
    }

    const std::string datadir = datafolder();
    // Code 01 and year 2015 give the folder 01_2015/. An existing folder is no error.
    const std::string projectdir = datadir + code + "_" + year + "/";
    std::error_code ec;
    fs::create_directories(nativepath(projectdir), ec);
    if (ec) {
        showmsg(std::string("Не може да се създаде директорията "_w) + projectdir);
        return false;
    }
    std::string folder, name, extension;
    splitfilename(filename, folder, name, extension);
    map.name = projectdir + name + ".A";

    std::string exchange = filename;
    const fs::path source = findfile(filename);
    const fs::path target = nativepath(projectdir) / source.filename();
    // An exchange file already in the project folder is read where it lies instead of being copied
    // onto itself.
    if (!samefile(source, target)) {
        std::string error;
        if (!copyexchange(source, target, error)) {
            showmsg(std::string("Грешка при копиране на "_w) + filename + ": " + error);
            return false;
        }
        exchange = enginepath(target);
    }

    // Must come before the reader opens, and after map.name is set, since the tables are looked up
    // by it. On a refusal the folder and the copied file stay.
    if (!replaceolddata(code, map.name))
        return false;

    tforestreader reader(exchange, map);
    reader.setprogress(progress);
    reader.open();
    // Kept in a variable so that the reader is closed whether the read succeeded or not.
    const bool result = reader.ReadExchangeFile();
    reader.close();
    return result;
}
