// Signatures, the signatures.json reader and writer, and bringing a board's cache up to date.
#include "library/library.hpp"
#include "support.hpp"

#include "jobs/pool.hpp"

#include <thread>

namespace librarytest {
namespace {

using library::Signature;
using library::SignatureMap;

// Neither 50 nor 30 is a multiple of 8, so the 8 by 8 cells cannot all cover the same number of
// whole pixels. A flat picture must still give 64 equal values.
TEST(Signature, FlatColourGivesEqualCellsAndOneColour) {
    const auto sig = library::signature_of(flat({200, 40, 40}, 50, 30));
    ASSERT_EQ(sig.values.size(), 64u);
    for (auto v : sig.values) EXPECT_EQ(v, sig.values[0]);
    // Worked through: the relative luminance of this red is about 0.1395, its cube root about
    // 0.519, and 116 x 0.519 - 16 is about 44.2.
    EXPECT_EQ(sig.values[0], 44);  // L* of (200, 40, 40), rounded
    ASSERT_EQ(sig.palette.size(), 1u);
    EXPECT_EQ(sig.palette[0].color, (board::Rgb{200, 40, 40}));
    EXPECT_FLOAT_EQ(sig.palette[0].share, 1.0f);
}

TEST(Signature, GridFollowsTheLightAndDarkHalves) {
    // With 32 pixels across 8 columns each cell is 4 wide, so the edge at x = 16 falls exactly
    // between columns 3 and 4. No cell mixes the halves, which leaves pure white (100) and pure
    // black (0).
    const auto img = picture(32, 32, [](std::uint32_t x, std::uint32_t) {
        return x < 16 ? board::Rgb{255, 255, 255} : board::Rgb{0, 0, 0};
    });
    const auto sig = library::signature_of(img);
    for (std::size_t r = 0; r < 8; ++r)
        for (std::size_t c = 0; c < 8; ++c) EXPECT_EQ(sig.values[r * 8 + c], c < 4 ? 100 : 0) << r << "," << c;
}

TEST_F(TempTest, SignatureOfAFileNeedsAKnownExtension) {
    BoardDir b(tmp / "b");
    const auto key = b.add(flat({10, 200, 10}));
    auto sig = library::signature(b.dir() / "images" / key);
    ASSERT_TRUE(sig) << sig.error();
    EXPECT_EQ(sig->palette.size(), 1u);

    // The same bytes that were just accepted, under another extension, so only the name can be the
    // reason for the refusal.
    fs::copy_file(b.dir() / "images" / key, b.dir() / "images" / "picture.xyz");
    EXPECT_FALSE(library::signature(b.dir() / "images" / "picture.xyz"));
    EXPECT_FALSE(library::signature(b.dir() / "images" / "missing.png"));
}

// A picture or a document larger than any is refused before any of it is read: a search over
// the boards never waits on one.
TEST_F(TempTest, FilesLargerThanAnyPictureOrBoardAreNotRead) {
    BoardDir b(tmp / "b");
    b.add(flat({10, 200, 10}));
    b.add_item("0123456789abcdef.png");
    b.save();
    // 2 << 30 is 2147483648 bytes, one more than a 32-bit int holds, hence the cast. The file
    // starts with the PNG magic bytes, so its opening bytes do not give it away as something else.
    const auto huge = support::write_sparse(b.dir() / "images" / "0123456789abcdef.png", std::uintmax_t(2) << 30,
                                            "\x89PNG\r\n\x1a\n");
    // The difference taken below spans both calls: the refused picture, then the whole board with
    // its document and its small picture. Together they must stay under 1 MiB (1048576 bytes).
    std::uint64_t before = support::bytes_read_so_far();
    auto sig = library::signature(huge);
    ASSERT_FALSE(sig);
    EXPECT_EQ(sig.error(), "it's too big");
    EXPECT_EQ(library::board_signatures(b.dir()).size(), 1u);  // the other picture
    EXPECT_LT(support::bytes_read_so_far() - before, 1u << 20);

    // Now the document itself is 2 GiB. The count is taken afresh so that the reads above do not
    // weigh on this limit, and the board gives nothing even though one of its pictures was
    // readable a moment ago.
    support::write_sparse(b.dir() / "board.json", std::uintmax_t(2) << 30, "{");
    before = support::bytes_read_so_far();
    EXPECT_TRUE(library::board_signatures(b.dir()).empty());
    EXPECT_LT(support::bytes_read_so_far() - before, 1u << 20);
}

// ---- the cache file ----

Signature sample_signature() {
    // The shares are deliberately out of order (0.6, 0.1, 0.3). Palettes compare element by
    // element, so a writer or reader that sorted them would fail the round trip.
    Signature s;
    for (int i = 0; i < 64; ++i) s.values.push_back(std::uint8_t(i));
    s.palette = {{{255, 0, 10}, 0.6f}, {{1, 2, 3}, 0.1f}, {{9, 9, 9}, 0.3f}};
    return s;
}

TEST(SignatureFile, WritesCompactlyAndReadsBackExactly) {
    EXPECT_EQ(library::write_signatures({}), "{}");
    Signature one;
    one.values = {1, 2};
    one.palette = {{{3, 4, 5}, 0.5f}};
    EXPECT_EQ(library::write_signatures({{"a.png", one}}), R"({"a.png":{"values":[1,2],"palette":[[[3,4,5],0.5]]}})");

    // The quotes in the second key have to be escaped on writing and restored on reading, or the
    // text would not parse back to the same map.
    SignatureMap map{{"a.png", sample_signature()}, {"b \"q\".jpg", one}};
    // One third has no exact float, and six digits are too few: 0.333333 reads back as a different
    // float. The exact comparison below therefore needs the writer to give enough digits.
    map["c.png"].palette = {{{0, 0, 0}, 1.0f / 3.0f}};
    map["c.png"].values = {7};
    const auto back = library::parse_signatures(library::write_signatures(map));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, map);  // shares come back as the same floats
}

// A signature may be an object or a [values, palette] pair. One bad signature leaves the whole
// text without a result; the entry is not merely skipped.
TEST(SignatureFile, ReaderTable) {
    const std::string sig = R"({"values":[1,2],"palette":[[[3,4,5],0.5]]})";
    struct Case {
        const char* name;
        std::string text;
        bool accepted;
    };
    const Case cases[] = {
        {"empty map", "{}", true},
        {"compact", R"({"k":)" + sig + "}", true},
        {"white space anywhere", " {\n \"k\" : { \"values\" : [ 1 , 2 ] ,\t\"palette\" : [ [ [3,4,5] , 0.5 ] ] } }\n", true},
        {"palette before values", R"({"k":{"palette":[[[3,4,5],0.5]],"values":[1,2]}})", true},
        {"unknown member ignored", R"({"k":{"values":[1],"palette":[],"extra":{"x":[1,2]}}})", true},
        {"pair form", R"({"k":[[1,2],[[[3,4,5],0.5]]]})", true},
        {"integer share", R"({"k":{"values":[],"palette":[[[3,4,5],1]]}})", true},
        {"trailing characters", R"({"k":)" + sig + "}x", false},
        {"two documents", "{}{}", false},
        {"missing values", R"({"k":{"palette":[]}})", false},
        {"missing palette", R"({"k":{"values":[]}})", false},
        {"repeated member", R"({"k":{"values":[1],"values":[2],"palette":[]}})", false},
        {"value above 255", R"({"k":{"values":[256],"palette":[]}})", false},
        {"negative value", R"({"k":{"values":[-1],"palette":[]}})", false},
        {"fractional value", R"({"k":{"values":[1.5],"palette":[]}})", false},
        {"channel above 255", R"({"k":{"values":[],"palette":[[[3,4,300],0.5]]}})", false},
        {"two channels", R"({"k":{"values":[],"palette":[[[3,4],0.5]]}})", false},
        {"four channels", R"({"k":{"values":[],"palette":[[[3,4,5,6],0.5]]}})", false},
        {"pair without share", R"({"k":{"values":[],"palette":[[[3,4,5]]]}})", false},
        {"pair with a third element", R"({"k":{"values":[],"palette":[[[3,4,5],0.5,1]]}})", false},
        {"share as text", R"({"k":{"values":[],"palette":[[[3,4,5],"0.5"]]}})", false},
        {"signature as number", R"({"k":3})", false},
        {"pair form too long", R"({"k":[[1],[],[]]})", false},
        {"empty array", "[]", false},
        {"cut off", R"({"k":{"values":[1,2],"pal)", false},
        {"empty text", "", false},
    };
    for (const auto& c : cases) EXPECT_EQ(library::parse_signatures(c.text).has_value(), c.accepted) << c.name;
}

// A repeated key in the map is accepted, unlike a repeated member inside one signature, which the
// table above refuses. The later entry replaces the earlier one even when the two use different
// forms.
TEST(SignatureFile, LaterMemberOfAKeyWins) {
    const auto map = library::parse_signatures(R"({"k":{"values":[1],"palette":[]},"k":[[2],[]]})");
    ASSERT_TRUE(map);
    ASSERT_EQ(map->size(), 1u);
    EXPECT_EQ(map->at("k").values, std::vector<std::uint8_t>{2});
}

// ---- the board's cache ----

TEST_F(TempTest, CacheIsWrittenOncePerContentAndFollowsTheBoard) {
    BoardDir b(tmp / "b");
    const auto red = b.add(flat({220, 20, 20}));
    b.add_item(red);  // the same picture twice
    const auto green = b.add(flat({20, 220, 20}));

    // Three items but two content names, and entries are keyed by name, hence the size of 2.
    const auto map = library::board_signatures(b.dir());
    EXPECT_EQ(map.size(), 2u);
    const auto on_disk = library::parse_signatures(read(b.cache()));
    ASSERT_TRUE(on_disk);
    EXPECT_EQ(*on_disk, map);

    // Only the document changes here; the picture files stay in "images". The entries must go
    // because no item names them any more, and the cache is rewritten as an empty map, not
    // deleted.
    b.clear_items();
    EXPECT_TRUE(library::board_signatures(b.dir()).empty());
    EXPECT_EQ(read(b.cache()), "{}");
    (void)green;
}

TEST_F(TempTest, CacheMatchingTheBoardIsNotRewritten) {
    BoardDir b(tmp / "b");
    const auto key = b.add(flat({30, 30, 200}));
    // a cached entry (with a made-up signature) is trusted and the file left as it is
    const std::string cached = " {\"" + key + "\": [[5], [[[1,2,3], 1.0]]]} ";
    // The spaces and the pair form differ from what the writer produces, so a rewrite would show
    // in the text. Likewise the single value 5 cannot come from the picture, whose computed
    // signature has 64 values.
    write(b.cache(), cached);
    const auto map = library::board_signatures(b.dir());
    EXPECT_EQ(map.at(key).values, std::vector<std::uint8_t>{5});
    EXPECT_EQ(read(b.cache()), cached);
}

TEST_F(TempTest, StaleEntriesAreDroppedAndCorruptCachesRebuilt) {
    BoardDir b(tmp / "b");
    const auto key = b.add(flat({30, 200, 200}));
    // In turn: valid JSON that is no map, a text cut off in the middle, and a good map whose only
    // key is not on the board. Each pass overwrites the good cache left by the one before.
    for (const std::string broken : {"[]", R"({"x.png":{"values":[1],"pal)", "{\"gone.png\":[[1],[]]}"}) {
        write(b.cache(), broken);
        const auto map = library::board_signatures(b.dir());
        ASSERT_EQ(map.size(), 1u) << broken;
        EXPECT_TRUE(map.contains(key));
        const auto on_disk = library::parse_signatures(read(b.cache()));
        ASSERT_TRUE(on_disk) << broken;
        EXPECT_EQ(*on_disk, map) << broken;
    }
}

TEST_F(TempTest, UndecodablePicturesStayOutAndCauseNoWrite) {
    BoardDir b(tmp / "b");
    b.add_item("0123456789abcdef.xyz");
    write(b.dir() / "images" / "0123456789abcdef.xyz", "not a picture");
    b.add_item("fedcba9876543210.png");  // no such file
    // Seen from "images" this path leads to the board's own document, which exists, so a missing
    // file is not what keeps it out.
    b.add_item("../board.json");         // not a name inside "images"
    EXPECT_TRUE(library::board_signatures(b.dir()).empty());
    // Nothing was computed and there was no stale entry to drop, so not even an empty map is
    // written.
    EXPECT_FALSE(fs::exists(b.cache()));
}

TEST_F(TempTest, UnreadableBoardGivesNothingAndLeavesItsCache) {
    BoardDir b(tmp / "b");
    b.add(flat({1, 2, 3}));
    // This has to follow add(), which saves a good document of its own.
    write(b.dir() / "board.json", "{ not json");
    // The key is not on the board. Had the broken document been taken for an empty board, this
    // entry would be dropped and the file changed.
    write(b.cache(), "{\"x.png\":[[1],[]]}");
    EXPECT_TRUE(library::board_signatures(b.dir()).empty());
    EXPECT_EQ(read(b.cache()), "{\"x.png\":[[1],[]]}");
    EXPECT_TRUE(library::board_signatures(tmp / "nowhere").empty());
}

TEST_F(TempTest, PoolComputesTheSameSignaturesAndLeavesNoTemporaryFiles) {
    BoardDir serial(tmp / "serial"), parallel(tmp / "parallel");
    for (int i = 0; i < 12; ++i) {
        // The blue channel, i * 20, runs from 0 to 220 and differs in every picture. Equal
        // pictures would share a content name and the map would have fewer than 12 entries. Red
        // may pass 255 and wraps around, which does no harm.
        const auto img = picture(40, 30, [i](std::uint32_t x, std::uint32_t y) {
            return board::Rgb{std::uint8_t(x * 6 + i * 10), std::uint8_t(y * 8), std::uint8_t(i * 20)};
        });
        serial.add(img);
        parallel.add(img);
    }
    jobs::Pool pool(4);
    const auto a = library::board_signatures(serial.dir());
    const auto b = library::board_signatures(parallel.dir(), &pool);
    EXPECT_EQ(a.size(), 12u);
    EXPECT_EQ(a, b);
    for (const auto& e : fs::directory_iterator(parallel.dir()))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

TEST_F(TempTest, SearchesOfOneBoardAtOnceAgreeAndLeaveAReadableCache) {
    BoardDir b(tmp / "b");
    for (int i = 0; i < 8; ++i) b.add(flat({std::uint8_t(i * 30), 100, 50}));
    jobs::Pool pool(4);
    // All four slots exist before any thread starts, since each thread holds a reference to its
    // own and growing the vector would move them. The slots are read only after every join.
    std::vector<SignatureMap> results(4);
    std::vector<std::thread> threads;
    for (auto& r : results) threads.emplace_back([&] { r = library::board_signatures(b.dir(), &pool); });
    for (auto& t : threads) t.join();
    for (const auto& r : results) EXPECT_EQ(r, results[0]);
    // Whichever search wrote last, the file must be one complete document and not a mixture of
    // several writes.
    const auto on_disk = library::parse_signatures(read(b.cache()));
    ASSERT_TRUE(on_disk);
    EXPECT_EQ(*on_disk, results[0]);
}

}  // namespace
}  // namespace librarytest
