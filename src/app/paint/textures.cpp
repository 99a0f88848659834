#include "app/paint/textures.hpp"

#include "board/store.hpp"
#include "image/budget.hpp"
#include "image/codec.hpp"
#include "util/files.hpp"
#include "util/utf8.hpp"

#include <algorithm>
#include <cstring>
#include <span>

namespace app {

// ---- Uploaders --------------------------------------------------------------------------------

TextureId CountingUploader::upload(const image::Image& img, bool mipmaps) {
    std::size_t b = img.pixels.size();
    if (mipmaps) b += b / 3;
    const TextureId id = next_++;
    sizes_[id] = b;
    bytes_ += b;
    return id;
}

void CountingUploader::release(TextureId id) {
    auto it = sizes_.find(id);
    if (it == sizes_.end()) return;
    bytes_ -= it->second;
    sizes_.erase(it);
}

// ---- Decoding ---------------------------------------------------------------------------------

util::Result<Decoded> decode(const std::filesystem::path& path, const filters::Filter& filter, std::stop_token stop) {
    auto bytes = util::read_file(path);
    if (!bytes) return util::error(bytes.error());
    const bool plain = filter == filters::Filter::none();
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes->data());
    const std::span<const std::uint8_t> span(data, bytes->size());
    // what the decoder holds counts against the decode budget only while it holds it
    auto pictures = [&] {
        const auto held = image::reserve_texture_decode(span, image::kTextureSide);
        return image::decode_texture(span, image::TextureAsk{.want_sample = plain, .stop = stop});
    }();
    if (!pictures) return util::error(pictures.error());
    if (stop.stop_requested()) return util::error(std::string(image::kCancelled));
    Decoded out;
    out.sample = std::move(pictures->sample);
    out.picture = plain ? std::move(pictures->texture) : filters::apply(std::move(pictures->texture), filter);
    bleed_transparent(out.picture);
    return out;
}

void bleed_transparent(image::Image& img) {
    const std::size_t n = std::size_t(img.width) * img.height;
    if (img.pixels.size() != n * 4) return;
    // Most pictures are opaque: one pass settles them without the search's buffers, which for a
    // 4096 texture cost more than its decode. The bytes of all pixels ANDed keep alpha 255 only
    // when every pixel has it.
    std::uint32_t all = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t px;
        std::memcpy(&px, &img.pixels[i * 4], 4);
        all &= px;
    }
    std::uint8_t common[4];
    std::memcpy(common, &all, 4);
    if (common[3] == 255) return;
    bool clear = false, visible = false;
    for (std::size_t i = 3; i < img.pixels.size(); i += 4) (img.pixels[i] == 0 ? clear : visible) = true;
    if (!clear || !visible) return;  // nothing to fill, or nothing to fill from
    std::vector<std::uint32_t> queue;
    std::vector<std::uint8_t> done(n, 0);
    for (std::size_t i = 0; i < n; ++i)
        if (img.pixels[i * 4 + 3] != 0) {
            done[i] = 1;
            queue.push_back(std::uint32_t(i));
        }
    // breadth first from the visible pixels: each ring copies the colour of the ring before
    for (std::size_t head = 0; head < queue.size(); ++head) {
        const std::uint32_t i = queue[head];
        const std::uint32_t x = i % img.width, y = i / img.width;
        const auto visit = [&](std::uint32_t j) {
            if (done[j]) return;
            done[j] = 1;
            std::copy_n(&img.pixels[std::size_t(i) * 4], 3, &img.pixels[std::size_t(j) * 4]);
            queue.push_back(j);
        };
        if (x > 0) visit(i - 1);
        if (x + 1 < img.width) visit(i + 1);
        if (y > 0) visit(i - img.width);
        if (y + 1 < img.height) visit(i + img.width);
    }
}

util::Result<image::Image> decode_thumb(const std::filesystem::path& path) {
    const auto by_name = image::format_from_name(util::path_text(path.filename()));
    if (!by_name) return util::error("unsupported image format");
    auto bytes = util::read_file(path);
    if (!bytes) return util::error(bytes.error());
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes->data());
    const std::span<const std::uint8_t> span(data, bytes->size());
    if (image::detect(span) != by_name)
        return util::error("not a " + std::string(image::format_name(*by_name)) + " file");
    auto picture = image::decode(span);
    if (!picture) return util::error(picture.error());
    return image::resize_fit(*picture, 220, 220, image::Sampling::Triangle);
}

// ---- Board pictures ---------------------------------------------------------------------------

