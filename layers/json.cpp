/*
 * Reads JSON text into a tree of nodes, lets callers query and change the tree, and writes it back
 * as text. ParseText runs a recursive-descent jsonparser over single-byte text, and ParseStream
 * first converts UTF-8 to that form; Text walks the tree through WriteTo. Strings inside the nodes
 * are 16-bit units. Containers own their children, and an object keeps three structures in step:
 * the children, their names, and a hash from name to position. Syntax errors and wrong use of a
 * node throw TJSONError, while numbers that do not convert throw tconverterror.
 */
#include "layers/json.h"

#include "foundation/cp1251.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <locale.h>

namespace
{

const char *const notanarray = "TJSONbase is not an array and does not support indexes";
const char *const novalue = "TJSONlist does not have a value by itself - it is an indexed array";
const char *const listnames = "TJSONlist use only Integer indexes - not String";
const char *const emptyname = "Associative arrays do not support empty index";

// Deeper nesting than any answer we read; the limit keeps recursion off the
// end of the stack.
constexpr int maxdepth = 512;

std::string outsidemessage(int index, int count)
{
    return "Index (" + std::to_string(index) + ") is outside the array (" + std::to_string(count) + ")";
}

void writestring(std::string &out, std::u16string_view s)
{
    static const char hex[] = "0123456789ABCDEF";
    out.push_back('"');
    for (char16_t c : s) {
        switch (c) {
        case 8:
            out += "\\b";
            break;
        case 9:
            out += "\\t";
            break;
        case 10:
            out += "\\n";
            break;
        case 12:
            out += "\\f";
            break;
        case 13:
            out += "\\r";
            break;
        case '"':
        case '/':
        case '\\':
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
            break;
        default:
            if (c < 32 || c > 255) {
                out += "\\u";
                for (int shift = 12; shift >= 0; shift -= 4)
                    out.push_back(hex[(c >> shift) & 0xF]);
            } else {
                out.push_back(static_cast<char>(c));
            }
        }
    }
    out.push_back('"');
}

// Always ten decimals and never an exponent: 1.5 becomes 1.5000000000, and anything below half of
// the last decimal is written as zero. The buffer fits the largest double, which takes 309 digits
// before the point.
void writefloat(std::string &out, double v)
{
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 10);
    out.append(buf, r.ptr);
}

// Digits and the minus sign are ASCII, so copying character by character already gives valid
// 16-bit text.
std::u16string decimal16(int i)
{
    std::string s = std::to_string(i);
    return std::u16string(s.begin(), s.end());
}

} // namespace

// ---- nodes ----

TJSONbase::TJSONbase(TJSONarray *parent) : parent_(parent) {}

TJSONbase::TJSONbase(std::uint8_t kind, TJSONarray *parent) : kind_(kind), parent_(parent) {}

TJSONbase::~TJSONbase()
{
    releaseheld();
}

// Only a node held by pointer is owned through value_. The value is emptied after the delete, so
// that a later release or the destructor does not delete the node again.
void TJSONbase::releaseheld()
{
    if (auto *held = std::get_if<TJSONbase *>(&value_)) {
        delete *held;
        value_ = std::monostate{};
    }
}

// For a node that holds a list or an object the copy contains the bare pointer; the node still
// owns it, so the caller must not delete it.
TJSONvalue TJSONbase::GetValue() const
{
    return value_;
}

// Takes ownership of a node passed in the value. The type test comes before any change, so after
// the exception this node keeps its old value and the caller still owns the rejected one.
void TJSONbase::SetValue(const TJSONvalue &value)
{
    if (auto *node = std::get_if<TJSONbase *>(&value); node && *node) {
        if (!dynamic_cast<TJSONlist *>(*node) && !dynamic_cast<TJSONobject *>(*node))
            throw TJSONError("Only TJSONlist or TJSONobject object can be assigned to TJSONbase");
        // Given the list it already holds, releasing first would free it.
        if (auto *held = std::get_if<TJSONbase *>(&value_); held && *held == *node)
            return;
        releaseheld();
        value_ = *node;
        kind_ = (*node)->Kind();
        return;
    }
    releaseheld();
    // Only a null node pointer can get here, since the others returned above. It is stored as the
    // null value, so value_ never holds an empty pointer.
    if (std::holds_alternative<TJSONbase *>(value))
        value_ = std::monostate{};
    else
        value_ = value;
    kind_ = static_cast<std::uint8_t>(value_.index()); // the alternatives follow the kind codes
}

