// Writes the fuzzers' seed inputs: valid files made by our own writers, plus the kinds of broken
// input the unit tests feed the readers. Usage: make_fuzz_corpus <out-dir>; it fills
// <out-dir>/{document,boardfile,settings,recent,signatures,page,manifest,image,texture,gif}.
// Everything is small, so nothing is kept in git.
#include "board/document.hpp"
#include "board/fixture.hpp"
#include "board/store.hpp"
#include "boardfile/boardfile.hpp"
#include "boards/boards.hpp"
#include "library/library.hpp"
#include "image/fixtures.hpp"
#include "image/handmade.hpp"

#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// `std::exit` unwinds nothing, so destructors of live locals do not run; a caller releases what it
// holds first, as zip_of discards its archive before it calls this.
[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "make_fuzz_corpus: %s\n", what.c_str());
    std::exit(1);
}

// `dir` must exist already, which main sees to. A stream that failed to open stays failed, so the
// one test after the write covers the open too. Binary mode and the string's own length keep NUL
// bytes and line ends as given.
void put(const fs::path& dir, const std::string& name, const std::string& bytes) {
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) die("cannot write " + (dir / name).string());
}

// A file that cannot be opened reads as an empty string, because the iterator of a failed stream
// is at its end from the start.
std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string doc_of(const board::Board& b) {
    auto doc = board::write_document(b);
    if (!doc) die("cannot write a board document: " + doc.error());
    return *doc;
}

// ---- board documents ---------------------------------------------------------------------

const char* const minimal = R"({"items": [], "view": {"offset": [0, 0], "zoom": 1}, "next_id": 0})";

// The item's text is pasted in unchecked, so the same wrapper serves the accepted forms and the
// broken ones: a fault in `item` is the document's only departure from a plain board.
std::string with_item(const std::string& item) {
    return R"({"items": [)" + item + R"(], "view": {"offset": [0, 0], "zoom": 1}, "next_id": 5})";
}

