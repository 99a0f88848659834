// A board folder and per-user folders under a fresh temporary directory, so tests never see
// the real home. The application is built on it with a fake clock the test moves by hand.
#pragma once

#include "app/core/app.hpp"
#include "app_overlays/fake_ui.hpp"
#include "app_paint/recording.hpp"
#include "support/app_access.hpp"
#include "support/files.hpp"
#include "support/items.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace apptest {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline void write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

inline std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The application under test is `app`; its state is reached through the accessors of AppAccess.
class AppTest : public ::testing::Test, public app_access::AppAccess {
protected:
    void SetUp() override {
        temp.emplace("qm-app-");  // a fresh folder each time, also when a test runs SetUp again
        tmp = temp->path();
        setenv("XDG_CONFIG_HOME", (tmp / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (tmp / "data").c_str(), 1);
        setenv("HOME", (tmp / "home").c_str(), 1);
        root = tmp / "board";
    }
    void TearDown() override {
        app.reset();
        temp.reset();
    }

    // Opens the board folder as start-up would and builds the application at time t0 as the
    // window does: the board is read, and later written, on the board's worker. Returns once the
    // load has landed.
    void open() { open_threaded(); }
    void open_threaded() {
        auto store = board::Store::open(root);
        ASSERT_TRUE(store) << store.error();
        app = std::make_unique<app::QuillmereApp>(std::move(store).value(), t0, jobs::Wake{}, true);
        if (before_first_frame) before_first_frame();
        opening = settle_board_io();
        ASSERT_FALSE(app->session.loading);
    }
    // Waits until the board's worker has nothing queued or running, then takes in what it sent
    // (saves, loads, board files written) with one frame at t0 + at.
    app::Effects settle_board_io(app::Clock::duration at = {}) {
        app->board_io.wait_idle();
        return frame(at);
    }

    // One frame at t0 + at, with the widgets of `ui` when a test sets one and ones that show
    // nothing otherwise. Unpainted: painting lays notes out, which the tests' boards are not.
    app::Effects frame(app::Clock::duration at, app::Input input = {}) {
        input.canvas = {0, 0, 1280, 800};
        return app->frame(input, t0 + at, nullptr, ui ? ui : &quiet_ui);
    }
    app::Effects close_at(app::Clock::duration at) {
        app::Input in;
        in.close_requested = true;
        return frame(at, in);
    }
    // Asks for the close at t0 + at, then runs frames at that time until the application closes:
    // what the close waits for runs on the pool and the board's worker.
    app::Effects close_finished(app::Clock::duration at) {
        app::Effects fx = close_at(at);
        const auto until = std::chrono::steady_clock::now() + 60s;
        while (!fx.close && std::chrono::steady_clock::now() < until) {
            app->board_io.wait_idle();
            std::this_thread::sleep_for(1ms);
            fx = frame(at);
        }
        EXPECT_TRUE(fx.close) << "the close never finished";
        return fx;
    }

    // Runs frames at t0 + at until a switch waiting for this board's work has gone and the board
    // it went to has loaded: what it waits for runs on the pool and the board's worker.
    void switch_finished(app::Clock::duration at) {
        const auto until = std::chrono::steady_clock::now() + 60s;
        while ((app->leaving || app->session.loading) && std::chrono::steady_clock::now() < until) {
            app->board_io.wait_idle();
            std::this_thread::sleep_for(1ms);
            frame(at);
        }
        ASSERT_FALSE(app->leaving || app->session.loading) << "the switch never finished";
    }

    // Takes in finished imports until none is left: their pictures are stored by the job pool,
    // and a folder or a board file dropped with them follows each landing.
    void settle_imports() {
        const auto until = std::chrono::steady_clock::now() + 60s;
        while (!app->imports.importing.pending.empty() && std::chrono::steady_clock::now() < until) {
            app::Effects fx;
            app->take_imports(fx);
            if (!app->imports.importing.pending.empty()) std::this_thread::sleep_for(1ms);
        }
        ASSERT_TRUE(app->imports.importing.pending.empty()) << "an import never finished";
    }

    // Takes in the look into the frame inbox that is on its way, as the loop's frame step does,
    // until none is: the inbox is listed and read by the job pool.
    void settle_frames() {
        const auto until = std::chrono::steady_clock::now() + 60s;
        while (app->imports.frame_inbox.looking && std::chrono::steady_clock::now() < until) {
            app::Effects fx;
            app->take_frames(app->imports.placing_canvas({}), fx);
            if (app->imports.frame_inbox.looking) std::this_thread::sleep_for(1ms);
        }
        ASSERT_FALSE(app->imports.frame_inbox.looking) << "a look into the frame inbox never finished";
    }

    // Takes in the surprise on its way, as the loop does: the other boards are read by the job pool.
    void settle_surprise() {
        const auto until = std::chrono::steady_clock::now() + 60s;
        while (app->surprising.asked && std::chrono::steady_clock::now() < until) {
            app->take_surprise();
            if (app->surprising.asked) std::this_thread::sleep_for(1ms);
        }
        ASSERT_FALSE(app->surprising.asked) << "a surprise never finished";
    }

    bool saved() const { return fs::exists(root / "board.json"); }
    void break_saves() { fs::create_directories(root / "board.json.tmp"); }
    void mend_saves() { fs::remove_all(root / "board.json.tmp"); }

    std::optional<support::TempDir> temp;
    fs::path tmp, root;
    app::Instant t0 = app::Instant(std::chrono::hours(1000));
    app::Ui* ui = nullptr;
    overlay_test::FakeUi quiet_ui;
    app::Effects opening;  // of the frame that took in the board at open
    // Set before open(): what the window sets up between building the application and its
    // first frame (services, settings).
    std::function<void()> before_first_frame;
};

}  // namespace apptest
