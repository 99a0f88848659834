/*
 * Pins down the board file format from both sides, feeding text to read_document and boards to
 * write_document, then comparing values, exact bytes or exact error messages. Most tests build a
 * small JSON text or a Board, pass it one way or round the loop, and check the result against a
 * literal or the starting value. A few call json::append_f32 and json::append_quoted directly to
 * check number and string output alone. The tests share no changing state, so they can run in any
 * order; the golden text is read from disk afresh at each use.
 */
#include "board/document.hpp"

#include "fixture.hpp"
#include "json/reader.hpp"
#include "json/writer.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>

namespace {

using namespace board;

// Opened in binary so that no newline translation can upset the byte-for-byte comparison. A file
// that cannot be opened gives an empty string rather than an error, so the golden test asserts
// that the text is not empty before using it.
std::string golden_text() {
    std::ifstream in(QUILLMERE_SOURCE_DIR "/tests/board/golden.json", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Turns a successful read into the text "<no error>", so a document that should have failed shows
// up as an ordinary string mismatch and error() is not called on a result that holds a board.
std::string read_error(std::string_view doc) {
    auto r = read_document(doc);
    return r ? std::string("<no error>") : r.error();
}

// The smallest document the reader takes, with one extra item fragment spliced in.
std::string with_item(std::string_view item) {
    // The text before the item is 11 characters long, so the fragment starts at column 12. The
    // expected columns in the table below count on this: a 40-character item with no file is
    // reported at column 51, its closing brace. Changing the prefix moves all those columns.
    return std::string(R"({"items": [)") + std::string(item) + R"(], "view": {"offset": [0, 0], "zoom": 1}, "next_id": 5})";
}

// Tests add a key with insert(1, ...), just after the opening brace, which puts the new key at
// column 13 once with_item has wrapped it. The fragment must end with a comma and a space to join
// the keys that follow.
const char* kMinimalItem = R"({"id": 7, "file": "a.png", "pos": [1, 2], "size": [3, 4]})";

// The board read is compared with one built in code before it is written again. A round trip alone
// would miss a reader and a writer that share the same mistake, such as two swapped fields.
TEST(Document, GoldenRoundTripIsByteExact) {
    const std::string golden = golden_text();
    ASSERT_FALSE(golden.empty());
    auto read = read_document(golden);
    ASSERT_TRUE(read) << read.error();
    // A new key in the format needs both the golden file and every_key_board changed together, or
    // this comparison fails.
    EXPECT_EQ(*read, fixture::every_key_board());
    auto written = write_document(*read);
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, golden);
}

// Counts the lines from "id" to "tags" that hold a key of the item itself. Keys written after
// "tags" are outside the count, and the optional ones are checked by name below.
TEST(Document, PlainItemHasFifteenKeysAndNullPin) {
    Board b;
    b.items.push_back(Item{.id = 1, .file = "x.png", .size = {10, 10}});
    auto doc = write_document(b);
    ASSERT_TRUE(doc);
    // Steps back to the newline before "id" and one past it, so that p stands at the start of a
    // line and the indentation can be compared from there.
    const auto start = doc->rfind('\n', doc->find("\"id\"")) + 1;
    const auto end = doc->find("\"tags\"");
    // The loop needs this. With end at npos its condition would hold for every p, and after the
    // last newline find returns npos, which plus one wraps to 0 and starts the text again without
    // end.
    ASSERT_NE(end, std::string::npos);
    int keys = 0;
    // Item keys sit three levels deep at two spaces each, so a key line is six spaces and then a
    // quote. Lines of nested values have another space in seventh place, and closing brackets have
    // no quote there, so neither is counted.
    for (auto p = start; p <= end; p = doc->find("\n", p + 1) + 1)
        if (doc->compare(p, 6, "      ") == 0 && (*doc)[p + 6] == '"') ++keys;
    EXPECT_EQ(keys, 15);
    // An unset pin is still written, as null, while empty saved views, marks and adjustments leave
    // their keys out altogether.
    EXPECT_NE(doc->find("\"pinned\": null"), std::string::npos);
    EXPECT_EQ(doc->find("saved_views"), std::string::npos);
    EXPECT_EQ(doc->find("\"marks\""), std::string::npos);
    EXPECT_EQ(doc->find("\"adjust\""), std::string::npos);
    EXPECT_EQ(doc->back(), '}');
}

TEST(Document, EmptyBoardLayout) {
    auto doc = write_document(Board{});
    ASSERT_TRUE(doc);
    // The literal fixes key order, two-space indentation and the lack of a final newline. Whole
    // floats keep a fraction (1.0) while integers do not (next_id is 0), a filled array takes one
    // line per element, and an empty one stays as [].
    EXPECT_EQ(*doc, R"({
  "items": [],
  "view": {
    "offset": [
      0.0,
      0.0
    ],
    "zoom": 1.0
  },
  "next_id": 0,
  "window": {
    "opacity": 1.0,
    "always_on_top": false
  },
  "watermark": {
    "text": "",
    "position": "BottomRight",
    "opacity": 0.6,
    "perspective_lines": false
  },
  "export_dir": null,
  "watch": null,
  "contact": {
    "columns": 3,
    "paper": "Auto"
  }
})");
}

TEST(Document, MinimalDocumentTakesDefaults) {
    auto b = read_document(R"({"items": [], "view": {"offset": [0, 0], "zoom": 1}, "next_id": 0})");
    ASSERT_TRUE(b) << b.error();
    // Ties the reader's defaults for absent keys to the member defaults of Board; changing one
    // without the other fails here.
    EXPECT_EQ(*b, Board{});
}

TEST(Document, LeadingByteOrderMarkIsSkipped) {
    const std::string bom = "\xEF\xBB\xBF";
    auto b = read_document(bom + golden_text());
    ASSERT_TRUE(b) << b.error();
    EXPECT_EQ(*b, *read_document(golden_text()));
    // Only at the very start, and only once; a lone mark is still an empty document.
    EXPECT_NE(read_error(" " + bom + golden_text()), "<no error>");
    EXPECT_NE(read_error(bom + bom + golden_text()), "<no error>");
    // rfind with position 0 can match only at the start, so this is a prefix test that leaves the
    // column open.
    EXPECT_EQ(read_error(bom).rfind("EOF while parsing a value at line 1", 0), 0u) << read_error(bom);
}

// Accepts forms the writer does not have to produce: structs as arrays, keys in another order,
// unknown keys and missing optional values. Files that use them must go on loading.
TEST(Document, LenientForms) {
    // Item in array form: id, file, position, size; every other field defaulted.
    auto b = read_document(with_item(R"([7, "a.png", [1, 2], [3, 4]])"));
    ASSERT_TRUE(b) << b.error();
    Item expect{.id = 7, .file = "a.png", .pos = {1, 2}, .size = {3, 4}};
    EXPECT_EQ(b->items.at(0), expect);

    // "type" after the payload, note colour defaulted; Image ignores extra keys; zoom 2 is 2.0.
    b = read_document(R"({"next_id": 1, "view": {"zoom": 2, "offset": [0, 0]}, "items": [
        {"id": 1, "file": "", "pos": [0, 0], "size": [1, 1], "kind": {"text": "hi", "type": "Note"}, "group": null},
        {"id": 2, "file": "", "pos": [0, 0], "size": [1, 1], "kind": {"type": "Image", "colors": 5, "x": [1]}},
        {"id": 3, "file": "", "pos": [0, 0], "size": [1, 1], "kind": ["Link", "https://a.b"], "analysis": {"Squint": null}},
        {"id": 4, "file": "", "pos": [0, 0], "size": [1, 1], "unknown": {"deep": [1, {"x": null}]}}],
        "saved_views": {"2": {"offset": [1, 1], "zoom": 1}, "2": {"offset": [5, 5], "zoom": 3}},
        "window": [0.5], "future_key": true})");
    ASSERT_TRUE(b) << b.error();
    EXPECT_EQ(b->view.zoom, 2.0f);
    EXPECT_EQ(b->items[0].kind, Kind(Kind::Note{"hi", 0}));
    EXPECT_FALSE(b->items[0].group.has_value());
    EXPECT_TRUE(b->items[1].kind.is<Kind::Image>());
    // The array form names the variant first and then its fields; the one left off the end becomes
    // an empty string.
    EXPECT_EQ(b->items[2].kind, Kind(Kind::Link{"https://a.b", ""}));
    EXPECT_EQ(b->items[2].analysis, Analysis::Squint);
    // A repeated key in this map is not an error, unlike a repeated struct field such as items:
    // the later entry replaces the earlier one, so one view remains and its zoom is 3, not 1.
    EXPECT_EQ(b->saved_views.size(), 1u);
    EXPECT_EQ(b->saved_views.at(2).zoom, 3.0f);
    // A one-element array fills just the first field of the window; the other keeps its default.
    EXPECT_EQ(b->window.opacity, 0.5f);

    // Values are taken as they stand: unordered crops, repeated ids, unnormalised tags.
    b = read_document(with_item(R"({"id": 5, "file": "", "pos": [0, 0], "size": [1, 1], "crop": [1, 1, 0, 0], "tags": ["  Big Tag"]})"));
    ASSERT_TRUE(b) << b.error();
    EXPECT_EQ(b->items[0].crop, (Rect4{1, 1, 0, 0}));
    EXPECT_EQ(b->items[0].tags.at(0), "  Big Tag");
}

