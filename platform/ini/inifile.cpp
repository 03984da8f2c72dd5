/*
 * Parses ini text into a preamble and a list of sections, and answers reads and writes from that
 * memory; only save() touches the disk afterwards. Each line keeps its original text beside the
 * parsed key and value, and text() joins those originals, so an edit must change both. Lookups go
 * through findsection() and then the section's index, which maps upper-cased keys to positions in
 * its lines; code that moves key lines has to rebuild it. The typed readers and writers are layers
 * over the string form, and a value that can't be parsed gives the caller's default.
 */
#include "platform/ini/inifile.h"

#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/numtext.h"
#include "foundation/strutil.h"

#include <charconv>
#include <fstream>
#include <iterator>

namespace ini
{

namespace
{

std::string_view trimmed(std::string_view s)
{
    const char *blank = " \t";
    size_t b = s.find_first_not_of(blank);
    if (b == std::string_view::npos)
        return {};
    return s.substr(b, s.find_last_not_of(blank) - b + 1);
}

// The name keeps blanks inside the brackets, so "[ A ]" gives " A "; findsection() trims both
// sides when it compares. "[]" is accepted as a section with an empty name.
bool issectionheader(std::string_view t, std::string &name)
{
    t = trimmed(t);
    if (t.size() < 2 || t.front() != '[' || t.back() != ']')
        return false;
    name = std::string(t.substr(1, t.size() - 2));
    return true;
}

// Every use of the index must build its key here, or entries and lookups would not meet.
std::string keyof(std::string_view key)
{
    return cp1251::uppercase(trimmed(key));
}

} // namespace

// Positions shift when lines are erased, so the whole index is rebuilt. try_emplace leaves an
// existing entry alone, which keeps the first of repeated keys.
void IniFile::section::reindex()
{
    index.clear();
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].iskey)
            index.try_emplace(keyof(lines[i].key), i);
}

// The pointer aims into lines and holds only until that vector changes.
const IniFile::line *IniFile::section::find(std::string_view key) const
{
    const auto at = index.find(keyof(key));
    return at == index.end() ? nullptr : &lines[at->second];
}

