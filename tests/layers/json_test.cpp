/*
 * Checks the JSON reader, the tree it builds, the writer and the hash behind name lookup, mostly
 * through tables of input and expected text. Text goes through ParseText or ParseStream into a
 * tree owned by a unique_ptr, and Text() writes it back, so one comparison covers reader and
 * writer together. The tree holds UTF-16 code units while byte text is Windows-1251, and many
 * cases guard the border between the two. Other tests edit nodes directly and check ownership,
 * parent links and the exact error messages. The tests share no state; each builds its own trees.
 */
#include "layers/json.h"

#include "foundation/cp1251.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// Blank input gives a null tree rather than an error, and the marker returned for it cannot be
// mistaken for written JSON, which starts with a bracket here. A parse error is not caught, so it
// fails the calling test.
std::string roundtrip(std::string_view text)
{
    std::unique_ptr<TJSONarray> top = ParseText(text);
    return top ? top->Text() : std::string("<nothing>");
}

// Catches TJSONError only; another exception type passes through to the test. A tree that does get
// built is dropped at once.
std::string parseerror(std::string_view text)
{
    try {
        ParseText(text);
    } catch (const TJSONError &e) {
        return e.what();
    }
    return "<no error>";
}

struct textcase {
    const char *in;
    std::string out;
};

// The writer's form of what the reader took, byte for byte.
TEST(JsonText, WritesWhatItReads)
{
    const std::string e0(1, '\xE0');
    // A number with a fraction or an exponent is kept as a double and written with ten decimals,
    // so 1E2 comes back as 100.0000000000. Without either it is a 64-bit integer, which is why 007
    // becomes 7 and -0 becomes 0.
    const std::vector<textcase> cases = {
        {"", "<nothing>"},
        {" \t\r\n ", "<nothing>"},
        {"[]", "[]"},
        {"{}", "{}"},
        {" \t\r\n[ ]\r\n", "[]"},
        {"[ 1 , 2 ]", "[1,2]"},
        // no comma needed between elements or members
        {"[1 2]", "[1,2]"},
        {"[12-3]", "[12,-3]"},
        {"{\"a\":1 \"b\":2}", "{\"a\":1,\"b\":2}"},
        {"{ \"a\" : 1 ,\n\"b\"\t:\t[ ] }", "{\"a\":1,\"b\":[]}"},
        // literals in any case
        {"[TRUE,False,nUlL]", "[true,false,null]"},
        {"{\"t\":true,\"f\":false,\"n\":null}", "{\"t\":true,\"f\":false,\"n\":null}"},
        // numbers
        {"[-0]", "[0]"},
        {"[007]", "[7]"},
        {"[1E2]", "[100.0000000000]"},
        {"[1e+2,1e-2]", "[100.0000000000,0.0100000000]"},
        {"[0.1]", "[0.1000000000]"},
        {"[1.5,-2.5e-3]", "[1.5000000000,-0.0025000000]"},
        {"[-.5]", "[-0.5000000000]"},
        {"[123456789.25]", "[123456789.2500000000]"},
        {"[-9223372036854775808,9223372036854775807]", "[-9223372036854775808,9223372036854775807]"},
        // strings
        {"[\"\"]", "[\"\"]"},
        {"[\"\\u0416\"]", "[\"\\u0416\"]"},
        {"[\"\\u04a5\"]", "[\"\\u04A5\"]"},
        {"[\"\\u0100\\uFFFF\"]", "[\"\\u0100\\uFFFF\"]"},
        {"[\"\xE0\"]", "[\"" + e0 + "\"]"},
        {"[\"\\u00e0\"]", "[\"" + e0 + "\"]"},
        {"[\"a\\tb\\nc\"]", "[\"a\\tb\\nc\"]"},
        {"[\"\\b\\f\\r\"]", "[\"\\b\\f\\r\"]"},
        {"[\"/\\/\\\\\\\"\"]", "[\"\\/\\/\\\\\\\"\"]"},
        {"[\"\\u0000\\u0001\\u001f\\u0020\\u007F\"]", "[\"\\u0000\\u0001\\u001F \x7F\"]"},
        {"[\"a]b,c}\"]", "[\"a]b,c}\"]"},
        // nesting
        {"[[],[[]],{}]", "[[],[[]],{}]"},
        {"{\"a\":[1,{\"b\":null}],\"c\":{}}", "{\"a\":[1,{\"b\":null}],\"c\":{}}"},
        // a name given twice keeps both members
        {"{\"a\":1,\"a\":2}", "{\"a\":1,\"a\":2}"},
        {"{\"a\\u0416\\/\":1}", "{\"a\\u0416\\/\":1}"},
    };
    for (const textcase &c : cases)
        EXPECT_EQ(roundtrip(c.in), c.out) << c.in;
}