std::string TJSONbase::Text() const
{
    std::string out;
    out.reserve(2048);
    WriteTo(out);
    return out;
}

// kind_ picks the alternative to read, and std::get throws when value_ holds another one. Code
// that sets one of the two has to set the other to match.
void TJSONbase::WriteTo(std::string &out) const
{
    switch (kind_) {
    case jsnull:
        out += "null";
        return;
    case jsboolean:
        out += std::get<bool>(value_) ? "true" : "false";
        return;
    case jsinteger:
        out += IntToText64(std::get<std::int64_t>(value_));
        return;
    case jsfloat:
        writefloat(out, std::get<double>(value_));
        return;
    case jsstring:
        writestring(out, std::get<std::u16string>(value_));
        return;
    // These cases are for a plain node that holds a container; the containers themselves override
    // this method.
    case jslist:
    case jsobject:
        if (auto *held = std::get_if<TJSONbase *>(&value_); held && *held) {
            (*held)->WriteTo(out);
            return;
        }
        break;
    }
    throw TJSONError("Unsupported data type in TJSONbase.Text");
}

// A plain node refuses access to children even while it holds a list or an object; the caller has
// to take the held node from GetValue and ask that one.
TJSONbase *TJSONbase::GetChild(int) const
{
    throw TJSONError(notanarray);
}

void TJSONbase::SetChild(int, std::unique_ptr<TJSONbase>)
{
    throw TJSONError(notanarray);
}

TJSONbase *TJSONbase::GetField(std::u16string_view) const
{
    throw TJSONError(notanarray);
}

void TJSONbase::SetField(std::u16string_view, std::unique_ptr<TJSONbase>)
{
    throw TJSONError(notanarray);
}

std::u16string TJSONbase::NameOf(int) const
{
    throw TJSONError(notanarray);
}

int TJSONbase::Count() const
{
    throw TJSONError("TJSONbase is not an array and does not have Count property");
}

// ---- containers ----

TJSONarray::TJSONarray(std::uint8_t kind) : TJSONbase(kind, nullptr)
{
    children_.reserve(8);
}

TJSONarray::~TJSONarray() = default;

TJSONvalue TJSONarray::GetValue() const
{
    throw TJSONError(novalue);
}

void TJSONarray::SetValue(const TJSONvalue &)
{
    throw TJSONError(novalue);
}

// Reading outside the range gives null, whereas SetChild throws for the same index.
TJSONbase *TJSONarray::GetChild(int index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return children_[static_cast<std::size_t>(index)].get();
}

// Replaces an existing child, which is destroyed, and cannot extend the container. A null node
// becomes a JSON null, because WriteTo calls every child without testing the pointer.
void TJSONarray::SetChild(int index, std::unique_ptr<TJSONbase> node)
{
    if (index < 0 || index >= Count())
        throw TJSONError(outsidemessage(index, Count()));
    if (!node)
        node = std::make_unique<TJSONbase>();
    adopt(*node);
    children_[static_cast<std::size_t>(index)] = std::move(node);
}

TJSONlist::TJSONlist() : TJSONarray(jslist) {}

// The node must not be null, since it is dereferenced at once. The parser ensures this through
// element, which throws instead of passing on nothing.
void TJSONlist::append(std::unique_ptr<TJSONbase> node)
{
    adopt(*node);
    children_.push_back(std::move(node));
}

void TJSONlist::WriteTo(std::string &out) const
{
    out.push_back('[');
    for (std::size_t i = 0; i < children_.size(); ++i) {
        if (i > 0)
            out.push_back(',');
        children_[i]->WriteTo(out);
    }
    out.push_back(']');
}

