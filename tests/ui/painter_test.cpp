/*
 * Draws through the painter into a real ImGui draw list and checks what was added to it: vertex
 * colours, indexes, clip rectangles and text sizes. The fixture opens a frame before each of its
 * tests and closes it afterwards without rendering, so the painter's output is read straight from
 * the list. Tests note the vertex count before drawing and look only at what comes after it.
 * Colours go in premultiplied and must arrive in the list straight, which is why most colour
 * checks allow a small rounding difference.
 */
#include "ui/imgui_painter.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <limits>

namespace {

// Premultiplied colours keep less precision than straight ones: a channel may come back one off.
::testing::AssertionResult near(app::Color got, app::Color want) {
    // Compares the four 8-bit channels one by one, as signed numbers so that the difference cannot
    // wrap: 127 against 128 passes, 126 against 128 does not.
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = int((got >> shift) & 0xFF), b = int((want >> shift) & 0xFF);
        if (std::abs(a - b) > 1)
            return ::testing::AssertionFailure() << std::hex << got << " is not near " << want;
    }
    return ::testing::AssertionSuccess();
}

// A headless toolkit frame: no window, no GL; the draw list is read back directly.
class PainterTest : public ::testing::Test {
protected:
    // The order matters: the font is added first, then asking for the texture data builds the
    // atlas, which ImGui needs before a frame can begin. The pixels themselves are not used.
    void SetUp() override {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(800, 600);
        fonts.prop = io.Fonts->AddFontDefault();
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        ImGui::NewFrame();
        list = ImGui::GetBackgroundDrawList();
    }
    void TearDown() override {
        // Ends the frame that SetUp began; no draw data is needed, so nothing is rendered.
        ImGui::EndFrame();
        ImGui::DestroyContext();
    }
    int vertices() const { return list->VtxBuffer.Size; }

    ui::Fonts fonts;
    ImDrawList* list = nullptr;
};

}  // namespace

TEST(Straight, UndoesPremultiplication) {
    // Each channel is scaled by 255 / alpha. For 64 at alpha 128 that is 127.5, so 127 and 128 are
    // both accepted; for 200 at alpha 100 it is 510, which is cut to 255.
    struct Case {
        app::Color in, out;
    } cases[] = {
        {app::pack(0, 0, 0, 0), app::pack(0, 0, 0, 0)},
        {app::pack(10, 20, 30, 0), app::pack(0, 0, 0, 0)},  // nothing to show
        {app::pack(200, 100, 50, 255), app::pack(200, 100, 50, 255)},
        {app::pack(64, 32, 0, 128), app::pack(128, 64, 0, 128)},
        {app::rgb_at(30, 31, 34, 0.5f), app::pack(30, 31, 34, 128)},
        {app::pack(200, 0, 0, 100), app::pack(255, 0, 0, 100)},  // a channel above alpha is clamped
    };
    for (const auto& c : cases) EXPECT_TRUE(near(ui::straight(c.in), c.out));
    // The comparison above would let a channel of 1 through, so zero alpha is checked again for an
    // exact zero.
    EXPECT_EQ(ui::straight(app::pack(10, 20, 30, 0)), 0u);  // exactly nothing
}

TEST_F(PainterTest, ShapesCarryStraightColours) {
    ui::ImGuiPainter p(*list, fonts);
    const int before = vertices();
    p.fill_rect({10, 10, 50, 40}, app::rgb_at(200, 100, 50, 0.5f), 0.0f, app::AllCorners);
    ASSERT_GT(vertices(), before);
    for (int i = before; i < vertices(); ++i) {
        const auto col = list->VtxBuffer[i].col;
        if (app::alpha(col) == 0) continue;  // anti-aliased fringe
        EXPECT_TRUE(near(col, app::pack(200, 100, 50, 128)));
    }
}