void documents(const fs::path& dir) {
    put(dir, "empty-board.json", doc_of(board::Board{}));
    put(dir, "every-key.json", doc_of(fixture::every_key_board()));
    board::Board many;
    // Adding 10 keeps the number at two digits, so the six file names are equally long: id 3 gives
    // a name ending in 13.png, at x 30. Odd ids share group 1 and even ids group 0, three cards
    // each.
    for (std::uint64_t id = 1; id <= 6; ++id)
        many.items.push_back(board::Item{.id = id, .file = "00000000000000" + std::to_string(10 + id) + ".png",
                                         .pos = {float(id) * 10, 0}, .size = {100, 80}, .group = id % 2});
    // One past the highest id in use, 6.
    many.next_id = 7;
    put(dir, "six-items.json", doc_of(many));

    // Lenient forms the reader accepts.
    const std::vector<std::string> accepted = {
        minimal,
        with_item(R"([7, "a.png", [1, 2], [3, 4]])"),
        with_item(R"({"id": 1, "file": "", "pos": [0, 0], "size": [1, 1], "kind": {"text": "hi", "type": "Note"}})"),
        with_item(R"({"id": 2, "file": "", "pos": [0, 0], "size": [1, 1], "kind": ["Link", "https://a.b"], "analysis": {"Squint": null}})"),
        with_item(R"({"id": 3, "file": "", "pos": [0, 0], "size": [1, 1], "kind": {"type": "Drawing", "mark": {"shape": {"Box": null}, "points": [[0, 0], [1, 1]], "color": 2}}})"),
        with_item(R"({"id": 4, "file": "x", "pos": [0, 0], "size": [1, 1], "caption": "\u00e9\ud83c\udfa8 \"q\"", "group": null, "adjust": [1, -2, 3]})"),
        R"({"next_id": 1, "view": [[0, 0], 2], "items": [], "window": [0.5], "saved_views": {"2": [[1, 1], 1], "2": {"offset": [5, 5], "zoom": 3}}, "future": true})",
        R"({"items": [], "view": {"offset": [0, 0], "zoom": 1}, "next_id": 0, "watch": {"path": "/w", "seen": ["a"], "frame": 3, "cursor": [1, 2, 3]}, "contact": {"paper": "A4"}})",
    };
    // Broken forms, one of each fault the reader names.
    const std::vector<std::string> rejected = {
        "",
        "{\"items\": []",
        std::string(minimal) + " {}",
        R"({"items": [], "items": []})",
        "[]",
        "7",
        with_item(R"({"id": 1, "pos": [0, 0], "size": [1, 1]})"),
        with_item(R"([7, "a.png"])"),
        with_item(R"({"id": 1, "file": "", "pos": [0, 0], "size": [1, 1], "rotation": 256})"),
        with_item(R"({"id": -1, "file": "", "pos": [0, 0], "size": [1, 1], "rotation": 1.0})"),
        with_item(R"({"id": 1, "file": "", "pos": [0, 0], "size": [1, 1], "caption": null})"),
        with_item(R"({"id": 1, "file": "", "pos": [0, 0], "size": [1, 1], "kind": {"type": "Sticker"}})"),
        with_item(R"({"id": 1, "file": "", "pos": [0, 0], "size": [1, 1], "kind": {"type": "Note", "type": "Note"}})"),
        with_item(R"({"id": 1, "file": "", "pos": [0, 0], "size": [1, 1], "kind": ["Note", "a", 1, 2]})"),
        with_item(R"({"id": 1, "file": "", "pos": [0], "size": [1, 1], "tags": "a"})"),
        R"({"items": [], "view": {"offset": [0, 0], "zoom": 1e39}, "next_id": 18446744073709551616})",
        R"({"items": [], "view": {"offset": [0, 0], "zoom": 1}, "next_id": 0, "saved_views": {"256": {}}})",
        "{\"items\": [], \"x\": \"a\x01\\q\xff\"}",
        "{\"items\": [], \"x\": [tru, 01, 1 2]}",
        R"({"items": [], "x": "\ud83c x"})",
        R"({"items": [], "view": {"offset": [0, 0], "zoom": 1}, "next_id": 0, "x": )" + std::string(127, '[') +
            std::string(127, ']') + "}",
    };
    // The index is the file's name, so a case added in the middle renames those after it; add new
    // ones at the end to keep the names stable.
    for (std::size_t i = 0; i < accepted.size(); ++i) put(dir, "accepted-" + std::to_string(i) + ".json", accepted[i]);
    for (std::size_t i = 0; i < rejected.size(); ++i) put(dir, "rejected-" + std::to_string(i) + ".json", rejected[i]);
}

// ---- board files -------------------------------------------------------------------------

struct Entry {
    // Stored as it stands, so it may hold `..`, a leading slash or an empty last part.
    std::string name;
    // libzip reads these bytes only when the archive is closed, so an entry must live until zip_of
    // returns.
    std::string data;
    bool deflate = false;
};

// Builds the archive in one fixed scratch file and returns its bytes. Each call replaces the file,
// so the returned string is the only copy that lasts.
std::string zip_of(const fs::path& scratch, const std::vector<Entry>& entries) {
    const fs::path path = scratch / "made.zip";
    int err = 0;
    // Truncating drops the entries of the archive an earlier call left under this name.
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za) die("zip_open failed");
    for (const Entry& e : entries) {
        // The last argument, 0, leaves the buffer ours: libzip neither copies nor frees it here.
        zip_source_t* src = zip_source_buffer(za, e.data.data(), e.data.size(), 0);
        // A source that could not be made gives -1 as well, so both failures take the branch
        // below. The raw flag keeps the name's bytes without an encoding check.
        zip_int64_t idx = src ? zip_file_add(za, e.name.c_str(), src, ZIP_FL_ENC_RAW) : -1;
        if (idx < 0) {
            // The text belongs to the archive, so it is copied before zip_discard frees it.
            const std::string why = zip_strerror(za);
            // Adding a file takes over the source only when it succeeds; after a failure it is
            // still ours to free, and after a success freeing it would be a double free.
            if (src) zip_source_free(src);
            zip_discard(za);
            die("zip_file_add failed for " + e.name + ": " + why);
        }
        zip_set_file_compression(za, idx, e.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
    }
    // The archive is written to disk here, so reading it back has to wait for this. A failed close
    // leaves the handle open, hence the discard.
    if (zip_close(za) != 0) {
        zip_discard(za);
        die("zip_close failed");
    }
    return read(path);
}