// An empty list answers null for any name; only a list with elements rejects access by name.
TJSONbase *TJSONlist::GetField(std::u16string_view) const
{
    if (children_.empty())
        return nullptr;
    throw TJSONError(listnames);
}

void TJSONlist::SetField(std::u16string_view, std::unique_ptr<TJSONbase>)
{
    throw TJSONError(listnames);
}

std::u16string TJSONlist::NameOf(int) const
{
    throw TJSONError(listnames);
}

void TJSONlist::Clear()
{
    children_.clear();
}

// The callback gets the position as decimal text, "0", "1" and so on, and ends the walk by setting
// stop. The size is read again before each step, so elements appended by the callback are visited
// too.
void TJSONlist::ForEach(const TJSONforeach &callback, void *data)
{
    bool stop = false;
    for (std::size_t i = 0; i < children_.size() && !stop; ++i)
        callback(decimal16(static_cast<int>(i)), children_[i].get(), data, stop);
}

void TJSONlist::ForEachProc(TJSONforeachproc callback, void *data)
{
    bool stop = false;
    for (std::size_t i = 0; i < children_.size() && !stop; ++i)
        callback(decimal16(static_cast<int>(i)), children_[i].get(), data, stop);
}

TJSONobject::TJSONobject() : TJSONarray(jsobject) {}

// The name is indexed before the child is added, so the current size is the position the child
// will take. Names may repeat: after "a" is added twice both children are kept and written, but
// the index points to the second, which is the one GetField returns.
void TJSONobject::append(std::u16string_view name, std::unique_ptr<TJSONbase> node)
{
    index_.set(name, static_cast<std::int32_t>(children_.size()));
    if (!node)
        node = std::make_unique<TJSONbase>();
    adopt(*node);
    children_.push_back(std::move(node));
    names_.emplace_back(name);
}

// Members come out in the order they were added, because names_ and children_ run in parallel and
// the hash plays no part here.
void TJSONobject::WriteTo(std::string &out) const
{
    out.push_back('{');
    for (std::size_t i = 0; i < children_.size(); ++i) {
        if (i > 0)
            out.push_back(',');
        writestring(out, names_[i]);
        out.push_back(':');
        children_[i]->WriteTo(out);
    }
    out.push_back('}');
}

// An unknown name gives null, while an empty name is an error.
TJSONbase *TJSONobject::GetField(std::u16string_view name) const
{
    if (name.empty())
        throw TJSONError(emptyname);
    std::int32_t i = index_.find(name);
    return i < 0 ? nullptr : children_[static_cast<std::size_t>(i)].get();
}

// A known name has its child replaced in place, so its position, its entry in names_ and its index
// stay valid. Only a new name goes to the end.
void TJSONobject::SetField(std::u16string_view name, std::unique_ptr<TJSONbase> node)
{
    if (name.empty())
        throw TJSONError(emptyname);
    std::int32_t i = index_.find(name);
    if (i < 0) {
        append(name, std::move(node));
        return;
    }
    if (!node)
        node = std::make_unique<TJSONbase>();
    adopt(*node);
    children_[static_cast<std::size_t>(i)] = std::move(node);
}

std::u16string TJSONobject::NameOf(int index) const
{
    if (index < 0 || index >= static_cast<int>(names_.size()))
        throw TJSONError(outsidemessage(index, static_cast<int>(names_.size())));
    return names_[static_cast<std::size_t>(index)];
}

// All three have to be emptied together: an entry left in index_ would send GetField to a position
// that no longer exists.
void TJSONobject::Clear()
{
    children_.clear();
    index_.clear();
    names_.clear();
}

void TJSONobject::ForEach(const TJSONforeach &callback, void *data)
{
    bool stop = false;
    for (std::size_t i = 0; i < children_.size() && !stop; ++i)
        callback(names_[i], children_[i].get(), data, stop);
}

