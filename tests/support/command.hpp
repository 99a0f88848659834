// What a shell command line prints, for tests that read files with Poppler's command-line tools.
#pragma once

#include <array>
#include <cstdio>
#include <memory>
#include <string>

namespace support {

inline std::string command_output(const std::string& command) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return out;
    std::array<char, 4096> buf;
    while (std::size_t n = fread(buf.data(), 1, buf.size(), pipe.get())) out.append(buf.data(), n);
    return out;
}

}  // namespace support