void board_files(const fs::path& dir, const fs::path& scratch) {
    // A real board folder in scratch, so that boardfile::save below finds the picture files its
    // items name.
    auto store = board::Store::open(scratch / "board");
    if (!store) die("cannot make a scratch board: " + store.error());
    board::Board b = fixture::every_key_board();
    std::vector<std::string> names;
    // The three contents differ and none is a whole picture: two only begin like one. All are
    // imported under the same extension.
    for (std::string bytes : {std::string("\x89PNG\r\n\x1a\nfirst"), std::string("GIF89a second"), std::string(300, 'x')}) {
        auto name = store->import(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), "png");
        if (!name) die("import failed: " + name.error());
        names.push_back(*name);
    }
    // The items take the three imported names in turn: items 0 and 3 both get names[0], so a file
    // may be shared by several cards. `names` is never empty here, since a failed import ends the
    // program.
    for (std::size_t i = 0; i < b.items.size(); ++i) b.items[i].file = names[i % names.size()];
    // No import made this file, so the saved board has an item whose picture is absent; the save
    // must still succeed, or the program stops.
    b.items.push_back(board::Item{.id = 40, .file = "missing.png"});
    b.next_id = 41;

    // Whole archives are marked "Z"; see boardfile_fuzz.cpp.
    auto save = [&](const board::Board& board, const std::string& name) {
        auto n = boardfile::save(store->root, board, scratch / "out.quillmere");
        if (!n) die("boardfile::save failed: " + n.error());
        put(dir, name, "Z" + read(scratch / "out.quillmere"));
    };
    save(board::Board{}, "empty.quillmere");
    save(b, "pictures.quillmere");
    // Read from the corpus folder and not from scratch, so it starts with the "Z" mark.
    const std::string whole = read(dir / "pictures.quillmere");

    const std::string doc = doc_of(b);
    put(dir, "not-a-zip.quillmere", "Zjust some text");
    // The front half keeps the mark but loses the end of the archive, where a zip holds its
    // central directory.
    put(dir, "cut-in-half.quillmere", whole.substr(0, whole.size() / 2));
    put(dir, "no-document.quillmere", "Z" + zip_of(scratch, {{"images/" + names[0], "x"}}));
    put(dir, "damaged-document.quillmere", "Z" + zip_of(scratch, {{"board.json", "{\"items\": ["}}));
    // The document is sound and only the entry names are bad, apart from the last, which is a
    // proper name with deflated content.
    put(dir, "hostile-names.quillmere",
        "Z" + zip_of(scratch, {{"board.json", doc},
                         {"images/../x.png", "bad"},
                         {"images/.hidden", "bad"},
                         {"images/a:b", "bad"},
                         {"images/sub/x.png", "bad"},
                         {"../escape.png", "bad"},
                         {"/absolute.png", "bad"},
                         {"images/", "bad"},
                         {"images/" + names[1], "good", true}}));
    // A run of 4000 equal bytes deflates to very little, so the unpacked size is far above the
    // stored one.
    put(dir, "deflated-picture.quillmere",
        "Z" + zip_of(scratch, {{"board.json", doc, true}, {"images/" + names[2], std::string(4000, 'a'), true}}));

    // Recipes: the document, then entry names and contents, all separated by NUL bytes.
    board::Board small;
    // The id is taken from the size before the push, giving 1 to 7. The last four names are bad
    // ones, so the entries of recipe-hostile match items of this board.
    for (const char* file : {"a.png", "b.png", "c.png", "../x.png", ".hidden", "a:b", "sub/d.png"})
        small.items.push_back(board::Item{.id = small.items.size() + 1, .file = file, .size = {10, 10}});
    small.next_id = small.items.size() + 1;
    const std::string small_doc = doc_of(small);
    // The NUL is built as a one-character string because the literal "\0" would append nothing.
    // Fields "d", "n" and "x" give five bytes. A field must hold no NUL itself, or it would count
    // as two.
    auto recipe = [&](const std::string& name, const std::vector<std::string>& fields) {
        std::string r = fields.empty() ? std::string() : fields[0];
        for (std::size_t i = 1; i < fields.size(); ++i) r += std::string(1, '\0') + fields[i];
        put(dir, name, r);
    };
    recipe("recipe-pictures", {small_doc, "images/a.png", "aaaa", "images/b.png", "bbbb", "images/unnamed.png", "x"});
    recipe("recipe-hostile", {small_doc, "images/../x.png", "bad", "images/.hidden", "bad", "images/a:b", "bad",
                              "images/sub/d.png", "bad", "images/", "bad", "../a.png", "bad", "images/a.png", "ok"});
    recipe("recipe-picture-over-cap", {small_doc, "images/a.png", std::string(1025, 'a')});
    // The three pictures add up to 1000 + 1000 + 1100 = 3100 bytes.
    recipe("recipe-total-over-cap", {small_doc, "images/a.png", std::string(1000, 'a'), "images/b.png",
                                     std::string(1000, 'b'), "images/c.png", std::string(1100, 'c')});
    // Uses the every-key board's document, with the missing picture added, in place of the small
    // one.
    recipe("recipe-long-document", {doc, "images/a.png", "a"});
    recipe("recipe-damaged-document", {"{\"items\": [", "images/a.png", "a"});
}

