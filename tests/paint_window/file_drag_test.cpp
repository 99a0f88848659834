// Files dragged over the real window from another program, as a file manager does it over X11:
// the drag's messages are sent to the window from here, and the window shows the drop outline
// and, under the pointer, the image slot that would take the files; leaving takes both away.
#include "board_window.hpp"

#include <gtest/gtest.h>

#include <csignal>

namespace {

using namespace board_window;

// An image slot right of the picture card, on screen where it is on the board.
constexpr board::Vec2 slot_at{800, 300}, slot_size{200, 150};
constexpr window_shot::Rgb accent{90, 160, 255};

// The outline just inside the canvas's left edge, and the slot's highlight just outside its left
// side, half way down each.
bool outline_shown(const window_shot::Shot& s) { return window_shot::near(s.at(7, s.height() / 2), accent, 24); }
bool slot_lit(const window_shot::Shot& s) {
    return window_shot::near(s.at(int(slot_at.x) - 5, int(slot_at.y + slot_size.y / 2)), accent, 24);
}

class FileDrag : public BoardWindow {
protected:
    void more_items(board::Board& b) override {
        board::Item slot;
        slot.id = 2;
        slot.pos = slot_at;
        slot.size = slot_size;
        slot.kind = board::Kind::Placeholder{};
        b.items.push_back(slot);
        b.next_id = 3;
    }

    // One drag message from `source` to the program's window.
    void send(const char* type, std::array<long, 5> data) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.display = display.get();
        e.xclient.window = win;
        e.xclient.message_type = XInternAtom(display.get(), type, False);
        e.xclient.format = 32;
        data[0] = long(source);
        for (int i = 0; i < 5; ++i) e.xclient.data.l[i] = data[std::size_t(i)];
        XSendEvent(display.get(), win, False, NoEventMask, &e);
        XFlush(display.get());
    }

    // Over the window's point (x, y), given on the root window as the protocol does.
    void move_to(int x, int y) {
        int rx = 0, ry = 0;
        Window child = 0;
        XTranslateCoordinates(display.get(), win, DefaultRootWindow(display.get()), x, y, &rx, &ry, &child);
        send("XdndPosition", {0, 0, (long(rx) << 16) | long(ry), long(CurrentTime),
                              long(XInternAtom(display.get(), "XdndActionCopy", False))});
    }

    Window source = 0;  // the drag's source, a window of the test's own (the program answers it)
};

TEST_F(FileDrag, TheOutlineAndTheSlotUnderThePointerShowWhileFilesAreDraggedOver) {
    ASSERT_TRUE(start());
    source = XCreateSimpleWindow(display.get(), DefaultRootWindow(display.get()), 0, 0, 1, 1, 0, 0, 0);
    ASSERT_TRUE(source);
    {
        const auto shot = window_shot::grab(display.get(), win);
        ASSERT_TRUE(shot);
        EXPECT_FALSE(outline_shown(*shot));
        EXPECT_FALSE(slot_lit(*shot));
    }

    const long uri_list = long(XInternAtom(display.get(), "text/uri-list", False));
    send("XdndEnter", {0, 5L << 24, uri_list, 0, 0});
    move_to(int(slot_at.x + 100), int(slot_at.y + 70));
    ASSERT_TRUE(shows([](const window_shot::Shot& s) { return outline_shown(s) && slot_lit(s); },
                      "the drop outline and the lit slot"));
    if (const auto shot = window_shot::grab(display.get(), win)) window_shot::keep(*shot, "-file-drag");

    // away from the slot, the outline alone
    move_to(200, 600);
    ASSERT_TRUE(shows([](const window_shot::Shot& s) { return outline_shown(s) && !slot_lit(s); },
                      "the outline without the slot"));

    send("XdndLeave", {});
    ASSERT_TRUE(shows([](const window_shot::Shot& s) { return !outline_shown(s) && !slot_lit(s); },
                      "neither once the drag left"));

    XDestroyWindow(display.get(), source);
    XFlush(display.get());
    program->signal(SIGTERM);
    EXPECT_EQ(program->wait(60s), 0) << read_file(err);
}

}  // namespace
