// The child the crash tests kill: saves boards of rising generations in a loop until it is
// killed, each save through the real code, and reports every finished save on standard output.
//
//   durability_child store <board-dir>
//     loads the board folder (as a restarted program would), then imports the pictures of the
//     next generation, saves it with board::Store::save and now and then collects garbage.
//   durability_child boardfile <board-dir> <target> <first-generation>
//     saves each generation to the board folder, then as a board file to <target>.
//
// Prints "ready" once it starts saving and then one line per finished save: the generation.
// Stops by itself after a minute, or at the first write to a closed pipe (SIGPIPE).
#include "board/store.hpp"
#include "boardfile/boardfile.hpp"
#include "durability/generations.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "durability_child: %s\n", what.c_str());
    std::_Exit(2);
}

void say(const std::string& line) {
    const std::string out = line + "\n";
    if (::write(STDOUT_FILENO, out.data(), out.size()) != static_cast<ssize_t>(out.size())) die("cannot report");
}

// As the program's import does: every picture written, then the folder flushed once, before
// the save that names them.
void import_pictures(board::Store& store, std::uint64_t g) {
    for (std::uint64_t h : durability::shown_generations(g))
        for (int k = 0; k < durability::pictures_per_generation; ++k) {
            const std::string bytes = durability::picture_bytes(h, k);
            auto name = board::store_picture(store.root, durability::as_bytes(bytes), "png");
            if (!name) die("import: " + name.error());
        }
    board::flush_pictures(store.root);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) die("usage: durability_child store|boardfile <board-dir> [<target> <first-generation>]");
    const std::string mode = argv[1];
    auto store = board::Store::open(argv[2]);
    if (!store) die("open: " + store.error());
    // A day ahead, so the first save also makes the daily backup and a kill can land inside it.
    store->clock = [] { return std::chrono::system_clock::now() + std::chrono::hours(24); };

    std::uint64_t g = 0;
    if (mode == "store") {
        board::Board loaded = store->load();
        if (store->load_error) die("load: " + *store->load_error);
        if (!loaded.items.empty()) {
            auto found = durability::generation_of(loaded);
            if (!found) die("the loaded board is no generation");
            g = *found;
        }
    } else if (mode == "boardfile" && argc == 5) {
        g = std::strtoull(argv[4], nullptr, 10);
    } else {
        die("unknown mode " + mode);
    }

    say("ready");
    const auto stop = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < stop) {
        ++g;
        import_pictures(*store, g);
        const board::Board b = durability::board_of(g);
        if (auto s = store->save(b); !s) die("save: " + s.error());
        if (mode == "boardfile") {
            auto n = boardfile::save(store->root, b, argv[3]);
            if (!n) die("boardfile::save: " + n.error());
        }
        say(std::to_string(g));
        if (g % 3 == 0) store->collect_garbage(b);
    }
    return 0;
}
