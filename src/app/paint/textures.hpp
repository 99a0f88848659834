// Texture and thumbnail caches: board pictures decoded off the main thread and kept as GPU
// textures by texture key (picture file name plus filter), finder thumbnails by file path, and
// the sampling copies of plain pictures for the colour picker.
//
// Decoding is bounded: a few decodes run at once on the job pool, the pictures asked for most
// recently (the ones on screen) start first, a key is never decoded twice at the same time, and
// a request that was not asked for again before it started is forgotten.
//
// A picture is decoded at a level, a power-of-two longer side that follows its size on screen,
// and decoded again at another level when zooming has taken it far enough. Uploaded textures and
// sampling copies share a memory budget: over it, entries not drawn lately are dropped, least
// recently seen first; when what is on screen alone would not fit, the largest of it steps down
// a level at a time; and no decode that would grow the cache starts while it is over.
#pragma once

#include "app/core/painter.hpp"
#include "app/core/results.hpp"
#include "filters/filters.hpp"
#include "image/codec.hpp"
#include "image/image.hpp"
#include "jobs/channel.hpp"
#include "util/id_map.hpp"
#include "util/result.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace app {

// Turns pictures into GPU textures; the window shell supplies the real one.
class Uploader {
public:
    virtual ~Uploader() = default;
    // `straight` is RGBA with straight alpha; the uploader stores it as the renderer blends.
    virtual TextureId upload(const image::Image& straight, bool mipmaps) = 0;
    virtual void release(TextureId id) = 0;
};

// An uploader with no GPU: hands out ids and counts what it holds (tests, benchmarks, no window).
class CountingUploader : public Uploader {
public:
    TextureId upload(const image::Image& img, bool mipmaps) override;
    void release(TextureId id) override;
    std::size_t live() const { return sizes_.size(); }
    std::size_t bytes() const { return bytes_; }

private:
    TextureId next_ = 1;
    std::unordered_map<TextureId, std::size_t> sizes_;
    std::size_t bytes_ = 0;
};

struct Texture {
    enum class State : std::uint8_t { Loading, Ready, Failed };
    State state = State::Loading;
    TextureId id = 0;
    std::string error;
    std::uint32_t width = 0, height = 0;
    bool ready() const { return state == State::Ready; }
    bool failed() const { return state == State::Failed; }
};

// Decodes one picture file for display under a filter: at most `side` px on its longer side (at
// most 4096), with a sampling copy of at most 1024 px for the plain filter. Runs on a job thread;
// a stop request ends it early with image::kCancelled.
util::Result<Decoded> decode(const std::filesystem::path& path, const filters::Filter& filter,
                             std::uint32_t side = image::kTextureSide, std::stop_token stop = {});

// ---- Texture levels ----
// Levels are powers of two. min_level is enough for a card a couple of hundred pixels wide, and
// its sampling copy still covers what the sort measures; only memory pressure takes a picture
// below it, down to floor_level.
inline constexpr std::uint32_t min_level = 256;
inline constexpr std::uint32_t floor_level = 32;
inline constexpr std::uint32_t max_level = image::kTextureSide;
// The level for a picture whose whole (uncropped) picture is `pixels` long on screen, in
// framebuffer pixels, when its texture was decoded at `current` (0: none yet). It goes up as soon
// as the screen shows more pixels than `current` holds, but down only when the level below would
// still have a quarter to spare, so zooming back and forth across a step decodes nothing.
std::uint32_t texture_level(float pixels, std::uint32_t current);

// Gives every fully transparent pixel the colour of the nearest visible one (alpha untouched), so
// texture filtering and mipmaps never blend the invisible black of a cut-out PNG into its edges.
void bleed_transparent(image::Image& picture);

// Finder thumbnail: the format from the extension, fitted to 220 x 220 (small ones enlarged). A
// stop request ends its read early with image::kCancelled.
util::Result<image::Image> decode_thumb(const std::filesystem::path& path, std::stop_token stop = {});

class TextureCache {
public:
    using Run = std::function<void(std::function<void()>)>;  // starts a job
    using Decode =
        std::function<util::Result<Decoded>(const std::filesystem::path&, const filters::Filter&, std::uint32_t side,
                                            std::stop_token)>;

    static constexpr std::size_t default_budget = std::size_t(1536) << 20;  // 1.5 GiB
    static constexpr std::size_t default_parallel = 4;

    TextureCache(Run run, jobs::Sender<TextureResult> out, Decode decoder = decode,
                 std::size_t budget = default_budget, std::size_t parallel = default_parallel);
    ~TextureCache();
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    void set_uploader(Uploader* up) { uploader_ = up; }
    Uploader& uploader() { return *uploader_; }

    // The entry of `file` under `filter`, asked for by something drawn this frame with its whole
    // picture `shown` points long; a miss queues a decode of board_dir / "images" / file.
    const Texture& request(const std::string& file, const filters::Filter& filter, const std::filesystem::path& board_dir,
                           float shown);
    // Looks a key up without asking for it (the minimap never starts a decode).
    const Texture* find(const std::string& key) const;

