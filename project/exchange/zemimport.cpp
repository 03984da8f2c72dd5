#include "project/exchange/zemimport.h"

#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/strutil.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/file/afileformat.h"
#include "mapdoc/document/gs.h"
#include "mapdoc/services/shellsvc.h"
#include "project/tables/dbfile.h"
#include "project/exchange/zemformat.h"
#include "project/exchange/zemreader.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// Lines up to the one whose key is endkey, inclusive.
void skipblock(std::istream &in, std::string_view endkey)
{
    std::string line;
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
    key = takefield(line);
    return true;
}

// DATE 05.06.2015 gives 2015: the text after the second point, four characters.
std::string yearof(std::string text)
{
    for (int i = 0; i < 2; ++i)
        if (const std::size_t point = text.find('.'); point != std::string::npos)
            text.erase(0, point + 1);
    return trimblanks(text.substr(0, 4));
}

bool isyear(const std::string &year)
{
    if (year.empty() || year.find_first_not_of("0123456789") != std::string::npos)
        return false;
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
    if (fs::equivalent(a, b, ec))
        return true;
    const fs::path ca = fs::weakly_canonical(a, ec);
    if (ec)
        return false;
    const fs::path cb = fs::weakly_canonical(b, ec);
    return !ec && ca == cb;
}

// Copies beside the target first, so that a failed copy never leaves half a file.
bool copyexchange(const fs::path &source, const fs::path &target)
{
    std::error_code ec;
    fs::path temporary = target;
    temporary += ".tmp~";
    if (fs::copy_file(source, temporary, fs::copy_options::overwrite_existing, ec))
        fs::rename(temporary, target, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return false;
    }
    return true;
}

// A file name as the engine compares it: upper-cased.
std::string comparable(const fs::path &name)
{
    return cp1251::uppercase(enginepath(name.filename()));
}

// The names of the files of a folder (its folders left out); none when it
// cannot be listed.
std::vector<fs::path> filesof(const fs::path &folder)
{
    std::vector<fs::path> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->symlink_status(ec).type() != fs::file_type::directory && !ec)
            names.push_back(it->path().filename());
    return names;
}

// The project folder during an import. Its files wait in a folder of their
// own while the new file is read, so that they stay as they were until the
// reading is accepted; then the new files take their place. A failure removes
// what the import wrote and puts them back, and a folder the import made goes
// again. Folders inside the project folder stay where they are.
class tprojectfolder
{
  public:
    explicit tprojectfolder(fs::path folder) : folder_(std::move(folder))
    {
        if (folder_.filename().empty())
            folder_ = folder_.parent_path();
        // Only folders known not to be there count as made here; one that
        // cannot be looked at is never removed.
        std::error_code ec;
        for (fs::path p = folder_; !p.empty(); p = p.parent_path()) {
            if (fs::status(p, ec).type() != fs::file_type::not_found)
                break;
            made_ = p;
            if (p == p.parent_path())
                break;
        }
        fs::create_directories(folder_, ec);
        ready_ = fs::is_directory(folder_, ec);
        for (const fs::path &name : filesof(folder_))
            before_.insert(name);
    }
    ~tprojectfolder()
    {
        if (!accepted_)
            restore();
    }
    tprojectfolder(const tprojectfolder &) = delete;
    tprojectfolder &operator=(const tprojectfolder &) = delete;

    bool ready() const { return ready_; }

