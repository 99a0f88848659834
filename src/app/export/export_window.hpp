// app::ExportWindow and the pure parts of the Export window and the export notice: the scope
// line, the opacity as a whole percent, the position and paper rows, the folder check made
// before a PNG job starts, and what the notice shows and opens. The window itself is
// QuillmereApp::export_dialog (export_window_ui.cpp); it draws through the Ui seam.
#pragma once

#include "board/model.hpp"
#include "contact/options.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace app {

// What a contact sheet is made of, taken when it is asked for: the dialog's answer makes the
// sheet of these even when the selection or the open board changed meanwhile.
struct SheetInputs {
    std::vector<board::Item> pictures;  // in their order on the sheet
    std::filesystem::path board;        // its folder: the pictures' "images" and the title's name
    contact::Options options;
};

// The Export window is open while this exists.
struct ExportWindow {
    // A contact sheet's save dialog is out: its answer starts the sheet and closes the window.
    bool sheet_asked = false;
};

namespace export_window {

// "{} selected image(s)" with the selection's size, else "all {} images" with the board's.
std::string scope_text(std::size_t selected, std::size_t items);

// The slider's range, in whole percent.
inline constexpr int min_percent = 10;
inline constexpr int max_percent = 100;

// The stored opacity as the slider shows it: times 100, rounded half away from zero, kept in
// the slider's range (a value that is not a number shows the default 60).
int opacity_percent(float stored);
// What the slider's value stores back: kept in the range, then divided by 100.
float stored_opacity(int percent);

// The position list in the order it is offered, and the label of each position.
inline constexpr std::array<board::WatermarkPosition, 6> position_order{
    board::WatermarkPosition::BottomRight, board::WatermarkPosition::BottomLeft,
    board::WatermarkPosition::TopRight,    board::WatermarkPosition::TopLeft,
    board::WatermarkPosition::Center,      board::WatermarkPosition::Tiled};
std::string position_label(board::WatermarkPosition p);

// The paper list in the order it is offered.
inline constexpr std::array<contact::Paper, 3> paper_order{contact::Paper::Auto, contact::Paper::Letter,
                                                            contact::Paper::A4};
// The columns offered as a row of choices.
inline constexpr std::array<std::uint32_t, 4> column_choices{2, 3, 4, 5};

// Why a PNG can't be written into `folder`, as the system says it, or none. A folder that does
// not exist yet is fine when the nearest one that does is a folder that can be written to.
std::optional<std::string> folder_problem(const std::filesystem::path& folder);

// What the notice shows of the written file (its name) and the folder it opens (the parent;
// the path itself when it has none).
std::string notice_name(const std::filesystem::path& written);
std::filesystem::path notice_folder(const std::filesystem::path& written);

}  // namespace export_window
}  // namespace app