TextureCache::TextureCache(Run run, jobs::Sender<TextureResult> out, Decode decoder, std::size_t budget,
                           std::size_t parallel)
    : run_(std::move(run)),
      out_(std::move(out)),
      decode_(std::move(decoder)),
      budget_(budget),
      parallel_(std::max<std::size_t>(parallel, 1)),
      uploader_(&fallback_) {}

TextureCache::~TextureCache() {
    stop_decodes();
    clear();
}

void TextureCache::release(Entry& e) {
    if (e.texture.ready() && e.texture.id != 0) uploader_->release(e.texture.id);
    bytes_ -= e.bytes;
    e.bytes = 0;
}

void TextureCache::erase(std::unordered_map<std::string, Entry>::iterator it) {
    release(it->second);
    // a plain picture's sampling copy goes with it
    if (it->second.filter == filters::Filter::none()) {
        auto s = samples.find(it->second.file);
        if (s != samples.end()) {
            bytes_ -= s->second.pixels.size();
            samples.erase(s);
        }
    }
    entries_.erase(it);
}

const Texture& TextureCache::request(const std::string& file, const filters::Filter& filter,
                                     const std::filesystem::path& board_dir) {
    const std::string key = filter.key(file);
    auto it = entries_.find(key);
    if (it == entries_.end()) {
        Entry e;
        e.file = file;
        e.filter = filter;
        e.path = board_dir / "images" / file;
        // a board document names pictures; it never gets to point outside "images"
        const bool plain = board::is_plain_file_name(file);
        if (!plain) {
            e.texture = Texture{Texture::State::Failed, 0, "not a picture file name", 0, 0};
            e.started = true;
        }
        it = entries_.emplace(key, std::move(e)).first;
        if (plain) queue_.push_back(key);
    }
    it->second.seen = frame_;
    return it->second.texture;
}

const Texture* TextureCache::find(const std::string& key) const {
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : &it->second.texture;
}

// Small pictures go several to a job: each decodes in far less time than the frame that would
// start the next, so one to a job they would come in a few per frame, and a board of a thousand
// thumbnails would take a minute to show.
constexpr std::size_t kBatchFiles = 16;
constexpr std::uintmax_t kSmallFile = std::uintmax_t(256) << 10;

// The keys of the next job, from the front of the queue: one, and more while they are all small.
std::vector<std::string> TextureCache::next_batch() {
    std::vector<std::string> batch;
    while (!queue_.empty() && batch.size() < kBatchFiles) {
        auto it = entries_.find(queue_.front());
        if (it == entries_.end() || it->second.started) {
            queue_.erase(queue_.begin());
            continue;
        }
        std::error_code ec;
        const bool small = std::filesystem::file_size(it->second.path, ec) <= kSmallFile && !ec;
        if (!batch.empty() && !small) break;
        batch.push_back(queue_.front());
        queue_.erase(queue_.begin());
        if (!small) break;  // a large picture, or one that cannot be looked at, has a job to itself
    }
    return batch;
}

void TextureCache::start(const std::vector<std::string>& keys) {
    struct Work {
        std::string key, file;
        std::filesystem::path path;
        filters::Filter filter;
    };
    std::vector<Work> work;
    for (const auto& key : keys) {
        Entry& e = entries_.at(key);
        e.started = true;
        work.push_back({key, e.file, e.path, e.filter});
    }
    const std::uint64_t job = ++last_job_;
    running_.insert(job);
    run_([work = std::move(work), job, decoder = decode_, out = out_, stop = stop_.get_token()]() mutable {
        for (std::size_t i = 0; i < work.size(); ++i) {
            auto result = decoder(work[i].path, work[i].filter, stop);
            out.send(TextureResult{std::move(work[i].key), std::move(work[i].file), std::move(result), job,
                                   i + 1 == work.size()});
        }
    });
}

