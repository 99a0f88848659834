#include "ui/fonts.hpp"

#include "util/utf8.hpp"

#include <imgui.h>

#include <filesystem>
#include <fstream>
#include <iterator>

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
    if (f && extra) extra->merge_under_last(atlas, size, config);
    return f;
}

// Where the fallback font's characters stop: private use, stand-ins and marks are never baked.
bool bakeable(char32_t c) {
    return c >= 0x80 && c <= 0xFFFF && !(c >= 0xE000 && c <= 0xF8FF) && !(c >= 0xFDD0 && c <= 0xFDEF) && c != 0xFFFD;
}
}  // namespace

ExtraGlyphs::ExtraGlyphs(const std::vector<std::filesystem::path>& fallbacks) {
    for (const auto& path : fallbacks) {
        std::ifstream in(path, std::ios::binary);
        std::vector<unsigned char> bytes(std::istreambuf_iterator<char>(in), {});
        if (!bytes.empty()) data_.push_back(std::move(bytes));
    }
    ranges_ = {0};
}

// Debian's small fonts for Chinese, Japanese and Korean: WenQuanYi Micro Hei
// (fonts-wqy-microhei) has Hangul as well, Droid Sans Fallback (fonts-droid-fallback) more
// of the rarer ideographs.
std::vector<std::filesystem::path> ExtraGlyphs::default_fallbacks() {
    return {"/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf"};
}

void ExtraGlyphs::merge_under_last(ImFontAtlas& atlas, float size, const ImFontConfig& base) {
    ImFontConfig merge = base;
    merge.MergeMode = true;
    merge.FontDataOwnedByAtlas = false;  // one copy for every size
    for (auto& font : data_) {
        atlas.AddFontFromMemoryTTF(font.data(), int(font.size()), size, &merge, ranges_.data());
        configs_.push_back(atlas.ConfigData.Size - 1);
    }
}

void ExtraGlyphs::note(std::string_view text) {
    if (configs_.empty() || !probe_ || probe_->IndexLookup.empty()) return;
    for (std::size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        const char32_t c = util::next_code_point(text, i);
        if (!bakeable(c) || probe_->FindGlyphNoFallback(ImWchar(c)) || baked_.contains(c) || waiting_.contains(c))
            continue;
        if (baked_.size() + waiting_.size() < max_characters) waiting_.insert(c);
    }
}

void ExtraGlyphs::bake(ImFontAtlas& atlas) {
    baked_.insert(waiting_.begin(), waiting_.end());
    waiting_.clear();
    ranges_.clear();
    for (auto it = baked_.begin(); it != baked_.end();) {
        const char32_t first = *it;
        char32_t last = first;
        while (++it != baked_.end() && *it == last + 1) last = *it;
        ranges_.push_back(ImWchar(first));
        ranges_.push_back(ImWchar(last));
    }
    ranges_.push_back(0);
    for (int i : configs_) atlas.ConfigData[i].GlyphRanges = ranges_.data();
    atlas.ClearTexData();
    atlas.Build();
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
