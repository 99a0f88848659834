// Per-user folders pointed into a temporary folder, so no test ever reads or writes the real home
// directory.
#pragma once

#include "support/files.hpp"

#include <cstdlib>
#include <optional>
#include <string>

namespace support {

// Sets (or with nullopt unsets) an environment variable for the life of the object.
class EnvVar {
public:
    EnvVar(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) ::setenv(name, value->c_str(), 1);
        else ::unsetenv(name);
    }
    ~EnvVar() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }
    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// HOME, XDG_DATA_HOME and XDG_CONFIG_HOME inside a temporary folder.
struct UserDirs {
    TempDir dir;
    EnvVar home{"HOME", (dir / "home").string()};
    EnvVar data{"XDG_DATA_HOME", (dir / "data").string()};
    EnvVar config{"XDG_CONFIG_HOME", (dir / "config").string()};
};

}  // namespace support