// The document and the whole message expected for it, position included. The strings are owned
// because many documents are put together at run time.
struct BadCase {
    std::string doc;
    std::string message;
};

class BadDocuments : public testing::TestWithParam<BadCase> {};

// Compares the whole message, so a change of wording, of the order of the listed variants or of
// the column rule fails here.
TEST_P(BadDocuments, GiveTheirMessageAndPosition) { EXPECT_EQ(read_error(GetParam().doc), GetParam().message); }

// Holds no position, as that depends on where the kind stands; the case that uses it adds its own.
const std::string kUnknownKind =
    "unknown variant `Sticker`, expected one of `Image`, `Palette`, `Note`, `Frame`, `Placeholder`, `File`, "
    "`Drawing`, `Link`";

INSTANTIATE_TEST_SUITE_P(
    Table, BadDocuments,
    testing::Values(
        BadCase{"", "EOF while parsing a value at line 1 column 0"},
        BadCase{"  \n ", "EOF while parsing a value at line 2 column 1"},
        BadCase{"{\"items\": []", "EOF while parsing an object at line 1 column 12"},
        BadCase{R"({"items": [], "view": {"offset": [0, 0], "zoom": 1}, "next_id": 0} {})",
                "trailing characters at line 1 column 68"},
        BadCase{R"({"view": {"offset": [0, 0], "zoom": 1}, "next_id": 0})", "missing field `items` at line 1 column 53"},
        BadCase{R"({"items": [], "items": []})", "duplicate field `items` at line 1 column 22"},
        BadCase{"[]", "invalid length 0, expected struct Board with 9 elements at line 1 column 2"},
        BadCase{"7", "invalid type: integer `7`, expected struct Board at line 1 column 1"},
        BadCase{with_item(R"({"id": 1, "pos": [0, 0], "size": [1, 1]})"), "missing field `file` at line 1 column 51"},
        BadCase{with_item(R"({"id": 1, "file": "", "file": "", "pos": [0, 0], "size": [1, 1]})"),
                "duplicate field `file` at line 1 column 40"},
        BadCase{with_item(R"([7, "a.png"])"), "invalid length 2, expected struct Item with 20 elements at line 1 column 23"},
        BadCase{with_item(std::string(kMinimalItem).insert(1, R"("rotation": 256, )")),
                "invalid value: integer `256`, expected u8 at line 1 column 27"},
        BadCase{with_item(std::string(kMinimalItem).insert(1, R"("rotation": 1.0, )")),
                "invalid type: floating point `1.0`, expected u8 at line 1 column 27"},
        BadCase{with_item(std::string(kMinimalItem).insert(1, R"("id": -1, )").replace(11, 9, "")),
                "invalid value: integer `-1`, expected u64 at line 1 column 20"},
        BadCase{with_item(std::string(kMinimalItem).insert(1, R"("caption": null, )")),
                "invalid type: null, expected a string at line 1 column 27"},
        BadCase{with_item(std::string(kMinimalItem).insert(1, R"("analysis": "squint", )")),
                "unknown variant `squint`, expected one of `None`, `Values3`, `Values5`, `Saturation`, `Detail`, "
                "`Squint` at line 1 column 32"},
        BadCase{with_item(std::string(kMinimalItem).insert(1, R"("guide": 3, )")), "expected value at line 1 column 22"},
        BadCase{with_item(std::string(kMinimalItem).insert(1, R"("locked": 1, )")),
                "invalid type: integer `1`, expected a boolean at line 1 column 23"},
        BadCase{with_item(std::string(kMinimalItem).insert(1, R"("pos": [1], )").replace(44, 15, "")),
                "invalid length 1, expected an array of length 2 at line 1 column 22"},
        BadCase{with_item(std::string(kMinimalItem).insert(1, R"("tags": "a", )")),
                "invalid type: string \"a\", expected a sequence at line 1 column 23"},
        BadCase{with_item(std::string(kMinimalItem).insert(1, R"("kind": {"type": "Sticker"}, )")),
                kUnknownKind + " at line 1 column 38"},
        BadCase{with_item(std::string(kMinimalItem).insert(1, R"("kind": {"text": "x"}, )")),
                "missing field `type` at line 1 column 33"},
        BadCase{with_item(std::string(kMinimalItem).insert(1, R"("kind": {"type": 3}, )")),
                "invalid type: integer `3`, expected variant identifier at line 1 column 30"},
        BadCase{with_item(std::string(kMinimalItem).insert(1, R"("kind": {"type": "Note", "type": "Note"}, )")),
                "duplicate field `type` at line 1 column 44"},
        // Faults inside a kind's payload are reported at the end of the kind object.
        BadCase{with_item(std::string(kMinimalItem).insert(1, R"("kind": {"color": 300, "type": "Note", "text": ""}, )")),
                "invalid value: integer `300`, expected u8 at line 1 column 62"},
        BadCase{with_item(std::string(kMinimalItem).insert(1, R"("kind": {"type": "Note", "color": 1}, )")),
                "missing field `text` at line 1 column 48"},
        BadCase{with_item(std::string(kMinimalItem).insert(1, R"("kind": {"type": "Note", "text": "a", "text": "b"}, )")),
                "duplicate field `text` at line 1 column 62"},
        BadCase{with_item(std::string(kMinimalItem).insert(1, R"("kind": ["Note", "a", 1, 2], )")),
                "invalid length 3, expected 2 elements in sequence at line 1 column 39"},
        BadCase{with_item(std::string(kMinimalItem).insert(1, R"("kind": ["Frame"], )")),
                "invalid length 0, expected struct variant Kind::Frame with 1 element at line 1 column 29"},
        BadCase{with_item(std::string(kMinimalItem)
                              .insert(1, R"("kind": {"type": "Drawing", "mark": {"shape": 4, "points": [], "color": 0}}, )")),
                "invalid type: integer `4`, expected string or map at line 1 column 87"},
        BadCase{with_item(std::string(kMinimalItem).insert(1, R"("marks": [{"shape": "Star", "points": [], "color": 0}], )")),
                "unknown variant `Star`, expected one of `Pen`, `Arrow`, `Circle`, `Box` at line 1 column 38"},
        BadCase{R"({"items": [], "view": {"offset": [0, 0], "zoom": 1e999}, "next_id": 0})",
                "number out of range at line 1 column 54"},
        // An exponent too long for any integer type (found by fuzzing: it overflowed).
        BadCase{R"({"items": [], "view": {"offset": [0, 0], "zoom": 1e9223372036854775807}, "next_id": 0})",
                "number out of range at line 1 column 70"},
        BadCase{R"({"items": [], "view": {"offset": [0, 0], "zoom": 0.01e99999999999999999999999}, "next_id": 0})",
                "number out of range at line 1 column 77"},
        BadCase{R"({"items": [], "view": {"offset": [0, 0], "zoom": 1}, "next_id": 0, "saved_views": {"x": {}}})",
                "invalid type: string \"x\", expected u8 at line 1 column 87"},
        BadCase{R"({"items": [], "view": {"offset": [0, 0], "zoom": 1}, "next_id": 0, "saved_views": {"256": {}}})",
                "invalid value: integer `256`, expected u8 at line 1 column 89"},
        BadCase{R"({"items": [], "view": {"offset": [0, 0], "zoom": 1}, "next_id": 0, "saved_views": []})",
                "invalid type: sequence, expected a map at line 1 column 83"},
        BadCase{R"({"items": [], "view": {"offset": [0, 0], "zoom": 1}, "next_id": 0, "export_dir": 5})",
                "invalid type: integer `5`, expected path string at line 1 column 82"},
        BadCase{R"({"items": [], "view": {"offset": [0, 0], "zoom": 1}, "next_id": 0, "contact": {"paper": "a4"}})",
                "unknown variant `a4`, expected one of `Auto`, `Letter`, `A4` at line 1 column 92"},
        BadCase{"{\"items\": [],\n\"view\": {\"offset\": [0, 0], \"zoom\": 1},\n\"next_id\": 0,}",
                "trailing comma at line 3 column 14"},
        BadCase{"{\"x\": [1 2]}", "expected `,` or `]` at line 1 column 10"},
        BadCase{"{\"items\" []}", "expected `:` at line 1 column 10"},
        BadCase{"{items: []}", "key must be a string at line 1 column 2"},
        BadCase{"{\"items\": [], \"x\": \"a\x01\"}", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 22"},
        BadCase{"{\"items\": [], \"x\": \"\\q\"}", "invalid escape at line 1 column 22"},
        BadCase{"{\"items\": [], \"x\": \"\xff\"}", "invalid unicode code point at line 1 column 21"},
        BadCase{"{\"items\": [], \"x\": tru}", "expected ident at line 1 column 23"},
        BadCase{"{\"items\": [], \"x\": 01}", "invalid number at line 1 column 21"}));

// The counterpart of the "number out of range" cases: a huge negative exponent gives zero instead
// of an error. So does a zero with a huge positive exponent, since no power of ten makes it
// larger.
TEST(Document, ExponentsBeyondAnyIntegerStillRound) {
    // Far below the smallest float is zero, however many digits the exponent has.
    for (const char* zoom : {"1e-400", "1e-9223372036854775809", "-7e-99999999999999999999999", "0.0e99999999999999999999"}) {
        auto b = read_document(std::string(R"({"items": [], "view": {"offset": [0, 0], "zoom": )") + zoom + R"(}, "next_id": 0})");
        ASSERT_TRUE(b) << zoom << ": " << b.error();
        // Negative zero compares equal to 0.0f, so this holds for the -7e-99999999999999999999999
        // case whichever sign the zero has.
        EXPECT_EQ(b->view.zoom, 0.0f) << zoom;
    }
}

// The limit applies inside unknown keys too, though their values are not kept; it bounds how deep
// a document can drive the reader.
TEST(Document, DepthLimit) {
    auto nested = [](int depth) {
        // The top-level object is depth 1; the unknown key holds depth - 1 nested arrays.
        return R"({"items": [], "view": {"offset": [0, 0], "zoom": 1}, "next_id": 0, "x": )" +
               std::string(static_cast<std::size_t>(depth - 1), '[') + std::string(static_cast<std::size_t>(depth - 1), ']') +
               "}";
    };
    // 127 levels, the object and 126 arrays, is the deepest document accepted; one array more is
    // refused.
    EXPECT_TRUE(read_document(nested(127)));
    const std::string err = read_error(nested(128));
    EXPECT_TRUE(err.starts_with("recursion limit exceeded at line 1 column ")) << err;
}

TEST(Document, FloatsAreShortestWithAFraction) {
    struct Case {
        float value;
        const char* text;
    };
    // Covers both changes of notation: 1e12 is written out while 1e13 takes an exponent, and
    // 0.000001 is written out while 1e-7 is not. The ends of the range are here as well, with
    // FLT_MAX and the smallest subnormal, whose shortest text is 1e-45.
    const Case cases[] = {
        {0.6f, "0.6"},           {1.0f, "1.0"},          {-0.0f, "-0.0"},       {0.0f, "0.0"},
        {1e-45f, "1e-45"},       {FLT_MAX, "3.4028235e38"}, {123456.5f, "123456.5"}, {1e12f, "1000000000000.0"},
        {1e13f, "1e13"},         {0.000001f, "0.000001"}, {1e-7f, "1e-7"},       {-2.5e-9f, "-2.5e-9"},
        {16777216.0f, "16777216.0"},
    };
    for (const Case& c : cases) {
        std::string s;
        json::append_f32(s, c.value);
        EXPECT_EQ(s, c.text);
        Board b;
        b.view.zoom = c.value;
        auto back = read_document(*write_document(b));
        ASSERT_TRUE(back);
        // Compares bits because == cannot tell -0.0 from 0.0, and the sign must survive.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(back->view.zoom), std::bit_cast<std::uint32_t>(c.value)) << c.text;
    }
}

TEST(Document, EveryFiniteFloatPatternRoundTrips) {
    // A fixed seed draws the same 20000 patterns on each run, so a failure can be repeated.
    std::mt19937 rng(1234);
    Board b;
    Item it;
    for (int k = 0; k < 20000; ++k) {
        float v;
        // Drawing raw bits reaches subnormals and extreme exponents that a uniform range of values
        // would hardly ever give. NaN and infinity are drawn again because the writer replaces
        // them, as the next test shows.
        do v = std::bit_cast<float>(static_cast<std::uint32_t>(rng()));
        while (!std::isfinite(v));
        it.vanishing.push_back({v, -v});
    }
    b.items.push_back(it);
    auto back = read_document(*write_document(b));
    ASSERT_TRUE(back) << back.error();
    for (std::size_t k = 0; k < it.vanishing.size(); ++k)
        ASSERT_EQ(std::bit_cast<std::uint32_t>(back->items[0].vanishing[k].x), std::bit_cast<std::uint32_t>(it.vanishing[k].x));
}

// JSON has no NaN or infinity and its strings must be valid Unicode, so the writer replaces such
// values instead of failing: NaN becomes 0 and an infinity the largest float of its sign.
TEST(Document, WritingNeverProducesAnUnreadableDocument) {
    Board b;
    Item it;
    it.pos = {std::nanf(""), INFINITY};
    it.size = {-INFINITY, 1.0f};
    it.caption = "bad \xff\xfe bytes";
    // The length is given because a string built from the bare literal would stop at the zero
    // byte.
    it.kind = Kind::Note{std::string("a\0b", 3), 1};
    b.items.push_back(it);
    auto doc = write_document(b);
    ASSERT_TRUE(doc);
    auto back = read_document(*doc);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back->items[0].pos, (Vec2{0.0f, FLT_MAX}));
    EXPECT_EQ(back->items[0].size.x, -FLT_MAX);
    // Each bad byte gets its own replacement character (EF BF BD), so two bytes become two
    // characters.
    EXPECT_EQ(back->items[0].caption, "bad \xEF\xBF\xBD\xEF\xBF\xBD bytes");
    EXPECT_EQ(back->items[0].kind.get<Kind::Note>()->text, std::string("a\0b", 3));
}

