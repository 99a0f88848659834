// Every character the interface shows has a glyph in the baked fonts: the English texts of the
// code (as translated keys in the PO files), both translations, and every other string literal
// of the code that paints (src/app, src/ui), such as signs drawn without translation.
#include "app/paint/help.hpp"
#include "support/cpp_lexer.hpp"
#include "ui/fonts.hpp"
#include "ui/imgui_painter.hpp"
#include "util/utf8.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <span>
#include <string>

namespace {

void add_code_points(std::set<char32_t>& out, std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = util::next_code_point(text, i);
        if (c >= 0x20) out.insert(c);
    }
}

// The characters of the string literals in the painting code. Literals that are not text
// (file signatures) are not valid UTF-8 and are left out.
std::set<char32_t> painted_literal_code_points(std::size_t& files) {
    std::set<char32_t> out;
    const std::filesystem::path src = std::filesystem::path(QUILLMERE_SOURCE_DIR) / "src";
    for (const char* dir : {"app", "ui"})
        for (const auto& entry : std::filesystem::recursive_directory_iterator(src / dir)) {
            const auto ext = entry.path().extension();
            if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".hpp")) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string text((std::istreambuf_iterator<char>(in)), {});
            ++files;
            for (const auto& token : support::Lexer(text).run())
                if (token.kind == support::Token::String && util::valid_utf8(token.text))
                    add_code_points(out, token.text);
        }
    // the lock and pin badges are drawn as shapes: the interface font has no pictographs
    out.erase(0x1F512);
    out.erase(0x1F4CC);
    return out;
}

TEST(BakedFonts, EveryInterfaceCharacterHasAGlyph) {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    const auto fonts = ui::bake_fonts(*io.Fonts);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    ASSERT_EQ(fonts.prop_sizes.size(), std::size(ui::prop_sizes)) << "DejaVu Sans missing";
    ASSERT_EQ(fonts.mono_sizes.size(), std::size(ui::mono_sizes)) << "DejaVu Sans Mono missing";

    std::set<char32_t> wanted;
    const std::filesystem::path po = std::filesystem::path(QUILLMERE_SOURCE_DIR) / "po";
    for (const auto& entry : std::filesystem::directory_iterator(po)) {
        if (entry.path().extension() != ".po") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        add_code_points(wanted, text);
    }
    for (const auto& section : app::help_sections())
        for (const auto& row : section.rows) {
            add_code_points(wanted, row.key);
            add_code_points(wanted, row.description);
        }
    add_code_points(wanted, "Quillmere 0.5.0  \xC2\xB7  \xE2\x80\x9C\xE2\x80\x9D\xE2\x80\xA6\xC2\xBD\xC3\x97");
    // notes and board names in Greek and Russian ("Σκίτσα", "Эскизы")
    add_code_points(wanted, "\xCE\xA3\xCE\xBA\xCE\xAF\xCF\x84\xCF\x83\xCE\xB1 \xD0\xAD\xD1\x81\xD0\xBA\xD0\xB8\xD0\xB7\xD1\x8B");
    ASSERT_GT(wanted.size(), 90u);
    std::size_t files = 0;
    const auto painted = painted_literal_code_points(files);
    EXPECT_GT(files, 50u);
    EXPECT_TRUE(painted.contains(0x275A)) << "the paused practice clock's sign";
    EXPECT_TRUE(painted.contains(0x2922)) << "the zoom row's fit sign, from another face";
    wanted.insert(painted.begin(), painted.end());

    for (ImFont* font : fonts.prop_sizes)
        for (char32_t c : wanted)
            EXPECT_NE(font->FindGlyphNoFallback(ImWchar(c)), nullptr) << "U+" << std::hex << unsigned(c) << " at " << font->FontSize;
    for (ImFont* font : fonts.mono_sizes)
        for (char32_t c : wanted)
            EXPECT_NE(font->FindGlyphNoFallback(ImWchar(c)), nullptr) << "mono U+" << std::hex << unsigned(c);
    ImGui::DestroyContext();
}