    // Moves every file of the folder aside but keep (the exchange file when
    // it is read where it lies). False when that cannot be done.
    bool setaside(const fs::path &keep)
    {
        closetables();
        std::error_code ec;
        std::string pattern = (folder_ / ".import-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            return false;
        aside_ = pattern;
        for (const fs::path &name : filesof(folder_)) {
            if (!keep.empty() && fs::equivalent(folder_ / name, keep, ec))
                continue;
            fs::rename(folder_ / name, aside_ / name, ec);
            if (ec)
                return false;
            moved_.push_back(name);
        }
        return true;
    }

    // The reading is accepted: an old file that a new one replaces goes (the
    // old map becomes the new map's backup, as a save over it would have
    // left it); the others come back. What cannot come back stays aside.
    void accept(const std::string &mapname)
    {
        accepted_ = true;
        std::set<std::string> now;
        for (const fs::path &name : filesof(folder_))
            now.insert(comparable(name));
        const fs::path map = nativepath(mapname).filename();
        const fs::path backup = nativepath(changeext(enginepath(map), ".BAK"));
        std::error_code ec;
        for (const fs::path &name : moved_)
            if (comparable(name) == comparable(map) && now.count(comparable(map))) {
                fs::rename(aside_ / name, folder_ / backup, ec);
                now.insert(comparable(backup));
            }
        for (const fs::path &name : moved_) {
            if (now.count(comparable(name)))
                fs::remove(aside_ / name, ec);
            else
                fs::rename(aside_ / name, folder_ / name, ec);
        }
        fs::remove(aside_, ec);
    }

  private:
    // Tables of the folder the program holds open are closed before files
    // move: their last rows reach the files, and they open again by name.
    void closetables() const
    {
        std::error_code ec;
        const std::vector<tdbfile *> open = opentables().tables();
        for (tdbfile *table : open)
            if (fs::equivalent(table->nativefolder(), folder_, ec))
                table->close();
    }

    // Only the files that were there before the import come back; what the
    // import wrote, the question's look at the tables included, goes.
    void restore()
    {
        closetables();
        std::error_code ec;
        if (!made_.empty()) {
            fs::remove_all(made_, ec);
            return;
        }
        const std::set<fs::path> moved(moved_.begin(), moved_.end());
        for (const fs::path &name : filesof(folder_))
            if (!before_.count(name) || moved.count(name))
                fs::remove(folder_ / name, ec);
        for (const fs::path &name : moved_) {
            if (before_.count(name))
                fs::rename(aside_ / name, folder_ / name, ec);
            else
                fs::remove(aside_ / name, ec);
        }
        if (!aside_.empty())
            fs::remove(aside_, ec);
    }

    fs::path folder_, made_, aside_;
    bool ready_ = false, accepted_ = false;
    std::set<fs::path> before_;
    std::vector<fs::path> moved_;
};

// Asks before the data of the project tables are replaced; true when they
// hold nothing or the user confirmed the replacement. The tables are not
// touched: the import sets them aside and starts new ones.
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
    return true;
}

// The form of the file when it is one the format does not have, as a message.
std::string textformrefusal(const std::string &filename)
{
    std::ifstream in(findfile(filename), std::ios::binary);
    const std::string tail =
        std::string(". Обменният файл е в кодировка МИК с редове, завършващи с CR LF."_w);
    switch (zemtextform(in)) {
    case tzemtextform::utf8:
        return std::string("Файлът "_w) + filename + std::string(" е в кодировка UTF-8"_w) + tail;
    case tzemtextform::utf16:
        return std::string("Файлът "_w) + filename + std::string(" е в кодировка UTF-16"_w) + tail;
    case tzemtextform::cronly:
        return std::string("Редовете на файла "_w) + filename + std::string(" завършват само с CR"_w) + tail;
    case tzemtextform::own:
        break;
    }
    return {};
}

// A failed reading leaves nothing that could later be written into the
// project folder: the map's partial content is no work of the user's, it
// takes its earlier name again (its companions are written under its name
// when it goes), and its tables are let go before the folder's files come back.
void abandon(tafile &map, const std::string &name)
{
    map.gs().closetables();
    map.name = name;
    map.saved = 1;
}

} // namespace

tprescan prescanexchange(const std::string &path)
{
    tprescan found;
    std::ifstream in(findfile(path), std::ios::binary);
    std::string line, key, date;
    while (found.code.empty() && readstripped(in, line, key)) {
        if (key == "HEADER") {
            while (readstripped(in, line, key)) {
                if (key == "DATE")
                    date = line;
                else if (key == "PLANDATE")
                    found.year = line;
                else if (key == "END_HEADER") {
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
    if (const std::string refusal = textformrefusal(filename); !refusal.empty()) {
        showmsg(refusal);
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

    const std::string projectdir = datafolder() + code + "_" + year + "/";
    tprojectfolder folder(nativepath(projectdir));
    if (!folder.ready()) {
        showmsg(std::string("Не може да се създаде директорията "_w) + projectdir);
        return false;
    }
    std::string sourcefolder, name, extension;
    splitfilename(filename, sourcefolder, name, extension);
    const std::string mapname = projectdir + name + ".A";

    const fs::path source = findfile(filename);
    const fs::path target = nativepath(projectdir) / source.filename();
    const bool inplace = samefile(source, target);
    if (!replaceolddata(code, mapname))
        return false;
    if (!folder.setaside(inplace ? source : fs::path())) {
        showmsg(std::string("Не може да се запише в директорията "_w) + projectdir);
        return false;
    }
    std::string exchange = filename;
    if (!inplace) {
        if (!copyexchange(source, target)) {
            showmsg(std::string("Файлът "_w) + filename +
                    std::string(" не може да се копира в директорията "_w) + projectdir);
            return false;
        }
        exchange = enginepath(target);
    }

    // The reader and its tables are closed before the folder's files move back.
    const std::string oldname = map.name;
    map.name = mapname;
    bool result = false;
    try {
        tforestreader reader(exchange, map);
        reader.setprogress(progress);
        reader.open();
        result = reader.ReadExchangeFile();
        reader.close();
    } catch (...) {
        abandon(map, oldname);
        throw;
    }
    if (!result) {
        abandon(map, oldname);
        return false;
    }
    folder.accept(map.name);
    return true;
}
