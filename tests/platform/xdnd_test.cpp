// Files dragged over the window from another program: the drag protocol's messages read into
// the frame's input, without a display.
#include "platform/events.hpp"
#include "platform/xdnd.hpp"

#include <gtest/gtest.h>

namespace {

using platform::xdnd::Kind;
using platform::xdnd::Message;

Message enter(std::vector<std::string> types) { return {.kind = Kind::Enter, .types = std::move(types)}; }

Message position(long x, long y, board::Vec2 origin) {
    Message m{.kind = Kind::Position, .window_origin = origin};
    m.data[2] = (x << 16) | y;
    return m;
}

// Runs the messages through one frame's input; whether each one changed what the frame shows.
std::vector<bool> take(app::Input& in, const std::vector<Message>& messages) {
    std::vector<bool> woke;
    for (const auto& m : messages) woke.push_back(platform::xdnd::apply(platform::xdnd::read(m), in));
    return woke;
}

TEST(Xdnd, ThePackedRootPointBecomesAWindowPoint) {
    struct Case {
        long x, y;
        board::Vec2 origin, want;
    } cases[] = {
        {0, 0, {0, 0}, {0, 0}},
        {300, 200, {100, 50}, {200, 150}},
        {65535, 65535, {0, 0}, {65535, 65535}},  // the largest a field holds, unsigned
        {10, 10, {100, 50}, {-90, -40}},         // left of and above the window
    };
    for (const auto& c : cases) {
        const long packed = (c.x << 16) | c.y;
        EXPECT_EQ(platform::xdnd::window_point(packed, c.origin), c.want) << c.x << "," << c.y;
    }
    // what lies above the low 32 bits of a long (a 64-bit X client fills them with the sign) is
    // not part of the point
    EXPECT_EQ(platform::xdnd::window_point(long(0xffffffff00010002ull), {}), (board::Vec2{1, 2}));
}

TEST(Xdnd, OnlyADragOfferingAUriListCarriesFiles) {
    EXPECT_TRUE(platform::xdnd::offers_files({"text/uri-list"}));
    EXPECT_TRUE(platform::xdnd::offers_files({"UTF8_STRING", "text/plain", "text/uri-list"}));
    EXPECT_FALSE(platform::xdnd::offers_files({"UTF8_STRING", "text/plain"}));
    EXPECT_FALSE(platform::xdnd::offers_files({}));
}

TEST(Xdnd, FilesHoverFromEnterUntilLeaveWithThePointerFollowingTheDrag) {
    app::Input in;
    const auto woke = take(in, {enter({"text/uri-list"}), position(500, 400, {100, 100})});
    EXPECT_EQ(woke, (std::vector<bool>{true, true}));
    EXPECT_TRUE(in.files_hovering);
    EXPECT_EQ(in.pointer, (board::Vec2{400, 300}));

    // the same place again changes nothing
    EXPECT_EQ(take(in, {position(500, 400, {100, 100})}), std::vector<bool>{false});

    take(in, {{.kind = Kind::Leave}});
    EXPECT_FALSE(in.files_hovering);
    EXPECT_FALSE(in.pointer) << "the drag left the window";
}

TEST(Xdnd, ADropEndsTheHoverAndKeepsThePointerForTheDroppedFiles) {
    app::Input in;
    take(in, {enter({"text/uri-list"}), position(60, 70, {10, 20}), {.kind = Kind::Drop}});
    EXPECT_FALSE(in.files_hovering);
    EXPECT_EQ(in.pointer, (board::Vec2{50, 50}));
}

TEST(Xdnd, DraggedTextMovesThePointerButShowsNoDropOutline) {
    app::Input in;
    take(in, {enter({"text/plain"}), position(60, 70, {})});
    EXPECT_FALSE(in.files_hovering);
    EXPECT_EQ(in.pointer, (board::Vec2{60, 70}));
}

TEST(Xdnd, OwnPointerMotionOrAFinishedDropEndsAHoverWhoseSourceNeverSaidItLeft) {
    for (const Uint32 type : {Uint32(SDL_MOUSEMOTION), Uint32(SDL_DROPCOMPLETE)}) {
        app::Input in;
        take(in, {enter({"text/uri-list"})});
        SDL_Event e{};
        e.type = type;
        EXPECT_TRUE(platform::take_event(e, 7, in, [] { return board::Vec2{}; })) << type;
        EXPECT_FALSE(in.files_hovering) << type;
    }
}

}  // namespace
