// Moved to support/xserver.hpp (XServer::own); this name stays until the screenshot tests include that.
#pragma once

#include "support/xserver.hpp"

#include <memory>

using support::XServer;

inline std::unique_ptr<XServer> private_xserver() { return std::make_unique<XServer>(XServer::own); }
