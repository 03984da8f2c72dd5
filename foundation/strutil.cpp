/*
 * Trims, pads and cuts texts, and checks or deletes files. The trimmers rest on two view helpers
 * and differ in whether they copy and whether a 255-character limit applies. The field cutters
 * only find the separator and how much to drop with it; cutat then does the split, so the
 * shrinking line is the only cursor and repeated calls walk through its fields. The file helpers
 * pass the name through findfile before they touch the disk.
 */
#include "foundation/strutil.h"

#include "foundation/cp1251.h"
#include "foundation/files.h"

#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace
{

constexpr std::size_t shortcapacity = 255;
constexpr std::size_t codecapacity = 80;

// The result points into the caller's text, and is empty when there is nothing but blanks.
std::string_view droptrailing(std::string_view text)
{
    std::size_t n = text.size();
    while (n > 0 && text[n - 1] == ' ')
        --n;
    return text.substr(0, n);
}

std::string_view dropleading(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    return text.substr(i);
}

// Compares bytes directly, because a Windows-1251 letter can be a negative char, which
// std::isdigit must not be given.
bool isdigitbyte(char c)
{
    return c >= '0' && c <= '9';
}

// Splits the line at position pos (the separator's), keeping the rest after
// skip characters.
void cutat(std::string &line, std::size_t pos, std::size_t skip, std::string &field)
{
    if (pos == std::string::npos) {
        field = std::move(line);
        // A moved-from string has no guaranteed content, so the line is emptied explicitly.
        line.clear();
        return;
    }
    // The field is copied out before the line shrinks; field and line must therefore be different
    // strings.
    field.assign(line, 0, pos);
    line.erase(0, pos + skip);
}

} // namespace

std::string rtrim(std::string_view text)
{
    return std::string(droptrailing(text));
}

std::string ltrim(std::string_view text)
{
    return std::string(dropleading(text));
}

std::string trimleft(std::string_view text)
{
    // Leading blanks go first, so they do not use up the 255 characters.
    return std::string(dropleading(text).substr(0, shortcapacity));
}

std::string trimblanks(std::string_view text)
{
    return std::string(trimmedview(text));
}

// Copies nothing, so the view is valid only as long as the storage behind text.
std::string_view trimmedview(std::string_view text)
{
    return droptrailing(dropleading(text));
}

std::string trimspaces(std::string_view text)
{
    // Trailing blanks are dropped after the cut, so the result never ends in a blank even when
    // character 255 is one.
    return std::string(droptrailing(dropleading(text).substr(0, shortcapacity)));
}

std::string leftpad(std::string_view text, int width)
{
    // The size is compared as a signed number, so a negative width returns the text unchanged
    // instead of turning into a huge unsigned one.
    if (static_cast<long long>(text.size()) >= width)
        return std::string(text);
    // For width 300 and a text of 10, blanks gets 290 and returns 34, giving 44 characters;
    // padleft gives the full 300.
    return blanks(width - static_cast<int>(text.size())) + std::string(text);
}

std::string padleft(std::string_view text, int width)
{
    if (static_cast<long long>(text.size()) >= width)
        return std::string(text);
    return charstr(width - static_cast<int>(text.size()), ' ') + std::string(text);
}

std::string rightpad(std::string_view text, int width)
{
    if (static_cast<long long>(text.size()) >= width)
        return std::string(text);
    return std::string(text) + blanks(width - static_cast<int>(text.size()));
}

std::string padright(std::string_view text, int width)
{
    if (static_cast<long long>(text.size()) >= width)
        return std::string(text);
    return std::string(text) + charstr(width - static_cast<int>(text.size()), ' ');
}

std::string padcode(std::string_view code, int width)
{
    std::string s = leftpad(code, width);
    if (s.size() > codecapacity)
        s.resize(codecapacity);
    // A blank in front means there is room to shift, and a digit in the last column means there is
    // no suffix: '  12' becomes ' 12 ', while '1234' stays. The width test keeps the index inside
    // a text that was cut to 80.
    if (!s.empty() && s[0] == ' ' && width >= 1 && static_cast<std::size_t>(width) <= s.size() &&
        isdigitbyte(s[width - 1])) {
        s.erase(0, 1);
        s.push_back(' ');
    }
    return s;
}

std::string blanks(int count, char character)
{
    // The mask takes the low eight bits, so 256 gives no characters and -1 gives 255.
    return std::string(static_cast<unsigned>(count) & 0xFFu, character);
}

std::string charstr(int count, char character)
{
    return count > 0 ? std::string(static_cast<std::size_t>(count), character) : std::string();
}

bool isblank(std::string_view text)
{
    // An empty text counts as blank too.
    return text.find_first_not_of(' ') == std::string_view::npos;
}

void replacechar(std::string &text, char from, char to)
{
    for (char &c : text)
        if (c == from)
            c = to;
}

void nexttoken(std::string &line, char separator, std::string &token)
{
    std::size_t pos = line.find(separator);
    std::size_t skip = 0;
    // For 'a,,b' skip reaches 2, leaving token 'a' and line 'b'. A separator at the very start
    // still yields an empty token.
    if (pos != std::string::npos)
        while (pos + skip < line.size() && line[pos + skip] == separator)
            ++skip;
    cutat(line, pos, skip, token);
}