// ---- settings and recent boards ----------------------------------------------------------

void settings(const fs::path& dir) {
    put(dir, "default.json", boards::write_settings({}));
    // Values are given by position, so a change in the order of the settings' fields changes what
    // this file says.
    put(dir, "changed.json", boards::write_settings({false, false, false, "ca"}));
    // Both readable and faulty texts, under names that do not tell which: a missing key, a wrong
    // type, a repeated key, an unknown key, no text, trailing text and the array form.
    const std::vector<std::string> cases = {
        "{\"minimap\": false}",
        "{\"minimap\": \"no\"}",
        "{\"language\": \"es\", \"language\": \"ca\"}",
        "{\"future\": [1, {\"x\": null}], \"animations\": true}",
        "{}",
        "",
        "{\"animations\": true} x",
        "[true, true, true, \"en\"]",
    };
    for (std::size_t i = 0; i < cases.size(); ++i) put(dir, "case-" + std::to_string(i) + ".json", cases[i]);
}

void recent(const fs::path& dir) {
    const std::vector<std::string> cases = {
        "{\n  \"boards\": [\n    \"/home/ana/.local/share/quillmere/default\",\n    \"/tmp/My refs\"\n  ]\n}",
        "{\"boards\": []}",
        "{}",
        "{\"boards\": \"/x\"}",
        "{\"boards\": [\"/a\"], \"boards\": [\"/b\"]}",
        "{\"boards\": [\"/\\u00e9tudes\", 3]}",
        "{\"other\": 1, \"boards\": [\"/a\"]} ]",
    };
    for (std::size_t i = 0; i < cases.size(); ++i) put(dir, "case-" + std::to_string(i) + ".json", cases[i]);
}

// ---- signature caches ----------------------------------------------------------------------

void signatures(const fs::path& dir) {
    library::Signature sig;
    for (int i = 0; i < 64; ++i) sig.values.push_back(std::uint8_t(i));
    // 0.625 is exact in binary, while the other two shares are not, so they come back unchanged
    // only if the writer prints enough digits. Together the three make about 1.
    sig.palette = {{{200, 10, 30}, 0.625f}, {{1, 2, 3}, 1.0f / 3.0f}, {{255, 255, 255}, 0.041666668f}};
    // The second entry has neither values nor palette.
    put(dir, "written.json", library::write_signatures({{"0123456789abcdef.png", sig}, {"a.jpg", {}}}));
    const std::vector<std::string> cases = {
        "{}",
        "{\"k\": [[1, 2], [[[3, 4, 5], 0.5]]]}",
        "{\"k\": {\"palette\": [], \"values\": [], \"extra\": {\"x\": null}}}",
        "{\"k\": {\"values\": [1], \"values\": [2], \"palette\": []}}",
        "{\"k\": {\"values\": [256], \"palette\": []}}",
        "{\"k\": [[1]], \"k\": [[2], []]}",
        "[]",
    };
    for (std::size_t i = 0; i < cases.size(); ++i) put(dir, "case-" + std::to_string(i) + ".json", cases[i]);
}

