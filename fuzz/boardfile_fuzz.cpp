// Whole board files as anyone may send them, opened through a temporary folder. Besides surviving
// them: opening leaves either one complete new board folder under the root or nothing at all,
// writes nothing outside that folder, and takes only plain picture files that the board names.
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
#include <unordered_set>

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

// Small limits keep decompression bombs cheap; the caps themselves are checked here too.
constexpr boardfile::Limits limits{.document = 1 << 20, .picture = 1 << 20, .total = 3 << 20};

void check_opened(const fs::path& folder, const Scratch& s) {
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
    {
        std::ofstream out(s.input(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        require(out.good(), "cannot write the input file");
    }

    auto opened = boardfile::open(s.input(), s.root(), limits);
    if (opened) {
        check_opened(*opened, s);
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
