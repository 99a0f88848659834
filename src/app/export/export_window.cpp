/*
 * Turns export settings into what the window shows and back, and tests a target folder ahead of
 * writing. Scope and position texts are looked up through i18n on each call. The functions keep no
 * state; folder_problem alone asks the file system, and its answer holds only for the moment it is
 * made.
 */
#include "app/export/export_window.hpp"

#include "i18n/i18n.hpp"
#include "util/utf8.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <system_error>

namespace app::export_window {

namespace fs = std::filesystem;

std::string scope_text(std::size_t selected, std::size_t items) {
    return selected > 0 ? i18n::trf("{} selected image(s)", selected) : i18n::trf("all {} images", items);
}

// Infinity also shows 60 rather than an end of the range; 0.256 shows 26 and 0.05 shows 10.
int opacity_percent(float stored) {
    if (!std::isfinite(stored)) return 60;
    // clamped as a float first: a huge stored value must not overflow the rounding
    const float percent = std::clamp(stored * 100.0f, float(min_percent), float(max_percent));
    return int(std::lround(percent));
}

float stored_opacity(int percent) { return float(std::clamp(percent, min_percent, max_percent)) / 100.0f; }

std::string position_label(board::WatermarkPosition p) {
    using P = board::WatermarkPosition;
    switch (p) {
    case P::TopLeft: return std::string(i18n::tr("Top left"));
    case P::TopRight: return std::string(i18n::tr("Top right"));
    case P::BottomLeft: return std::string(i18n::tr("Bottom left"));
    case P::BottomRight: return std::string(i18n::tr("Bottom right"));
    case P::Center: return std::string(i18n::tr("Center"));
    case P::Tiled: break;
    }
    return std::string(i18n::tr("Tiled"));
}

std::optional<std::string> folder_problem(const fs::path& folder) {
    fs::path at = folder.empty() ? fs::path(".") : folder;
    // Up to the nearest part of the path that exists: the export makes the rest.
    for (;;) {
        std::error_code ec;
        const fs::file_status st = fs::status(at, ec);
        // Tested before ec, since a missing path may set ec as well and would otherwise end the
        // climb.
        if (st.type() == fs::file_type::not_found) {
            fs::path up = at.parent_path();
            // A relative path runs out of parents: "out/png" climbs to "out", then to the current
            // folder.
            if (up.empty()) up = ".";
            // The root and "." come out as their own parent here, so the climb must end.
            if (up == at) return ec ? ec.message() : std::make_error_code(std::errc::no_such_file_or_directory).message();
            at = std::move(up);
            continue;
        }
        if (ec) return ec.message();
        if (!fs::is_directory(st)) return std::make_error_code(std::errc::not_a_directory).message();
        // Making an entry in a folder takes both write and search permission on it.
        if (::access(at.c_str(), W_OK | X_OK) != 0) return std::error_code(errno, std::generic_category()).message();
        return std::nullopt;
    }
}

std::string notice_name(const fs::path& written) { return util::path_text(written.filename()); }

fs::path notice_folder(const fs::path& written) {
    const fs::path parent = written.parent_path();
    return parent.empty() ? written : parent;
}

}  // namespace app::export_window
