// util::process: starting other programs, with an argument list (never a shell), default
// signal handling and nothing blocked, whatever the window toolkit did to this process.
// Programs started without waiting are collected by reap_detached, which the window loop
// calls, so none lingers as a zombie.
#pragma once

#include "util/result.hpp"

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace util {

// Starts `program` with `args` (args[0] is the name the program sees); a bare name is looked
// up on PATH, a path is not. Ended programs started before are collected first. The system's
// error text when it cannot start.
Status start_detached(const std::filesystem::path& program, std::vector<std::string> args);

// Collects the started programs that have ended; returns how many still run.
std::size_t reap_detached();

// The path of the running executable, or the system's error text.
Result<std::filesystem::path> own_executable();

// Runs argv[0] (looked up in PATH) with the arguments and waits for it; its output is not
// read. The exit status is returned; a program that cannot be started gives the system's
// error text.
Result<int> run_and_wait(const std::vector<std::string>& argv);

}  // namespace util
