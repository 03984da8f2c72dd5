// The last-files list at the end of the "&Файл" menu: at most nine paths,
// newest first, kept in section "Lastfiles" of the settings file. The main
// window turns entries() into menu items whenever the list changes.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ini
{
class IniFile;
}

inline constexpr int maxlastfiles = 9;

// One menu item of the list.
struct tlastfileentry {
    std::string name;    // "fm%d"
    std::string caption; // "&%d %s"; an "&" of the path doubled so that it shows
    std::string path;    // Windows-1251
};

class tlastfiles
{
  public:
    // Puts the path (blanks around it dropped) on top; an entry further down
    // that differs from it only in letter case goes, and the list keeps nine.
    // An empty path is ignored.
    void add(std::string_view path);
    void clear();

    // Newest first.
    const std::vector<std::string> &paths() const { return paths_; }
    std::vector<tlastfileentry> entries() const;
    bool empty() const { return paths_.empty(); }
    std::size_t size() const { return paths_.size(); }

    // Called after every change, so that the menu follows.
    void setonchange(std::function<void()> onchange) { onchange_ = std::move(onchange); }

    // Adds the non-empty values of section "Lastfiles" in the order their keys
    // stand, so that a list written by write() comes back in its order.
    void read(const ini::IniFile &ini);
    // Replaces section "Lastfiles": key n for the n-th entry, the bottom entry first.
    void write(ini::IniFile &ini) const;

  private:
    void changed() const;

    std::vector<std::string> paths_;
    std::function<void()> onchange_;
};

// The one program-wide instance; a test clears it.
tlastfiles &lastfiles();
// lastfiles().add(path) after every successful open or save under a name,
// with an existing file's name spelled as the file system spells it.
void addlastfile(std::string_view path);

// What a click on an entry needs of the main window.
class tlastfileopener
{
  public:
    virtual ~tlastfileopener() = default;
    // Brings the window that has the file open to the front; false when none has.
    virtual bool activateopenfile(const std::string &path) = 0;
    // A new map window with the file opened in it (openany).
    virtual void openinnewwindow(const std::string &path) = 0;
};

enum class tlastfileclick { missing, activated, opened };

// The click of an entry (lastfileonclick): a path that names no file (a folder
// does not count) is reported with "Файлът ... не съществува." and stays in the
// list; a file already open is brought to the front without reordering the
// list; otherwise it opens in a new map window.
tlastfileclick lastfileonclick(const std::string &path, tlastfileopener &opener);
