// app results: the messages background jobs send to the per-frame loop, one per job.
#pragma once

#include "image/image.hpp"
#include "util/result.hpp"

#include <filesystem>
#include <optional>
#include <cstdint>
#include <string>

namespace app {

struct Decoded {
    image::Image picture;
    std::optional<image::Image> sample;  // full-colour copy for colour sampling (plain filter only)
};

struct TextureResult {
    std::string key;   // texture key
    std::string file;  // picture file name
    util::Result<Decoded> result;
    std::uint64_t job = 0;  // the decode job it came from
    bool ends_job = true;   // the job's last result: its slot is free again
    std::uint32_t side = 0; // the longest side it was decoded for (0: the largest there is)
};

struct ThumbResult {
    std::filesystem::path path;
    util::Result<image::Image> result;  // fitted into 220 x 220
};

}  // namespace app
