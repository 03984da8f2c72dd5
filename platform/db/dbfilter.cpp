/*
 * Turns a filter text into a tree of nodes and decides, record by record, whether a table lets
 * that record through. The parser descends by precedence, OR over AND over NOT over a single
 * comparison, and it checks field names and normalizes literals on the way, so that evaluation has
 * little left to interpret. Setting a filter, a callback or the switch stores it in the table and
 * may move the table to its first record. accepted() then asks the deletion mark, the range, the
 * tree and the callback, in that order.
 */
#include "platform/db/dbf.h"
#include "platform/db/dbfdetail.h"

#include <cctype>
#include <cstring>
#include <functional>

namespace db
{

using namespace detail;

// ---- filters

namespace
{

class FilterParser
{
  public:
    FilterParser(const Table &table, std::string_view text) : table_(table), text_(text) {}

    std::unique_ptr<Table::Node> parse()
    {
        // The whole text has to be used up: in "A = 1 B" the B is left over and makes the
        // expression bad.
        auto n = orexpr();
        skip();
        if (at_ != text_.size())
            bad();
        return n;
    }

  private:
    using Node = Table::Node;

    [[noreturn]] void bad() const
    {
        fail(Error::Code::index, "Bad filter expression \"" + std::string(text_) + "\"");
    }
    void skip()
    {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t'))
            ++at_;
    }
    static bool wordchar(char c)
    {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' ||
               static_cast<unsigned char>(c) >= 0x80;
    }
    std::string word()
    {
        skip();
        size_t start = at_;
        while (at_ < text_.size() && wordchar(text_[at_]))
            ++at_;
        return std::string(text_.substr(start, at_ - start));
    }
    // Reads a whole word before comparing, so ORDERS is not taken for OR. A miss puts the position
    // back for the next attempt; k must be given in upper case.
    bool keyword(std::string_view k)
    {
        size_t save = at_;
        if (upper(word()) == k)
            return true;
        at_ = save;
        return false;
    }
    bool symbol(char c)
    {
        skip();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    std::unique_ptr<Node> join(Node::Kind kind, std::unique_ptr<Node> a, std::unique_ptr<Node> b)
    {
        auto n = std::make_unique<Node>();
        n->kind = kind;
        n->a = std::move(a);
        n->b = std::move(b);
        return n;
    }
    // Each further OR takes the tree built so far as its left branch: a OR b OR c becomes (a OR b)
    // OR c.
    std::unique_ptr<Node> orexpr()
    {
        auto n = andexpr();
        while (keyword("OR"))
            n = join(Node::Kind::orop, std::move(n), andexpr());
        return n;
    }
    std::unique_ptr<Node> andexpr()
    {
        auto n = notexpr();
        while (keyword("AND"))
            n = join(Node::Kind::andop, std::move(n), notexpr());
        return n;
    }
    // NOT takes the nearest operand only: NOT A = 1 AND B = 2 reads as (NOT A = 1) AND B = 2.
    std::unique_ptr<Node> notexpr()
    {
        if (keyword("NOT"))
            return join(Node::Kind::notop, notexpr(), nullptr);
        if (symbol('(')) {
            auto n = orexpr();
            if (!symbol(')'))
                bad();
            return n;
        }
        return comparison();
    }
    std::unique_ptr<Node> comparison()
    {
        auto n = std::make_unique<Node>();
        n->field = table_.findfield(word());
        if (n->field < 0)
            bad();
        const Field &f = table_.fields()[size_t(n->field)];
        skip();
        // The two-character operators stand first, or <= would be taken for < with the = left
        // over.
        static constexpr std::string_view ops[] = {"<>", "<=", ">=", "=", "<", ">"};
        for (std::string_view op : ops)
            if (text_.substr(at_, op.size()) == op) {
                n->op = std::string(op);
                at_ += op.size();
                break;
            }
        if (n->op.empty()) {
            if (f.type != FieldType::Logical)
                bad();
            n->kind = Node::Kind::truth;
            return n;
        }
        skip();
        if (at_ < text_.size() && (text_[at_] == '\'' || text_[at_] == '"')) {
            // The literal ends at the next quote of the same kind, so a value holding one kind has
            // to stand in the other.
            char q = text_[at_++];
            size_t end = text_.find(q, at_);
            if (end == std::string_view::npos)
                bad();
            n->text = std::string(text_.substr(at_, end - at_));
            at_ = end + 1;
        } else {
            // Unquoted, 12.5 and -3 are read whole, but a star is not, so a prefix such as 'AB*'
            // needs its quotes.
            size_t start = at_;
            while (at_ < text_.size() &&
                   (wordchar(text_[at_]) || text_[at_] == '.' || text_[at_] == '-' || text_[at_] == '+'))
                ++at_;
            n->text = std::string(text_.substr(start, at_ - start));
            if (n->text.empty())
                bad();
        }
        if (f.type == FieldType::Logical) {
            std::string u = upper(n->text);
            if (u != "TRUE" && u != "FALSE" && u != "T" && u != "F")
                bad();
            n->text = u.substr(0, 1);
            if (n->op != "=" && n->op != "<>")
                bad();
        } else if (f.type == FieldType::Date && n->text.size() == 10 && n->text[2] == '.' &&
                   n->text[5] == '.') {
            // 05.03.2024 becomes 20240305, whose byte order is also the order of the dates.
            n->text = n->text.substr(6, 4) + n->text.substr(3, 2) + n->text.substr(0, 2);
        } else if (isnumeric(f.type)) {
            // An empty quoted literal passes here and stands for a blank number in accepted().
            double v = 0;
            if (!n->text.empty() && !parsenumber(n->text, v))
                bad();
        }
        if (f.type == FieldType::Character && !n->text.empty() && n->text.back() == '*') {
            n->text.pop_back();
            n->prefix = true;
        }
        return n;
    }

    const Table &table_;
    std::string_view text_;
    size_t at_ = 0;
};

bool ordered(int c, const std::string &op)
{
    if (op == "=")
        return c == 0;
    if (op == "<>")
        return c != 0;
    if (op == "<")
        return c < 0;
    if (op == ">")
        return c > 0;
    if (op == "<=")
        return c <= 0;
    return c >= 0;
}

} // namespace

void Table::setfilter(std::string_view expression)
{
    // The new tree is parsed before filter_ changes, so a bad expression throws and leaves the old
    // filter in place.
    filter_ = trim(expression).empty() ? nullptr : FilterParser(*this, expression).parse();
    if (filtered_)
        first();
}

void Table::setfiltercallback(std::function<bool(const Table &)> accept)
{
    callback_ = std::move(accept);
    if (filtered_)
        first();
}

void Table::setfiltered(bool on)
{
    filtered_ = on;
    first();
}

bool Table::accepted(uint32_t r) const
{
    // The first byte of a record is its deletion mark. Deleted records and those out of range are
    // refused even with filtering off.
    if (record(r)[0] == '*' || !inrange(r))
        return false;
    if (!filtered_)
        return true;
    std::function<bool(const Node &)> eval = [&](const Node &n) -> bool {
        switch (n.kind) {
        case Node::Kind::andop:
            return eval(*n.a) && eval(*n.b);
        case Node::Kind::orop:
            return eval(*n.a) || eval(*n.b);
        case Node::Kind::notop:
            return !eval(*n.a);
        case Node::Kind::truth: {
            std::string_view raw = rawfield(r, n.field);
            // strchr also finds the terminating zero of its list, hence the separate test for a
            // zero byte.
            return !raw.empty() && std::strchr("TtYy", raw[0]) && raw[0] != '\0';
        }
        case Node::Kind::compare:
            break;
        }
        const Field &f = fields_[size_t(n.field)];
        std::string_view raw = rawfield(r, n.field);
        if (isnumeric(f.type)) {
            double a = 0, b = 0;
            // A field that does not parse as a number counts as blank. Blank equals blank; blank
            // on one side only gives 1, so = fails and <> holds.
            bool has = parsenumber(raw, a);
            if (!has || n.text.empty())
                return ordered(has == !n.text.empty() ? 0 : 1, n.op);
            parsenumber(n.text, b);
            return ordered(a < b ? -1 : a > b ? 1 : 0, n.op);
        }
        if (f.type == FieldType::Logical) {
            char c = char(cp1251::toupper(static_cast<unsigned char>(raw[0])));
            bool value = c == 'T' || c == 'Y';
            return ordered(value == (n.text == "T") ? 0 : 1, n.op);
        }
        std::string_view value = f.type == FieldType::Character ? trimright(raw) : trim(raw);
        // The value is cut to the length of the prefix: ABCD cut to AB equals AB, while a value
        // shorter than the prefix stays unequal.
        if (n.prefix && (n.op == "=" || n.op == "<>"))
            return ordered(value.substr(0, n.text.size()) == n.text ? 0 : 1, n.op);
        return ordered(comparebytes(value, n.text), n.op);
    };
    if (filter_ && !eval(*filter_))
        return false;
    if (callback_) {
        // probe_ names the record under test while the callback looks at this table, and goes back
        // to none once it returns.
        probe_ = r;
        bool ok = callback_(*this);
        probe_ = none;
        return ok;
    }
    return true;
}

} // namespace db
