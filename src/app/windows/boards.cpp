// The pure parts of the Boards window: lists, enabled states, languages and addresses.
#include "app/windows/boards.hpp"

#include "app/focus/focus.hpp"
#include "boardfile/boardfile.hpp"
#include "boards/boards.hpp"
#include "i18n/i18n.hpp"
#include "update/update.hpp"
#include "util/utf8.hpp"
#include "web/hosts.hpp"

#include <algorithm>

namespace app::boards_window {

namespace fs = std::filesystem;

std::vector<fs::path> other_boards(const std::vector<fs::path>& recent, const fs::path& current) {
    std::vector<fs::path> out;
    for (const auto& p : recent)
        if (!focus::same_folder(p, current)) out.push_back(p);
    return out;
}

std::optional<fs::path> new_board_folder(const fs::path& root, std::string_view typed) {
    // folder_name keeps letters, digits, spaces, "-" and "_" only, so no separator, NUL, "." or
    // ".." can come through; the checks below say so for whoever changes it.
    // A folder name longer than the file system takes could never be made: Create stays off.
    constexpr std::size_t longest_name = 255;  // bytes, as ext4, btrfs and xfs allow
    const auto name = boards::folder_name(typed);
    if (!name || name->empty() || name->size() > longest_name || *name == "." || *name == ".." ||
        name->find_first_of(std::string_view("/\0", 2)) != std::string::npos)
        return std::nullopt;
    return root / *name;
}

std::optional<fs::path> watchable(std::string_view text) {
    const std::string_view t = util::trim(text);
    if (t.empty()) return std::nullopt;
    fs::path p{std::string(t)};
    std::error_code ec;
    if (!fs::is_directory(p, ec)) return std::nullopt;
    return p;
}

namespace {

std::string_view language_name(std::uint8_t code) {
    switch (code) {
    case i18n::SPANISH: return "Español";
    case i18n::CATALAN: return "Català";
    default: return "English";
    }
}

}  // namespace

std::vector<Language> languages() {
    return {{"auto", i18n::trf("Automatic ({})", language_name(i18n::system()))},
            {"en", "English"},
            {"es", "Español"},
            {"ca", "Català"}};
}

std::size_t language_row(std::string_view setting) {
    if (setting == "en") return 1;
    if (setting == "es") return 2;
    if (setting == "ca") return 3;
    return 0;
}

std::string download_page() { return std::string("https://") + hosts::download_site + "/quillmere/#install"; }

std::string issue_form(std::string_view template_name) {
    // the system is the one this build runs on
    return std::string(hosts::issue_form) + "?template=" + std::string(template_name) +
           "&version=" + update::running_version + "&system=Linux";
}

fs::path board_file_target(fs::path chosen) {
    if (!boardfile::is_board_file(chosen)) chosen.replace_extension("quillmere");
    return chosen;
}

std::string window_title(const fs::path& folder) {
    return std::string("Quillmere ") + update::running_version + " \u2014 " + util::path_text(folder);
}

}  // namespace app::boards_window
