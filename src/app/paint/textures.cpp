#include "app/paint/textures.hpp"

#include "board/store.hpp"
#include "image/budget.hpp"
#include "image/codec.hpp"
#include "util/utf8.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <string_view>
#include <tuple>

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

util::Result<Decoded> decode(const std::filesystem::path& path, const filters::Filter& filter, std::uint32_t side,
                             std::stop_token stop) {
    auto bytes = image::read_picture(path, stop);
    if (!bytes) return util::error(bytes.error());
    const bool plain = filter == filters::Filter::none();
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes->data());
    const std::span<const std::uint8_t> span(data, bytes->size());
    // what the decoder holds counts against the decode budget only while it holds it
    auto pictures = [&] {
        side = std::clamp<std::uint32_t>(side, 1, image::kTextureSide);
        const auto held = image::reserve_texture_decode(span, side);
        return image::decode_texture(span, image::TextureAsk{.max_side = side, .want_sample = plain, .stop = stop});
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

util::Result<image::Image> decode_thumb(const std::filesystem::path& path, std::stop_token stop) {
    const auto by_name = image::format_from_name(util::path_text(path.filename()));
    if (!by_name) return util::error("unsupported image format");
    auto bytes = image::read_picture(path, stop);
    if (!bytes) return util::error(bytes.error());
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes->data());
    const std::span<const std::uint8_t> span(data, bytes->size());
    if (image::detect(span) != by_name)
        return util::error("not a " + std::string(image::format_name(*by_name)) + " file");
    auto picture = image::decode(span);
    if (!picture) return util::error(picture.error());
    return image::resize_fit(*picture, 220, 220, image::Sampling::Triangle);
}

// ---- Texture levels ---------------------------------------------------------------------------

std::uint32_t texture_level(float pixels, std::uint32_t current) {
    std::uint32_t want = min_level;
    while (want < max_level && pixels > float(want)) want *= 2;  // not a number stays at the smallest
    if (current == 0 || want >= current) return want;
    return pixels <= float(current) * 0.375f ? want : current;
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

void TextureCache::erase(Entries::iterator it) {
    release(it->second);
    coming_ -= it->second.coming;
    // a plain picture's sampling copy goes with it
    if (it->second.filter == filters::Filter::none()) {
        auto s = samples.find(it->second.file);
        if (s != samples.end()) {
            bytes_ -= s->second.pixels.size();
            samples.erase(s);
        }
    }
    by_hash_.clear();
    entries_.erase(it);
}

const Texture& TextureCache::request(const std::string& file, const filters::Filter& filter,
                                     const std::filesystem::path& board_dir, float shown) {
    // a picture without a filter is keyed by its file name: no key to build on every frame
    const bool unfiltered = std::holds_alternative<filters::Filter::None>(filter.value);
    Entry* found = unfiltered ? find_plain(file) : nullptr;
    if (!found) {
        const std::string key = filter.key(file);
        auto it = unfiltered ? entries_.end() : entries_.find(key);
        if (it == entries_.end()) it = add(key, file, filter, board_dir);
        found = &it->second;
    }
    Entry& e = *found;
    if (e.seen != frame_) {
        e.want_before = e.seen + 1 == frame_ ? e.want : 0;
        e.want = 0;
        e.seen = frame_;
    }
    const std::uint32_t current = e.texture.ready() ? e.level : e.target;
    e.want = std::max(e.want, texture_level(shown * pixel_scale_, current));
    return e.texture;
}

// A new entry, queued for a decode unless its name could point outside "images".
TextureCache::Entries::iterator TextureCache::add(const std::string& key, const std::string& file,
                                                  const filters::Filter& filter, const std::filesystem::path& board_dir) {
    Entry e;
    e.file = file;
    e.filter = filter;
    e.path = board_dir / "images" / file;
    // a board document names pictures; it never gets to point outside "images"
    const bool plain = board::is_plain_file_name(file);
    if (!plain) {
        e.texture = Texture{Texture::State::Failed, 0, "not a picture file name", 0, 0};
        e.settled = true;
    }
    e.queued = plain;
    auto it = entries_.emplace(key, std::move(e)).first;
    if (plain) queue_.push_back(key);
    return it;
}

// Every card of a picture asks for it every frame: a hit in the flat index costs one probe
// where the map walks a bucket's chain.
// Picture names are content hashes with an extension: their ends and length tell them apart,
// so a few loads stand in for hashing every byte. A clash only costs the map lookup below.
static std::uint64_t name_hash(const std::string& name) {
    std::uint64_t head = 0, tail = 0;
    const std::size_t n = name.size();
    if (n >= 8) {
        std::memcpy(&head, name.data(), 8);
        std::memcpy(&tail, name.data() + n - 8, 8);
    } else {
        std::memcpy(&head, name.data(), n);
    }
    std::uint64_t h = head ^ (tail * 0x9E3779B97F4A7C15ull) ^ n;
    h = (h ^ (h >> 33)) * 0xFF51AFD7ED558CCDull;  // every input bit reaches the low bits the index uses
    h = (h ^ (h >> 33)) * 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 33);
}

