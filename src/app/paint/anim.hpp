// Animated pictures: GIF files play on the board and in the focus view. Frames are decoded
// once per file on the job pool, uploaded when the next frame asks for them, and all run on one
// clock that starts with the application, so two cards of the same GIF show the same frame.
#pragma once

#include "app/core/input.hpp"
#include "app/core/painter.hpp"
#include "app/paint/textures.hpp"
#include "image/image.hpp"
#include "jobs/channel.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

namespace app::anim {

struct Frame {
    image::Image picture;
    float delay = 0.02f;  // seconds
};

// The frames of a GIF, composed, at most 1024 px and 400 frames; none on any error or when
// fewer than two frames result.
std::optional<std::vector<Frame>> decode_frames(std::span<const std::uint8_t> bytes);

struct Message {
    std::string file;
    std::optional<std::vector<Frame>> frames;
};

struct Decoding {};
struct Still {};
struct Frames {
    std::vector<TextureId> textures;
    std::vector<float> ends;  // running sum of the delays; the last is the loop length
};
using Anim = std::variant<Decoding, Still, Frames>;

// Which frame to show t seconds into the loop, and how long until the next change (at least
// 0.02 s, so no GIF repaints more than 50 times a second).
struct Pick {
    std::size_t frame = 0;
    float next_in = 0.02f;
};
Pick pick(std::span<const float> ends, float t);

bool is_gif(std::string_view file_name);

class Anims {
public:
    using Run = std::function<void(std::function<void()>)>;

    Anims(Run run, Instant start, jobs::Wake wake = {});
    ~Anims();
    Anims(const Anims&) = delete;
    Anims& operator=(const Anims&) = delete;

    void set_uploader(Uploader* up) { uploader_ = up; }

    // The texture of the frame to draw now, or none (not a GIF, still decoding, or still).
    // `repaint` receives the time until the next frame change.
    std::optional<TextureId> frame(const std::string& file, const std::filesystem::path& images_dir, Instant now,
                                   const std::function<void(Millis)>& repaint);
    // Another board: the entries go with their textures; the clock and channel stay.
    void clear();
    // Closing: reads under way end early, so the job pool is free to stop at once.
    void stop_decodes() { stop_.request_stop(); }

    const Anim* find(const std::string& file) const;
    Instant start() const { return start_; }

private:
    void take_in();
    void release(Anim& a);

    Run run_;
    Instant start_;
    jobs::Receiver<Message> receiver_;
    jobs::Sender<Message> sender_;
    Uploader* uploader_ = nullptr;
    CountingUploader fallback_;
    std::map<std::string, Anim> entries_;
    std::stop_source stop_;
};

}  // namespace app::anim