TEST(JsonText, WindowsTextComesBackByteForByte)
{
    // The writer escapes code units above 0xFF, so this text returns unchanged only if each
    // Windows-1251 byte was kept as a code unit below 0x100.
    std::string text = "{\"" + std::string("име"_w) + "\":\"" + std::string("Натура 2000 „Рила“"_w) + "\"}";
    std::unique_ptr<TJSONarray> top = ParseText(text);
    ASSERT_TRUE(top);
    EXPECT_EQ(top->Text(), text);
    EXPECT_EQ(jsonnarrow(top->NameOf(0)), "име"_w);
    // Each byte is the code unit of its own value, not its Unicode letter.
    EXPECT_EQ(top->NameOf(0)[0], char16_t(0xE8));
    // The lookup key must be widened from Windows-1251 bytes too. A plain u"" literal would hold
    // the real Unicode letters, U+0438 first, and would not match the stored 0x00E8.
    EXPECT_EQ(std::get<std::u16string>(top->GetField(jsonwiden("име"_w))->GetValue()),
              jsonwiden("Натура 2000 „Рила“"_w));
}

TEST(JsonText, OutputOfMoreThanOneBuffer)
{
    // Builds 16593 bytes from integers of one to eight digits. The changing widths move the places
    // where numbers meet a buffer's end, and a byte lost or doubled there would break the
    // comparison.
    std::string text = "[";
    for (int i = 0; i < 2000; ++i)
        text += (i ? "," : "") + std::to_string(i * 7919);
    text += "]";
    EXPECT_EQ(roundtrip(text), text);
}

// Each failure with its text and position; the partial tree is freed (the
// sanitizer's leak check watches).
TEST(JsonErrors, MessagesAndPositions)
{
    // Most positions are zero-based offsets into the input: in [1,,2] the second comma is at 3. An
    // unterminated string is reported just past its opening quote and a malformed number at its
    // first character. Escape and control character errors count from the start of their own
    // string instead, so the byte 01 at offset 13 of the nested case is reported at position 1.
    // The quoted rest of the input is cut to 20 characters.
    const std::vector<textcase> cases = {
        {"[1,2", "Missing closing bracket for array"},
        {"[1,2 \n ", "Missing closing bracket for array"},
        {"{\"a\":1", "Missing closing bracket for array"},
        {"[[1]", "Missing closing bracket for array"},
        {"[", "Missing closing bracket for array"},
        {"[,1]", "Empty element at position 1"},
        {"[1,,2]", "Empty element at position 3"},
        {"[1, ]", "Empty element at position 4"},
        {"{,}", "Empty element at position 1"},
        {"{\"a\":1,}", "Empty element at position 7"},
        {"{\"a\":", "Empty element at position 5"},
        // a literal is taken without looking at what follows it
        {"[truex]", "Unexpected character at position 5 - x]"},
        {"[trux]", "Empty element at position 1"},
        {"[ fals]", "Empty element at position 2"},
        {"[tr", "Empty element at position 1"},
        {"[x]", "Unexpected character at position 1 - x]"},
        {"[+1]", "Unexpected character at position 1 - +1]"},
        {"1", "Unexpected character at position 0 - 1"},
        {"  true", "Unexpected character at position 2 - true"},
        {"\"s\"", "Unexpected character at position 0 - \"s\""},
        {"[] x", "Unexpected character at position 3 - x"},
        {"[]]", "Unexpected character at position 2 - ]"},
        {"{\"a\":1}{", "Unexpected character at position 7 - {"},
        {"abcdefghijklmnopqrstuvwxyz", "Unexpected character at position 0 - abcdefghijklmnopqrst"},
        {"[1.e5]", "Missing fractional part of a floating-point number at position 1"},
        {"[ -1.]", "Missing fractional part of a floating-point number at position 2"},
        {"[1e]", "Exponent of the number is not integer at position 1"},
        {"[0, 1e+]", "Exponent of the number is not integer at position 4"},
        {"[1.5E-x]", "Exponent of the number is not integer at position 1"},
        {"[\"abc", "Unterminated string at position 2"},
        {"[\"ab\\\"]", "Unterminated string at position 2"},
        {"[\"ab\\", "Unterminated string at position 2"},
        {"{1:2}", "Unquoted property name at position 1"},
        {"{ a:1}", "Unquoted property name at position 2"},
        {"{\"\":1}", "Empty property name at position 2"},
        {"{\"a", "Unterminated string at position 2"},
        {"{\"a\" 1}", "Missing property name/value delimiter (:) at position 5"},
        {"{\"a\"", "Missing property name/value delimiter (:) at position 4"},
        {"{\"a\":}", "Missing property value at position 5"},
        {"{\"a\": ,\"b\":1}", "Missing property value at position 6"},
        {"[\"a\\u12\"]", "Invalid UNICODE escape sequence at position 3 in \"a\\u12\""},
        {"[\"\\u12G4\"]", "Invalid UNICODE escape sequence at position 2 in \"\\u12G4\""},
        {"[\"a\\x\"]", "Unrecognized escape sequence at position 3 in \"a\\x\""},
        {"[\"\\U0041\"]", "Unrecognized escape sequence at position 2 in \"\\U0041\""},
        {"{\"a\\q\":1}", "Unrecognized escape sequence at position 3 in \"a\\q\""},
        {"[\"a\tb\"]", "Control character (9) encountered at position 2 in a\tb"},
        {"[1,[2,{\"a\":[\"\x01\"]}]]", "Control character (1) encountered at position 1 in \x01"},
    };
    for (const textcase &c : cases)
        EXPECT_EQ(parseerror(c.in), c.out) << c.in;
}