TextureCache::Entry* TextureCache::find_plain(const std::string& file) {
    const std::uint64_t h = name_hash(file);
    if (Entries::value_type* const* hit = by_hash_.find(h); hit && (*hit)->first == file) return &(*hit)->second;
    auto it = entries_.find(file);
    if (it == entries_.end()) return nullptr;
    by_hash_[h] = &*it;  // a file whose hash another holds takes the slot over
    return &it->second;
}

const Texture* TextureCache::find(const std::string& key) const {
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : &it->second.texture;
}

std::uint32_t TextureCache::level(const std::string& key) const {
    auto it = entries_.find(key);
    return it != entries_.end() && it->second.texture.ready() ? it->second.level : 0;
}

// "Recent" is this frame or the one before: the focus view and the loupe ask for pictures after
// the board painter has closed its frame, and must count as on screen all the same.
static bool recent(std::uint64_t seen, std::uint64_t frame) { return seen + 1 >= frame; }

std::uint32_t TextureCache::wanted(const Entry& e) const {
    return e.seen == frame_ ? std::max(e.want, e.want_before) : e.want;
}

// The bytes an entry would hold at `level`: its texture with mipmaps and, for the plain picture,
// its sampling copy. Before the first decode the shape is not known; a square is the most it takes.
std::size_t TextureCache::cost(const Entry& e, std::uint32_t level) const {
    const Texture& t = e.texture;
    image::Size s{level, level};
    if (t.ready() && t.width > 0 && t.height > 0)
        s = e.whole && level >= std::max(t.width, t.height) ? image::Size{t.width, t.height}
                                                            : image::fit_size(t.width, t.height, level, level);
    std::size_t bytes = std::size_t(s.width) * s.height * 4;
    bytes += bytes / 3;
    if (e.filter == filters::Filter::none()) {
        const image::Size c = std::max(s.width, s.height) > image::kSampleSide
                                  ? image::fit_size(s.width, s.height, image::kSampleSide, image::kSampleSide)
                                  : s;
        bytes += std::size_t(c.width) * c.height * 4;
    }
    return bytes;
}

// Whether the entry shows what `level` would give it, or a decode for it is on its way (once it
// lands, the next frame looks again).
bool TextureCache::fine_at(const Entry& e, std::uint32_t level) const {
    if (e.running) return true;
    if (!e.texture.ready()) return false;
    if (e.level == level) return true;
    return e.whole && level >= std::max(e.texture.width, e.texture.height);
}

// Small pictures go several to a job: each decodes in far less time than the frame that would
// start the next, so one to a job they would come in a few per frame, and a board of a thousand
// thumbnails would take a minute to show.
constexpr std::size_t kBatchFiles = 16;
constexpr std::uintmax_t kSmallFile = std::uintmax_t(256) << 10;

// A decode that grows the cache waits while it would take the cache over its budget, unless it is
// at the smallest levels: a picture that comes into view always gets one.
bool TextureCache::may_start(const Entry& e) const {
    const std::size_t after = cost(e, e.target), now = held(e);
    if (after <= now || e.target <= min_level) return true;
    return bytes_ + coming_ + (after - now) <= budget_;
}