// Each call has one value that cannot be drawn: a NaN, an infinity or a zero radius. One vertex
// from any of them would change the count.
TEST_F(PainterTest, BrokenGeometryDrawsNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    ui::ImGuiPainter p(*list, fonts);
    const int before = vertices();
    p.fill_rect({nan, 0, 10, 10}, app::white, 0.0f, app::AllCorners);
    p.stroke_rect({0, 0, inf, 10}, app::white, 2.0f, 1.0f);
    p.line({0, 0}, {nan, 1}, app::white, 1.0f);
    p.fill_circle({5, 5}, 0.0f, app::white);
    p.stroke_circle({5, 5}, nan, app::white, 1.0f);
    const board::Vec2 tri[] = {{0, 0}, {10, 0}, {nan, 10}};
    p.fill_convex(tri, app::white);
    p.text({nan, 0}, {}, app::white, "x");
    EXPECT_EQ(vertices(), before);
    EXPECT_EQ(p.measure({app::Font::Prop, 0.0f}, "abc"), (board::Vec2{0, 0}));
}

TEST_F(PainterTest, MeshIndexesFollowTheVerticesAlreadyThere) {
    ui::ImGuiPainter p(*list, fonts);
    p.fill_rect({0, 0, 10, 10}, app::white, 0.0f, app::AllCorners);  // vertices before the mesh
    // The mesh's own indexes start at 0, while those in the list count from its first vertex, so
    // each must be shifted by `base`: index 2 becomes base + 2.
    const int base = vertices();
    const int idx_before = list->IdxBuffer.Size;
    const app::Vertex quad[] = {{{0, 0}, {0, 0}, app::white}, {{10, 0}, {1, 0}, app::white},
                                {{10, 10}, {1, 1}, app::white}, {{0, 10}, {0, 1}, app::white}};
    const std::uint16_t idx[] = {0, 1, 2, 0, 2, 3};
    p.mesh(0, quad, idx);
    ASSERT_EQ(vertices(), base + 4);
    ASSERT_EQ(list->IdxBuffer.Size, idx_before + 6);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(list->IdxBuffer[idx_before + i], ImDrawIdx(base + idx[i]));
    // no texture: every vertex samples the atlas's white pixel
    const ImVec2 white = ImGui::GetFontTexUvWhitePixel();
    // Vertex 2 came in with texture coordinates {1, 1}, so this shows that they were replaced.
    EXPECT_EQ(list->VtxBuffer[base + 2].uv.x, white.x);

    // Index 7 points past the four vertices, and the whole mesh is dropped rather than just that
    // triangle.
    const std::uint16_t bad[] = {0, 1, 7};
    p.mesh(0, quad, bad);
    EXPECT_EQ(vertices(), base + 4);
}

TEST_F(PainterTest, ClipsNestAndRestore) {
    ui::ImGuiPainter p(*list, fonts);
    p.push_clip({100, 100, 300, 300});
    p.push_clip({200, 50, 400, 250});
    // The inner clip is cut by the outer one: x from 200 to 300 and y from 100 to 250.
    EXPECT_EQ(p.clip(), (app::Rect{200, 100, 300, 250}));
    p.pop_clip();
    EXPECT_EQ(p.clip(), (app::Rect{100, 100, 300, 300}));
    // A broken clip becomes an empty one but still takes its place on the stack, so it needs its
    // own pop.
    p.push_clip({std::numeric_limits<float>::quiet_NaN(), 0, 1, 1});
    EXPECT_EQ(p.clip().width(), 0.0f);
    p.pop_clip();
    p.pop_clip();
}

TEST_F(PainterTest, TextMeasuresWithWrapping) {
    ui::ImGuiPainter p(*list, fonts);
    // The last number is the wrap width, and 0 means no wrapping.
    const app::TextStyle one_line{app::Font::Prop, 13.0f, 0.0f};
    const app::TextStyle wrapped{app::Font::Prop, 13.0f, 40.0f};
    const auto a = p.measure(one_line, "several words that wrap");
    const auto b = p.measure(wrapped, "several words that wrap");
    EXPECT_GT(a.x, b.x);
    EXPECT_GT(b.y, a.y);
    const auto big = p.measure({app::Font::Prop, 26.0f, 0.0f}, "several words that wrap");
    EXPECT_NEAR(big.x, a.x * 2.0f, 1.0f);
}
