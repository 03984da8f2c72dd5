/*
 * Turns RTF source into the text a reader would see and keeps, for every shown character, the
 * range of source bytes it came from. Tokenizer cuts the source into tokens, and parse walks them
 * to fill text_ and shown_ in step, one entry in each per character. Searches run over text_,
 * while edits change source_ through the ranges in shown_ and leave the remaining bytes alone.
 * Each edit ends in a new parse, so text indices and source offsets taken before it no longer
 * hold. The functions that take source offsets run the tokenizer over the source again.
 */
#include "platform/richtext/rtflayout.h"

#include "foundation/cp1251.h"
#include "platform/richtext/rtfescape.h"

#include <algorithm>
#include <array>

namespace richtext
{

namespace
{

constexpr size_t maxwordletters = 32; // longer words are damage, not RTF
// Enough for every 32-bit number, and short enough that the 64-bit sum in next cannot overflow
// before it is clamped.
constexpr size_t maxparamdigits = 10;
constexpr size_t maxdepth = 1000;
constexpr size_t maxname = 64; // of a placeholder, in characters

// Plain ASCII ranges, independent of the locale: a Cyrillic byte directly after a control word
// must end the word, not lengthen it.
bool isletter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isdigit(char c)
{
    return c >= '0' && c <= '9';
}

// The value 0 to 15 in either case, or -1 for a character that is no hex digit.
int hexdigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Groups whose text is not shown: tables of the document, pictures, objects
// and field instructions; every group starting with \* is skipped too.
bool skippeddestination(std::string_view word)
{
    static constexpr std::array<std::string_view, 22> words = {
        "fonttbl",      "colortbl",  "stylesheet",
        "info",         "pict",      "object",
        "themedata",    "datastore", "colorschememapping",
        "latentstyles", "listtable", "listoverridetable",
        "rsidtbl",      "generator", "xmlnstbl",
        "revtbl",       "filetbl",   "pgdsctbl",
        "fldinst",      "bkmkstart", "bkmkend",
        "nonshppict",
    };
    return std::find(words.begin(), words.end(), word) != words.end();
}

// Control words that stand for one character of text.
int wordcharacter(std::string_view word)
{
    // The bytes are Windows-1251 codes. They are unsigned so that 0x97 comes back as 151 and
    // cannot be taken for the -1 that means no such word.
    struct tword {
        std::string_view word;
        unsigned char byte;
    };
    static constexpr std::array<tword, 9> words = {{
        {"tab", '\t'},
        {"emdash", 0x97},
        {"endash", 0x96},
        {"lquote", 0x91},
        {"rquote", 0x92},
        {"ldblquote", 0x93},
        {"rdblquote", 0x94},
        {"bullet", 0x95},
        {"emspace", ' '},
    }};
    for (const tword &w : words)
        if (w.word == word)
            return w.byte;
    return -1;
}

// Compares byte by byte with the case folded, so a match always has as many characters as the text
// searched for.
bool sameletters(unsigned char a, unsigned char b)
{
    return cp1251::toupper(a) == cp1251::toupper(b);
}

} // namespace

// Reads the token at at_ and moves past it. False means either the end of the source, with error()
// empty, or damage, with error() set; callers that care must check which. On damage at_ stays in
// front of the bad token.
bool Tokenizer::next(Token &token)
{
    error_.clear();
    if (at_ >= source_.size())
        return false;
    token = Token();
    token.begin = at_;
    const char c = source_[at_];
    if (c == '{' || c == '}') {
        token.kind = c == '{' ? Token::Kind::open : Token::Kind::close;
        token.end = ++at_;
        return true;
    }
    // Plain text comes one byte per token, line ends included, so that each shown character gets a
    // source range of its own.
    if (c != '\\') {
        token.kind = Token::Kind::text;
        token.byte = static_cast<unsigned char>(c);
        token.end = ++at_;
        return true;
    }
    if (at_ + 1 >= source_.size()) {
        error_ = "backslash at the end";
        return false;
    }
    const char s = source_[at_ + 1];
    if (!isletter(s)) {
        if (s == '\'') {
            // The whole escape takes four bytes: backslash, apostrophe and two digits. \'c4 gives
            // 12 * 16 + 4 = 196.
            if (at_ + 4 > source_.size()) {
                error_ = "\\' without two hex digits";
                return false;
            }
            const int hi = hexdigit(source_[at_ + 2]), lo = hexdigit(source_[at_ + 3]);
            if (hi < 0 || lo < 0) {
                error_ = "\\' without two hex digits";
                return false;
            }
            token.kind = Token::Kind::hex;
            token.byte = static_cast<unsigned char>(hi * 16 + lo);
            at_ += 4;
        } else {
            token.kind = Token::Kind::symbol;
            token.word = source_.substr(at_ + 1, 1);
            at_ += 2;
        }
        token.end = at_;
        return true;
    }
    size_t i = at_ + 1;
    while (i < source_.size() && isletter(source_[i]))
        ++i;
    if (i - at_ - 1 > maxwordletters) {
        error_ = "control word too long";
        return false;
    }
    token.kind = Token::Kind::word;
    token.word = source_.substr(at_ + 1, i - at_ - 1);
    bool negative = false;
    // A minus belongs to the word only when a digit follows. In \b-x the word ends at b, and the
    // minus is text.
    if (i < source_.size() && source_[i] == '-' && i + 1 < source_.size() && isdigit(source_[i + 1])) {
        negative = true;
        ++i;
    }
    const size_t digits = i;
    int64_t value = 0;
    while (i < source_.size() && isdigit(source_[i])) {
        if (i - digits >= maxparamdigits) {
            error_ = "control word parameter too long";
            return false;
        }
        value = value * 10 + (source_[i] - '0');
        ++i;
    }
    if (i > digits) {
        token.hasparam = true;
        // Ten digits can still exceed 32 bits: 9999999999 becomes 2147483647.
        value = std::clamp<int64_t>(negative ? -value : value, INT32_MIN, INT32_MAX);
        token.param = int32_t(value);
    }
    // One blank after a control word is its delimiter and part of the token; a second blank is
    // text. The spaced flag tells parse that the next character is already kept apart from the
    // word.
    if (i < source_.size() && source_[i] == ' ') {
        token.spaced = true;
        ++i;
    }
    // The raw bytes are taken into this token because a brace or backslash among them would
    // otherwise be read as RTF and upset the group count. The length is checked against what is
    // left of the source first.
    if (token.word == "bin" && token.hasparam) {
        // Raw bytes follow the word (after its blank); they are no tokens.
        if (token.param < 0 || size_t(token.param) > source_.size() - i) {
            error_ = "\\bin longer than the file";
            return false;
        }
        token.kind = Token::Kind::binary;
        i += size_t(token.param);
    }
    at_ = i;
    token.end = i;
    return true;
}

// Works on its own copy of the source. After a failure source, text and ranges are all empty, so
// nothing of a damaged file can be searched or edited.
bool RtfLayout::read(std::string_view rtf, std::string &error)
{
    source_.assign(rtf);
    if (!parse(error)) {
        source_.clear();
        text_.clear();
        shown_.clear();
        return false;
    }
    return true;
}

// Rebuilds text_ and shown_ from source_. On failure they may be partly filled, and it is left to
// the caller to clear or restore them.
bool RtfLayout::parse(std::string &error)
{
    text_.clear();
    shown_.clear();
    if (source_.compare(0, 5, "{\\rtf") != 0) {
        error = "Файлът не е във формат RTF."_w;
        return false;
    }
    struct tstate {
        bool skip = false;
        uint8_t uc = 1;
    };
    std::vector<tstate> groups;
    tstate state;
    bool groupstart = false;
    bool ended = false;
    // The fallback characters of the last \uN still to be skipped.
    int pendingfallback = 0;
    const auto damaged = [&](const std::string &what) {
        error = std::string("Файлът RTF е повреден: "_w) + what;
        return false;
    };
    // The only place that adds to text_ and shown_, which keeps index i in both about the same
    // character.
    const auto show = [&](unsigned char ch, const Token &token, bool tight, bool fixed = false) {
        text_ += char(ch);
        shown_.push_back({token.begin, token.end, tight, fixed, state.uc});
    };
    Tokenizer tokens(source_);
    Token token, previous;
    bool haveprevious = false;
    while (tokens.next(token)) {
        if (ended)
            break; // what follows the last brace is no part of the document
        // True for a character that directly follows a control word without a blank, like the $ in
        // \b$name$. A letter put in its place would run into the word, so replacebytes needs to
        // know.
        const bool tight = haveprevious && (previous.kind == Token::Kind::word && !previous.spaced &&
                                            previous.end == token.begin);
        // Only the first token after an opening brace can name a destination, so the flag lives
        // for one token.
        const bool atgroupstart = groupstart;
        groupstart = false;
        if (pendingfallback > 0) {
            if (token.kind == Token::Kind::text || token.kind == Token::Kind::hex) {
                --pendingfallback;
                if (!shown_.empty() && !state.skip)
                    shown_.back().end = token.end;
                previous = token;
                continue;
            }
            pendingfallback = 0;
        }
        switch (token.kind) {
        case Token::Kind::open:
            if (groups.size() >= maxdepth)
                return damaged("groups nested too deep");
            // The stack keeps the outer state while the current one carries on unchanged into the
            // new group; that is how the inheritance works.
            groups.push_back(state);
            groupstart = true;
            break;
        case Token::Kind::close:
            if (groups.empty())
                return damaged("a brace closes no group");
            state = groups.back();
            groups.pop_back();
            // The brace that closes the first group ends the document.
            if (groups.empty())
                ended = true;
            break;
        case Token::Kind::symbol:
            // Hides the rest of this group and the groups inside it, until the closing brace
            // restores the outer state.
            if (token.word == "*") {
                state.skip = true;
            } else if (!state.skip) {
                const char s = token.word.front();
                // Escaped braces and backslashes show as themselves, the non-breaking blank as
                // 0xA0 and the non-breaking hyphen as a plain one. Other symbols show nothing.
                if (s == '\\' || s == '{' || s == '}')
                    show(static_cast<unsigned char>(s), token, tight);
                else if (s == '~')
                    show(0xA0, token, tight);
                else if (s == '_')
                    show('-', token, tight);
            }
            break;
        case Token::Kind::hex:
            if (!state.skip)
                show(token.byte, token, tight);
            break;
        case Token::Kind::text:
            // Line ends in the file only lay it out.
            if (!state.skip && token.byte != '\r' && token.byte != '\n')
                show(token.byte, token, tight);
            break;
        case Token::Kind::binary:
            break;
        case Token::Kind::word: {
            if (atgroupstart && skippeddestination(token.word))
                state.skip = true;
            // Read before the skip test, so it is followed in hidden groups too. The clamp keeps
            // the number within the byte that holds it.
            if (token.word == "uc" && token.hasparam)
                state.uc = uint8_t(std::clamp(token.param, 0, 10));
            if (state.skip)
                break;
            if (token.word == "u" && token.hasparam) {
                const auto unit = char32_t(uint16_t(int16_t(token.param)));
                const int byte = cp1251::fromunicode(unit);
                show(byte < 0 ? '?' : static_cast<unsigned char>(byte), token, tight);
                pendingfallback = state.uc;
            } else if (token.word == "par" || token.word == "line") {
                show('\n', token, tight);
            } else if (token.word == "cell" || token.word == "row" || token.word == "sect" ||
                       token.word == "page" || token.word == "nestcell") {
                // These words hold up the structure of tables, sections and pages. They show as
                // line ends but are marked fixed, so no replacement can match across them and take
                // them out. A \par or \line is not fixed and can be replaced.
                show('\n', token, tight, true);
            } else if (const int ch = wordcharacter(token.word); ch >= 0) {
                show(static_cast<unsigned char>(ch), token, tight);
            }
            break;
        }
        }
        previous = token;
        haveprevious = true;
    }
    if (!tokens.error().empty())
        return damaged(tokens.error());
    if (!ended)
        return damaged("the file ends inside a group");
    return true;
}

// Lists the names between pairs of $ signs in the shown text, in order of first appearance and
// without repeats. Formatting inside a name does not matter, since the search runs over text_.
std::vector<std::string> RtfLayout::placeholders() const
{
    std::vector<std::string> names;
    size_t i = 0;
    while ((i = text_.find('$', i)) != std::string::npos) {
        const size_t close = text_.find('$', i + 1);
        if (close == std::string::npos)
            break;
        const std::string_view name = std::string_view(text_).substr(i + 1, close - i - 1);
        // Tells a placeholder from a stray sign. In "$5 and $name$" the first pair encloses "5 and
        // ", which ends in a blank and is refused; the search goes on from the second sign and
        // finds "name".
        const bool good = !name.empty() && name.size() <= maxname &&
                          name.find('\n') == std::string_view::npos && name.front() != ' ' &&
                          name.back() != ' ';
        if (!good) {
            // The closing sign may open the next placeholder.
            i = close;
            continue;
        }
        if (std::none_of(names.begin(), names.end(),
                         [&](const std::string &n) { return cp1251::sametext(n, name); }))
            names.emplace_back(name);
        i = close + 1;
    }
    return names;
}

size_t RtfLayout::replace(std::string_view find, std::string_view value)
{
    const bool high =
        std::any_of(value.begin(), value.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    return replacebytes(find, rtfescape(value), high);
}

size_t RtfLayout::replacertf(std::string_view find, std::string_view rtf)
{
    // In a group of its own, so that what it sets ends with it.
    return replacebytes(find, "{" + std::string(rtf) + "}", false);
}

// Returns an index into the shown text, not an offset in the source. Case is ignored, and an empty
// text is never found.
size_t RtfLayout::find(std::string_view text, size_t from) const
{
    if (text.empty())
        return std::string::npos;
    for (size_t i = from; i + text.size() <= text_.size(); ++i) {
        bool match = true;
        for (size_t k = 0; k < text.size() && match; ++k)
            match =
                sameletters(static_cast<unsigned char>(text_[i + k]), static_cast<unsigned char>(text[k]));
        if (match)
            return i;
    }
    return std::string::npos;
}

// Gives the source offset where the outermost group around the position opens, not counting the
// document's own group, or the position itself when there is none. In {\rtf1 {ab}c} offset 8, the
// a, gives 7, while offset 11, the c, stays 11.
size_t RtfLayout::toplevel(size_t at) const
{
    Tokenizer tokens(source_);
    Token token;
    std::vector<size_t> opened;
    while (tokens.next(token) && token.begin < at) {
        if (token.kind == Token::Kind::open)
            opened.push_back(token.begin);
        else if (token.kind == Token::Kind::close && !opened.empty())
            opened.pop_back();
    }
    return opened.size() > 1 ? opened[1] : at;
}

// Cuts a piece out of the source and adds the braces it lacks, so that it can stand alone. The
// counts of added braces go to closes and opens, either of which may be null. The piece should
// begin at a token: a cut just after the backslash of \{ would make that brace count as a group.
std::string RtfLayout::balanced(size_t begin, size_t end, size_t *closes, size_t *opens) const
{
    end = std::min(end, source_.size());
    begin = std::min(begin, end);
    const std::string_view piece = std::string_view(source_).substr(begin, end - begin);
    Tokenizer tokens(piece);
    Token token;
    size_t depth = 0, unmatched = 0;
    while (tokens.next(token)) {
        if (token.kind == Token::Kind::open)
            ++depth;
        else if (token.kind == Token::Kind::close) {
            if (depth == 0)
                ++unmatched;
            else
                --depth;
        }
    }
    if (closes)
        *closes = unmatched;
    if (opens)
        *opens = depth;
    // For the piece a}b{c one closing and one opening brace have no partner, and the result is
    // {a}b{c}.
    return std::string(unmatched, '{') + std::string(piece) + std::string(depth, '}');
}

// Collects the control words in force at a source offset, so that text placed elsewhere can be
// given the same look. Words are kept per open group and dropped when the group closes; the rest
// are joined from the outermost group inwards, so that inner settings come last and win.
std::string RtfLayout::formatting(size_t at) const
{
    // Words that make text or belong to the document as a whole.
    static constexpr std::array<std::string_view, 22> notformatting = {
        "rtf", "ansi", "ansicpg", "mac", "pc",   "pca",  "deff", "deflang", "deflangfe", "adeff", "u",
        "par", "line", "cell",    "row", "sect", "page", "tab",  "bin",     "nestcell",  "lang",  "bullet",
    };
    struct tgroup {
        bool skip = false;
        std::string words;
    };
    // The first entry stands outside all groups and is never removed, so back() stays valid even
    // with a closing brace too many.
    std::vector<tgroup> groups(1);
    Tokenizer tokens(source_);
    Token token;
    bool groupstart = false;
    while (tokens.next(token) && token.begin < at) {
        const bool first = groupstart;
        groupstart = false;
        if (token.kind == Token::Kind::open) {
            groups.push_back({groups.back().skip, {}});
            groupstart = true;
        } else if (token.kind == Token::Kind::close) {
            if (groups.size() > 1)
                groups.pop_back();
        } else if (token.kind == Token::Kind::symbol && token.word == "*") {
            groups.back().skip = true;
        } else if (token.kind == Token::Kind::word && !groups.back().skip) {
            if (first && skippeddestination(token.word)) {
                groups.back().skip = true;
                continue;
            }
            if (wordcharacter(token.word) >= 0 ||
                std::find(notformatting.begin(), notformatting.end(), token.word) != notformatting.end())
                continue;
            groups.back().words += "\\" + std::string(token.word);
            if (token.hasparam)
                groups.back().words += std::to_string(token.param);
        }
    }
    std::string words;
    for (const tgroup &g : groups)
        if (!g.skip)
            words += g.words;
    // The blank ends the last word, so that text put after the result cannot run into it. For an
    // offset at the x in {\rtf1\b{\i x}} the result is \b\i and a blank.
    return words.empty() ? words : words + " ";
}

// Replaces a range of the source by raw RTF, all or nothing. Offsets beyond the end are cut back
// to it.
bool RtfLayout::splice(size_t begin, size_t end, std::string_view bytes, std::string &error)
{
    end = std::min(end, source_.size());
    begin = std::min(begin, end);
    std::string kept = source_;
    source_.replace(begin, end - begin, bytes);
    if (parse(error))
        return true;
    // The failed parse has overwritten text_ and shown_, so after the old source is put back they
    // are built again from it. Its message goes to a separate string to keep the reason for the
    // refusal in error.
    source_ = std::move(kept);
    std::string ignored;
    parse(ignored);
    return false;
}

// Matches in the shown text but edits the source, so a match may be spread over several runs and
// groups. The new bytes take the place of the first character and so get its formatting; the other
// characters are taken out one by one, and the control words and braces between them stay.
size_t RtfLayout::replacebytes(std::string_view find, const std::string &escaped, bool high)
{
    if (find.empty() || find.size() > text_.size())
        return 0;
    struct tedit {
        size_t begin, end;
        std::string bytes;
    };
    std::vector<tedit> edits;
    size_t count = 0;
    for (size_t i = 0; i + find.size() <= text_.size();) {
        bool match = true;
        for (size_t k = 0; k < find.size() && match; ++k)
            match =
                sameletters(static_cast<unsigned char>(text_[i + k]), static_cast<unsigned char>(find[k])) &&
                !shown_[i + k].fixed;
        if (!match) {
            ++i;
            continue;
        }
        const Shown &first = shown_[i];
        // The blank serves as the delimiter of the control word in front and does not show: \b$a$
        // becomes \b followed by a blank and the value.
        std::string bytes = first.tight ? " " : "";
        // \uN is followed by as many fallback characters as the document's
        // \uc says; the value's own escapes carry one.
        bytes += high && first.uc != 1 ? "{\\uc1 " + escaped + "}" : escaped;
        edits.push_back({first.begin, first.end, std::move(bytes)});
        for (size_t k = 1; k < find.size(); ++k) {
            const Shown &s = shown_[i + k];
            // Taken out. Right after a control word an empty group keeps the
            // word apart from what follows (a blank would show when the word
            // is taken out too).
            edits.push_back({s.begin, s.end, s.tight ? "{}" : ""});
        }
        ++count;
        // Goes on behind the match, so matches never overlap and the value put in is not searched
        // again. This also keeps the edits in ascending source order, which the copying below
        // relies on.
        i += find.size();
    }
    if (edits.empty())
        return 0;
    std::string out;
    out.reserve(source_.size() + edits.size() * 8);
    size_t at = 0;
    for (const tedit &e : edits) {
        // Copies the untouched source between two edits, then the new bytes, and skips the old
        // ones. One pass over the old source keeps all the recorded offsets valid until the end.
        out.append(source_, at, e.begin - at);
        out += e.bytes;
        at = e.end;
    }
    out.append(source_, at, std::string::npos);
    source_ = std::move(out);
    std::string error;
    // The ranges in shown_ still describe the old source; they must be rebuilt before the next
    // search or replacement.
    parse(error);
    return count;
}

} // namespace richtext