    // One finished decode: stored under its key, replacing what was there.
    void take(TextureResult result);
    // Start of a frame: everything asked for from now on counts as on screen. `pixel_scale` is
    // framebuffer pixels per point.
    void begin_frame(float pixel_scale = 1.0f);
    // End of a frame: choose levels within the budget, then start queued decodes, step-downs
    // first, then the newest requests.
    void end_frame();
    // Another board: every texture and sampling copy goes.
    void clear();
    // Closing: decodes under way end early, so the job pool is free to stop at once.
    void stop_decodes() { stop_.request_stop(); }
    // After a tone adjustment: the "#adj" textures of `file`, except those `shown` names.
    void drop_adjusted(const std::string& file);

    std::map<std::string, image::Image> samples;                // plain picture file -> sampling copy
    std::unordered_map<std::uint64_t, std::string> shown;       // item id -> key last drawn ready

    std::size_t bytes() const { return bytes_; }
    std::size_t budget() const { return budget_; }
    void set_budget(std::size_t b) { budget_ = b; }
    std::size_t running() const { return running_.size(); }
    std::size_t queued() const { return queue_.size(); }
    std::size_t size() const { return entries_.size(); }
    // The level the texture of `key` was decoded at; 0 while none is ready.
    std::uint32_t level(const std::string& key) const;

private:
    struct Entry {
        Texture texture;
        std::string file;
        filters::Filter filter;
        std::filesystem::path path;
        std::uint64_t seen = 0;        // frame last asked for
        std::uint32_t want = 0;        // level asked for in frame `seen`
        std::uint32_t want_before = 0; // and in the frame before it
        std::uint32_t level = 0;       // the ready texture's level
        std::uint32_t target = 0;      // the level queued or being decoded
        bool queued = false;
        bool running = false;
        bool whole = false;            // the texture holds the whole picture: no level shows more
        bool settled = false;          // decoding failed (or a later decode did): no level changes
        std::size_t bytes = 0;         // GPU bytes while ready
        std::size_t sample_bytes = 0;  // its sampling copy
        std::size_t coming = 0;        // what the running decode is expected to add
    };
    using Entries = std::unordered_map<std::string, Entry>;

    Entry* find_plain(const std::string& file);
    Entries::iterator add(const std::string& key, const std::string& file, const filters::Filter& filter,
                          const std::filesystem::path& board_dir);
    void release(Entry& e);
    void erase(Entries::iterator it);
    std::uint32_t wanted(const Entry& e) const;
    std::size_t cost(const Entry& e, std::uint32_t level) const;
    static std::size_t held(const Entry& e) { return e.bytes + e.sample_bytes; }
    bool fine_at(const Entry& e, std::uint32_t level) const;
    void forget_stale();
    void plan();
    void fit_visible(std::vector<std::pair<Entry*, std::uint32_t>>& visible, const std::vector<const std::string*>& keys,
                     std::size_t room);
    void evict_unseen(std::size_t planned);
    bool may_start(const Entry& e) const;
    std::vector<std::string> next_batch();
    void start(const std::vector<std::string>& keys);

    Run run_;
    jobs::Sender<TextureResult> out_;
    Decode decode_;
    std::size_t budget_;
    std::size_t parallel_;
    Uploader* uploader_ = nullptr;
    CountingUploader fallback_;
    Entries entries_;
    util::IdMap<Entries::value_type*> by_hash_;  // plain entries by their file's hash; cleared on erase
    std::vector<std::string> queue_;  // keys waiting for a decode slot
    std::uint64_t frame_ = 1;
    float pixel_scale_ = 1.0f;
    std::unordered_set<std::uint64_t> running_;  // decode jobs not finished
    std::uint64_t last_job_ = 0;
    std::size_t bytes_ = 0;
    std::size_t coming_ = 0;  // sum of the entries' `coming`
    std::stop_source stop_;
};

// Finder thumbnails by file path.
class ThumbCache {
public:
    using Run = TextureCache::Run;
    ThumbCache(Run run, jobs::Sender<ThumbResult> out) : run_(std::move(run)), out_(std::move(out)) {}
    ~ThumbCache();
    ThumbCache(const ThumbCache&) = delete;
    ThumbCache& operator=(const ThumbCache&) = delete;

    void set_uploader(Uploader* up) { uploader_ = up; }
    // The texture when ready; none while loading or after failure. A miss starts a decode.
    std::optional<TextureId> thumb(const std::filesystem::path& path);
    void take(ThumbResult result);
    const Texture* find(const std::filesystem::path& path) const;
    // Closing: reads under way end early, so the job pool is free to stop at once.
    void stop_decodes() { stop_.request_stop(); }

private:
    Run run_;
    jobs::Sender<ThumbResult> out_;
    std::stop_source stop_;
    Uploader* uploader_ = nullptr;
    CountingUploader fallback_;
    std::map<std::filesystem::path, Texture> entries_;
};

}  // namespace app