void TJSONobject::ForEachProc(TJSONforeachproc callback, void *data)
{
    bool stop = false;
    for (std::size_t i = 0; i < children_.size() && !stop; ++i)
        callback(names_[i], children_[i].get(), data, stop);
}

// ---- hash ----

THash::THash() : buckets_(static_cast<std::size_t>(bucketcount_)) {}

// Takes two units at a time as one 32-bit word. a sums the words and b sums the running values of
// a, so the order of the words counts. For "ab" the word is 0x00620061, b ends as 0x00C400C2, and
// the result is 0x00C20000 ^ 0x00620061 = 0x00A00061. The sums wrap around, which unsigned
// arithmetic allows.
std::uint32_t THash::hashof(std::u16string_view key)
{
    std::uint32_t a = 0, b = 0;
    std::size_t words = key.size() / 2;
    for (std::size_t i = 0; i < words; ++i) {
        a += std::uint32_t(key[2 * i]) | std::uint32_t(key[2 * i + 1]) << 16;
        b += a;
    }
    // An odd code unit is the partial word of two bytes.
    if (key.size() % 2)
        a += key.back();
    b += a;
    return (b << 16) ^ a;
}

// Different keys can share a bucket, so the full key decides and not the hash.
int THash::slotof(std::u16string_view key) const
{
    for (const THashRecord &r : buckets_[hashof(key) & mask_])
        if (r.key == key)
            return r.slot;
    return -1;
}

// The caller must know that the key is absent, as set does; a second record for the same key would
// hide behind the first. A free slot is reused before a new one is opened behind the highest.
int THash::addkey(std::u16string_view key)
{
    int slot;
    if (!freeslots_.empty()) {
        slot = freeslots_.back();
        freeslots_.pop_back();
    } else {
        slot = highestslot() + 1;
    }
    // Makes room for the value before the key is recorded, so set can write to the returned slot
    // at once.
    setslotcount(slot + 1);
    std::uint32_t h = hashof(key);
    buckets_[h & mask_].push_back(THashRecord{h, slot, std::u16string(key)});
    return slot;
}

// The buckets are emptied but kept, so the table can be filled again directly. With the values
// gone, slot numbers start from 0 again.
void THash::removeall()
{
    clearvalues();
    freeslots_.clear();
    for (auto &bucket : buckets_)
        bucket.clear();
}

// The value -1 stands for an unknown key, so only values from 0 up can be told apart from it. The
// positions stored by TJSONobject meet that.
std::int32_t TIntegerHash::find(std::u16string_view key) const
{
    int slot = slotof(key);
    return slot < 0 ? -1 : values_[static_cast<std::size_t>(slot)];
}

// An existing key gets the new value, which is why a repeated member name leads to the last
// member.
void TIntegerHash::set(std::u16string_view key, std::int32_t value)
{
    int slot = slotof(key);
    if (slot < 0)
        slot = addkey(key);
    values_[static_cast<std::size_t>(slot)] = value;
}

void TIntegerHash::clear()
{
    removeall();
}

// Only ever grows: a reused slot below the highest changes neither the storage nor highest_.
void TIntegerHash::setslotcount(int count)
{
    if (count > static_cast<int>(values_.size()))
        values_.resize(static_cast<std::size_t>(count), -1);
    if (count - 1 > highest_)
        highest_ = count - 1;
}

void TIntegerHash::clearvalues()
{
    values_.clear();
    // With -1 as the highest slot, the next key added gets slot 0.
    highest_ = -1;
}

// ---- reader ----

class jsonparser
{
  public:
    explicit jsonparser(std::string_view text) : t_(text) {}

    // Empty or blank text gives null and no error. Otherwise the text must be one list or object:
    // a bare value such as 12 is refused, and so is anything but blanks after the closing bracket.
    std::unique_ptr<TJSONarray> top()
    {
        if (t_.empty())
            return nullptr;
        std::unique_ptr<TJSONarray> result = container();
        if (!result)
            return nullptr;
        skipws();
        if (!atend())
            unexpected();
        return result;
    }