TEST(JsonErrors, NumberTextsTheConversionRefuses)
{
    // These have the outline of a number but no value that fits: digits are missing,
    // 9223372036854775808 is one above the largest 64-bit integer, and 1e400 exceeds a double. The
    // failure comes as tconverterror, so the type is checked and not a JSON message.
    for (const char *text : {"[-]", "[-,1]", "[9223372036854775808]", "[-e5]", "[1e400]"}) {
        EXPECT_THROW(ParseText(text), tconverterror) << text;
    }
    // Below the range of a double is zero, not a failure.
    EXPECT_EQ(roundtrip("[1e-400]"), "[0.0000000000]");
}

TEST(JsonErrors, NestingIsBoundedNotACrash)
{
    std::string ok = std::string(500, '[') + std::string(500, ']');
    EXPECT_EQ(roundtrip(ok), ok);
    // With 513 brackets the last one stands at offset 512 and is the one refused, so 512 levels
    // are allowed.
    EXPECT_EQ(parseerror(std::string(513, '[')), "Nesting too deep at position 512");
    // The same position as for 513 brackets shows that reading stops at the limit, however much
    // deeper the input goes.
    EXPECT_EQ(parseerror(std::string(200000, '[')), "Nesting too deep at position 512");
    std::string objects;
    for (int i = 0; i < 1000; ++i)
        objects += "{\"a\":";
    // Objects count against the same limit. Each level takes five characters, so the 513th brace
    // stands at 512 * 5 = 2560.
    EXPECT_EQ(parseerror(objects), "Nesting too deep at position " + std::to_string(512 * 5));
}

TEST(JsonTree, KindsValuesAndParents)
{
    std::unique_ptr<TJSONarray> top = ParseText("[null,true,-7,1.5,\"s\",[],{}]");
    ASSERT_TRUE(top);
    EXPECT_EQ(top->Kind(), jslist);
    ASSERT_EQ(top->Count(), 7);
    // The elements are listed in the order of the kind constants, from null as 0 to object as 6,
    // so the index doubles as the expected kind. Reordering either one breaks this loop.
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(top->GetChild(i)->Kind(), i);
        EXPECT_EQ(top->GetChild(i)->Parent(), top.get());
    }
    EXPECT_EQ(top->Parent(), nullptr);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(top->GetChild(0)->GetValue()));
    EXPECT_EQ(std::get<bool>(top->GetChild(1)->GetValue()), true);
    EXPECT_EQ(std::get<std::int64_t>(top->GetChild(2)->GetValue()), -7);
    EXPECT_EQ(std::get<double>(top->GetChild(3)->GetValue()), 1.5);
    EXPECT_EQ(std::get<std::u16string>(top->GetChild(4)->GetValue()), u"s");
    // Reading outside the range gives null, while SetChild with such an index throws.
    EXPECT_EQ(top->GetChild(7), nullptr);
    EXPECT_EQ(top->GetChild(-1), nullptr);

    std::unique_ptr<TJSONarray> obj = ParseText("{\"a\":{\"b\":1}}");
    TJSONbase *a = obj->GetField(u"a");
    EXPECT_EQ(a->Parent(), obj.get());
    EXPECT_EQ(a->GetField(u"b")->Parent(), a);
}