// Another tool or a hand edit may write numbers single precision cannot hold: each float field
// takes the largest finite float of that sign, and the board stays readable and savable.
TEST(Document, FloatsBeyondSinglePrecisionTakeTheLargestFloat) {
    // All these numbers fit a double, up to 1.7976931348623157e308, but not a float, whose largest
    // value is about 3.4028e38. That is the line between clamping and refusal: 1e999 does not fit
    // a double either and is an error in the table above.
    auto back = read_document(with_item(
        R"({"id": 7, "file": "a.png", "pos": [1e39, -1e39], "size": [3, 4], "crop": [0, 0, 3.5e38, 1e300],)"
        R"( "pinned": [-1.7976931348623157e308, 0, 1, 1]})"));
    ASSERT_TRUE(back) << back.error();
    const Item& it = back->items[0];
    EXPECT_EQ(it.pos, (Vec2{FLT_MAX, -FLT_MAX}));
    EXPECT_EQ(it.crop, (std::array<float, 4>{0, 0, FLT_MAX, FLT_MAX}));
    EXPECT_EQ((*it.pinned)[0], -FLT_MAX);

    auto zoomed = read_document(R"({"items": [], "view": {"offset": [1e39, 2], "zoom": 1e39}, "next_id": 0})");
    ASSERT_TRUE(zoomed) << zoomed.error();
    EXPECT_EQ(zoomed->view.zoom, FLT_MAX);
    EXPECT_EQ(zoomed->view.offset.x, FLT_MAX);
    auto again = write_document(*zoomed);
    ASSERT_TRUE(again);
    EXPECT_TRUE(read_document(*again));
}