void TextureCache::take(TextureResult r) {
    auto it = entries_.find(r.key);
    if (r.ends_job) running_.erase(r.job);
    if (it == entries_.end()) {
        // a late result of an entry dropped meanwhile is kept like any other
        Entry e;
        e.file = r.file;
        // only the plain key (the file name itself) owns the sampling copy
        e.filter = r.key == r.file ? filters::Filter::none() : filters::Filter::gray();
        e.started = true;
        it = entries_.emplace(r.key, std::move(e)).first;
    }
    Entry& e = it->second;
    release(e);
    e.started = true;
    if (!r.result) {
        e.texture = Texture{Texture::State::Failed, 0, r.result.error(), 0, 0};
        return;
    }
    Decoded& d = r.result.value();
    if (d.sample) {
        auto& slot = samples[r.file];
        bytes_ -= slot.pixels.size();
        slot = std::move(*d.sample);
        bytes_ += slot.pixels.size();
    }
    const TextureId id = uploader_->upload(d.picture, true);
    e.bytes = d.picture.pixels.size() + d.picture.pixels.size() / 3;  // with mipmaps
    bytes_ += e.bytes;
    e.texture = Texture{Texture::State::Ready, id, {}, d.picture.width, d.picture.height};
    // the GPU has its copy; a decode still to come reuses the memory
    if (!running_.empty() || !queue_.empty()) image::recycle(std::move(d.picture));
}

void TextureCache::begin_frame() { ++frame_; }

// "Recent" is this frame or the one before: the focus view and the loupe ask for pictures after
// the board painter has closed its frame, and must count as on screen all the same.
static bool recent(std::uint64_t seen, std::uint64_t frame) { return seen + 1 >= frame; }

void TextureCache::end_frame() {
    // Requests not renewed lately were scrolled away before their turn: forget them, so a fast
    // pan over a large board does not leave a long line of decodes nobody looks at.
    std::erase_if(queue_, [&](const std::string& key) {
        auto it = entries_.find(key);
        if (it == entries_.end()) return true;
        if (it->second.started) return true;
        if (!recent(it->second.seen, frame_)) {
            entries_.erase(it);
            return true;
        }
        return false;
    });
    // the pictures asked for most recently first
    std::stable_sort(queue_.begin(), queue_.end(), [&](const std::string& a, const std::string& b) {
        return entries_.at(a).seen > entries_.at(b).seen;
    });
    while (running_.size() < parallel_ && !queue_.empty())
        if (auto batch = next_batch(); !batch.empty()) start(batch);
    evict();
    image::trim_recycled();
}

void TextureCache::evict() {
    if (bytes_ <= budget_) return;
    std::vector<std::pair<std::uint64_t, std::string>> candidates;
    for (const auto& [key, e] : entries_)
        if (e.texture.ready() && !recent(e.seen, frame_)) candidates.push_back({e.seen, key});
    std::sort(candidates.begin(), candidates.end());
    for (const auto& [seen, key] : candidates) {
        if (bytes_ <= budget_) break;
        auto it = entries_.find(key);
        if (it != entries_.end()) erase(it);
    }
}

void TextureCache::clear() {
    for (auto& [key, e] : entries_) release(e);
    entries_.clear();
    queue_.clear();
    samples.clear();
    bytes_ = 0;
    running_.clear();  // results still on their way are stored when they arrive
}

void TextureCache::drop_adjusted(const std::string& file) {
    for (auto it = entries_.begin(); it != entries_.end();) {
        const std::string& key = it->first;
        bool named = false;
        for (const auto& [id, k] : shown)
            if (k == key) named = true;
        if (!named && key.starts_with(file) && key.find("#adj") != std::string::npos) {
            auto next = std::next(it);
            erase(it);
            it = next;
        } else {
            ++it;
        }
    }
}

// ---- Finder thumbnails ------------------------------------------------------------------------

ThumbCache::~ThumbCache() {
    Uploader* up = uploader_ ? uploader_ : &fallback_;
    for (auto& [path, t] : entries_)
        if (t.ready()) up->release(t.id);
}

std::optional<TextureId> ThumbCache::thumb(const std::filesystem::path& path) {
    auto it = entries_.find(path);
    if (it == entries_.end()) {
        entries_.emplace(path, Texture{});
        run_([path, out = out_] { out.send(ThumbResult{path, decode_thumb(path)}); });
        return std::nullopt;
    }
    if (it->second.ready()) return it->second.id;
    return std::nullopt;
}

void ThumbCache::take(ThumbResult r) {
    Uploader* up = uploader_ ? uploader_ : &fallback_;
    auto& t = entries_[r.path];
    if (t.ready()) up->release(t.id);
    if (!r.result) {
        t = Texture{Texture::State::Failed, 0, r.result.error(), 0, 0};
        return;
    }
    t = Texture{Texture::State::Ready, up->upload(*r.result, false), {}, r.result->width, r.result->height};
}

const Texture* ThumbCache::find(const std::filesystem::path& path) const {
    auto it = entries_.find(path);
    return it == entries_.end() ? nullptr : &it->second;
}

}  // namespace app
