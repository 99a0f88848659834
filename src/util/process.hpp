// util::process: running another program to its end. The child gets default signal handling
// and the parent's environment; its output is not read.
#pragma once

#include "util/result.hpp"

#include <string>
#include <vector>

namespace util {

// Runs argv[0] (looked up in PATH) with the arguments and waits for it. The exit status is
// returned; a program that cannot be started gives the system's error text.
Result<int> run_and_wait(const std::vector<std::string>& argv);

}  // namespace util
