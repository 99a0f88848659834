// app::Outputs: pictures leaving the program in the background: the PNG export and the contact
// sheet (one result channel, so one of them runs at a time) and the copy of a selection as one
// picture. Nothing here is part of the board document or the undo history.
#pragma once

#include "image/image.hpp"
#include "jobs/channel.hpp"
#include "util/result.hpp"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace app {

// The one message of a PNG export or a contact sheet: the written file, or the error text.
using ExportResult = util::Result<std::filesystem::path>;

// The one message of a copy job: the picture for the clipboard and how many cards it shows.
struct CopyResult {
    util::Result<image::Image> picture;
    std::size_t count = 0;
    std::vector<std::uint8_t> png;  // the picture encoded for the clipboard; empty if that failed
};

struct Outputs {
    explicit Outputs(jobs::Wake wake)
        : exports(jobs::make_channel<ExportResult>(wake)), copies(jobs::make_channel<CopyResult>(std::move(wake))) {}

    jobs::Channel<ExportResult> exports;
    bool export_busy = false;                          // a PNG export or a contact sheet is running
    std::optional<std::filesystem::path> last_export;  // the export notice: the last file written
    jobs::Channel<CopyResult> copies;
    bool copying = false;
};

// A contact-sheet file name as the save dialog chose it, ending in ".pdf": any other (or no)
// extension becomes "pdf"; a name that is only ".pdf" does not count as one.
std::filesystem::path pdf_file_name(std::filesystem::path chosen);

// "YYYY-MM-DD" of a time in the local time zone.
std::string local_date(std::time_t t);

}  // namespace app
