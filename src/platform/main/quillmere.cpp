// The quillmere executable: start-up with the real services, then the window.
#include "board/store.hpp"
#include "boardfile/boardfile.hpp"
#include "boards/boards.hpp"
#include "helpers/helpers.hpp"
#include "i18n/i18n.hpp"
#include "platform/shell.hpp"
#include "startup/startup.hpp"
#include "web/http.hpp"

#include <iostream>
#include <optional>
#include <string>
#include <vector>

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
        return boardfile::open(file, root);
    };
    launch.sources.recent = [] { return boards::recent(); };
    launch.sources.default_board_dir = [] { return board::default_board_dir(); };
    launch.open_store = [&store](const std::filesystem::path& folder) -> util::Status {
        auto opened = board::Store::open(folder);
        if (!opened) return util::error(opened.error());
        store.emplace(std::move(opened).value());
        return {};
    };
    launch.remember = [](const std::filesystem::path& folder) { boards::remember(folder); };
    launch.run_window = [&store](const std::filesystem::path&, const std::string& title) {
        return platform::run_window(std::move(*store), title);
    };
    return startup::run(args, launch, std::cerr);
}
