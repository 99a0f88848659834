/*
 * Drives start-up with its outside services replaced by recording fakes, so no player, store or
 * window is needed. A World holds the answers the fakes give and a log of the calls made; launch()
 * wraps both in callbacks, and run() hands them to startup::run with a string stream for the error
 * text. The tests then compare the log, the opened path, the title, the exit status and the error
 * line. Paths still go through the real file system and the real current folder.
 */
#include "startup/startup.hpp"
#include "support/files.hpp"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A recording fake of every outside service start-up uses.
struct World {
    // The scripted answers. The callbacks read them when they are called, so a test sets them
    // before run().
    std::vector<fs::path> recent_list;
    std::map<fs::path, util::Result<fs::path>> board_files;  // file -> unpacked folder or error
    std::optional<std::string> store_error;
    std::optional<std::string> window_error;

    // What start-up did, in call order. `opened` stays empty when the store was never asked for,
    // which tells that apart from an empty path.
    std::vector<std::string> calls;
    std::optional<fs::path> opened;
    std::string title;

    // The callbacks capture `this`, so the World has to stay where it is for as long as the Launch
    // is used.
    startup::Launch launch() {
        startup::Launch l;
        l.play_video = [this](const std::string& a, const std::string& b) { calls.push_back("play[" + a + "|" + b + "]"); };
        l.grab_frames = [this](const std::string& a, const std::string& b) { calls.push_back("grab[" + a + "|" + b + "]"); };
        l.set_language = [this] { calls.push_back("language"); };
        // Being a key in the map is what makes a path a board file; the mapped value decides
        // whether unpacking it works.
        l.sources.is_board_file = [this](const fs::path& p) { return board_files.contains(p); };
        l.sources.boards_root = [] { return fs::path("/data/quillmere"); };
        l.sources.open_board_file = [this](const fs::path& file, const fs::path& root) {
            calls.push_back("unpack " + file.string() + " into " + root.string());
            // at() throws for an unregistered path, so a start-up that unpacks without asking
            // is_board_file first fails the test.
            return board_files.at(file);
        };
        l.sources.recent = [this] { return recent_list; };
        l.sources.default_board_dir = [] { return fs::path("/data/quillmere/default"); };
        l.open_store = [this](const fs::path& p) -> util::Status {
            calls.push_back("open");
            // Noted before the scripted error, so a failed open still shows which path was tried.
            opened = p;
            if (store_error) return util::error(*store_error);
            return {};
        };
        l.run_window = [this](const fs::path&, const std::string& t) -> util::Status {
            calls.push_back("window");
            title = t;
            if (window_error) return util::error(*window_error);
            return {};
        };
        return l;
    }

    // The error text is dropped when err_text is null.
    int run(std::vector<std::string> args, std::string* err_text = nullptr) {
        std::ostringstream err;
        const int status = startup::run(args, launch(), err);
        if (err_text) *err_text = err.str();
        return status;
    }
};

}  // namespace

// A helper mode takes two words after its name: missing ones arrive as empty strings, and further
// ones, like "extra" here, are dropped.
TEST(Startup, HelperModesRunAloneWithMissingArgumentsEmpty) {
    struct Case {
        std::vector<std::string> args;
        std::string call;
    } cases[] = {
        {{"quillmere", "--play-video"}, "play[|]"},
        {{"quillmere", "--play-video", "https://v.example/x", "A title", "extra"}, "play[https://v.example/x|A title]"},
        {{"quillmere", "--grab-frames", "/v/clip.mp4"}, "grab[/v/clip.mp4|]"},
    };
    for (const auto& c : cases) {
        World w;
        EXPECT_EQ(w.run(c.args), 0);
        // no settings, no board, no window
        EXPECT_EQ(w.calls, std::vector<std::string>{c.call}) << c.args[1];
    }
}

// The match is on the whole first argument, case included: the same word in second place, with
// "=x" added or in capitals selects no mode.
TEST(Startup, OnlyAnExactFirstArgumentIsAHelperMode) {
    for (std::vector<std::string> args : {std::vector<std::string>{"quillmere", "/b", "--grab-frames"},
                                          {"quillmere", "--play-video=x"},
                                          {"quillmere", "--PLAY-VIDEO"},
                                          {"quillmere"}})
        EXPECT_FALSE(startup::helper_mode(args)) << args.size();

    World w;
    EXPECT_EQ(w.run({"quillmere", "--grab-framesx"}), 0);
    EXPECT_EQ(w.opened, fs::current_path() / "--grab-framesx");  // any other "--" text is a board path
}

