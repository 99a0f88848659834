/*
 * Decides what the process becomes. run looks for a helper mode first, and that path returns
 * before the language, board or store is touched. Otherwise it sets the language, chooses the
 * folder, opens its store and shows the window, in that order; an error from either of the last
 * two goes to err and gives exit status 1.
 */
#include "startup/startup.hpp"

#include "util/paths.hpp"
#include "util/utf8.hpp"

namespace startup {

std::string window_title(const std::filesystem::path& folder) {
    return std::string("Quillmere ") + version + " \u2014 " + util::path_text(folder);
}

std::optional<HelperCall> helper_mode(std::span<const std::string> args) {
    if (args.size() < 2) return std::nullopt;
    // With only a program path, "--play-video" and an address, arg(3) is past the end and gives an
    // empty title.
    auto arg = [&](std::size_t i) { return i < args.size() ? args[i] : std::string(); };
    if (args[1] == "--play-video") return HelperCall{Helper::PlayVideo, arg(2), arg(3)};
    if (args[1] == "--grab-frames") return HelperCall{Helper::GrabFrames, arg(2), arg(3)};
    return std::nullopt;
}

std::filesystem::path choose_board(std::span<const std::string> args, const BoardSources& sources,
                                   std::ostream& err) {
    if (args.size() >= 2) {
        const std::filesystem::path arg(args[1]);
        // absolute and canonical, so a tab-completed "Trip/" is the folder Trip in the title and
        // the recent list, not a path the working directory gives meaning to
        if (!sources.is_board_file(arg)) return util::absolute_folder(arg);
        auto opened = sources.open_board_file(arg, sources.boards_root());
        if (opened) return std::move(opened).value();
        // There is no return here: after a failed unpacking, control drops to the recent boards
        // below.
        err << "quillmere: " << util::path_text(arg) << ": " << opened.error() << '\n';
    }
    auto recent = sources.recent();
    if (!recent.empty()) return recent.front();
    return sources.default_board_dir();
}

int run(std::span<const std::string> args, const Launch& launch, std::ostream& err) {
    // Has to come before choose_board, which would take "--play-video" for a folder name.
    if (auto helper = helper_mode(args)) {
        if (helper->mode == Helper::PlayVideo)
            launch.play_video(helper->first, helper->second);
        else
            launch.grab_frames(helper->first, helper->second);
        // The helper functions return nothing, so their failures do not reach the exit status.
        return 0;
    }
    launch.set_language();
    const auto folder = choose_board(args, launch.sources, err);
    if (auto opened = launch.open_store(folder); !opened) {
        err << "quillmere: cannot open board at " << util::path_text(folder) << ": " << opened.error() << '\n';
        return 1;
    }
    if (auto shown = launch.run_window(folder, window_title(folder)); !shown) {
        err << "Error: " << shown.error() << '\n';
        return 1;
    }
    return 0;
}

}  // namespace startup
