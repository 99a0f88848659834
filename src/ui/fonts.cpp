#include "ui/fonts.hpp"

#include <imgui.h>

#include <filesystem>

namespace ui {

namespace {
constexpr const char* prop_path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* bold_path = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr const char* mono_path = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
// DejaVu Sans and Sans Mono have no U+2922 (the zoom row's fit sign); DejaVu Serif draws it.
constexpr const char* serif_path = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
constexpr ImWchar serif_ranges[] = {0x2922, 0x2922, 0};

ImFont* add_font(ImFontAtlas& atlas, const char* path, float size, const ImFontConfig& config) {
    ImFont* f = atlas.AddFontFromFileTTF(path, size, &config, glyph_ranges());
    if (f && std::filesystem::exists(serif_path)) {
        ImFontConfig merge = config;
        merge.MergeMode = true;
        atlas.AddFontFromFileTTF(serif_path, size, &merge, serif_ranges);
    }
    return f;
}
}  // namespace

const unsigned short* glyph_ranges() {
    // Latin for the interface; Greek and Cyrillic too, for what people write in notes, tags and
    // board names (the atlas grows from 1024 x 2048 to 2048 x 2048)
    static const ImWchar ranges[] = {0x0020, 0x00FF, 0x0100, 0x017F, 0x0370, 0x03FF, 0x0400, 0x04FF,
                                     0x2000, 0x206F, 0x2190, 0x21FF, 0x2212, 0x2212, 0x2713, 0x2715,
                                     0x275A, 0x275A, 0};
    return ranges;
}

Fonts bake_fonts(ImFontAtlas& atlas) {
    Fonts fonts;
    ImFontConfig config;
    config.OversampleH = 1;  // many sizes: the nearest size matters more than subpixel placement
    config.PixelSnapH = true;
    if (std::filesystem::exists(prop_path))
        for (float size : prop_sizes)
            if (ImFont* f = add_font(atlas, prop_path, size, config)) fonts.prop_sizes.push_back(f);
    if (std::filesystem::exists(mono_path))
        for (float size : mono_sizes)
            if (ImFont* f = add_font(atlas, mono_path, size, config)) fonts.mono_sizes.push_back(f);
    if (std::filesystem::exists(bold_path))
        for (float size : bold_sizes)
            if (ImFont* f = add_font(atlas, bold_path, size, config)) fonts.bold_sizes.push_back(f);
    if (fonts.prop_sizes.empty()) fonts.prop_sizes.push_back(atlas.AddFontDefault());
    // the interface font for the toolkit's own windows stays 15 points
    for (ImFont* f : fonts.prop_sizes)
        if (!fonts.prop || (f->FontSize >= 15.0f && fonts.prop->FontSize < 15.0f)) fonts.prop = f;
    fonts.mono = fonts.mono_sizes.empty() ? nullptr : fonts.mono_sizes.front();
    return fonts;
}

}  // namespace ui