// ---- web pages and update manifests ---------------------------------------------------------

void pages(const fs::path& dir) {
    // The first two literals have no comma between them and form one page; a comma there would
    // split it and renumber the rest.
    const std::vector<std::string> cases = {
        "<!doctype html><html><head><title>A &amp; B</title>"
        "<meta property=\"og:image\" content=\"/a.png\"><meta property=\"og:title\" content=\"OG\"></head></html>",
        "<HTML><TITLE>\n  Lines\tand  spaces\n</TITLE><link rel=image_src href=//cdn/x.jpg/>",
        "<meta name='twitter:image:src' content='t.png'><meta name=\"og:title\">",
        "<title>It&#39;s &#x27;x&#x27; &lt;3&gt;",
        "text before <meta property=og:image:secure_url content=https://s/p.png/>",
    };
    for (std::size_t i = 0; i < cases.size(); ++i) put(dir, "case-" + std::to_string(i) + ".html", cases[i]);
}

void manifests(const fs::path& dir) {
    // As with the pages, the first two literals are one manifest. The cases cover the object and
    // the array form, each also cut short.
    const std::vector<std::string> cases = {
        "{\"version\": \"0.6.0\", \"notes\": [\"a\"], \"notes_es\": [], \"notes_ca\": [\"c\"], "
        "\"page\": \"https://x/\", \"windows_installer\": null}",
        "{\"version\": \"v1.2.3-rc1\"}",
        "[\"0.5.1\", [\"n\"], [], [], null, null]",
        "[\"2\"]",
        "{\"version\": 1}",
        "{\"version\": \"1\", \"version\": \"2\"}",
        "{\"notes\": []}",
    };
    for (std::size_t i = 0; i < cases.size(); ++i) put(dir, "case-" + std::to_string(i) + ".json", cases[i]);
}

}  // namespace

// ---- pictures ----------------------------------------------------------------------------

// Four frames, one of each disposal, the last hanging over the screen's edges.
fixtures::Bytes animated_gif() {
    const std::vector<std::uint8_t> palette = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9};
    // One index for each pixel of the 5 by 4 screen.
    std::vector<std::uint8_t> idx(20);
    for (std::size_t i = 0; i < idx.size(); ++i) idx[i] = std::uint8_t(i % 4);
    // A frame's index list must have width times height entries. The third frame just fits,
    // covering columns 3 to 4 and rows 2 to 3; the last starts at column 4, row 3, so only one of
    // its four pixels is on the screen.
    return fixtures::gif(5, 4, palette,
                         {{0, 0, 5, 4, idx, 1, 5, -1}, {1, 1, 2, 2, {0, 1, 2, 3}, 2, 5, 0},
                          {3, 2, 2, 2, {1, 1, 2, 2}, 3, 0, -1}, {4, 3, 2, 2, {3, 2, 1, 0}, 0, 9, 3}});
}

void put_bytes(const fs::path& dir, const std::string& name, const fixtures::Bytes& bytes) {
    put(dir, name, std::string(bytes.begin(), bytes.end()));
}

// The small files that once made a decoder crash, hang or allocate beyond its data.
void hostile(const fs::path& dir) {
    int i = 0;
    // Files are numbered in the list's order; the list's own names are not used.
    for (const auto& [name, bytes] : fixtures::hostile_files()) put_bytes(dir, "hostile-" + std::to_string(i++), bytes);
}

