// The screen snip with stand-in capture tools: one that writes a picture, one that writes
// nothing, one that writes an empty file and one that does not exist.
#include "support.hpp"

#include <cstdlib>
#include <thread>

using namespace importtest;

namespace {

class SnipTest : public ImportTest {
protected:
    void SetUp() override {
        ImportTest::SetUp();
        // the snip's private folder goes under the test's own temporary folder
        setenv("TMPDIR", (tmp / "t").c_str(), 1);
        fs::create_directories(tmp / "t");
        write(tmp / "shot.gif", as_text(gif(400, 200)));
    }
    void TearDown() override {
        unsetenv("TMPDIR");
        ImportTest::TearDown();
    }

    // The tool gets the file to write as its last argument ($0 of the shell line).
    void tool(const std::string& shell_line) { snipping().command = {"sh", "-c", shell_line}; }

    // Frames until the snip's result is taken in; the effects of every frame are kept.
    void settle() {
        for (int k = 0; k < 500 && snipping().active; ++k) {
            std::this_thread::sleep_for(20ms);
            app::Input in;
            in.canvas = canvas;
            clock += 20ms;
            paint_test::Recorder painted;
            const auto fx = app->frame(in, clock, &painted, &quiet_ui);
            minimised = minimised || fx.minimise;
            restored = restored || fx.restore_and_focus;
        }
        ASSERT_FALSE(snipping().active) << "the snip never answered";
        settle_imports();  // a picture is stored on the pool, then placed
    }

    app::Instant clock = t0;
    bool minimised = false, restored = false;
};

}  // namespace

TEST_F(SnipTest, APictureLandsInTheMiddleOfTheCanvas) {
    tool("cp '" + (tmp / "shot.gif").string() + "' \"$0\"");
    app->start_snip();
    app->start_snip();  // a second press while one runs starts nothing
    EXPECT_TRUE(snipping().active);
    settle();
    EXPECT_TRUE(minimised);
    EXPECT_TRUE(restored);
    ASSERT_EQ(board().items.size(), 1u);  // one snip, not two
    EXPECT_VEC_NEAR(screen(centre(board().items[0])), canvas.centre());
    EXPECT_EQ(toast(), "Snip added");
    // the tool's file and its private folder are gone
    EXPECT_TRUE(fs::is_empty(tmp / "t"));
}

TEST_F(SnipTest, NoPictureMeansCancelledOrFailed) {
    struct Case {
        const char* what;
        std::vector<std::string> command;
        std::string toast;
    };
    const Case cases[] = {
        {"tool writes nothing", {"sh", "-c", "exit 1"}, "Snip cancelled"},
        {"tool leaves an empty file", {"sh", "-c", ": > \"$0\""}, "Snip cancelled"},
        {"no such tool", {"quillmere-no-such-snip-tool"}, "Couldn't snip: quillmere-no-such-snip-tool: No such file or directory"},
    };
    for (const auto& c : cases) {
        minimised = restored = false;
        snipping().command = c.command;
        app->start_snip();
        settle();
        EXPECT_TRUE(minimised) << c.what;
        EXPECT_TRUE(restored) << c.what;  // the window comes back whatever happened
        EXPECT_EQ(toast(), c.toast) << c.what;
        EXPECT_TRUE(board().items.empty()) << c.what;
        EXPECT_TRUE(fs::is_empty(tmp / "t")) << c.what;
    }
}

TEST_F(SnipTest, ASnipFillingASlotSaysOnlyThat) {
    place(support::placeholder(1, "").at({400, 300}).size({200, 200}));  // under the canvas centre
    tool("cp '" + (tmp / "shot.gif").string() + "' \"$0\"");
    app->start_snip();
    settle();
    ASSERT_EQ(board().items.size(), 1u);
    EXPECT_TRUE(board().items[0].kind.is<board::Kind::Image>());
    EXPECT_EQ(toast(), "Slot filled");
}

TEST_F(SnipTest, ASnipArrivingWhileMinimisedIsPlacedForTheRestoredCanvas) {
    tool("cp '" + (tmp / "shot.gif").string() + "' \"$0\"");
    app::Input in;
    in.canvas = canvas;
    paint_test::Recorder painted;
    app->frame(in, clock, &painted, &quiet_ui);
    app->start_snip();
    for (int k = 0; k < 500 && snipping().active; ++k) {
        std::this_thread::sleep_for(20ms);
        clock += 20ms;
        app->frame(app::Input{}, clock, &painted, &quiet_ui);  // a minimised window has no canvas
    }
    settle_imports();
    ASSERT_EQ(board().items.size(), 1u);
    EXPECT_VEC_NEAR(screen(centre(board().items[0])), canvas.centre());
    EXPECT_EQ(board().items[0].size, (board::Vec2{400, 200}));
}

TEST_F(SnipTest, AltSRunsTheSnip) {
    snipping().command = {"sh", "-c", "exit 1"};
    app::Input in;
    in.canvas = canvas;
    app::KeyEvent ev;
    ev.key = ev.physical = app::Key::S;
    ev.mods.alt = true;
    in.keys.push_back(ev);
    paint_test::Recorder painted;
    const auto fx = app->frame(in, clock, &painted, &quiet_ui);
    EXPECT_TRUE(snipping().active);
    EXPECT_TRUE(fx.minimise);
    settle();
    EXPECT_EQ(toast(), "Snip cancelled");
}