// When the file can't be opened the object stays empty with the default CR LF line end, and file_
// still names where save() will write.
IniFile::IniFile(std::filesystem::path file) : file_(std::move(file))
{
    std::ifstream in(file_, std::ios::binary);
    if (in)
        settext(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

void IniFile::settext(std::string_view text)
{
    clear();
    size_t firsteol = text.find('\n');
    // The first line end decides for the whole text: "a\r\nb\n" is written back with CR LF
    // throughout. Text without a line end gets CR LF.
    eol_ = firsteol != std::string_view::npos && firsteol > 0 && text[firsteol - 1] == '\r' ? "\r\n" : "\n";
    if (firsteol == std::string_view::npos)
        eol_ = "\r\n";
    size_t pos = 0;
    // A final line end leaves pos at the size and ends the loop, so "a\n" gives one line and not a
    // second, empty one.
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        std::string_view raw =
            text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        pos = end == std::string_view::npos ? text.size() : end + 1;
        while (!raw.empty() && raw.back() == '\r')
            raw.remove_suffix(1);
        std::string name;
        // Tested before the search for '=', so "[a=b]" is a section and not a key.
        if (issectionheader(raw, name)) {
            sections_.push_back({name, std::string(raw), {}, {}});
            continue;
        }
        line l{std::string(raw), false, {}, {}};
        std::string_view t = trimmed(raw);
        size_t eq = raw.find('=');
        // A comment such as ";a=1" holds '=' but must not become a key. The value is taken
        // untrimmed: "a = 5" gives key "a" and value " 5".
        if (!t.empty() && t.front() != ';' && eq != std::string_view::npos) {
            l.iskey = true;
            l.key = std::string(trimmed(raw.substr(0, eq)));
            l.value = std::string(raw.substr(eq + 1));
        }
        // Lines ahead of the first header are kept as text only; a key among them can't be found
        // by any lookup.
        if (sections_.empty()) {
            preamble_.push_back(l.text);
        } else {
            section &s = sections_.back();
            // The position is the size before the push below, so these two steps must keep their
            // order.
            if (l.iskey)
                s.index.try_emplace(keyof(l.key), s.lines.size());
            s.lines.push_back(std::move(l));
        }
    }
}

std::string IniFile::text() const
{
    std::string out;
    for (const std::string &l : preamble_)
        out.append(l).append(eol_);
    for (const section &s : sections_) {
        out.append(s.header).append(eol_);
        for (const line &l : s.lines)
            out.append(l.text).append(eol_);
    }
    return out;
}

bool IniFile::save(std::string &error) const
{
    return writefileatomic(file_, text(), error);
}

// Where a section name repeats, the first one answers, for reads and writes alike.
const IniFile::section *IniFile::findsection(std::string_view name) const
{
    for (const section &s : sections_)
        if (cp1251::sametext(trimmed(s.name), trimmed(name)))
            return &s;
    return nullptr;
}

IniFile::section *IniFile::findsection(std::string_view name)
{
    // Casting const away is sound because this overload runs only on a non-const object.
    return const_cast<section *>(static_cast<const IniFile *>(this)->findsection(name));
}

const IniFile::line *IniFile::findkey(std::string_view sectionname, std::string_view key) const
{
    const section *s = findsection(sectionname);
    return s ? s->find(key) : nullptr;
}

std::string IniFile::readstring(std::string_view sectionname, std::string_view key,
                                std::string_view def) const
{
    const line *l = findkey(sectionname, key);
    return l ? l->value : std::string(def);
}

void IniFile::writestring(std::string_view sectionname, std::string_view key, std::string_view rawvalue)
{
    // A line end inside a value would start new keys or sections of its own.
    std::string value(rawvalue), k(trimmed(key));
    for (std::string *t : {&value, &k})
        for (char &ch : *t)
            if (ch == '\r' || ch == '\n')
                ch = ' ';
    // Used only when the key is new; an existing line keeps its own spelling of the key.
    std::string text = k + "=" + value;
    section *s = findsection(sectionname);
    if (!s) {
        // A new section follows the last one after a blank line, as the
        // settings file lays its sections out.
        if (!sections_.empty() && !sections_.back().lines.empty() &&
            !sections_.back().lines.back().text.empty())
            sections_.back().lines.push_back({});
        std::string name(trimmed(sectionname));
        sections_.push_back({name, "[" + name + "]", {}, {}});
        // The pointer is taken after the push, which may have moved the sections.
        s = &sections_.back();
    }
    if (const auto found = s->index.find(keyof(k)); found != s->index.end()) {
        line &l = s->lines[found->second];
        l.value = value;
        // Everything up to '=' stays as it was in the file: writing 7 over "Width = 5" gives
        // "Width =7".
        l.text = l.text.substr(0, l.text.find('=') + 1) + l.value;
        return;
    }
    // After the last key, before the blank lines that close the section; the
    // lines moved down are blank, so no key's place changes.
    auto at = s->lines.end();
    while (at != s->lines.begin() && trimmed((at - 1)->text).empty())
        --at;
    // The place is worked out before the insert, which invalidates the iterator. With lines "a=1",
    // "", "" the new key goes to place 1 and both blank lines follow it.
    const size_t place = size_t(at - s->lines.begin());
    s->lines.insert(at, {text, true, k, value});
    s->index.emplace(keyof(k), place);
}

int32_t IniFile::readinteger(std::string_view sectionname, std::string_view key, int32_t def) const
{
    const line *l = findkey(sectionname, key);
    if (!l)
        return def;
    return safestrtoint(trimblanks(l->value), def);
}

void IniFile::writeinteger(std::string_view sectionname, std::string_view key, int32_t value)
{
    writestring(sectionname, key, std::to_string(value));
}

bool IniFile::readbool(std::string_view sectionname, std::string_view key, bool def) const
{
    return readinteger(sectionname, key, def ? 1 : 0) != 0;
}

void IniFile::writebool(std::string_view sectionname, std::string_view key, bool value)
{
    writestring(sectionname, key, value ? "1" : "0");
}

double IniFile::readfloat(std::string_view sectionname, std::string_view key, double def) const
{
    const line *l = findkey(sectionname, key);
    if (!l)
        return def;
    // The whole value must be a number: "1,5" becomes "1.5" and reads as 1.5, while "12 m" stops
    // at the blank and gives the default.
    std::string v = trimblanks(l->value);
    replacechar(v, ',', '.');
    double result = def;
    const char *end = v.data() + v.size();
    auto [ptr, ec] = std::from_chars(v.data(), end, result, std::chars_format::general);
    return ec == std::errc() && ptr == end ? result : def;
}

void IniFile::writefloat(std::string_view sectionname, std::string_view key, double value)
{
    char buf[64];
    // Without a precision, to_chars writes the shortest digits that read back as the same double,
    // so 0.1 is stored as "0.1".
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value);
    writestring(sectionname, key, ec == std::errc() ? std::string_view(buf, size_t(ptr - buf)) : "0");
}

std::vector<std::string> IniFile::sections() const
{
    std::vector<std::string> out;
    for (const section &s : sections_)
        out.push_back(s.name);
    return out;
}

// Keys come in file order with their original spelling, and a repeated key is listed each time it
// occurs.
std::vector<std::string> IniFile::keys(std::string_view sectionname) const
{
    std::vector<std::string> out;
    if (const section *s = findsection(sectionname))
        for (const line &l : s->lines)
            if (l.iskey)
                out.push_back(l.key);
    return out;
}

std::vector<std::pair<std::string, std::string>> IniFile::values(std::string_view sectionname) const
{
    std::vector<std::pair<std::string, std::string>> out;
    if (const section *s = findsection(sectionname))
        for (const line &l : s->lines)
            if (l.iskey)
                out.emplace_back(l.key, l.value);
    return out;
}

bool IniFile::sectionexists(std::string_view sectionname) const
{
    return findsection(sectionname) != nullptr;
}

bool IniFile::valueexists(std::string_view sectionname, std::string_view key) const
{
    return findkey(sectionname, key) != nullptr;
}

// Removes every section of that name, whereas lookups see only the first; otherwise a later
// duplicate would come into view.
void IniFile::erasesection(std::string_view sectionname)
{
    std::erase_if(sections_,
                  [&](const section &s) { return cp1251::sametext(trimmed(s.name), trimmed(sectionname)); });
}

void IniFile::deletekey(std::string_view sectionname, std::string_view key)
{
    if (section *s = findsection(sectionname)) {
        // All repeats of the key go, so that a second one doesn't take over the deleted value. The
        // erase moves later lines, hence the reindex.
        std::erase_if(s->lines,
                      [&](const line &l) { return l.iskey && cp1251::sametext(l.key, trimmed(key)); });
        s->reindex();
    }
}

// file_ and eol_ stay, so a cleared object can be filled again and saved to the same path.
void IniFile::clear()
{
    preamble_.clear();
    sections_.clear();
}

} // namespace ini