// Every format our tests write, EXIF orientations 1 to 8 in both byte orders, and a JPEG wider
// than the texture side, so the texture path takes its reducing branch.
void pictures(const fs::path& dir) {
    const image::Image pic = fixtures::distinct(5, 4, 200);
    // Two pixels of three samples. An 8-bit step is 257 here, so cutting and rounding differ: 4848
    // has the high byte 18 but is nearest to 19, and 65407 has 254 but is nearest to 255. 128 lies
    // just under half a step.
    const std::vector<std::uint16_t> rgb16 = {4848, 0, 65535, 32896, 128, 65407};
    put_bytes(dir, "rgba.png", fixtures::png(pic));
    put_bytes(dir, "sixteen.png", fixtures::png16_rgb(2, 1, rgb16));
    put_bytes(dir, "plain.jpg", fixtures::jpeg(fixtures::distinct(24, 16)));
    put_bytes(dir, "progressive.jpg", fixtures::progressive_jpeg(fixtures::distinct(40, 24)));
    // Sixteen files. The 12 by 8 picture is not square, so an orientation that swaps the sides
    // shows in the size.
    for (int o = 1; o <= 8; ++o)
        for (bool le : {false, true})
            put_bytes(dir, "exif-" + std::to_string(o) + (le ? "-ii" : "-mm") + ".jpg",
                      fixtures::with_exif_orientation(fixtures::jpeg(fixtures::distinct(12, 8)), o, le));
    // The width must stay above image::kTextureSide, or this picture no longer reaches the
    // reduction; the height of 8 keeps the file small.
    put_bytes(dir, "wide.jpg", fixtures::jpeg(fixtures::solid(4200, 8, 90, 140, 200), 50));
    put_bytes(dir, "lossless.webp", fixtures::webp_lossless(pic));
    put_bytes(dir, "rgba.tiff", fixtures::tiff(pic));
    put_bytes(dir, "sixteen.tiff", fixtures::tiff16_rgb(2, 1, rgb16));
    put_bytes(dir, "rgb.bmp", fixtures::bmp24(pic));
    put_bytes(dir, "animated.gif", animated_gif());
    hostile(dir);
}

void gifs(const fs::path& dir) {
    put_bytes(dir, "animated.gif", animated_gif());
    // Nine rows give each of the four GIF interlace passes something to draw: rows 0 and 8, row 4,
    // rows 2 and 6, then 1, 3, 5 and 7. The 27 indices are 3 times 9.
    fixtures::GifFrame interlaced{0, 0, 3, 9, std::vector<std::uint8_t>(27, 1), 1, 5, -1};
    interlaced.interlaced = true;
    hostile(dir);
    // The second frame starts at column 2 and is 4 wide on a screen of 4, so its right half falls
    // outside.
    put_bytes(dir, "interlaced.gif",
              fixtures::gif(4, 9, {255, 0, 0, 0, 0, 255}, {interlaced, {2, 3, 4, 4, std::vector<std::uint8_t>(16, 0), 2, 0, 0}}));
}

int main(int argc, char** argv) {
    if (argc != 2) die("usage: make_fuzz_corpus <out-dir>");
    const fs::path out = argv[1];
    // put creates no folders, so these come first, and the names must match the calls below.
    // Folders that exist are kept with their files, so a case since removed stays until deleted by
    // hand.
    for (const char* sub : {"document", "boardfile", "settings", "recent", "signatures", "page", "manifest", "image",
                            "texture", "gif"})
        fs::create_directories(out / sub);

    // mkdtemp replaces the six X's in place, so the template is a writable string, and `scratch`
    // is taken from it only after the call.
    std::string pattern = (fs::temp_directory_path() / "quillmere-corpus-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) die("mkdtemp failed");
    const fs::path scratch = pattern;

    documents(out / "document");
    board_files(out / "boardfile", scratch);
    settings(out / "settings");
    recent(out / "recent");
    signatures(out / "signatures");
    pages(out / "page");
    manifests(out / "manifest");
    pictures(out / "image");
    // The same pictures again, as the whole-file decoder and the texture path each have a folder
    // of their own.
    pictures(out / "texture");
    gifs(out / "gif");

    std::error_code ec;
    // The form with an error code does not throw: a scratch folder that cannot be removed does not
    // fail a run whose corpus is already written.
    fs::remove_all(scratch, ec);
    return 0;
}
