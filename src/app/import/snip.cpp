// Screen snip: start_snip minimises the window and runs the capture tool on a background thread;
// receive_snip brings the window back and puts the picture in the middle of the canvas.
#include "app/import/snip.hpp"

#include "app/core/app.hpp"

#include "i18n/i18n.hpp"
#include "image/codec.hpp"
#include "util/process.hpp"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <unistd.h>

namespace app {

namespace fs = std::filesystem;

snip::Snipped snip::snip(const std::vector<std::string>& command) {
    // A folder only this user can enter: nobody can put a file or a link at the tool's path
    // before the tool writes it.
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec) base = "/tmp";
    std::string folder_name = (base / "quillmere-snip-XXXXXX").string();
    if (!::mkdtemp(folder_name.data())) return util::error(std::strerror(errno));
    const fs::path folder = folder_name;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::system_clock::now().time_since_epoch()).count();
    const fs::path file = folder / ("quillmere-snip-" + std::to_string(::getpid()) + "-" + std::to_string(ns) + ".png");

    std::vector<std::string> argv = command;
    argv.push_back(file.string());
    Snipped out = std::optional<std::vector<std::uint8_t>>();
    // the tool's exit status says nothing useful: cancelling and failing both leave no file
    if (auto ran = util::run_and_wait(argv); !ran) {
        out = util::error(ran.error());
    } else if (auto bytes = read_regular_file(file, image::max_file_bytes); bytes && !bytes->empty()) {
        out = std::optional(std::move(*bytes));
    }
    fs::remove_all(folder, ec);
    return out;
}

void QuillmereApp::start_snip() {
    auto& s = imports.snipping;
    if (s.active || refuses_pictures()) return;
    s.active = true;
    s.minimise = true;
    background.start([sender = s.results.sender(), command = s.command](const jobs::Stop& stop) {
        if (stop.wait_for(snip::wait_before)) return;  // the window is closing
        snip::Snipped result = util::error("");
        try {
            result = snip::snip(command);
        } catch (const std::exception& e) {
            result = util::error(e.what());  // the window must come back whatever happened
        }
        sender.send(std::move(result));
    });
}

void QuillmereApp::receive_snip(const Rect& c, Effects& fx) {
    auto& s = imports.snipping;
    if (s.minimise) {
        fx.minimise = true;
        s.minimise = false;
    }
    if (s.active) fx.repaint_in(snip::repaint);
    s.results.drain([&](snip::Snipped r) {
        s.active = false;
        fx.restore_and_focus = true;
        if (!r) {
            toast(i18n::trf("Couldn't snip: {}", r.error()));
        } else if (!*r) {
            toast_tr("Snip cancelled");
        } else {
            std::vector<PictureEntry> entries;
            entries.push_back({std::move(**r), std::nullopt});
            // a snip that filled an image slot has said so already
            import_all(c, std::move(entries), c.centre(), [this](std::size_t added) {
                if (added >= 1) toast_tr("Snip added");
            });
        }
    });
}

}  // namespace app
