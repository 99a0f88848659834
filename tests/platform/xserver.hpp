// Moved to support/xserver.hpp; this name stays until the screenshot tests include that.
#pragma once

#include "support/xserver.hpp"

using support::XServer;
