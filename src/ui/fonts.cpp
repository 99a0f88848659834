#include "ui/fonts.hpp"

#include "util/utf8.hpp"

#include <imgui.h>

// The toolkit's own TrueType reader, to ask a fallback font for its characters the way the
// atlas build does.
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <imstb_truetype.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unordered_set>

namespace ui {

namespace {
constexpr const char* prop_path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* bold_path = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr const char* mono_path = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
// DejaVu Sans and Sans Mono have no U+2922 (the zoom row's fit sign); DejaVu Serif draws it.
constexpr const char* serif_path = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
constexpr ImWchar serif_ranges[] = {0x2922, 0x2922, 0};

ImFont* add_font(ImFontAtlas& atlas, const char* path, float size, const ImFontConfig& config, ExtraGlyphs* extra) {
    ImFont* f = atlas.AddFontFromFileTTF(path, size, &config, glyph_ranges());
    if (f && std::filesystem::exists(serif_path)) {
        ImFontConfig merge = config;
        merge.MergeMode = true;
        atlas.AddFontFromFileTTF(serif_path, size, &merge, serif_ranges);
    }
    if (f && extra) extra->serve(f);
    return f;
}

// Where the fallback font's characters stop: private use, stand-ins and marks are never baked.
bool bakeable(char32_t c) {
    return c >= 0x80 && c <= 0xFFFF && !(c >= 0xE000 && c <= 0xF8FF) && !(c >= 0xFDD0 && c <= 0xFDEF) && c != 0xFFFD;
}
}  // namespace

ExtraGlyphs::ExtraGlyphs(const std::vector<std::filesystem::path>& fallbacks) {
    std::error_code ec;
    for (const auto& path : fallbacks)
        if (std::filesystem::is_regular_file(path, ec)) fallbacks_.push_back({path, {}, false});
    ranges_ = {0};
}

// Debian's small fonts for Chinese, Japanese and Korean: WenQuanYi Micro Hei
// (fonts-wqy-microhei) has Hangul as well, Droid Sans Fallback (fonts-droid-fallback) more
// of the rarer ideographs.
std::vector<std::filesystem::path> ExtraGlyphs::default_fallbacks() {
    return {"/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf"};
}

void ExtraGlyphs::note(std::string_view text) {
    if (fallbacks_.empty() || served_.empty() || !probe_ || probe_->IndexLookup.empty()) return;
    for (std::size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        const char32_t c = util::next_code_point(text, i);
        if (!bakeable(c) || probe_->FindGlyphNoFallback(ImWchar(c)) || baked_.contains(c) || waiting_.contains(c) ||
            absent_.contains(c))
            continue;
        if (baked_.size() + waiting_.size() + absent_.size() < max_characters) waiting_.insert(c);
    }
}

bool ExtraGlyphs::bake(ImFontAtlas& atlas) {
    std::set<char32_t> found;
    for (auto& font : fallbacks_) {
        if (waiting_.empty()) break;
        std::set<char32_t> has = take_covered(font);
        if (has.empty()) {
            if (!font.merged) font.data = {};  // read for nothing: not kept
            continue;
        }
        if (!font.merged) merge(atlas, font);
        found.merge(has);
    }
    absent_.merge(waiting_);
    waiting_.clear();
    if (found.empty()) return false;

    baked_.merge(found);
    ranges_.clear();
    for (auto it = baked_.begin(); it != baked_.end();) {
        const char32_t first = *it;
        char32_t last = first;
        while (++it != baked_.end() && *it == last + 1) last = *it;
        ranges_.push_back(ImWchar(first));
        ranges_.push_back(ImWchar(last));
    }
    ranges_.push_back(0);
    for (auto& config : atlas.ConfigData)
        for (const auto& font : fallbacks_)
            if (font.merged && config.FontData == font.data.data()) config.GlyphRanges = ranges_.data();
    atlas.ClearTexData();
    atlas.Build();
    return true;
}

// The waiting characters the font has, taken out of those waiting. The font is read first when
// it is not yet.
std::set<char32_t> ExtraGlyphs::take_covered(Fallback& font) {
    if (font.data.empty()) {
        std::ifstream in(font.path, std::ios::binary);
        font.data.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::set<char32_t> has;
    stbtt_fontinfo info;
    const int offset = font.data.empty() ? -1 : stbtt_GetFontOffsetForIndex(font.data.data(), 0);
    if (offset < 0 || !stbtt_InitFont(&info, font.data.data(), offset)) return has;
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        if (stbtt_FindGlyphIndex(&info, int(*it)) != 0) {
            has.insert(*it);
            it = waiting_.erase(it);
        } else {
            ++it;
        }
    }
    return has;
}

// Merges the font under every served size, right after that size's own sources. The entries go
// into the atlas's list directly: AddFont copies data it does not own, once per size.
void ExtraGlyphs::merge(ImFontAtlas& atlas, Fallback& font) {
    for (ImFont* dst : served_) {
        int own = -1, last = -1;
        for (int i = 0; i < atlas.ConfigData.Size; ++i)
            if (atlas.ConfigData[i].DstFont == dst) {
                if (own < 0) own = i;
                last = i;
            }
        if (own < 0) continue;
        ImFontConfig config = atlas.ConfigData[own];
        config.MergeMode = true;
        config.FontData = font.data.data();
        config.FontDataSize = int(font.data.size());
        config.FontDataOwnedByAtlas = false;
        config.FontNo = 0;
        config.GlyphRanges = ranges_.data();
        std::snprintf(config.Name, sizeof config.Name, "%s", font.path.filename().c_str());
        atlas.ConfigData.insert(atlas.ConfigData.Data + last + 1, config);
    }
    font.merged = true;
}

std::size_t ExtraGlyphs::loaded_bytes() const {
    std::size_t bytes = 0;
    for (const auto& font : fallbacks_) bytes += font.data.size();
    return bytes;
}

std::size_t font_data_bytes(const ImFontAtlas& atlas) {
    std::unordered_set<const void*> seen;
    std::size_t bytes = 0;
    for (const auto& config : atlas.ConfigData)
        if (seen.insert(config.FontData).second) bytes += std::size_t(config.FontDataSize);
    return bytes;
}

const unsigned short* glyph_ranges() {
    // Latin for the interface; Greek and Cyrillic too, for what people write in notes, tags and
    // board names (the atlas grows from 1024 x 2048 to 2048 x 2048)
    static const ImWchar ranges[] = {0x0020, 0x00FF, 0x0100, 0x017F, 0x0370, 0x03FF, 0x0400, 0x04FF,
                                     0x2000, 0x206F, 0x2190, 0x21FF, 0x2212, 0x2212, 0x2713, 0x2715,
                                     0x275A, 0x275A, 0};
    return ranges;
}

Fonts bake_fonts(ImFontAtlas& atlas, ExtraGlyphs* extra) {
    Fonts fonts;
    ImFontConfig config;
    config.OversampleH = 1;  // many sizes: the nearest size matters more than subpixel placement
    config.PixelSnapH = true;
    if (std::filesystem::exists(prop_path))
        for (float size : prop_sizes)
            if (ImFont* f = add_font(atlas, prop_path, size, config, extra)) fonts.prop_sizes.push_back(f);
    if (std::filesystem::exists(mono_path))
        for (float size : mono_sizes)
            if (ImFont* f = add_font(atlas, mono_path, size, config, nullptr)) fonts.mono_sizes.push_back(f);
    if (std::filesystem::exists(bold_path))
        for (float size : bold_sizes)
            if (ImFont* f = add_font(atlas, bold_path, size, config, extra)) fonts.bold_sizes.push_back(f);
    if (fonts.prop_sizes.empty()) fonts.prop_sizes.push_back(atlas.AddFontDefault());
    // the interface font for the toolkit's own windows stays 15 points
    for (ImFont* f : fonts.prop_sizes)
        if (!fonts.prop || (f->FontSize >= 15.0f && fonts.prop->FontSize < 15.0f)) fonts.prop = f;
    fonts.mono = fonts.mono_sizes.empty() ? nullptr : fonts.mono_sizes.front();
    if (extra) {
        extra->probe(fonts.prop_sizes.front());
        fonts.extra = extra;
    }
    return fonts;
}

}  // namespace ui