  private:
    // The parser does not copy the text, which therefore has to outlive it.
    std::string_view t_;
    // The next byte to read, counted from 0. Positions in the messages of failat and unexpected
    // count the same way.
    std::size_t p_ = 0;
    // Lowered only when a container ends normally. An exception leaves it raised, which does no
    // harm because parsing stops there.
    int depth_ = 0;

    bool atend() const { return p_ >= t_.size(); }

    void skipws()
    {
        while (p_ < t_.size() && (t_[p_] == ' ' || t_[p_] == '\t' || t_[p_] == '\n' || t_[p_] == '\r'))
            ++p_;
    }

    [[noreturn]] static void fail(const std::string &message) { throw TJSONError(message); }

    [[noreturn]] static void failat(const char *what, std::size_t pos)
    {
        fail(std::string(what) + " at position " + std::to_string(pos));
    }

    [[noreturn]] void unexpected()
    {
        fail("Unexpected character at position " + std::to_string(p_) + " - " +
             std::string(t_.substr(p_, 20)));
    }

    // The closing quote of a string whose content starts at i, or npos.
    std::size_t closingquote(std::size_t i) const
    {
        while (i < t_.size()) {
            // Steps over the escaped character as well, so an escaped quote does not end the
            // string. This may carry i past the end, which the loop condition catches.
            if (t_[i] == '\\')
                i += 2;
            else if (t_[i] == '"')
                return i;
            else
                ++i;
        }
        return std::string_view::npos;
    }

    static std::u16string unescape(std::string_view raw)
    {
        std::u16string out;
        out.reserve(raw.size());
        auto inraw = [raw](const char *what, std::size_t i) {
            return std::string(what) + " at position " + std::to_string(i + 1) + " in \"" + std::string(raw) +
                   "\"";
        };
        for (std::size_t i = 0; i < raw.size(); ++i) {
            unsigned char c = static_cast<unsigned char>(raw[i]);
            if (c < 32)
                fail("Control character (" + std::to_string(c) + ") encountered at position " +
                     std::to_string(i + 1) + " in " + std::string(raw));
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            if (++i >= raw.size())
                fail(inraw("Unrecognized escape sequence", i));
            switch (raw[i]) {
            case '"':
            case '/':
            case '\\':
                out.push_back(static_cast<unsigned char>(raw[i]));
                break;
            case 'b':
                out.push_back(8);
                break;
            case 'f':
                out.push_back(12);
                break;
            case 'n':
                out.push_back(10);
                break;
            case 'r':
                out.push_back(13);
                break;
            case 't':
                out.push_back(9);
                break;
            case 'u': {
                // i stands on the 'u', so this counts the characters left behind it.
                if (raw.size() - i - 1 < 4)
                    fail(inraw("Invalid UNICODE escape sequence", i));
                unsigned unit = 0;
                for (std::size_t k = i + 1; k <= i + 4; ++k) {
                    char h = raw[k];
                    int d = h >= '0' && h <= '9'   ? h - '0'
                            : h >= 'a' && h <= 'f' ? h - 'a' + 10
                            : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                                   : -1;
                    if (d < 0)
                        fail(inraw("Invalid UNICODE escape sequence", i));
                    // Each digit shifts the earlier ones up by four bits: for 0416 the unit grows
                    // through 0x0, 0x4, 0x41 and 0x416.
                    unit = unit << 4 | unsigned(d);
                }
                out.push_back(static_cast<char16_t>(unit));
                // Leaves i on the last digit; the loop's own increment then moves to the character
                // after the escape.
                i += 4;
                break;
            }
            default:
                fail(inraw("Unrecognized escape sequence", i));
            }
        }
        return out;
    }

    // The string whose opening quote is at the position.
    std::u16string quoted()
    {
        std::size_t start = p_ + 1;
        std::size_t close = closingquote(start);
        if (close == std::string_view::npos)
            failat("Unterminated string", start);
        p_ = close + 1;
        return unescape(t_.substr(start, close - start));
    }

