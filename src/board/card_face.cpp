// Kind::card_face: badge, colour and two lines of text for file and link cards.
#include "board/card_face.hpp"

#include "i18n/i18n.hpp"
#include "util/utf8.hpp"
#include "web/web.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <string_view>

namespace board {

namespace {

using namespace std::string_view_literals;

// The extensions are matched byte for byte, so they must be written in lower case and without the
// dot, the form file_face passes in.
struct ColorGroup {
    std::initializer_list<std::string_view> exts;
    Rgb color;
};

const std::array<ColorGroup, 11> color_groups{{
    {{"ai"sv, "eps"sv, "svg"sv}, {255, 154, 0}},
    {{"psd"sv, "psb"sv}, {49, 168, 255}},
    {{"kra"sv, "xcf"sv, "clip"sv, "procreate"sv}, {92, 160, 255}},
    {{"mp4"sv, "mov"sv, "avi"sv, "mkv"sv, "m4v"sv, "wmv"sv, "webm"sv}, {150, 96, 232}},
    {{"mp3"sv, "wav"sv, "ogg"sv, "m4a"sv, "flac"sv}, {232, 96, 160}},
    {{"pdf"sv}, {228, 64, 52}},
    {{"ma"sv, "mb"sv, "fbx"sv, "obj"sv, "glb"sv, "max"sv, "spp"sv, "ztl"sv, "zpr"sv, "usd"sv, "abc"sv, "stl"sv,
      "gltf"sv, "usdz"sv, "sbsar"sv},
     {36, 178, 160}},
    {{"blend"sv}, {234, 118, 0}},
    {{"7z"sv, "gz"sv, "zip"sv, "rar"sv, "tar"sv}, {168, 136, 92}},
    {{"md"sv, "doc"sv, "txt"sv, "rtf"sv, "odt"sv, "docx"sv, "pages"sv}, {84, 140, 232}},
    {{"lnk"sv, "exe"sv, "app"sv, "url"sv, "desktop"sv}, {112, 132, 168}},
}};
constexpr Rgb other_color{124, 124, 134};
constexpr Rgb folder_color{222, 182, 68};
constexpr Rgb link_color{72, 196, 120};

// The first group that lists the extension wins. An empty extension is in none of them and gets
// other_color.
Rgb color_of(std::string_view ext) {
    for (const ColorGroup& g : color_groups)
        if (std::find(g.exts.begin(), g.exts.end(), ext) != g.exts.end()) return g.color;
    return other_color;
}

// A path ending in a separator has an empty last component, and "." or ".." name no file, so none
// of these can serve as a title.
bool plain_name(const std::filesystem::path& name) {
    return !name.empty() && name != "." && name != "..";
}

// The extension upper-cased (in every script), cut to five characters.
std::string badge_of(std::string_view ext) {
    // Upper-casing comes before the cut because it can change the length of the text. The loop
    // then counts code points, not bytes, so no character is split: "procreate" gives "PROCR".
    const std::string upper = util::to_upper(ext);
    std::size_t i = 0;
    for (int n = 0; n < 5 && i < upper.size(); ++n) (void)util::next_code_point(upper, i);
    return upper.substr(0, i);
}

CardFace file_face(const Kind::File& f) {
    const std::filesystem::path p(f.path);
    const std::filesystem::path last = p.filename();
    const bool plain = plain_name(last);
    // Without a usable last component the whole path becomes the name, so "/art/refs/" is shown in
    // full.
    std::string name = util::path_text(plain ? last : p);

    // Folders leave before the extension is looked for, so a folder "shots.v2" keeps its full name
    // and gets no file colour.
    if (f.folder) return {name, std::string(i18n::tr("Folder")), "DIR", folder_color};

    std::string ext;
    std::string stem = name;
    if (plain) {
        std::size_t dot = name.rfind('.');
        // A dot in front is part of the name: ".profile" has no extension and gets the badge
        // "FILE". The last dot counts, so "a.tar.gz" yields "gz".
        if (dot != std::string::npos && dot != 0) {
            ext = util::to_lower(std::string_view(name).substr(dot + 1));
            // A name ending in a dot, such as "notes.", has an empty extension and keeps the dot
            // in its stem.
            if (!ext.empty()) stem = name.substr(0, dot);
        }
    }

    CardFace face;
    face.color = color_of(ext);
    face.badge = ext.empty() ? "FILE" : badge_of(ext);
    // Shortcuts and app bundles show the stem, while an exe keeps its full name.
    if (ext == "lnk" || ext == "url" || ext == "desktop") {
        face.title = stem;
        face.subtitle = i18n::tr("Shortcut");
    } else if (ext == "app") {
        face.title = stem;
        face.subtitle = i18n::tr("App");
    } else if (ext == "exe") {
        face.title = name;
        face.subtitle = i18n::tr("App");
    } else {
        face.title = name;
        // For "/art/refs/oak.psd" the subtitle is "refs". A bare "oak.psd" has no parent, and the
        // subtitle stays empty.
        std::filesystem::path parent = p.parent_path().filename();
        if (plain_name(parent)) face.subtitle = util::path_text(parent);
    }
    return face;
}

CardFace link_face(const Kind::Link& l) {
    std::string domain(web::domain(l.url));
    std::string title(util::trim(l.title));
    // Copied rather than moved, because domain is still needed as the subtitle. An untitled link
    // thus shows its domain on both lines.
    if (title.empty()) title = domain;
    return {std::move(title), std::move(domain), "WEB", link_color};
}

}  // namespace

std::optional<CardFace> Kind::card_face() const {
    if (const auto* f = get<File>()) return file_face(*f);
    if (const auto* l = get<Link>()) return link_face(*l);
    return std::nullopt;
}

}  // namespace board