TEST(BakedFonts, NearestLargerSize) {
    ImGui::CreateContext();
    const auto fonts = ui::bake_fonts(*ImGui::GetIO().Fonts);
    ImGui::GetIO().Fonts->Build();
    const struct {
        float asked, baked;
    } cases[] = {{5, 10}, {10, 10}, {11.5f, 12}, {18, 19}, {22, 23}, {64, 64}, {300, 64}};
    for (const auto& c : cases) EXPECT_EQ(ui::nearest_larger(fonts.prop_sizes, c.asked)->FontSize, c.baked) << c.asked;
    ImGui::DestroyContext();
}

}  // namespace

namespace {

// A headless toolkit with the fonts baked and the fallback fonts merged under them.
class ExtraGlyphsTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const auto& path : ui::ExtraGlyphs::default_fallbacks())
            ASSERT_TRUE(std::filesystem::exists(path)) << path << ": scripts/setup installs it";
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1280, 800);
        fonts = ui::bake_fonts(*io.Fonts, &extra);
        build();
    }
    void TearDown() override { ImGui::DestroyContext(); }
    void build() {
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        height = h;
    }
    // One frame that paints `text` on the canvas.
    void paint(std::string_view text) {
        ImGui::NewFrame();
        ui::ImGuiPainter p(*ImGui::GetBackgroundDrawList(), fonts);
        p.text({10, 10}, {app::Font::Prop, 18.0f}, app::white, text);
        ImGui::Render();
    }
    // Whether the last frame drew `c` from the 19-pixel font with its own glyph (not "?").
    bool drew_glyph(char32_t c) const {
        const ImFontGlyph* g = ui::nearest_larger(fonts.prop_sizes, 18.0f)->FindGlyphNoFallback(ImWchar(c));
        if (!g) return false;
        for (const ImDrawList* list : std::span(ImGui::GetDrawData()->CmdLists, ImGui::GetDrawData()->CmdListsCount))
            for (const ImDrawVert& v : list->VtxBuffer)
                if (v.uv.x == g->U0 && v.uv.y == g->V0) return true;
        return false;
    }
    // How many of the atlas's sources read from a buffer of that many bytes.
    static int sources_of(std::size_t bytes) {
        int n = 0;
        for (const auto& config : ImGui::GetIO().Fonts->ConfigData) n += std::size_t(config.FontDataSize) == bytes;
        return n;
    }
    bool every_size_has(char32_t c) const {
        for (ImFont* f : fonts.prop_sizes)
            if (!f->FindGlyphNoFallback(ImWchar(c))) return false;
        for (ImFont* f : fonts.bold_sizes)
            if (!f->FindGlyphNoFallback(ImWchar(c))) return false;
        return true;
    }

    ui::ExtraGlyphs extra;
    ui::Fonts fonts;
    int height = 0;
};

// Chinese, Japanese and Korean painted on a card come out of the fonts from the next frame on;
// a text already baked, or with nothing new, builds nothing again.
TEST_F(ExtraGlyphsTest, TextsInUseBringTheirCharactersBetweenFrames) {
    const std::string note = "\xE6\xBC\xA2\xE5\xAD\x97\xE3\x81\xAE\xE3\x83\xA1\xE3\x83\xA2 "  // 漢字のメモ
                             "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4";                          // 한국어
    const char32_t han = 0x6F22, kana = 0x30E1, hangul = 0xD55C;
    EXPECT_FALSE(every_size_has(han));
    paint("Plain Latin, \xC3\xA9t\xC3\xA9 \xE2\x80\x94 \xCE\xA3");  // all baked already
    EXPECT_FALSE(extra.wanted());
    paint(note);
    ASSERT_TRUE(extra.wanted());
    EXPECT_FALSE(drew_glyph(han));
    EXPECT_TRUE(extra.bake(*ImGui::GetIO().Fonts));
    build();
    for (char32_t c : {han, kana, hangul}) EXPECT_TRUE(every_size_has(c)) << std::hex << unsigned(c);
    paint(note);
    for (char32_t c : {han, kana, hangul}) EXPECT_TRUE(drew_glyph(c)) << std::hex << unsigned(c);
    EXPECT_FALSE(fonts.mono_sizes.front()->FindGlyphNoFallback(ImWchar(han)));  // code is Latin
    EXPECT_EQ(extra.baked().size(), 8u);
    EXPECT_FALSE(extra.wanted());

    // a character no font has is asked for once, then shows as "?" without building again
    paint("\xE0\xBC\x80");  // U+0F00, Tibetan
    EXPECT_TRUE(extra.wanted());
    EXPECT_FALSE(extra.bake(*ImGui::GetIO().Fonts));  // nothing to build again
    paint("\xE0\xBC\x80");
    EXPECT_FALSE(extra.wanted());
    // the glyphs the interface had are still there
    EXPECT_TRUE(every_size_has(0x00E9));
    EXPECT_TRUE(every_size_has(0x2014));
}

