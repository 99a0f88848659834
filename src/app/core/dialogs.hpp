// app::Dialogs: the system's file and folder dialogs. A dialog runs beside the window, which
// keeps drawing; its answer comes back through `done` on the main thread between frames, once.
// The window shell supplies the real ones (src/platform), tests a fake.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace app {

struct FileDialog {
    enum class Kind : std::uint8_t { OpenFile, SaveFile, Folder };
    Kind kind = Kind::OpenFile;
    std::string title;
    std::string suggested_name;  // SaveFile only
    std::string filter_name;     // empty: no filter
    std::string filter_ext;      // without the dot
    std::filesystem::path folder;  // where it opens (its nearest existing part); empty: anywhere
};

// The path chosen, or none when the dialog was cancelled.
using DialogDone = std::function<void(std::optional<std::filesystem::path>)>;

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // Shows the dialog. False when one is already showing (then `done` is never called).
    virtual bool ask(const FileDialog& dialog, DialogDone done) = 0;
    // Closes the dialog showing, if any, unanswered: its `done` is never called.
    virtual void dismiss() = 0;
};

}  // namespace app