// A path is refused where a caption is repaired: with a byte replaced it would name a different
// folder, so write_document returns an error and no text.
TEST(Document, PathThatIsNotUtf8RefusesToWrite) {
    Board b;
    b.export_dir = std::filesystem::path("/tmp/\xff");
    auto doc = write_document(b);
    ASSERT_FALSE(doc);
    EXPECT_EQ(doc.error(), "path contains invalid UTF-8 characters");
}

TEST(Document, SavedViewsAscend) {
    Board b;
    // Added highest first, so that output in order of insertion would fail the check.
    b.saved_views[3] = {{1, 1}, 2};
    b.saved_views[1] = {{0, 0}, 1};
    auto doc = *write_document(b);
    EXPECT_LT(doc.find("\"1\": {"), doc.find("\"3\": {"));
}

TEST(Document, EscapesAndUnicodeStrings) {
    auto b = read_document(with_item(
        std::string(kMinimalItem).insert(1, R"("caption": "\u00e9\ud83c\udfa8 \"q\" \\ \/ \t", )")));
    ASSERT_TRUE(b) << b.error();
    EXPECT_EQ(b->items[0].caption, "é🎨 \"q\" \\ / \t");
    EXPECT_TRUE(read_error(with_item(std::string(kMinimalItem).insert(1, R"("caption": "\ud83c x", )")))
                    .starts_with("lone leading surrogate in hex escape"));
}

// A character that needs escaping is found wherever it falls in a long text (the writer skips
// plain text several bytes at a time), and nothing else is escaped.
TEST(Document, EverySpecialCharacterIsEscapedWhereverItFalls) {
    // A plain one-byte-at-a-time version to compare with. It knows just the two unnamed control
    // characters used below, 0x01 and 0x1f; adding another to the list needs a branch here.
    const auto reference = [](std::string_view s) {
        std::string out = "\"";
        for (char ch : s) {
            // Where char is signed, bytes from 0x80 up are negative and would pass for control
            // characters without this cast.
            const auto c = static_cast<unsigned char>(ch);
            if (c == '"' || c == '\\') out += {'\\', ch};
            else if (c == '\n') out += "\\n";
            else if (c == '\t') out += "\\t";
            else if (c < 0x20) out += c == 0x01 ? "\\u0001" : "\\u001f";
            else out += ch;
        }
        return out + "\"";
    };
    // Besides the characters that need escaping, the list holds their neighbours, which must stay
    // as they are: ! and # lie either side of the quote, [ and ] either side of the backslash, and
    // the space just above the control characters. Bytes 0x80 and 0xff pass through unchanged, so
    // append_quoted does not repair bad UTF-8 itself.
    for (const char special : {'"', '\\', '\n', '\t', '\x01', '\x1f', ' ', '\x7f', '\x80', '\xff', '!', '#', '[', ']'})
        for (std::size_t at = 0; at < 20; ++at) {
            std::string text(19, 'a');
            // Inserting at 0 to 19 in 19 letters puts the character at every place of a 20-byte
            // text, the first and last included.
            text.insert(at, 1, special);
            std::string quoted;
            json::append_quoted(quoted, text);
            EXPECT_EQ(quoted, reference(text)) << int(static_cast<unsigned char>(special)) << " at " << at;
        }
}

TEST(Document, LongNotesRoundTripWithTheirEscapes) {
    Board b;
    std::string text;
    // Every 37th piece, nine in all, has quotes and a newline to escape. Between them lie runs of
    // 432 plain bytes, long enough for the writer's fast path to start and stop repeatedly.
    for (int i = 0; i < 300; ++i) text += i % 37 == 0 ? "line \"é\"\n" : "plain words ";
    Item note;
    note.id = 1;
    note.kind = Kind::Note{text, 0};
    b.items.push_back(note);
    auto doc = write_document(b);
    ASSERT_TRUE(doc) << doc.error();
    auto back = read_document(*doc);
    ASSERT_TRUE(back) << back.error();
    // Stops the test before items[0] is used on an empty list.
    ASSERT_EQ(back->items.size(), 1u);
    EXPECT_EQ(back->items[0].kind.get<Kind::Note>()->text, text);
}

}  // namespace