// The keys of the next job, from the front of the queue: one, and more while they are all small.
std::vector<std::string> TextureCache::next_batch() {
    std::vector<std::string> batch;
    for (auto q = queue_.begin(); q != queue_.end() && batch.size() < kBatchFiles;) {
        auto it = entries_.find(*q);
        if (it == entries_.end() || !it->second.queued || it->second.running) {
            q = queue_.erase(q);
            continue;
        }
        Entry& e = it->second;
        // a picture with nothing to show yet starts small rather than wait for room
        if (!may_start(e) && !e.texture.ready()) e.target = std::min(e.target, min_level);
        if (!may_start(e)) {
            ++q;
            continue;
        }
        std::error_code ec;
        const bool small = std::filesystem::file_size(e.path, ec) <= kSmallFile && !ec;
        if (!batch.empty() && !small) break;
        batch.push_back(*q);
        q = queue_.erase(q);
        if (!small) break;  // a large picture, or one that cannot be looked at, has a job to itself
    }
    return batch;
}

void TextureCache::start(const std::vector<std::string>& keys) {
    struct Work {
        std::string key, file;
        std::filesystem::path path;
        filters::Filter filter;
        std::uint32_t side;
    };
    std::vector<Work> work;
    for (const auto& key : keys) {
        Entry& e = entries_.at(key);
        if (e.target == 0) e.target = min_level;
        const std::size_t after = cost(e, e.target), now = held(e);
        e.coming = after > now ? after - now : 0;
        coming_ += e.coming;
        e.queued = false;
        e.running = true;
        work.push_back({key, e.file, e.path, e.filter, e.target});
    }
    const std::uint64_t job = ++last_job_;
    running_.insert(job);
    run_([work = std::move(work), job, decoder = decode_, out = out_, stop = stop_.get_token()]() mutable {
        for (std::size_t i = 0; i < work.size(); ++i) {
            auto result = decoder(work[i].path, work[i].filter, work[i].side, stop);
            out.send(TextureResult{std::move(work[i].key), std::move(work[i].file), std::move(result), job,
                                   i + 1 == work.size(), work[i].side});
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
        it = entries_.emplace(r.key, std::move(e)).first;
    }
    Entry& e = it->second;
    coming_ -= e.coming;
    e.coming = 0;
    e.running = false;
    if (!r.result) {
        // a picture already shown keeps its texture when another level of it cannot be had
        if (!e.texture.ready()) e.texture = Texture{Texture::State::Failed, 0, r.result.error(), 0, 0};
        e.settled = true;
        return;
    }
    release(e);
    Decoded& d = r.result.value();
    if (d.sample) {
        auto& slot = samples[r.file];
        bytes_ -= slot.pixels.size();
        slot = std::move(*d.sample);
        bytes_ += slot.pixels.size();
        e.sample_bytes = slot.pixels.size();
    }
    const TextureId id = uploader_->upload(d.picture, true);
    e.bytes = d.picture.pixels.size() + d.picture.pixels.size() / 3;  // with mipmaps
    bytes_ += e.bytes;
    e.texture = Texture{Texture::State::Ready, id, {}, d.picture.width, d.picture.height};
    e.level = r.side != 0 ? r.side : max_level;
    e.whole = std::max(d.picture.width, d.picture.height) < e.level;
    // the GPU has its copy; a decode still to come reuses the memory
    if (!running_.empty() || !queue_.empty()) image::recycle(std::move(d.picture));
}

void TextureCache::begin_frame(float pixel_scale) {
    ++frame_;
    pixel_scale_ = std::isfinite(pixel_scale) && pixel_scale > 0.0f ? pixel_scale : 1.0f;
}

// Requests not renewed lately were scrolled away before their turn: forget them, so a fast pan
// over a large board does not leave a long line of decodes nobody looks at.
void TextureCache::forget_stale() {
    std::erase_if(queue_, [&](const std::string& key) {
        auto it = entries_.find(key);
        if (it == entries_.end()) return true;
        Entry& e = it->second;
        if (!e.queued || e.running) return true;
        if (recent(e.seen, frame_)) return false;
        e.queued = false;
        if (!e.texture.ready()) {
            by_hash_.clear();
            entries_.erase(it);
        }
        return true;
    });
}

// What is on screen alone does not fit: the entry that would take most steps down a level, again
// and again, until it all fits or everything is at the floor.
void TextureCache::fit_visible(std::vector<std::pair<Entry*, std::uint32_t>>& visible,
                               const std::vector<const std::string*>& keys, std::size_t room) {
    std::size_t total = 0;
    std::vector<std::size_t> heap;
    for (std::size_t i = 0; i < visible.size(); ++i) {
        total += cost(*visible[i].first, visible[i].second);
        heap.push_back(i);
    }
    // Between equals, one that needs a decode anyway goes first, and then the order of their keys,
    // so frame after frame the same pictures step down and none goes back and forth. Never their
    // addresses: those follow what the process allocated before, and the same board would decode
    // different pictures from one run to the next.
    const auto rank = [&](std::size_t i) {
        const auto& [e, level] = visible[i];
        return std::tuple(cost(*e, level), !fine_at(*e, level), std::string_view(*keys[i]));
    };
    const auto smaller = [&](std::size_t a, std::size_t b) { return rank(a) < rank(b); };
    std::make_heap(heap.begin(), heap.end(), smaller);
    while (total > room && !heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), smaller);
        auto& [e, level] = visible[heap.back()];
        if (level <= floor_level) {
            heap.pop_back();
            continue;
        }
        total -= cost(*e, level);
        level /= 2;
        total += cost(*e, level);
        std::push_heap(heap.begin(), heap.end(), smaller);
    }
}

