// The quillmere executable: start-up with the real services, then the window.
#include "board/store.hpp"
#include "boardfile/boardfile.hpp"
#include "boards/boards.hpp"
#include "helpers/helpers.hpp"
#include "i18n/i18n.hpp"
#include "platform/shell.hpp"
#include "startup/signals.hpp"
#include "startup/startup.hpp"
#include "web/http.hpp"

#include <csignal>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

// A board file named on the command line is unpacked before the window exists, so no close can
// reach it yet: a request to end meanwhile stops the unpack, which removes its half-made folder,
// and then ends the process as the signal asked.
util::Result<std::filesystem::path> unpack_at_start(const std::filesystem::path& file,
                                                     const std::filesystem::path& root) {
    startup::StopSignals stops;
    auto opened = boardfile::open(file, root, {}, [&stops] { return stops.noted() != 0; });
    if (const int sig = stops.release()) {
        std::signal(sig, SIG_DFL);
        std::raise(sig);
    }
    return opened;
}

}  // namespace

int main(int argc, char** argv) {
    web::init();  // before any thread starts
    const std::vector<std::string> args(argv, argv + argc);
    std::optional<board::Store> store;

    startup::Launch launch;
    launch.play_video = [](const std::string& url, const std::string& title) { player::run(url, title); };
    launch.grab_frames = [](const std::string& video, const std::string& folder) { frames::run(video, folder); };
    launch.set_language = [] { i18n::CURRENT = i18n::language_from_setting(boards::settings().language); };
    launch.sources.is_board_file = [](const std::filesystem::path& p) { return boardfile::is_board_file(p); };
    launch.sources.boards_root = [] { return boards::boards_root(); };
    launch.sources.open_board_file = [](const std::filesystem::path& file, const std::filesystem::path& root) {
        return unpack_at_start(file, root);
    };
    launch.sources.recent = [] { return boards::recent(); };
    launch.sources.default_board_dir = [] { return board::default_board_dir(); };
    launch.open_store = [&store](const std::filesystem::path& folder) -> util::Status {
        auto opened = board::Store::open(folder);
        if (!opened) return util::error(opened.error());
        store.emplace(std::move(opened).value());
        return {};
    };
    launch.run_window = [&store](const std::filesystem::path&, const std::string& title) {
        return platform::run_window(std::move(*store), title);
    };
    return startup::run(args, launch, std::cerr);
}