    // A list or an object, nothing at the end of the text.
    std::unique_ptr<TJSONarray> container()
    {
        skipws();
        if (atend())
            return nullptr;
        if (t_[p_] == '[')
            return list();
        if (t_[p_] == '{')
            return object();
        unexpected();
    }

    void enter()
    {
        // Level 512 is still accepted and level 513 fails. list and object both pass through here
        // before they recurse.
        if (++depth_ > maxdepth)
            failat("Nesting too deep", p_);
    }

    // The loop of lists and objects: separators, the end, and one element or
    // member at a time through the given step.
    template <class Step> void elements(char closing, Step step)
    {
        // Steps over the opening bracket that the caller has only looked at.
        ++p_;
        // element tells that a value was read since the last comma, comma that a comma still waits
        // for its value. So "[,1]" fails at the comma, "[1,]" fails at the bracket, and "[]"
        // passes because both are still false.
        bool element = false, comma = false;
        for (;;) {
            skipws();
            if (atend())
                fail("Missing closing bracket for array");
            char c = t_[p_];
            if (c == ',') {
                if (!element)
                    failat("Empty element", p_);
                ++p_;
                element = false;
                comma = true;
            } else if (c == closing) {
                if (comma)
                    failat("Empty element", p_);
                ++p_;
                return;
            } else {
                // The step must consume text or throw; one that did neither would keep this loop
                // running forever.
                step();
                element = true;
                comma = false;
            }
        }
    }

    // value gives nothing at the end of the text or for a misspelt word such as tru. Turning that
    // into an error here means the containers never receive a null node.
    std::unique_ptr<TJSONbase> element()
    {
        std::unique_ptr<TJSONbase> v = value();
        if (!v)
            failat("Empty element", p_);
        return v;
    }

    std::unique_ptr<TJSONarray> list()
    {
        enter();
        auto l = std::make_unique<TJSONlist>();
        elements(']', [&] { l->append(element()); });
        --depth_;
        return l;
    }

    std::unique_ptr<TJSONarray> object()
    {
        enter();
        auto o = std::make_unique<TJSONobject>();
        elements('}', [&] {
            if (t_[p_] != '"')
                failat("Unquoted property name", p_);
            // The closing quote directly follows the opening one. An empty name is refused here
            // because GetField and SetField do not accept one either.
            if (closingquote(p_ + 1) == p_ + 1)
                failat("Empty property name", p_ + 1);
            std::u16string name = quoted();
            skipws();
            if (atend() || t_[p_] != ':')
                failat("Missing property name/value delimiter (:)", p_);
            ++p_;
            skipws();
            // Catches texts such as {"a":} and {"a":,"b":1} before value reports them with the
            // less exact message about an unexpected character.
            if (!atend() && (t_[p_] == ',' || t_[p_] == '}'))
                failat("Missing property value", p_);
            o->append(name, element());
        });
        --depth_;
        return o;
    }

    std::unique_ptr<TJSONbase> value()
    {
        skipws();
        if (atend())
            return nullptr;
        char c = t_[p_];
        if (c == '"') {
            auto node = std::make_unique<TJSONbase>();
            // Set directly, so that the string is moved in; SetValue would copy it. The kind on
            // the next line then has to be set by hand.
            node->value_ = quoted();
            node->kind_ = jsstring;
            return node;
        }
        if (c == '-' || (c >= '0' && c <= '9'))
            return number();
        switch (c) {
        case 't':
        case 'T':
            return literal("true", TJSONvalue(true));
        case 'f':
        case 'F':
            return literal("false", TJSONvalue(false));
        case 'n':
        case 'N':
            return literal("null", TJSONvalue());
        }
        return container();
    }

    // Nothing, with the position kept, when the word does not match.
    std::unique_ptr<TJSONbase> literal(std::string_view word, const TJSONvalue &v)
    {
        if (t_.size() - p_ < word.size())
            return nullptr;
        // Setting bit 0x20 turns an ASCII capital into its small letter, so 'T' (0x54) matches 't'
        // (0x74) and TRUE reads like true.
        for (std::size_t k = 0; k < word.size(); ++k)
            if ((t_[p_ + k] | 0x20) != word[k])
                return nullptr;
        p_ += word.size();
        auto node = std::make_unique<TJSONbase>();
        node->SetValue(v);
        return node;
    }