TEST(JsonTree, FailuresOfNodesThatCannotDoIt)
{
    const std::string notarray = "TJSONbase is not an array and does not support indexes";
    const std::string listnames = "TJSONlist use only Integer indexes - not String";
    const std::string novalue = "TJSONlist does not have a value by itself - it is an indexed array";
    // Runs one operation and returns the text of its TJSONError, or a marker that matches none of
    // the expected messages when nothing is thrown.
    auto message = [](auto &&op) -> std::string {
        try {
            op();
        } catch (const TJSONError &e) {
            return e.what();
        }
        return "<no error>";
    };
    TJSONbase scalar;
    EXPECT_EQ(message([&] { scalar.GetChild(0); }), notarray);
    EXPECT_EQ(message([&] { scalar.SetChild(0, std::make_unique<TJSONbase>()); }), notarray);
    EXPECT_EQ(message([&] { scalar.GetField(u"a"); }), notarray);
    EXPECT_EQ(message([&] { scalar.SetField(u"a", nullptr); }), notarray);
    EXPECT_EQ(message([&] { scalar.NameOf(0); }), notarray);
    EXPECT_EQ(message([&] { scalar.Count(); }), "TJSONbase is not an array and does not have Count property");

    std::unique_ptr<TJSONarray> list = ParseText("[1,2]");
    EXPECT_EQ(message([&] { list->GetField(u"a"); }), listnames);
    EXPECT_EQ(message([&] { list->SetField(u"a", std::make_unique<TJSONbase>()); }), listnames);
    EXPECT_EQ(message([&] { list->NameOf(0); }), listnames);
    EXPECT_EQ(message([&] { list->GetValue(); }), novalue);
    EXPECT_EQ(message([&] { list->SetValue(std::int64_t(1)); }), novalue);
    // Index 2 equals the count, so SetChild can only replace an element and never append one. The
    // second number in the message is the count.
    EXPECT_EQ(message([&] { list->SetChild(2, std::make_unique<TJSONbase>()); }),
              "Index (2) is outside the array (2)");
    EXPECT_EQ(message([&] { list->SetChild(-1, nullptr); }), "Index (-1) is outside the array (2)");
    // An empty list answers a name lookup with nothing.
    EXPECT_EQ(ParseText("[]")->GetField(u"a"), nullptr);

    std::unique_ptr<TJSONarray> obj = ParseText("{\"a\":1}");
    EXPECT_EQ(message([&] { obj->GetField(u""); }), "Associative arrays do not support empty index");
    EXPECT_EQ(message([&] { obj->SetField(u"", nullptr); }), "Associative arrays do not support empty index");
    EXPECT_EQ(message([&] { obj->NameOf(1); }), "Index (1) is outside the array (1)");
    // An object refuses a value of its own with the same message as a list, the name TJSONlist
    // included.
    EXPECT_EQ(message([&] { obj->SetValue(std::monostate{}); }), novalue);
}

TEST(JsonTree, MembersByName)
{
    std::unique_ptr<TJSONarray> obj = ParseText("{\"a\":1,\"b\":2,\"a\":3}");
    EXPECT_EQ(obj->Count(), 3);
    EXPECT_EQ(obj->NameOf(2), u"a");
    // Both members named a stay in the list, but the name leads to the later one, at index 2.
    EXPECT_EQ(obj->GetField(u"a"), obj->GetChild(2));
    EXPECT_EQ(obj->GetField(u"A"), nullptr);
    EXPECT_EQ(obj->GetField(u"c"), nullptr);

    // Replacing goes to the indexed (later) member; a new name is appended.
    auto node = std::make_unique<TJSONbase>();
    node->SetValue(u"x");
    obj->SetField(u"a", std::move(node));
    // A null node under a new name is stored as a real element of kind null, with its parent set.
    obj->SetField(u"c", nullptr);
    EXPECT_EQ(obj->Text(), "{\"a\":1,\"b\":2,\"a\":\"x\",\"c\":null}");
    EXPECT_EQ(obj->GetField(u"c")->Parent(), obj.get());

    auto one = std::make_unique<TJSONbase>();
    one->SetValue(true);
    // Replacing by index changes the value only; the member keeps its name. This is also how the
    // earlier of two equal names can be reached.
    obj->SetChild(0, std::move(one));
    EXPECT_EQ(obj->Text(), "{\"a\":true,\"b\":2,\"a\":\"x\",\"c\":null}");

    obj->Clear();
    EXPECT_EQ(obj->Count(), 0);
    // Clear has to empty the name index along with the elements, or b would still lead to a
    // position that no longer exists.
    EXPECT_EQ(obj->GetField(u"b"), nullptr);
    obj->SetField(u"b", nullptr);
    EXPECT_EQ(obj->Text(), "{\"b\":null}");
}

