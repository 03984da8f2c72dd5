// Reading RTF that users write in a word processor as the layout of a
// report: a bounds-checked tokenizer, the text the layout shows (with where
// each of its characters stands in the file), the placeholders written
// between dollar signs, and their replacement by values that keeps every
// other byte of the file as it was.
//
// A word processor may split a placeholder over several runs ("$ОТ" bold,
// "ДЕЛ$" not, or an editing mark between them). The placeholder is matched
// on the shown text, whatever lies between its characters in the file; the
// value takes the place of its first character (and so that character's
// formatting), the other characters are taken out one by one and the
// control words and groups between them stay.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace richtext
{

struct Token {
    enum class Kind : uint8_t {
        open,   // {
        close,  // }
        word,   // \word or \word-12
        symbol, // \~ \{ \* ...
        hex,    // \'hh
        text,   // one byte of text
        binary, // \binN and the N bytes it announces
    };
    Kind kind = Kind::text;
    size_t begin = 0, end = 0; // in the source; a word's end includes its delimiting blank
    std::string_view word;     // a word's letters, a symbol's character
    bool hasparam = false;
    int32_t param = 0;
    unsigned char byte = 0; // of text and hex
    bool spaced = false;    // a word ended by a blank, which belongs to it
};

class Tokenizer
{
  public:
    explicit Tokenizer(std::string_view source) : source_(source) {}
    // The next token; false at the end of the source or at a damaged token,
    // which error() then describes.
    bool next(Token &token);
    const std::string &error() const { return error_; }

  private:
    std::string_view source_;
    size_t at_ = 0;
    std::string error_;
};

class RtfLayout
{
  public:
    // False with the reason (Windows-1251) when the bytes are no RTF or are
    // damaged: a bad token, an unbalanced brace, groups nested too deep.
    bool read(std::string_view rtf, std::string &error);

    // The file as read, with the replacements made since.
    const std::string &rtf() const { return source_; }
    // The text shown: paragraph and line ends as '\n', tabs as '\t',
    // characters as Windows-1251 ('?' where the code page has none); \'hh
    // bytes are taken as Windows-1251 whatever code page the file names, as
    // the layouts' word processors write Cyrillic in it or as \uN.
    const std::string &text() const { return text_; }

    // The words between dollar signs, without the signs, as written, in the
    // order of their first occurrence, each once (placeholders that differ
    // only in letter case count as one). A name has no line end and neither
    // starts nor ends with a blank.
    std::vector<std::string> placeholders() const;

    // Replaces every occurrence of the shown text `find` (letter case
    // ignored) by the value (Windows-1251; tabs and line ends become the
    // document's own). An occurrence that crosses a table cell, a row or a
    // section is left as it is. Returns the number replaced.
    size_t replace(std::string_view find, std::string_view value);
    // The same with a value that is RTF of its own (a field, a picture, a
    // table), put in as it is; it must be balanced.
    size_t replacertf(std::string_view find, std::string_view rtf);

    // The first occurrence of the shown text (letter case ignored) at or
    // after the character; npos when there is none.
    size_t find(std::string_view text, size_t from = 0) const;
    // Where the shown character stands in rtf(): its first byte and the one
    // after it.
    size_t sourcebegin(size_t character) const { return shown_.at(character).begin; }
    size_t sourceend(size_t character) const { return shown_.at(character).end; }
    // The start of the group right inside the document's own that holds the
    // byte (the byte itself when it lies in the document's own group): a place
    // where whole paragraphs and document settings may go.
    size_t toplevel(size_t at) const;
    // The bytes [begin, end) of rtf() as a balanced piece: a brace that closes
    // a group opened before begin gets its opening brace in front, a group left
    // open at end gets its closing brace. closes and opens say how many.
    std::string balanced(size_t begin, size_t end, size_t *closes = nullptr, size_t *opens = nullptr) const;
    // The formatting in force at the byte: the control words of every group
    // open there that are neither text nor the document's own settings, in
    // order. A piece cut from there keeps its look with them in front.
    std::string formatting(size_t at) const;
    // Replaces the bytes [begin, end) of the file and reads it again; false
    // with the reason when that damaged it (the file then stays as it was).
    bool splice(size_t begin, size_t end, std::string_view bytes, std::string &error);

  private:
    struct Shown {
        size_t begin = 0, end = 0; // of its bytes in the source
        bool tight = false;        // right after a control word with no blank between
        bool fixed = false;        // the end of a cell, row or section: never taken out
        uint8_t uc = 1;            // the fallback count in force
    };
    bool parse(std::string &error);
    size_t replacebytes(std::string_view find, const std::string &bytes, bool high);

    std::string source_;
    std::string text_;
    std::vector<Shown> shown_; // one per character of text_
};

} // namespace richtext
