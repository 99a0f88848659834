#include "app/core/app.hpp"

namespace app {

// Watching is not built yet: both do nothing, so no state is left half set.
void QuillmereApp::start_watching(const std::filesystem::path& /*folder*/) {}

void QuillmereApp::import_watched(std::vector<std::string> /*names*/) {}

}  // namespace app
