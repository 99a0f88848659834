/*
 * Lets a user pick still frames out of a video: open starts this program again as a separate
 * grabber process, and page builds the player it shows. The page posts each grabbed frame as a
 * data URL, which frame_png checks and decodes and save_frame writes into a folder. That folder is
 * the handover point, and waiting lists the finished frames in it by their name pattern, so both
 * functions must agree on the names. The remaining functions recognise video files by extension
 * and turn a Range header into byte positions for streaming. Nothing is kept in memory between
 * calls.
 */
#include "frames/frames.hpp"

#include "i18n/i18n.hpp"
#include "util/files.hpp"
#include "util/process.hpp"
#include "util/utf8.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <limits>

namespace frames {

namespace fs = std::filesystem;

// ==== Video files ===================================================================================

namespace {

struct VideoType {
    std::string_view ext;
    std::string_view mime;
};

// Extensions must be in lower case, as the lookup lowers only the file's own. The first entry also
// supplies the fallback type in mime.
constexpr std::array<VideoType, 5> video_types = {{
    {"mp4", "video/mp4"},
    {"m4v", "video/mp4"},
    {"mov", "video/quicktime"},
    {"ogv", "video/ogg"},
    {"webm", "video/webm"},
}};

// Changes only A to Z, independent of the locale, so the bytes of multi-byte UTF-8 characters pass
// through intact.
std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

// The text after the last '.' of the last component; none for ".name" and "..".
std::optional<std::string> extension(const fs::path& path) {
    const std::string name = path.filename().string();
    const auto dot = name.rfind('.');
    // A dot in first place marks a hidden file, so ".mp4" is not a video. A name such as "clip."
    // gives an empty extension, which matches no table entry.
    if (dot == std::string::npos || dot == 0 || name == "..") return std::nullopt;
    return name.substr(dot + 1);
}

// The result points into the constant table and stays valid; it is null for a missing or unknown
// extension.
const VideoType* video_type(const fs::path& path) {
    const auto ext = extension(path);
    if (!ext) return nullptr;
    const std::string lower = ascii_lower(*ext);
    for (const auto& t : video_types)
        if (t.ext == lower) return &t;
    return nullptr;
}

}  // namespace

bool is_video(const fs::path& path) { return video_type(path) != nullptr; }

std::string mime(const fs::path& path) {
    const VideoType* t = video_type(path);
    // An unknown extension is reported as the first table entry, video/mp4, rather than as an
    // error; is_video is the function that tells them apart.
    return std::string(t ? t->mime : video_types[0].mime);
}

std::string video_name(const fs::path& path) {
    const fs::path name = path.filename();
    // A path ending in a slash has an empty filename, and dots name a folder; both give an empty
    // name.
    if (name.empty() || name == "." || name == "..") return {};
    return util::path_text(name);
}

std::string window_title(const fs::path& video) { return "Quillmere \u00b7 " + video_name(video); }

// ==== The grab page =================================================================================

std::string escape_html(std::string_view text) {
    // Works in one pass over the input, so the ampersand of an added entity is not escaped again.
    // Quotes stay as they are: the result suits element text, where page puts it, but not
    // attribute values.
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

namespace {

// The page and the video come from frames::Server; the player streams "video" beside the page.
constexpr std::string_view page_head = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>)";

// The pieces end and begin in the middle of elements, so they form a valid document only in the
// order in which page joins them, with escaped text between them.
constexpr std::string_view page_style = R"(</title>
<style>
html,body{margin:0;height:100%;background:#0d0f0c;color:#f3f6ee;font:14px system-ui,sans-serif}
body{display:flex;flex-direction:column;overflow:hidden}
video{flex:1;min-height:0;width:100%;background:#000}
.bar{display:flex;align-items:center;gap:8px;padding:8px 10px}
button{border:0;border-radius:8px;padding:7px 12px;background:#262a23;color:inherit;font:inherit;cursor:pointer}
#grab{background:#a0ff00;color:#0d0f0c;font-weight:bold}
.hint{margin-left:auto;font-size:12px;opacity:.6}
#flash{position:fixed;inset:0;background:#fff;opacity:0;pointer-events:none}
</style></head><body>
<video id="v" src="video" controls preload="auto"></video>
<div class="bar">
<button id="back" title="Back one frame">&#9664;</button>
<button id="fwd" title="Forward one frame">&#9654;</button>
<button id="grab">&#128247; )";

constexpr std::string_view page_hint = R"(</button>
<span class="hint">)";

// A step is a fixed 1/30 second, whatever the video's real frame rate. The canvas takes the
// video's own pixel size, not its size on screen, and grab does nothing until that size is known.
// Enter suppresses its default action because it would otherwise also click a focused button,
// grabbing twice after a click on the grab button. The posted text must begin with png_prefix, or
// frame_png rejects it.
constexpr std::string_view page_tail = R"(</span>
</div>
<div id="flash"></div>
<script>
const v = document.getElementById('v');
const flash = document.getElementById('flash');
function step(d) {
  v.pause();
  v.currentTime = Math.max(0, v.currentTime + d / 30);
}
function grab() {
  if (!v.videoWidth || !v.videoHeight) return;
  const c = document.createElement('canvas');
  c.width = v.videoWidth;
  c.height = v.videoHeight;
  c.getContext('2d').drawImage(v, 0, 0, c.width, c.height);
  window.webkit.messageHandlers.grab.postMessage(c.toDataURL('image/png'));
  flash.style.transition = 'none';
  flash.style.opacity = '0.6';
  void flash.offsetWidth;  // the white is styled now, so the fade starts from it
  requestAnimationFrame(() => {
    flash.style.transition = 'opacity 0.25s';
    flash.style.opacity = '0';
  });
}
document.getElementById('back').onclick = () => step(-1);
document.getElementById('fwd').onclick = () => step(1);
document.getElementById('grab').onclick = grab;
document.addEventListener('keydown', e => {
  if (e.key === 'Enter' || e.key === 'g') { e.preventDefault(); grab(); }
  else if (e.key === ',') step(-1);
  else if (e.key === '.') step(1);
  else if (e.key === ' ') { e.preventDefault(); if (v.paused) v.play(); else v.pause(); }
});
</script>
</body></html>
)";

}  // namespace

std::string page(std::string_view name) {
    std::string out;
    out += page_head;
    out += escape_html(name);
    out += page_style;
    out += escape_html(i18n::tr("Add this frame to the board"));
    out += page_hint;
    out += escape_html(i18n::tr("Enter grabs \u00b7 , . step a frame \u00b7 Space plays"));
    out += page_tail;
    return out;
}

// ==== Byte ranges ===================================================================================

namespace {

std::string_view trim_ascii(std::string_view s) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

// An unsigned decimal number with an optional leading '+'; none for anything else or overflow.
std::optional<std::uint64_t> number(std::string_view s) {
    // One plus sign is accepted; a lone "+" leaves nothing and is refused by the next check.
    if (s.starts_with('+')) s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = std::uint64_t(c - '0');
        // Tested before multiplying, as unsigned overflow would wrap silently. With n =
        // 1844674407370955161 a digit of 5 still fits and gives the largest 64-bit value, while 6
        // is refused.
        if (n > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
        n = n * 10 + digit;
    }
    return n;
}

}  // namespace

// Both ends of the span are inclusive. With a length of 1000, "bytes=200-" gives 200 to 999,
// "bytes=-300" gives 700 to 999 and "bytes=0-4999" gives 0 to 999. A missing, malformed or
// unsatisfiable header gives none, so the caller cannot tell these apart from the result.
std::optional<Span> range(std::optional<std::string_view> header, std::uint64_t length) {
    // An empty file has no last byte, and length - 1 below would wrap around.
    if (!header || length == 0) return std::nullopt;
    std::string_view h = trim_ascii(*header);
    if (!h.starts_with("bytes=")) return std::nullopt;
    h.remove_prefix(6);
    // Splits at the first dash. A list such as "0-1,5-6" leaves "1,5-6" as the end, which is no
    // number, so multiple ranges give none.
    const auto dash = h.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    const std::string_view a = trim_ascii(h.substr(0, dash));
    const std::string_view b = trim_ascii(h.substr(dash + 1));

    Span s;
    if (!a.empty()) {
        const auto start = number(a);
        if (!start) return std::nullopt;
        s.start = *start;
        s.end = length - 1;
        if (!b.empty()) {
            const auto end = number(b);
            if (!end) return std::nullopt;
            s.end = std::min(*end, length - 1);
        }
    } else {
        const auto last = b.empty() ? std::nullopt : number(b);
        if (!last) return std::nullopt;
        // Without a start, the number counts bytes from the end; asking for more than the file
        // holds gives the whole file, and the comparison prevents an unsigned underflow.
        s.start = *last > length ? 0 : length - *last;
        s.end = length - 1;
    }
    // Catches a start past the end, reversed bounds such as "5-2", and "bytes=-0", whose start
    // equals the length.
    if (s.start >= length || s.end < s.start) return std::nullopt;
    return s;
}

// ==== Frames ========================================================================================

namespace {

constexpr std::string_view png_prefix = "data:image/png;base64,";

int base64_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Standard Base64 with its padding; none for any other character or a wrong length.
std::optional<std::string> base64_decode(std::string_view s) {
    if (s.size() % 4 != 0) return std::nullopt;
    // At most two padding signs are counted; a third stays in the text and fails as an invalid
    // character.
    std::size_t pad = 0;
    while (pad < 2 && pad < s.size() && s[s.size() - 1 - pad] == '=') ++pad;
    std::string out;
    out.reserve(s.size() / 4 * 3);
    std::uint32_t acc = 0;
    for (std::size_t i = 0; i < s.size() - pad; ++i) {
        const int v = base64_value(s[i]);
        if (v < 0) return std::nullopt;
        acc = (acc << 6) | std::uint32_t(v);
        // Four characters carry 24 bits, which is three bytes. Clearing acc leaves only the bits
        // of an incomplete last group for the padding cases.
        if (i % 4 == 3) {
            out += char((acc >> 16) & 0xFF);
            out += char((acc >> 8) & 0xFF);
            out += char(acc & 0xFF);
            acc = 0;
        }
    }
    // the bits that padding leaves over must be zero, or the text is not canonical
    if (pad == 1) {
        // Three characters carry 18 bits: two bytes and two spare bits.
        if (acc & 0x3) return std::nullopt;
        out += char((acc >> 10) & 0xFF);
        out += char((acc >> 2) & 0xFF);
    } else if (pad == 2) {
        // Two characters carry 12 bits: one byte and four spare bits. "TQ==" gives 0x4D0, so the
        // byte is 0x4D, while "TR==" leaves a spare bit set and is refused.
        if (acc & 0xF) return std::nullopt;
        out += char((acc >> 4) & 0xFF);
    }
    return out;
}

}  // namespace

std::optional<std::string> frame_png(std::string_view message) {
    if (message.size() <= png_prefix.size() || !message.starts_with(png_prefix)) return std::nullopt;
    const std::string_view data = message.substr(png_prefix.size());
    // This size still includes up to two bytes that padding takes away, so the allowance of 2 lets
    // a frame of exactly max_frame_bytes through. The exact limit is tested after decoding.
    if (data.size() / 4 * 3 > max_frame_bytes + 2) return std::nullopt;  // checked before decoding
    auto png = base64_decode(data);
    // Only the first four bytes of the signature are compared; whether the rest is a readable
    // picture is not checked here.
    if (!png || png->size() < 4 || png->size() > max_frame_bytes || !png->starts_with("\x89PNG")) return std::nullopt;
    return png;
}

util::Result<fs::path> save_frame(const fs::path& folder, std::string_view png) {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    // A clock set before the epoch counts as 0, which keeps a minus sign out of the name.
    const auto ns = std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::nanoseconds>(since).count());
    const std::string stem = "frame-" + std::to_string(ns);
    const fs::path target = folder / (stem + ".png");
    // The temporary name ends in ".part", so waiting does not pick up a frame that is still being
    // written.
    if (auto written = util::write_file_atomic(target, png, folder / (stem + ".part")); !written)
        return util::error(std::string(i18n::tr(written.error())));
    return target;
}

std::vector<fs::path> waiting(const fs::path& folder) {
    std::vector<fs::path> out;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    // A folder that does not exist yet or cannot be read counts as having no frames.
    if (ec) return out;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        // An error while stepping ends the listing but keeps the frames found up to then.
        if (ec) break;
        const std::string name = it->path().filename().string();
        if (!name.starts_with("frame-") || !name.ends_with(".png")) continue;
        std::error_code sec;
        // symlink_status does not follow links, so a link or folder with a matching name is
        // skipped, as is an entry whose status cannot be read.
        if (it->symlink_status(sec).type() != fs::file_type::regular) continue;
        out.push_back(it->path());
    }
    // Directory order is unspecified. Sorting by name puts the frames in order of capture as long
    // as their nanosecond stamps have equally many digits, as present-day ones do.
    std::sort(out.begin(), out.end());
    return out;
}

// ==== Starting the grabber ==========================================================================

util::Status open(const fs::path& video, const fs::path& folder) {
    std::error_code ec;
    // A folder that already exists is not an error, so the same one can be used for several
    // grabbing sessions.
    fs::create_directories(folder, ec);
    if (ec) return util::error(ec.message());
    auto exe = util::own_executable();
    if (!exe) return util::error(exe.error());
    // /proc/self/exe runs this very program even when its file was replaced meanwhile
    return util::start_detached("/proc/self/exe", {exe->string(), "--grab-frames", video.string(), folder.string()});
}

}  // namespace frames
