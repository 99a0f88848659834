// Grabbed frames arriving in the board's ".incoming-frames" folder and the loop step that takes
// them in.
#include "support.hpp"

#include "image/codec.hpp"
#include "support/held_pool.hpp"

#include <sys/stat.h>

using namespace importtest;
using testing_support::HeldPool;

namespace {

std::string png(std::uint32_t w, std::uint32_t h, std::uint8_t shade) {
    image::Image img(w, h);
    std::fill(img.pixels.begin(), img.pixels.end(), shade);
    auto bytes = image::encode_png(img);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

class FrameInboxTest : public ImportTest {
protected:
    fs::path inbox() const { return root / ".incoming-frames"; }
    void frame_file(const std::string& name, const std::string& bytes) { write(inbox() / name, bytes); }
    std::vector<std::string> left() const {
        std::vector<std::string> out;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(inbox(), ec)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    std::vector<const board::Item*> pictures() const {
        std::vector<const board::Item*> out;
        for (const auto& i : board().items)
            if (i.kind.is<board::Kind::Image>()) out.push_back(&i);
        return out;
    }
    // The loop's own frames, on the loop's 1280 x 800 canvas.
    app::Effects at(app::Clock::duration t) { return frame(t); }
};

TEST_F(FrameInboxTest, NothingIsLookedAtBeforeAGrabberStarted) {
    frame_file("frame-1.png", png(8, 6, 10));
    const auto fx = at(1s);
    EXPECT_TRUE(board().items.empty());
    EXPECT_EQ(left(), std::vector<std::string>{"frame-1.png"});
    EXPECT_FALSE(fx.repaint_after && *fx.repaint_after <= 500ms);
}

TEST_F(FrameInboxTest, FramesAreImportedAtTheCanvasCentreAndDeleted) {
    grabber_started() = true;
    frame_file("frame-200.png", png(40, 30, 200));
    frame_file("frame-100.png", png(64, 48, 100));
    frame_file("frame-300.part", "half written");
    const auto fx = at(500ms);
    ASSERT_TRUE(fx.repaint_after);
    EXPECT_LE(*fx.repaint_after, 500ms);
    settle_frames();   // read on the pool, then handed to the import
    settle_imports();  // stored on the pool, then placed

    const auto pics = pictures();
    ASSERT_EQ(pics.size(), 2u);
    // in the order grabbed: the first at the centre, the next one step down and right
    EXPECT_EQ(pics[0]->size, (board::Vec2{64.0f, 48.0f}));
    EXPECT_EQ(pics[1]->size, (board::Vec2{40.0f, 30.0f}));
    const auto& v = board().view;
    const board::Vec2 centre{(640.0f - v.offset.x) / v.zoom, (400.0f - v.offset.y) / v.zoom};
    EXPECT_VEC_NEAR(importtest::centre(*pics[0]), centre);
    EXPECT_EQ(toast(), "2 frame(s) added");
    EXPECT_EQ(left(), std::vector<std::string>{"frame-300.part"});
    EXPECT_EQ(undo_stack().size(), 1u);  // one step for the batch
}

TEST_F(FrameInboxTest, LooksAtMostEveryFourTenthsOfASecond) {
    grabber_started() = true;
    frame_file("frame-1.png", png(8, 6, 1));
    at(500ms);
    settle_frames();
    settle_imports();
    ASSERT_EQ(pictures().size(), 1u);
    frame_file("frame-2.png", png(8, 6, 2));
    at(800ms);  // 0.3 s after the last look
    settle_frames();
    EXPECT_EQ(pictures().size(), 1u);
    EXPECT_EQ(left(), std::vector<std::string>{"frame-2.png"});
    const auto fx = at(900ms);
    settle_frames();
    settle_imports();
    EXPECT_EQ(pictures().size(), 2u);
    EXPECT_TRUE(left().empty());
    ASSERT_TRUE(fx.repaint_after);
    EXPECT_LE(*fx.repaint_after, 500ms);
}

TEST_F(FrameInboxTest, ABrokenFrameIsDroppedAndTheOthersStillArrive) {
    grabber_started() = true;
    frame_file("frame-1.png", png(8, 6, 1));
    frame_file("frame-2.png", "\x89PNG but nothing after");
    frame_file("frame-3.png", png(10, 6, 3));
    testing::internal::CaptureStderr();
    at(500ms);
    settle_frames();
    settle_imports();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(err.starts_with("quillmere: frame grabber: frame-2.png: ")) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(pictures().size(), 2u);
    EXPECT_EQ(toast(), "2 frame(s) added");
    EXPECT_TRUE(left().empty());
}

TEST_F(FrameInboxTest, OnlyRegularFrameFilesAreTaken) {
    grabber_started() = true;
    write(tmp / "secret.png", png(8, 6, 9));
    fs::create_directories(inbox());
    fs::create_symlink(tmp / "secret.png", inbox() / "frame-1.png");
    ASSERT_EQ(::mkfifo((inbox() / "frame-2.png").c_str(), 0600), 0);
    frame_file("picture.png", png(8, 6, 4));
    at(500ms);
    settle_frames();
    EXPECT_TRUE(board().items.empty());
    EXPECT_EQ(toast(), "");
    EXPECT_EQ(left(), (std::vector<std::string>{"frame-1.png", "frame-2.png", "picture.png"}));
    EXPECT_TRUE(fs::exists(tmp / "secret.png"));
}

// The inbox is read on the pool: the frames that run meanwhile read nothing and start no
// second look, so each frame arrives once.
TEST_F(FrameInboxTest, OneLookAtATimeIsReadOnThePool) {
    grabber_started() = true;
    frame_file("frame-1.png", png(8, 6, 1));
    frame_file("frame-2.png", png(10, 6, 2));
    {
        HeldPool held(app->pool);
        at(500ms);
        at(1000ms);  // another look is due, but the first is still on its way
        at(1500ms);
        EXPECT_TRUE(board().items.empty());
        EXPECT_EQ(left(), (std::vector<std::string>{"frame-1.png", "frame-2.png"}));
    }
    settle_frames();
    settle_imports();
    const auto pics = pictures();
    ASSERT_EQ(pics.size(), 2u);
    EXPECT_EQ(pics[0]->size, (board::Vec2{8.0f, 6.0f}));
    EXPECT_EQ(pics[1]->size, (board::Vec2{10.0f, 6.0f}));
    EXPECT_EQ(toast(), "2 frame(s) added");
    EXPECT_TRUE(left().empty());
}

// A look made for a board that was left before it came back lands nowhere; its frames stay in
// that board's inbox and arrive once it is open again.
TEST_F(FrameInboxTest, ALookWhoseBoardWasLeftLandsNowhereAndLosesNothing) {
    grabber_started() = true;
    frame_file("frame-1.png", png(8, 6, 1));
    {
        HeldPool held(app->pool);
        at(500ms);
        app->switch_board(tmp / "other");
    }
    settle_board_io(500ms);
    settle_frames();
    settle_imports();
    EXPECT_EQ(store().root, tmp / "other");
    EXPECT_TRUE(board().items.empty());
    EXPECT_NE(toast(), "1 frame(s) added");
    EXPECT_EQ(left(), std::vector<std::string>{"frame-1.png"});

    app->switch_board(root);
    settle_board_io(500ms);
    at(1000ms);
    settle_frames();
    settle_imports();
    EXPECT_EQ(pictures().size(), 1u);
    EXPECT_EQ(toast(), "1 frame(s) added");
    EXPECT_TRUE(left().empty());
}

TEST_F(FrameInboxTest, AMissingInboxIsQuiet) {
    grabber_started() = true;
    const auto fx = at(500ms);
    settle_frames();
    EXPECT_TRUE(board().items.empty());
    EXPECT_EQ(toast(), "");
    EXPECT_FALSE(fs::exists(inbox()));
    ASSERT_TRUE(fx.repaint_after);
    EXPECT_LE(*fx.repaint_after, 500ms);
}

}  // namespace
