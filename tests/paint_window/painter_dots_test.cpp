// Many dots at once (the dot grid) are the toolkit's own circle copied to each centre: the same
// triangles as one circle per centre, broken centres left out, and indexes that stay valid when
// a long list moves on to a new vertex offset.
#include "headless_frame.hpp"
#include "ui/imgui_painter.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using paint_window::Frame;

// Each triangle's corners, in the order drawn.
std::vector<ImDrawVert> triangles(const ImDrawList& list) {
    std::vector<ImDrawVert> out;
    for (const ImDrawCmd& cmd : list.CmdBuffer)
        for (unsigned i = 0; i < cmd.ElemCount; ++i)
            out.push_back(list.VtxBuffer[int(cmd.VtxOffset + list.IdxBuffer[int(cmd.IdxOffset + i)])]);
    return out;
}

TEST(ImGuiPainterDots, SameTrianglesAsOneCircleEach) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<board::Vec2> centres{{nan, 3.0f}, {10.5f, 20.25f}, {300.0f, 7.0f}, {4.0f, nan}, {41.0f, 612.5f}};
    const app::Color grey = app::pack(48, 50, 54, 200);
    std::vector<ImDrawVert> one_by_one, at_once;
    {
        Frame f(false);
        ui::ImGuiPainter p(f.list(), f.fonts);
        for (auto c : centres) p.fill_circle(c, 1.2f, grey);
        one_by_one = triangles(f.list());
    }
    {
        Frame f(false);
        ui::ImGuiPainter p(f.list(), f.fonts);
        p.fill_circles(centres, 1.2f, grey);
        at_once = triangles(f.list());
    }
    ASSERT_FALSE(one_by_one.empty());
    ASSERT_EQ(at_once.size(), one_by_one.size());
    for (std::size_t i = 0; i < at_once.size(); ++i) {
        EXPECT_NEAR(at_once[i].pos.x, one_by_one[i].pos.x, 1e-3f) << i;
        EXPECT_NEAR(at_once[i].pos.y, one_by_one[i].pos.y, 1e-3f) << i;
        EXPECT_EQ(at_once[i].col, one_by_one[i].col) << i;
    }
}

TEST(ImGuiPainterDots, LongListsStayWithinTheirIndexes) {
    std::vector<board::Vec2> centres;
    for (int i = 0; i < 20000; ++i) centres.push_back({float(i % 1000), float(i / 1000)});
    for (const bool offsets : {false, true}) {
        Frame f(offsets);
        ui::ImGuiPainter p(f.list(), f.fonts);
        p.fill_circles(centres, 1.2f, app::white);
        const ImDrawList& list = f.list();
        if (offsets)
            EXPECT_GT(list.VtxBuffer.Size, 65536);  // every dot drawn
        else
            EXPECT_LT(list.VtxBuffer.Size, 65536);  // stopped short of overflowing
        for (const ImDrawCmd& cmd : list.CmdBuffer)
            for (unsigned i = 0; i < cmd.ElemCount; ++i)
                ASSERT_LT(int(cmd.VtxOffset + list.IdxBuffer[int(cmd.IdxOffset + i)]), list.VtxBuffer.Size)
                    << (offsets ? "with" : "without") << " vertex offsets";
    }
}

}  // namespace
