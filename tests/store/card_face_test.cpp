/*
 * Compares the title, subtitle, badge and colour that file and link cards show, and checks that
 * the remaining kinds have no face. file_face and link_face build a Kind and unwrap its optional
 * face, so the tables can compare whole faces at once. The words for folders, apps and shortcuts
 * follow the global i18n::CURRENT, so the tests that look at them hold a LanguageGuard.
 */
#include "board/card_face.hpp"
#include "i18n/i18n.hpp"

#include <gtest/gtest.h>

using board::CardFace;
using board::Kind;
using board::Rgb;

namespace board {
// GoogleTest finds this by argument-dependent lookup, so it has to stay in CardFace's own
// namespace. The casts make the colour channels print as numbers.
void PrintTo(const CardFace& f, std::ostream* os) {
    *os << "{" << f.title << " | " << f.subtitle << " | " << f.badge << " | " << int(f.color[0]) << ","
        << int(f.color[1]) << "," << int(f.color[2]) << "}";
}
}  // namespace board

namespace {

CardFace file_face(std::string path, bool folder = false) {
    auto face = Kind(Kind::File{std::move(path), folder}).card_face();
    EXPECT_TRUE(face.has_value());
    // EXPECT does not stop the test, so a missing face becomes an empty one, which then fails the
    // comparison instead of being read from an empty optional.
    return face.value_or(CardFace{});
}

CardFace link_face(std::string url, std::string title) {
    auto face = Kind(Kind::Link{std::move(url), std::move(title)}).card_face();
    EXPECT_TRUE(face.has_value());
    return face.value_or(CardFace{});
}

constexpr Rgb grey{124, 124, 134};

// `old` is initialised before the constructor body changes the language, so it holds the earlier
// value, which is put back even when a failed ASSERT leaves the test.
struct LanguageGuard {
    std::uint8_t old = i18n::CURRENT.load();
    explicit LanguageGuard(std::uint8_t lang) { i18n::CURRENT = lang; }
    ~LanguageGuard() { i18n::CURRENT = old; }
};

}  // namespace

TEST(CardFace, FileCards) {
    LanguageGuard english(i18n::ENGLISH);
    struct Case {
        std::string path;
        bool folder;
        CardFace face;
    };
    const Case cases[] = {
        {"/home/u/refs/Sketch.PSD", false, {"Sketch.PSD", "refs", "PSD", {49, 168, 255}}},
        {"/home/u/photos.zip", true, {"photos.zip", "Folder", "DIR", {222, 182, 68}}},
        {"/home/u/photos.zip", false, {"photos.zip", "u", "ZIP", {168, 136, 92}}},
        {"/home/u/.bashrc", false, {".bashrc", "u", "FILE", grey}},
        {"/home/u/notes.", false, {"notes.", "u", "FILE", grey}},
        {"/bin/tool.exe", false, {"tool.exe", "App", "EXE", {112, 132, 168}}},
        {"/Applications/Tool.app", false, {"Tool", "App", "APP", {112, 132, 168}}},
        {"/d/Home.url", false, {"Home", "Shortcut", "URL", {112, 132, 168}}},
        {"/d/Launcher.desktop", false, {"Launcher", "Shortcut", "DESKT", {112, 132, 168}}},
        {"/d/Fox.procreate", false, {"Fox.procreate", "d", "PROCR", {92, 160, 255}}},
        {"/d/scene.blend", false, {"scene.blend", "d", "BLEND", {234, 118, 0}}},
        {"/d/clip.webm", false, {"clip.webm", "d", "WEBM", {150, 96, 232}}},
        {"/d/photo.png", false, {"photo.png", "d", "PNG", grey}},
        {"/d/README", false, {"README", "d", "FILE", grey}},
        // At the root there is no folder name to show.
        {"/paper.pdf", false, {"paper.pdf", "", "PDF", {228, 64, 52}}},
        {"paper.pdf", false, {"paper.pdf", "", "PDF", {228, 64, 52}}},
        // Without a plain last component the whole path is the name.
        {"/d/..", false, {"/d/..", "d", "FILE", grey}},
        // Letters of every script are upper-cased in the badge.
        {"/d/\u00e9.\u00c9PS", false, {"\u00e9.\u00c9PS", "d", "\u00c9PS", grey}},
        {"/d/a.\u0441\u0432\u0433", false, {"a.\u0441\u0432\u0433", "d", "\u0421\u0412\u0413", grey}},
        {"/d/a.ma\u00dfe", false, {"a.ma\u00dfe", "d", "MASSE", grey}},
        {"/d/a.\u00e4\u00f6\u00fc\u00e4\u00f6\u00fc", false, {"a.\u00e4\u00f6\u00fc\u00e4\u00f6\u00fc", "d", "\u00c4\u00d6\u00dc\u00c4\u00d6", grey}},
        // Invalid UTF-8 is shown replaced.
        {"/d/bad\xff.txt", false, {"bad\xEF\xBF\xBD.txt", "d", "TXT", {84, 140, 232}}},
    };
    for (const Case& c : cases) EXPECT_EQ(file_face(c.path, c.folder), c.face) << c.path;
}

TEST(CardFace, KindWordsFollowTheInterfaceLanguage) {
    LanguageGuard spanish(i18n::SPANISH);
    EXPECT_EQ(file_face("/d/x", true).subtitle, "Carpeta");
    EXPECT_EQ(file_face("/d/Home.url").subtitle, "Acceso directo");
    EXPECT_EQ(file_face("/d/tool.exe").subtitle, "Aplicación");
}

TEST(CardFace, LinkCards) {
    struct Case {
        std::string url, title;
        CardFace face;
    };
    const Rgb green{72, 196, 120};
    const Case cases[] = {
        {"https://www.example.com/a/b?x#y", "  Example page \n", {"Example page", "example.com", "WEB", green}},
        {"https://www.example.com/a", "   ", {"example.com", "example.com", "WEB", green}},
        {"example.org/path", "", {"example.org", "example.org", "WEB", green}},
    };
    for (const Case& c : cases) EXPECT_EQ(link_face(c.url, c.title), c.face) << c.url;
}

TEST(CardFace, OtherKindsHaveNone) {
    for (const Kind& k : {Kind(Kind::Image{}), Kind(Kind::Palette{}), Kind(Kind::Note{}), Kind(Kind::Frame{}),
                          Kind(Kind::Placeholder{}), Kind(Kind::Drawing{})})
        EXPECT_FALSE(k.card_face().has_value()) << k.index();
}