// An argument wins over the recent list, whose first entry wins over the default folder. A board
// file that cannot be unpacked prints its line and is then treated as if no argument were given,
// still with status 0.
TEST(Startup, BoardChoice) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::vector<fs::path> recent;
        fs::path expected;
        std::string err;
    } cases[] = {
        {"no argument, no recent", {"quillmere"}, {}, "/data/quillmere/default", ""},
        {"no argument, recent", {"quillmere"}, {"/boards/a", "/boards/b"}, "/boards/a", ""},
        {"folder argument wins over recent", {"quillmere", "rel/board", "ignored"}, {"/boards/a"},
         fs::current_path() / "rel/board", ""},
        {"tab-completed folder", {"quillmere", "/home/u/Trip/"}, {}, "/home/u/Trip", ""},
        {"folder ending in a dot", {"quillmere", "/home/u/Trip/."}, {}, "/home/u/Trip", ""},
        {"dot dot resolved", {"quillmere", "/home/u/x/../Trip"}, {}, "/home/u/Trip", ""},
        {"board file unpacks", {"quillmere", "/t/good.quillmere"}, {"/boards/a"}, "/data/quillmere/good", ""},
        {"damaged board file falls back to recent", {"quillmere", "/t/bad.quillmere"}, {"/boards/a"}, "/boards/a",
         "quillmere: /t/bad.quillmere: not a zip archive\n"},
        {"damaged board file, no recent", {"quillmere", "/t/bad.quillmere"}, {}, "/data/quillmere/default",
         "quillmere: /t/bad.quillmere: not a zip archive\n"},
    };
    for (const auto& c : cases) {
        World w;
        w.recent_list = c.recent;
        // Both board files are known in each case, so only the arguments and the recent list
        // differ between rows.
        w.board_files.emplace("/t/good.quillmere", fs::path("/data/quillmere/good"));
        w.board_files.emplace("/t/bad.quillmere", util::error("not a zip archive"));
        std::string err;
        EXPECT_EQ(w.run(c.args, &err), 0) << c.name;
        EXPECT_EQ(w.opened, c.expected) << c.name;
        EXPECT_EQ(w.title, "Quillmere 0.5.0 \u2014 " + c.expected.string()) << c.name;
        EXPECT_EQ(err, c.err) << c.name;
    }
}

// The folder from the command line reaches the window absolute and with its
// links resolved, whatever form the shell left it in.
TEST(Startup, FolderArgumentIsMadeCanonical) {
    const support::TempDir temp{"qm-startup-"};
    const fs::path& base = temp.path();
    fs::create_directories(base / "real" / "Trip");
    fs::create_directory_symlink(base / "real", base / "link");
    // The relative arguments resolve against the current folder, which the whole process shares;
    // it is put back before the temporary folder goes.
    const fs::path old = fs::current_path();
    fs::current_path(base);
    for (const char* arg : {"link/Trip/", "real/Trip/.", "./link/Trip"}) {
        World w;
        EXPECT_EQ(w.run({"quillmere", arg}), 0) << arg;
        // The expected side is made canonical too, since the temporary folder may itself lie
        // behind a link.
        EXPECT_EQ(w.opened, fs::canonical(base / "real" / "Trip")) << arg;
        EXPECT_EQ(w.title, "Quillmere 0.5.0 \u2014 " + fs::canonical(base / "real" / "Trip").string()) << arg;
    }
    fs::current_path(old);
}

TEST(Startup, OrderOfStepsInTheBoardRole) {
    World w;
    w.board_files.emplace("/t/good.quillmere", fs::path("/data/quillmere/good"));
    EXPECT_EQ(w.run({"quillmere", "/t/good.quillmere"}), 0);
    // The whole log is compared, so a step added, left out or moved fails here.
    EXPECT_EQ(w.calls, (std::vector<std::string>{"language", "unpack /t/good.quillmere into /data/quillmere",
                                                 "open", "window"}));
}

// Both failures give status 1, but a store error names the board's path after the program name,
// while a window error follows a plain "Error: ".
TEST(Startup, FailuresGiveTheirLineAndStatus) {
    {
        World w;
        w.store_error = "Permission denied";
        std::string err;
        EXPECT_EQ(w.run({"quillmere", "/locked/board"}, &err), 1);
        EXPECT_EQ(err, "quillmere: cannot open board at /locked/board: Permission denied\n");
        // "open" as the last call shows that no window was tried after the store failed.
        EXPECT_EQ(w.calls.back(), "open");
    }
    {
        World w;
        w.window_error = "No available video device";
        std::string err;
        EXPECT_EQ(w.run({"quillmere", "/b"}, &err), 1);
        EXPECT_EQ(err, "Error: No available video device\n");
    }
}

// The bytes C3 A9 are valid UTF-8 and stay as they are; a lone FF is not, and becomes U+FFFD while
// the letters around it are kept.
TEST(Startup, TitleShowsInvalidBytesReplaced) {
    EXPECT_EQ(startup::window_title(fs::path("/b/caf\xC3\xA9")), "Quillmere 0.5.0 \u2014 /b/caf\u00e9");
    EXPECT_EQ(startup::window_title(fs::path("/b/x\xFFy")), "Quillmere 0.5.0 \u2014 /b/x\uFFFDy");
}