// Drops entries not drawn lately, least recently seen first, while the cache would hold more than
// its budget once the planned levels of what is on screen have landed.
void TextureCache::evict_unseen(std::size_t planned) {
    if (bytes_ + planned <= budget_) return;
    std::vector<std::pair<std::uint64_t, std::string>> candidates;
    for (const auto& [key, e] : entries_)
        if (e.texture.ready() && !recent(e.seen, frame_)) candidates.push_back({e.seen, key});
    std::sort(candidates.begin(), candidates.end());
    for (const auto& [seen, key] : candidates) {
        if (bytes_ + planned <= budget_) break;
        auto it = entries_.find(key);
        if (it != entries_.end()) erase(it);
    }
}

// The level of every entry on screen, within the budget, and the decodes that get them there.
void TextureCache::plan() {
    std::vector<std::pair<Entry*, std::uint32_t>> visible;
    std::vector<const std::string*> keys;
    std::size_t visible_held = 0, planned = 0;
    for (auto& [key, e] : entries_) {
        if (!recent(e.seen, frame_) || e.settled) continue;
        visible.push_back({&e, std::max(wanted(e), floor_level)});
        keys.push_back(&key);
        visible_held += held(e);
        planned += cost(e, visible.back().second);
    }
    // what is on screen now is replaced by what it will hold
    evict_unseen(planned > visible_held ? planned - visible_held : 0);
    const std::size_t others = bytes_ > visible_held ? bytes_ - visible_held : 0;
    if (planned + others > budget_) fit_visible(visible, keys, budget_ > others ? budget_ - others : 0);
    for (std::size_t i = 0; i < visible.size(); ++i) {
        auto& [e, level] = visible[i];
        if (fine_at(*e, level)) {
            if (e->texture.ready()) e->queued = false;  // a step no longer needed
            continue;
        }
        e->target = level;
        if (!e->queued) {
            e->queued = true;
            queue_.push_back(*keys[i]);
        }
    }
}

void TextureCache::end_frame() {
    forget_stale();
    plan();
    // steps down first, as they make room; then the pictures asked for most recently
    const auto rank = [&](const std::string& key) {
        const Entry& e = entries_.at(key);
        return std::pair(e.texture.ready() && e.target < e.level, e.seen);
    };
    std::stable_sort(queue_.begin(), queue_.end(), [&](const std::string& a, const std::string& b) {
        const auto ea = entries_.find(a), eb = entries_.find(b);
        if (ea == entries_.end() || eb == entries_.end()) return ea != entries_.end();
        return rank(a) > rank(b);
    });
    while (running_.size() < parallel_) {
        const auto batch = next_batch();
        if (batch.empty()) break;
        start(batch);
    }
    image::trim_recycled();
}

void TextureCache::clear() {
    for (auto& [key, e] : entries_) release(e);
    by_hash_.clear();
    entries_.clear();
    queue_.clear();
    samples.clear();
    bytes_ = 0;
    coming_ = 0;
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
    stop_decodes();
    Uploader* up = uploader_ ? uploader_ : &fallback_;
    for (auto& [path, t] : entries_)
        if (t.ready()) up->release(t.id);
}

std::optional<TextureId> ThumbCache::thumb(const std::filesystem::path& path) {
    auto it = entries_.find(path);
    if (it == entries_.end()) {
        entries_.emplace(path, Texture{});
        run_([path, out = out_, stop = stop_.get_token()] { out.send(ThumbResult{path, decode_thumb(path, stop)}); });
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
