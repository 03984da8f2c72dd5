// Arbitrary bytes as one line of a text file: through the field cutters, the
// quoting, the number readers, the code-page conversions and the code-page
// guess. Checks that every cutter makes progress and gives back what it cut.
#include "foundation/codepage.h"
#include "foundation/numtext.h"
#include "foundation/strutil.h"
#include "tests/fuzz/fuzzsupport.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

namespace
{

using fuzzsupport::check;

bool startswith(std::string_view s, std::string_view p)
{
    // substr cuts the count to what s has, so an s shorter than p compares unequal instead of
    // reading past its end.
    return s.substr(0, p.size()) == p;
}

// Cuts the whole line apart with one cutter; each cut must shorten the line
// and the pieces must make up the line again.
template <class Cut, class Glue> void cutall(const std::string &text, Cut cut, Glue glue)
{
    std::string line = text, field;
    std::size_t steps = 0;
    while (!line.empty()) {
        const std::string before = line;
        cut(line, field);
        // Strict shortening is what ends the loop: a cutter that takes nothing from the line would
        // otherwise spin forever.
        check(line.size() < before.size());
        check(glue(before, field, line));
        check(++steps <= text.size());
    }
    // The field still holds the last piece here, so this passes only if a cut of an empty line
    // clears it.
    cut(line, field);
    check(line.empty() && field.empty());
}

void fields(const std::string &text, char sep)
{
    // field + separator + rest, or the whole line as the field.
    auto exact = [sep](const std::string &before, const std::string &field, const std::string &rest) {
        // The first form is a last field with no separator after it. With ';', "a;" must take the
        // second form: field "a" and an empty rest.
        return before == field || before == field + sep + rest;
    };
    cutall(
        text, [sep](std::string &l, std::string &f) { nextfield(l, sep, f); }, exact);
    cutall(
        text, [](std::string &l, std::string &f) { cutcommafield(l, f); },
        [](const std::string &before, const std::string &field, const std::string &rest) {
            return before == field || before == field + ',' + rest;
        });
    // The pieces are compared with the raw line, so the field must keep its quotes; a cutter that
    // stripped them would fail here.
    cutall(
        text, [](std::string &l, std::string &f) { cutcsvfield(l, f); },
        [](const std::string &before, const std::string &field, const std::string &rest) {
            return before == field || before == field + ',' + rest;
        });
    // This cutter swallows a whole run of separators. For "a;;b" with ';' the field is "a" and the
    // rest "b"; the run ";;b" less the rest leaves ";;", which may hold separators only. The field
    // must not contain the separator, nor the rest begin with it.
    cutall(
        text, [sep](std::string &l, std::string &f) { nexttoken(l, sep, f); },
        [sep](const std::string &before, const std::string &field, const std::string &rest) {
            if (before == field)
                return true;
            if (field.find(sep) != std::string::npos || !startswith(before, field + sep) ||
                (!rest.empty() && rest[0] == sep))
                return false;
            const std::string_view run = std::string_view(before).substr(field.size());
            return run.substr(run.size() - rest.size()) == rest &&
                   run.substr(0, run.size() - rest.size()).find_first_not_of(sep) == std::string_view::npos;
        });
    // Here one separator is taken, then the spaces after it. "a;  b" gives "a" and "b", and the
    // two characters between the separator and the rest must be spaces.
    cutall(
        text, [sep](std::string &l, std::string &f) { cutfield(l, sep, f); },
        [sep](const std::string &before, const std::string &field, const std::string &rest) {
            if (before == field)
                return true;
            if (!startswith(before, field + sep) || (!rest.empty() && rest[0] == ' '))
                return false;
            const std::string_view run = std::string_view(before).substr(field.size() + 1);
            return run.substr(run.size() - rest.size()) == rest &&
                   run.substr(0, run.size() - rest.size()).find_first_not_of(' ') == std::string_view::npos;
        });
}

void quoting(const std::string &text)
{
    check(unquotestr(text).size() <= 256);
    const std::string escaped = escapequotes(text);
    // Backslashes are not escaped by the convention, so only texts without them
    // keep a quoted field whole.
    if (text.find('\\') == std::string::npos) {
        check(unescapequotes(escaped) == text);
        const std::string quoted = quotestr(text);
        // Commas and quotes inside the text must not end the field: the cut has to stop at the
        // comma before "tail".
        std::string line = quoted + ",tail", field;
        cutcsvfield(line, field);
        check(field == quoted && line == "tail");
    }
    check(trimspaces(text).size() <= 255 && padcode(text, 4).size() <= 80);
}

void numbers(const std::string &text)
{
    const int32_t v = valint(text);
    if (ltrim(text).size() <= 255)
        check(valtrim(text) == v);
    (void)valint64(text);
    check(std::isfinite(valdouble(text)));
    (void)valsingle(text);
    // Two different defaults tell a number from a fallback: a text that fell back would give 1 and
    // 2, so equal results mean the value came from the text. Only then must it survive being
    // written by intstr and read again.
    const int32_t a = safestrtoint(text, 1), b = safestrtoint(text, 2);
    if (a == b) {
        check(safestrtoint(intstr(a, 0), 0) == a);
        if (ltrim(text).size() <= 255)
            check(valint(text) == a);
    }
    // The readers are run under both decimal separators; whatever the text, the double must come
    // out finite.
    for (char sep : {',', '.'}) {
        formatsettings.decimalseparator = sep;
        const double d = safestrtodouble(text, 0);
        check(std::isfinite(d));
        (void)safestrtosingle(text, 0);
    }
    // The settings outlive this call, so they are put back for the next input.
    formatsettings = tformatsettings();
}

void codepages(const std::string &text)
{
    const std::string win = miktowin(text), mik = wintomik(text), mik866 = cp866tomik(text);
    // Equal lengths come first because the loop below pairs the bytes of all four strings by
    // index.
    check(win.size() == text.size() && mik.size() == text.size() && mik866.size() == text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto t = static_cast<unsigned char>(text[i]);
        const auto w = static_cast<unsigned char>(win[i]), m = static_cast<unsigned char>(mik[i]);
        const auto c = static_cast<unsigned char>(mik866[i]);
        // Bytes below 0x80 must pass unchanged through all three conversions.
        check(t >= 0x80 || (w == t && m == t && c == t));
        // Between 0x80 and 0xBF the Windows text may hold only 0xB9, the numero sign; the Cyrillic
        // letters start at 0xC0.
        check(w < 0x80 || w > 0xBF || w == 0xB9);
        // MIK letters end at 0xBF, so the one higher byte allowed is 0xD5, and only from a 0xB9 in
        // the input.
        check(m < 0xC0 || (t == 0xB9 && m == 0xD5));
        check(c < 0xE0 || c > 0xEF);
    }
    const int guess = textcodepagebytes(text);
    std::istringstream in(text);
    // The guess from a stream must agree with the guess from the same bytes in memory.
    check(guess >= 0 && guess <= 2 && textcodepage(in) == guess);
}

void paths(const std::string &text)
{
    std::string folder, name, extension;
    splitpathname(text, folder, name, extension);
    check(startswith(text, folder));
    // The folder keeps its final separator: "a/b.txt" must give "a/", or the file part would still
    // hold a slash.
    const std::string_view file = std::string_view(text).substr(folder.size());
    check(file.find_first_of("\\/") == std::string_view::npos);
    check(startswith(file, name));
    // The size is compared first, since a longer extension would make the subtraction wrap and
    // substr throw.
    check(file.size() >= extension.size() && file.substr(file.size() - extension.size()) == extension);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    // The first byte doubles as the separator, so any byte value gets tried and the line then
    // starts with an empty field. The second pass with ';' cuts the same text at a fixed
    // separator.
    const char sep = size > 0 ? static_cast<char>(data[0]) : ';';
    fields(text, sep);
    fields(text, ';');
    quoting(text);
    numbers(text);
    codepages(text);
    paths(text);
    (void)idlabel(text);
    return 0;
}
