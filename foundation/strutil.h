// Trimming, padding, cutting lines into fields, the quoted-text convention of
// the text files, and a few file-name and file-state helpers. A blank is the
// space character only, never a tab. Texts are Windows-1251 bytes.
#pragma once

#include <string>
#include <string_view>

// Trimming. The 255-character variants keep the limits of the fixed-capacity
// texts that file readers rely on.
std::string rtrim(std::string_view text);
inline std::string trimright(std::string_view text)
{
    return rtrim(text);
}
std::string ltrim(std::string_view text);
// Leading blanks removed, at most the next 255 characters kept.
std::string trimleft(std::string_view text);
std::string trimblanks(std::string_view text);
// The same as a view into text, for comparisons that need no copy.
std::string_view trimmedview(std::string_view text);
// trimleft, then trimright: at most 255 characters.
std::string trimspaces(std::string_view text);

// Padding. leftpad/rightpad add (width - length) modulo 256 blanks; padleft and
// padright have no limit. A text already as long as width is kept whole.
std::string leftpad(std::string_view text, int width);
std::string padleft(std::string_view text, int width);
std::string rightpad(std::string_view text, int width);
std::string padright(std::string_view text, int width);
// Right-aligns a code in a column whose last position is reserved for a letter
// suffix: ‘12’ in 4 gives ‘ 12 ’, ‘12a’ gives ‘ 12a’. At most 80 characters.
std::string padcode(std::string_view code, int width);
inline std::string padcode4(std::string_view code)
{
    return padcode(code, 4);
}
// count modulo 256 copies of the character.
std::string blanks(int count, char character = ' ');
// count copies of the character; nothing for a negative count.
std::string charstr(int count, char character);
bool isblank(std::string_view text);
void replacechar(std::string &text, char from, char to);

// Field cutters: each returns the field before the separator and removes it
// and its separator from the line; without a separator the whole line is the
// field and the line becomes empty.

// Runs of separators count as one.
void nexttoken(std::string &line, char separator, std::string &token);
// Exactly one separator is removed, so empty fields are kept.
void nextfield(std::string &line, char separator, std::string &field);
// The blanks after the separator are removed too.
void cutfield(std::string &line, char separator, std::string &field);
void cutcommafield(std::string &line, std::string &field);
// Commas inside double quotes (with backslash escapes) do not separate; the
// field keeps its quotes.
void cutcsvfield(std::string &line, std::string &field);

// Quoted texts: enclosed in double quotes, an inner quote written as \".
std::string escapequotes(std::string_view text);
std::string quotestr(std::string_view text);
// Every backslash and the character after it become one double quote.
std::string unescapequotes(std::string_view text);
// A quoted text loses its quotes; an unquoted one comes back with one blank in
// front of it, an empty or blank one as one blank.
std::string unquotestr(std::string_view text);

// Folder with its trailing separator ("\" or "/"), the name without the
// extension and the extension with its point. The name is cut at the first
// occurrence of the extension, so ‘a.dat.dat’ gives ‘a’.
void splitpathname(std::string_view path, std::string &folder, std::string &name, std::string &extension);
inline void splitfilename(std::string_view path, std::string &folder, std::string &name,
                          std::string &extension)
{
    splitpathname(path, folder, name, extension);
}

// The path with its last extension (after the name's last point) replaced,
// or added when the name has none.
std::string replaceextension(std::string_view path, std::string_view extension);

// Files and folders alike.
bool fileexist(const std::string &path);
// Deletes a file (never a folder); nothing for an empty name or a missing file.
void erasefile(const std::string &name);
// True when the file exists and cannot be written by us.
bool filelocked(const std::string &name);

// Caption of a person's or company's identifier: "ЕГН", "БУЛСТАТ" or "номер".
std::string idlabel(std::string_view identifier);
