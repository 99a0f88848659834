#include "app/core/app.hpp"

namespace app {

// No check exists yet: nothing starts and nothing is left waiting.
void QuillmereApp::check_for_updates(bool /*manual*/) {}

}  // namespace app