void nextfield(std::string &line, char separator, std::string &field)
{
    cutat(line, line.find(separator), 1, field);
}

void cutfield(std::string &line, char separator, std::string &field)
{
    std::size_t pos = line.find(separator);
    // Starts at 1 for the separator itself; the loop then adds the blanks behind it.
    std::size_t skip = 1;
    if (pos != std::string::npos)
        while (pos + skip < line.size() && line[pos + skip] == ' ')
            ++skip;
    cutat(line, pos, skip, field);
}

void cutcommafield(std::string &line, std::string &field)
{
    nextfield(line, ',', field);
}

void cutcsvfield(std::string &line, std::string &field)
{
    std::size_t i = 0;
    const std::size_t n = line.size();
    // In '"a,b",c' the inner loop passes the first comma and stops at the closing quote, so the
    // cut falls at position 5 and 'c' remains. A quote that is never closed makes the whole line
    // the field.
    while (i < n && line[i] != ',') {
        if (line[i] == '"') {
            ++i;
            while (i < n && line[i] != '"')
                i += line[i] == '\\' ? 2 : 1;
            if (i > n) // a backslash as the last byte of the line
                i = n;
        }
        if (i < n)
            ++i;
    }
    cutat(line, i < n ? i : std::string::npos, 1, field);
}

// The original kept only 255 characters after each quote, silently dropping
// the tail of long texts; the whole text is kept here.
std::string escapequotes(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        if (c == '"')
            out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

std::string quotestr(std::string_view text)
{
    return '"' + escapequotes(text) + '"';
}

std::string unescapequotes(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\') {
            out.push_back('"');
            ++i; // the escaped character; a trailing backslash stands alone
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::string unquotestr(std::string_view text)
{
    std::string t = trimspaces(text);
    // Padding stands in for the missing quotes, since the last line strips one character from each
    // end: 'abc' becomes two blanks, 'abc' and a blank, and returns as ' abc'.
    if (t.empty() || t.front() != '"')
        t.insert(0, 2, ' ');
    if (t.back() != '"')
        t.push_back(' ');
    // A lone quote is both the opening and the closing one.
    if (t.size() < 2)
        return std::string();
    return unescapequotes(std::string_view(t).substr(1, t.size() - 2));
}

std::string replaceextension(std::string_view path, std::string_view extension)
{
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t dot = path.find_last_of('.');
    // A point in a folder name does not count: 'a.b/c' with '.dat' gives 'a.b/c.dat'.
    const bool has = dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash);
    return std::string(has ? path.substr(0, dot) : path) + std::string(extension);
}

void splitpathname(std::string_view path, std::string &folder, std::string &name, std::string &extension)
{
    std::size_t cut = path.find_last_of("\\/");
    std::size_t start = cut == std::string_view::npos ? 0 : cut + 1;
    // Written while path is still needed, so path must not be a view of folder.
    folder.assign(path.substr(0, start));
    std::string_view file = path.substr(start);
    std::size_t dot = file.rfind('.');
    if (dot == std::string_view::npos) {
        extension.clear();
        name.assign(file);
        return;
    }
    extension.assign(file.substr(dot));
    name.assign(file.substr(0, file.find(extension)));
}

bool fileexist(const std::string &path)
{
    if (path.empty())
        return false;
    std::error_code ec;
    // With an error code, a failed check returns false instead of throwing.
    return std::filesystem::exists(findfile(path), ec);
}

void erasefile(const std::string &name)
{
    if (name.empty() || !fileexist(name))
        return;
    std::error_code ec;
    const std::filesystem::path file = findfile(name);
    // remove would also delete an empty folder, hence the test. A failed deletion is not reported.
    if (!std::filesystem::is_directory(file, ec))
        std::filesystem::remove(file, ec);
}

// Linux has no share locks that a rename onto itself would reveal, and what the
// callers want to know is whether they may write the file. So a file counts as
// locked when it has no write permission bit at all (the read-only attribute's
// counterpart, which holds even for root) or when access() refuses us writing
// (ownership, a read-only mount).
bool filelocked(const std::string &name)
{
    if (!fileexist(name))
        return false;
    std::error_code ec;
    const std::filesystem::path file = findfile(name);
    const auto mode = std::filesystem::status(file, ec).permissions();
    // A file whose status cannot be read counts as locked.
    if (ec)
        return true;
    using std::filesystem::perms;
    if ((mode & (perms::owner_write | perms::group_write | perms::others_write)) == perms::none)
        return true;
    return ::access(file.c_str(), W_OK) != 0;
}

std::string idlabel(std::string_view identifier)
{
    const std::string t = trimspaces(identifier);
    const std::string_view egn = "ЕГН"_w, bulstat = "БУЛСТАТ"_w, number = "номер"_w;
    auto isletter = [](char c) {
        const std::string_view letters = "ЕЮею"_w;
        return letters.find(c) != std::string_view::npos;
    };
    // Only the two end characters are examined, not the eight between them.
    if (t.size() == 10 && isdigitbyte(t.front()) && isdigitbyte(t.back()))
        return std::string(egn);
    if (t.size() == 10 && (isletter(t.front()) || isletter(t.back())))
        return std::string(bulstat);
    // Nine characters are enough here, whatever they are.
    if (t.size() == 9)
        return std::string(bulstat);
    return std::string(number);
}
