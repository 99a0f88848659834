// Whole board files as anyone may send them, opened through a temporary folder. Besides surviving
// them: opening leaves either one complete new board folder under the root or nothing at all,
// writes nothing outside that folder, and takes only plain picture files that the board names.
//
// An input is one of two forms. "Z" + bytes: the bytes are the archive, as they are. Anything
// else is a recipe, fields separated by NUL bytes: the board document, then entry name and entry
// content pairs; it is packed into a valid archive first. Mutated archives mostly stop at the
// ZIP checksums, recipes reach the unpacking behind them (names, the document, the size caps).
#include "board/document.hpp"
#include "board/store.hpp"
#include "boardfile/boardfile.hpp"
#include "check.hpp"
#include "util/files.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>
#include <zip.h>

namespace fs = std::filesystem;
using fuzzcheck::require;

namespace {

// One scratch folder for the whole run: the input file and the boards root beside it.
struct Scratch {
    fs::path dir;
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "quillmere-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        dir = pattern;
        fs::create_directories(dir / "root");
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path input() const { return dir / "Fuzzed board.quillmere"; }
    fs::path root() const { return dir / "root"; }
};

// Small limits keep decompression bombs cheap; the caps themselves are checked here too. Recipes
// are small, so they get caps small enough to reach.
constexpr boardfile::Limits archive_limits{.document = 1 << 20, .picture = 1 << 20, .total = 3 << 20};
constexpr boardfile::Limits recipe_limits{.document = 1 << 12, .picture = 1 << 10, .total = 3 << 10};

// Packs a recipe into `path`; false when libzip will not take it (then there is nothing to open).
bool pack_recipe(std::string_view recipe, const fs::path& path) {
    std::vector<std::string_view> fields;
    for (std::size_t at = 0;;) {
        std::size_t nul = recipe.find('\0', at);
        fields.push_back(recipe.substr(at, nul == std::string_view::npos ? std::string_view::npos : nul - at));
        if (nul == std::string_view::npos) break;
        at = nul + 1;
    }
    int err = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za) return false;
    auto add = [&](std::string name, std::string_view data, bool deflate) {
        zip_source_t* src = zip_source_buffer(za, data.data(), data.size(), 0);
        if (!src) return false;
        zip_int64_t idx = zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_RAW | ZIP_FL_OVERWRITE);
        if (idx < 0) {
            zip_source_free(src);
            return false;
        }
        return zip_set_file_compression(za, static_cast<zip_uint64_t>(idx), deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0) == 0;
    };
    bool ok = add("board.json", fields[0], true);
    for (std::size_t i = 1; ok && i + 1 < fields.size(); i += 2) ok = add(std::string(fields[i]), fields[i + 1], i % 4 == 1);
    if (!ok || zip_close(za) != 0) {
        zip_discard(za);
        return false;
    }
    return true;
}

void check_opened(const fs::path& folder, const Scratch& s, const boardfile::Limits& limits) {
    require(folder.parent_path() == s.root(), "the new board folder is not directly under the root", folder.string());
    std::set<fs::path> in_root;
    for (const auto& e : fs::directory_iterator(s.root())) in_root.insert(e.path());
    require(in_root == std::set<fs::path>{folder}, "opening left more than one folder under the root");

    auto doc = util::read_file(folder / "board.json");
    require(doc.ok(), "the new board has no readable board.json");
    auto board = board::read_document(*doc);
    require(board.ok(), "the new board's board.json does not parse", board ? "" : board.error());
    std::unordered_set<std::string> named;
    for (const board::Item& item : board->items) named.insert(item.file);

    std::uint64_t total = 0;
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        require(name == "board.json" || name == "images", "unexpected entry in the new board folder", name);
    }
    for (const auto& e : fs::directory_iterator(folder / "images")) {
        const std::string name = e.path().filename().string();
        require(e.is_regular_file() && !e.is_symlink(), "a picture that is not a plain file", name);
        require(board::is_plain_file_name(name) && name.front() != '.', "a picture under an unsafe name", name);
        require(named.contains(name), "a picture that no item names", name);
        require(e.file_size() <= limits.picture, "a picture above the size limit", name);
        total += e.file_size();
    }
    require(total <= limits.total, "pictures above the total limit");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Scratch s;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const bool raw = input.starts_with("Z");
    if (raw) {
        std::ofstream out(s.input(), std::ios::binary | std::ios::trunc);
        out.write(input.data() + 1, static_cast<std::streamsize>(input.size() - 1));
        require(out.good(), "cannot write the input file");
    } else if (!pack_recipe(input, s.input())) {
        return 0;
    }
    const boardfile::Limits& limits = raw ? archive_limits : recipe_limits;

    auto opened = boardfile::open(s.input(), s.root(), limits);
    if (opened) {
        check_opened(*opened, s, limits);
    } else {
        require(!opened.error().empty(), "a failed open without a message");
        require(fs::is_empty(s.root()), "a failed open left something under the root", opened.error());
    }

    std::set<fs::path> in_scratch;
    for (const auto& e : fs::directory_iterator(s.dir)) in_scratch.insert(e.path());
    require(in_scratch == std::set<fs::path>{s.input(), s.root()}, "opening wrote outside the boards root");

    for (const auto& e : fs::directory_iterator(s.root())) fs::remove_all(e.path());
    return 0;
}