TEST(JsonTree, SetValueTakesTheKindOfTheValue)
{
    struct valuecase {
        TJSONvalue value;
        std::uint8_t kind;
        const char *text;
    };
    const std::vector<valuecase> cases = {
        {std::monostate{}, jsnull, "null"},
        {false, jsboolean, "false"},
        {std::numeric_limits<std::int64_t>::min(), jsinteger, "-9223372036854775808"},
        {1.5f, jsfloat, "1.5000000000"},
        {-1e20, jsfloat, "-100000000000000000000.0000000000"},
        {u"a\"\u0416\u00e0", jsstring, "\"a\\\"\\u0416\xE0\""},
        {static_cast<TJSONbase *>(nullptr), jsnull, "null"},
    };
    // One node takes all the values in turn, so each SetValue must also discard the kind and value
    // before it. The last case, a null pointer, leaves a plain null node.
    TJSONbase node;
    for (const valuecase &c : cases) {
        node.SetValue(c.value);
        EXPECT_EQ(node.Kind(), c.kind) << c.text;
        EXPECT_EQ(node.Text(), c.text);
    }
    EXPECT_EQ(node.Kind(), jsnull);
}

TEST(JsonTree, SetValueHoldsAListOrObject)
{
    TJSONbase node;
    // The raw pointer is released because the node takes ownership in SetValue; the test must not
    // delete it.
    TJSONarray *list = ParseText("[1,\"a\"]").release();
    node.SetValue(static_cast<TJSONbase *>(list));
    EXPECT_EQ(node.Kind(), jslist);
    EXPECT_EQ(node.Text(), "[1,\"a\"]");
    EXPECT_EQ(std::get<TJSONbase *>(node.GetValue()), list);
    // Given the same list again it is kept, not freed.
    node.SetValue(static_cast<TJSONbase *>(list));
    EXPECT_EQ(node.Text(), "[1,\"a\"]");

    // The node now holds another object in place of the list, so the list pointer must not be used
    // from here on.
    node.SetValue(static_cast<TJSONbase *>(new TJSONobject));
    EXPECT_EQ(node.Kind(), jsobject);
    EXPECT_EQ(node.Text(), "{}");

    // A scalar node cannot be held; it stays with the caller and the value stays.
    TJSONbase other;
    try {
        // The refused node lives on the stack. Had the holder taken it, it would later delete
        // memory that was never allocated with new.
        node.SetValue(&other);
        FAIL();
    } catch (const TJSONError &e) {
        EXPECT_STREQ(e.what(), "Only TJSONlist or TJSONobject object can be assigned to TJSONbase");
    }
    EXPECT_EQ(node.Kind(), jsobject);
    node.SetValue(std::int64_t(5));
    EXPECT_EQ(node.Text(), "5");
}

TEST(JsonTree, ForEachWalksInOrderAndStops)
{
    struct seen {
        std::vector<std::u16string> names;
        std::string texts;
        // More than the elements of any list here, so by default the walk runs to its end.
        std::size_t stopafter = 99;
    };
    // The callback captures nothing and gets its state through the data pointer. It records the
    // element before setting stop, so stopafter = 2 still yields both 10 and 20.
    auto collect = [](const std::u16string &name, TJSONbase *elem, void *data, bool &stop) {
        auto *s = static_cast<seen *>(data);
        s->names.push_back(name);
        s->texts += elem->Text();
        stop = s->names.size() >= s->stopafter;
    };
    TJSONforeachproc proc = collect;

    std::unique_ptr<TJSONarray> list = ParseText("[10,20,30]");
    seen a;
    list->ForEach(collect, &a);
    // A list has no names, so the callback receives the index as decimal text.
    EXPECT_EQ(a.names, (std::vector<std::u16string>{u"0", u"1", u"2"}));
    EXPECT_EQ(a.texts, "102030");
    seen b;
    b.stopafter = 2;
    list->ForEachProc(proc, &b);
    EXPECT_EQ(b.texts, "1020");

    std::unique_ptr<TJSONarray> obj = ParseText("{\"x\":1,\"y\":2,\"x\":3}");
    seen c;
    obj->ForEachProc(proc, &c);
    // The walk goes by position and not through the name index, so a repeated name is visited each
    // time it occurs.
    EXPECT_EQ(c.names, (std::vector<std::u16string>{u"x", u"y", u"x"}));
    seen d;
    d.stopafter = 1;
    obj->ForEach(collect, &d);
    EXPECT_EQ(d.texts, "1");

    list->Clear();
    EXPECT_EQ(list->Text(), "[]");
}

