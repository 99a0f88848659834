// app::BoardsWindow and the pure parts of the Boards window: which recent boards it lists,
// when its buttons are enabled, the language list and the addresses it opens. The window itself
// is QuillmereApp::boards_window (boards_ui.cpp); it draws through the Ui seam.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

// The lists the window shows, refreshed each time it opens.
struct BoardsWindow {
    std::vector<std::filesystem::path> recent;  // most recent first
    std::vector<std::string> backup_days;       // "YYYY-MM-DD", newest first
    std::optional<std::string> chosen_day;
    bool refit = false;  // its texts changed language: measured anew in the next frame
};

namespace boards_window {

// The recent boards without the open one (same folder component by component).
std::vector<std::filesystem::path> other_boards(const std::vector<std::filesystem::path>& recent,
                                                const std::filesystem::path& current);

// The folder a typed board name makes under the boards root; none when the name leaves nothing.
std::optional<std::filesystem::path> new_board_folder(const std::filesystem::path& root, std::string_view typed);

// The watch path field's folder: the text trimmed, when it names an existing folder.
std::optional<std::filesystem::path> watchable(std::string_view text);

// The language rows: setting values and the names shown for them, "auto" first.
struct Language {
    std::string_view value;
    std::string name;
};
std::vector<Language> languages();
// The row shown for a setting value: any value other than "en", "es" and "ca" is "auto".
std::size_t language_row(std::string_view setting);

// Addresses opened in the browser.
std::string download_page();
std::string issue_form(std::string_view template_name);

// A board file's target: the extension "quillmere" (any letter case) kept, any other replaced.
std::filesystem::path board_file_target(std::filesystem::path chosen);

// "Quillmere 0.5.0 — <folder>".
std::string window_title(const std::filesystem::path& folder);

}  // namespace boards_window
}  // namespace app