    // Tests the bound itself, so number may ask about a position at the end of the text.
    bool digitat(std::size_t i) const { return i < t_.size() && t_[i] >= '0' && t_[i] <= '9'; }

    // A fraction or an exponent makes the value a float: 12 is stored as an integer, while 12.0
    // and 12e1 are floats.
    std::unique_ptr<TJSONbase> number()
    {
        // Takes the minus sign or the first digit without a further test. A lone minus leaves no
        // digits, and toint then refuses it.
        std::size_t start = p_++;
        bool isfloat = false;
        while (digitat(p_))
            ++p_;
        if (p_ < t_.size() && t_[p_] == '.') {
            ++p_;
            if (!digitat(p_))
                failat("Missing fractional part of a floating-point number", start);
            while (digitat(p_))
                ++p_;
            isfloat = true;
        }
        if (p_ < t_.size() && (t_[p_] == 'e' || t_[p_] == 'E')) {
            ++p_;
            if (p_ < t_.size() && (t_[p_] == '+' || t_[p_] == '-'))
                ++p_;
            if (!digitat(p_))
                failat("Exponent of the number is not integer", start);
            while (digitat(p_))
                ++p_;
            isfloat = true;
        }
        std::string text(t_.substr(start, p_ - start));
        auto node = std::make_unique<TJSONbase>();
        if (isfloat)
            node->SetValue(tofloat(text));
        else
            node->SetValue(toint(text));
        return node;
    }

    // The whole text must convert and fit 64 bits. 9223372036854775808, one above the largest
    // value, throws instead of becoming a float.
    static std::int64_t toint(const std::string &text)
    {
        std::int64_t v = 0;
        auto r = std::from_chars(text.data(), text.data() + text.size(), v);
        if (r.ec != std::errc() || r.ptr != text.data() + text.size())
            throw tconverterror("'" + text + "' is not a valid integer value");
        return v;
    }

    static double tofloat(const std::string &text)
    {
        // The program's locale may use a decimal comma; numbers here never do.
        static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
        char *end = nullptr;
        double v = strtod_l(text.c_str(), &end, c);
        // A number beyond the range of a double, such as 1e999, comes back from strtod_l as
        // infinity and is refused.
        if (end != text.c_str() + text.size() || std::isinf(v))
            throw tconverterror("'" + text + "' is not a valid floating point value");
        return v;
    }
};

// Each byte is taken as one character, so UTF-8 has to be converted first, as ParseStream does.
// The caller owns the tree, or gets null for blank text.
std::unique_ptr<TJSONarray> ParseText(std::string_view text)
{
    return jsonparser(text).top();
}

std::unique_ptr<TJSONarray> ParseStream(std::istream &in)
{
    // Reads the stream to its end. The extra parentheses around the first iterator keep the line
    // from being taken for a function declaration.
    std::string utf8((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Positions in error messages refer to the converted text and can differ from those in the
    // stream, where one character may take several bytes.
    return ParseText(cp1251::fromutf8(utf8));
}

std::string IntToText64(std::int64_t value)
{
    // The longest value, -9223372036854775808, takes 20 characters. to_chars writes no terminator,
    // so the string is built from the two pointers.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

std::u16string jsonwiden(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (char c : text)
        out.push_back(static_cast<unsigned char>(c));
    return out;
}

// Units up to 0xFF are taken as bytes already, which undoes jsonwiden exactly. Larger ones go
// through the cp1251 table, so 0x0430 becomes 0xE0, and a character without a place there becomes
// a question mark.
std::string jsonnarrow(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char16_t c : text) {
        int b = c <= 0xFF ? int(c) : cp1251::fromunicode(c);
        out.push_back(b < 0 ? '?' : static_cast<char>(b));
    }
    return out;
}
