/*
 * Turns GIF bytes into textures and picks the one due at a given time. frame() drives it: the
 * first request for a file queues a job through run_, the job sends its frames over the channel,
 * and take_in() uploads them during a later frame() call, or the same one if the job has already
 * finished. The job never touches entries_ or the uploader; it works on its own copies and a
 * sender.
 */
#include "app/paint/anim.hpp"

#include "board/store.hpp"
#include "image/budget.hpp"
#include "image/codec.hpp"

#include <algorithm>
#include <cmath>

namespace app::anim {

std::optional<std::vector<Frame>> decode_frames(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return std::nullopt;  // the GIF reader copies from the span's pointer
    image::FrameLimits limits;
    limits.max_frames = 400;
    limits.canvas_bytes = 50'000'000;
    limits.max_side = 1024;
    limits.min_delay = 0.02f;
    // Held until return, so the reservation spans the decode and the move into out.
    const auto held = image::reserve_decode(bytes);
    auto frames = image::decode_gif_frames(bytes, limits);
    if (!frames || frames->size() < 2) return std::nullopt;
    std::vector<Frame> out;
    out.reserve(frames->size());
    for (auto& f : *frames) out.push_back(Frame{std::move(f.picture), std::max(f.delay, 0.02f)});
    return out;
}

// With ends {0.1, 0.3} and t = 0.75, p is 0.15; the first end beyond it is 0.3, giving frame 1 and
// next_in 0.15.
Pick pick(std::span<const float> ends, float t) {
    Pick out;
    if (ends.empty()) return out;
    // Written as a negation so that NaN becomes 0 as well.
    if (!(t > 0.0f)) t = 0.0f;
    const float loop = ends.back();
    // The floor keeps fmod from dividing by zero, which would give NaN.
    const float p = std::fmod(t, std::max(loop, board::epsilon));
    out.frame = 0;
    for (std::size_t i = 0; i < ends.size(); ++i)
        if (ends[i] > p) {
            out.frame = i;
            break;
        }
    out.next_in = std::max(ends[out.frame] - p, 0.02f);
    return out;
}

bool is_gif(std::string_view name) {
    if (name.size() < 4) return false;
    std::string tail(name.substr(name.size() - 4));
    for (auto& c : tail)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return tail == ".gif";
}

Anims::Anims(Run run, Instant start, jobs::Wake wake) : run_(std::move(run)), start_(start), uploader_(&fallback_) {
    auto ch = jobs::make_channel<Message>(std::move(wake));
    receiver_ = std::move(ch.receiver);
    sender_ = std::move(ch.sender);
}

// clear() releases through uploader_, so an uploader that was set must outlive this object while
// entries hold textures.
Anims::~Anims() {
    stop_decodes();
    clear();
}

// Leaves the ids in place; callers must overwrite or erase the entry afterwards, or they would be
// released twice.
void Anims::release(Anim& a) {
    if (auto* f = std::get_if<Frames>(&a))
        for (TextureId id : f->textures) uploader_->release(id);
}

void Anims::clear() {
    for (auto& [file, a] : entries_) release(a);
    entries_.clear();
}

const Anim* Anims::find(const std::string& file) const {
    auto it = entries_.find(file);
    return it == entries_.end() ? nullptr : &it->second;
}

void Anims::take_in() {
    receiver_.drain([&](Message m) {
        auto& slot = entries_[m.file];
        release(slot);
        if (!m.frames) {
            slot = Still{};
            return;
        }
        Frames f;
        float end = 0.0f;
        for (const auto& frame : *m.frames) {
            f.textures.push_back(uploader_->upload(frame.picture, false));
            end += frame.delay;
            f.ends.push_back(end);
        }
        slot = std::move(f);
    });
}

std::optional<TextureId> Anims::frame(const std::string& file, const std::filesystem::path& images_dir, Instant now,
                                      const std::function<void(Millis)>& repaint) {
    if (!is_gif(file)) return std::nullopt;
    // Such a name is settled as Still before any path is built from it.
    if (!entries_.contains(file) && !board::is_plain_file_name(file)) entries_[file] = Still{};
    if (!entries_.contains(file)) {
        // Set before the job is queued, so later calls find an entry and start no second decode.
        entries_[file] = Decoding{};
        run_([file, path = images_dir / file, out = sender_, stop = stop_.get_token()] {
            std::optional<std::vector<Frame>> frames;
            if (auto bytes = image::read_picture(path, stop)) {
                const auto* data = reinterpret_cast<const std::uint8_t*>(bytes->data());
                frames = decode_frames(std::span(data, bytes->size()));
            }
            // Sent after a failed read too, with no frames, so the entry turns Still instead of
            // staying Decoding.
            out.send(Message{file, std::move(frames)});
        });
    }
    take_in();
    auto it = entries_.find(file);
    if (it == entries_.end()) return std::nullopt;
    const auto* f = std::get_if<Frames>(&it->second);
    if (!f || f->textures.empty()) return std::nullopt;
    const float t = now > start_ ? std::chrono::duration<float>(now - start_).count() : 0.0f;
    const Pick chosen = pick(f->ends, t);
    if (repaint) repaint(Millis(std::max<long long>(1, std::llround(chosen.next_in * 1000.0f))));
    return f->textures[chosen.frame];
}

}  // namespace app::anim
