// In-memory ini files, as the settings file kvellorn3.ini, toolbars.ini,
// maps.ini, ramka.ini and the maps' own ini files use them: texts are
// Windows-1251 bytes; sections and keys keep the order of the file and are
// looked up case-insensitively (Cyrillic included). Lines the program does not
// know (other sections, comments, blank lines) are kept, so that reading and
// writing a file back changes nothing but what was written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ini
{

class IniFile
{
  public:
    IniFile() = default;
    // Reads the file when it exists; a missing file gives an empty one that
    // save() creates.
    explicit IniFile(std::filesystem::path file);

    // Replaces the contents with the text of a file.
    void settext(std::string_view text);
    std::string text() const;

    const std::filesystem::path &filename() const { return file_; }
    // Writes the file (a temporary beside it, then renamed over it). False with
    // the reason in error; the file on disk is then as it was.
    bool save(std::string &error) const;

    std::string readstring(std::string_view section, std::string_view key, std::string_view def) const;
    void writestring(std::string_view section, std::string_view key, std::string_view value);
    // Decimal or hexadecimal ("$1F", "0x1F"); anything else gives the default.
    int32_t readinteger(std::string_view section, std::string_view key, int32_t def) const;
    void writeinteger(std::string_view section, std::string_view key, int32_t value);
    // Written as "1" and "0"; read as an integer, true when not 0.
    bool readbool(std::string_view section, std::string_view key, bool def) const;
    void writebool(std::string_view section, std::string_view key, bool value);
    // Written with "." whatever the locale; read with "." or ",".
    double readfloat(std::string_view section, std::string_view key, double def) const;
    void writefloat(std::string_view section, std::string_view key, double value);

    std::vector<std::string> sections() const;
    std::vector<std::string> keys(std::string_view section) const;
    std::vector<std::pair<std::string, std::string>> values(std::string_view section) const;
    bool sectionexists(std::string_view section) const;
    bool valueexists(std::string_view section, std::string_view key) const;
    void erasesection(std::string_view section);
    void deletekey(std::string_view section, std::string_view key);
    void clear();

  private:
    struct line {
        std::string text; // as in the file, without the line end
        bool iskey = false;
        std::string key; // trimmed, when iskey
        std::string value;
    };
    struct section {
        std::string name;
        std::string header; // the "[name]" line as in the file
        std::vector<line> lines;
        // The line of each key (upper-cased), the first where a key repeats:
        // a section of many keys is read and written without a walk.
        std::unordered_map<std::string, size_t> index;
        void reindex();
        const line *find(std::string_view key) const;
    };

    const section *findsection(std::string_view name) const;
    section *findsection(std::string_view name);
    const line *findkey(std::string_view section, std::string_view key) const;

    std::filesystem::path file_;
    std::vector<std::string> preamble_; // lines before the first section
    std::vector<section> sections_;
    std::string eol_ = "\r\n";
};

} // namespace ini