TEST(JsonStream, DecodesUtf8FromTheCurrentPosition)
{
    std::istringstream in("garbage{\"име\":\"Ж\\u0416\", \"n\" : [1]}");
    // Skips the seven bytes of garbage; reading starts at the brace and not at the start of the
    // stream.
    in.seekg(7);
    std::unique_ptr<TJSONarray> top = ParseStream(in);
    ASSERT_TRUE(top);
    // The same letter comes back in two forms: the UTF-8 one is converted to its Windows-1251
    // byte, while the escaped one stays code unit 0x0416 and is written as an escape.
    EXPECT_EQ(top->Text(),
              "{\"" + std::string("име"_w) + "\":\"" + std::string("Ж"_w) + "\\u0416\",\"n\":[1]}");

    std::istringstream blank(" \n");
    EXPECT_FALSE(ParseStream(blank));
    std::istringstream broken("{\"a\":");
    EXPECT_THROW(ParseStream(broken), TJSONError);
}

TEST(JsonHash, KeysAndValues)
{
    // The hash of the keys' UTF-16 text, worked by hand.
    EXPECT_EQ(THash::hashof(u""), 0u);
    // Fixed values catch a change of the hash function, which the lookups below would not notice
    // as long as storing and finding agree.
    EXPECT_EQ(THash::hashof(u"a"), 0x00610061u);
    EXPECT_EQ(THash::hashof(u"ab"), 0x00A00061u);
    EXPECT_EQ(THash::hashof(u"abc"), 0x014700C4u);

    // Far more keys than buckets, so that buckets hold many records.
    TIntegerHash h;
    for (int i = 0; i < 1000; ++i)
        h.set(jsonwiden("key" + std::to_string(i)), i * 3);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(h.find(jsonwiden("key" + std::to_string(i))), i * 3);
    // A missing key answers -1, so a stored -1 could not be told from an absent key.
    EXPECT_EQ(h.find(u"key1000"), -1);
    EXPECT_EQ(h.find(u"KEY1"), -1);
    h.set(u"key5", 77);
    EXPECT_EQ(h.find(u"key5"), 77);
    // Replacing key5 must leave other records alone: key6 still holds 6 * 3 = 18.
    EXPECT_EQ(h.find(u"key6"), 18);
    h.clear();
    EXPECT_EQ(h.find(u"key5"), -1);
    h.set(u"key5", 1);
    EXPECT_EQ(h.find(u"key5"), 1);
    // After clear only the key set again is found; the old records do not return with it.
    EXPECT_EQ(h.find(u"key6"), -1);
}

TEST(JsonTexts, IntegersAndCodeUnits)
{
    // The smallest 64-bit value has no positive counterpart, so a conversion that merely negates
    // it would overflow. 2147483648 is the first value past a signed 32-bit integer.
    const std::vector<std::pair<std::int64_t, std::string>> ints = {
        {0, "0"},
        {7, "7"},
        {-1, "-1"},
        {2147483648LL, "2147483648"},
        {std::numeric_limits<std::int64_t>::max(), "9223372036854775807"},
        {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
    };
    for (const auto &[v, text] : ints)
        EXPECT_EQ(IntToText64(v), text);

    EXPECT_EQ(jsonwiden("\xE0z"), std::u16string(u"\u00E0z"));
    // Narrowing accepts both forms: 0x00E0 becomes the byte of its own value, and the real letter
    // U+0416 becomes its Windows-1251 byte C6. A character outside that code page turns into a
    // question mark, so narrowing can lose text.
    EXPECT_EQ(jsonnarrow(u"\u00E0\u0416\u2603"), std::string("\xE0\xC6?"));
}

} // namespace