// A session whose texts the interface fonts cover never reads the fallback fonts; one with a
// character none has reads them to look, and keeps nothing.
TEST_F(ExtraGlyphsTest, FallbackFontsAreReadOnlyForCharactersTheyHave) {
    const std::size_t before = ui::font_data_bytes(*ImGui::GetIO().Fonts);
    for (const char* text : {"Plain ASCII board name", "\xC3\xA9t\xC3\xA9 \xE2\x80\x94 \xE2\x80\x9Cquoted\xE2\x80\x9D",
                             "\xCE\xA3\xCE\xBA\xCE\xAF\xCF\x84\xCF\x83\xCE\xB1 \xD0\xAD\xD1\x81\xD0\xBA\xD0\xB8\xD0\xB7\xD1\x8B"}) {
        paint(text);
        EXPECT_FALSE(extra.wanted()) << text;
    }
    EXPECT_EQ(extra.loaded_bytes(), 0u);

    paint("\xE0\xBC\x80");  // U+0F00, Tibetan: in no fallback font
    ASSERT_TRUE(extra.wanted());
    EXPECT_FALSE(extra.bake(*ImGui::GetIO().Fonts));
    EXPECT_EQ(extra.loaded_bytes(), 0u);
    EXPECT_EQ(ui::font_data_bytes(*ImGui::GetIO().Fonts), before);
    EXPECT_TRUE(extra.baked().empty());
}

// A fallback font is read once when a text first needs it and every size draws from that one
// copy; the second font joins only for a character the first lacks.
TEST_F(ExtraGlyphsTest, EachFallbackFontIsHeldOnceForEverySize) {
    const auto paths = ui::ExtraGlyphs::default_fallbacks();
    const std::size_t first = std::filesystem::file_size(paths[0]), second = std::filesystem::file_size(paths[1]);
    const int sizes = int(std::size(ui::prop_sizes) + std::size(ui::bold_sizes));
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    const std::size_t before = ui::font_data_bytes(atlas);

    paint("\xE6\xBC\xA2");  // U+6F22, in both fonts: the first is enough
    ASSERT_TRUE(extra.bake(atlas));
    build();
    EXPECT_EQ(extra.loaded_bytes(), first);
    EXPECT_EQ(ui::font_data_bytes(atlas), before + first);
    EXPECT_EQ(sources_of(first), sizes);

    paint("\xE4\xB8\xAD\xE6\x96\x87");  // U+4E2D U+6587: more from the first, read no more
    ASSERT_TRUE(extra.bake(atlas));
    build();
    EXPECT_EQ(ui::font_data_bytes(atlas), before + first);
    EXPECT_TRUE(every_size_has(0x4E2D));

    paint("\xE3\x93\x85");  // U+34C5, in the second font only
    ASSERT_TRUE(extra.bake(atlas));
    build();
    EXPECT_EQ(extra.loaded_bytes(), first + second);
    EXPECT_EQ(ui::font_data_bytes(atlas), before + first + second);
    EXPECT_EQ(sources_of(second), sizes);
    EXPECT_TRUE(every_size_has(0x34C5));
    EXPECT_TRUE(every_size_has(0x6F22));
    paint("\xE3\x93\x85 \xE6\xBC\xA2");
    EXPECT_TRUE(drew_glyph(0x34C5));
    EXPECT_TRUE(drew_glyph(0x6F22));
}

}  // namespace
