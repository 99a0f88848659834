// The application with its network pointed at a server of the test's own on 127.0.0.1, and
// frames run until a background result has been taken in.
#pragma once

#include "app/fixture.hpp"
#include "image/codec.hpp"
#include "support/http_server.hpp"
#include "web/fetch.hpp"

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace webtest {

using namespace apptest;
using test::HttpServer;
using test::Reply;

inline std::string png(std::uint32_t w = 40, std::uint32_t h = 20) {
    image::Image img(w, h);
    for (auto& b : img.pixels) b = 180;
    auto bytes = image::encode_png(img);
    return std::string(bytes->begin(), bytes->end());
}

inline Reply html(const std::string& head) {
    return Reply{200, {{"Content-Type", "text/html"}}, "<html><head>" + head + "</head></html>"};
}

class WebTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        before_first_frame = [this] { use_test_network(); };  // as the window does, before its first frame
        open();
        board().next_id = 1;
    }
    void use_test_network() {
        settings().check_updates = false;
        web_access().fetch = [](const std::string& url) { return web::fetch_image(url); };
        web_access().preview = [sites = web::VideoSites{server.base(), server.base()}](const std::string& url) {
            return web::page_preview(url, web::agent(), sites);
        };
        web_access().check = [] { return util::Result<update::Latest>(util::error("not asked")); };
    }

    // Frames 10 ms apart until `done` holds (at most 20 s of waiting for the jobs).
    bool run_until(const std::function<bool()>& done) {
        for (int i = 0; i < 2000; ++i) {
            last = frame(clock += 10ms, input);
            if (done()) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    HttpServer server;
    app::Input input;
    app::Effects last;
    app::Clock::duration clock{};
};

}  // namespace webtest
