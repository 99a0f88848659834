// A very full canvas never overflows a draw list's 16-bit indexes: without the renderer's
// vertex offsets the painter stops adding shapes; with them everything is drawn.
#include "headless_frame.hpp"
#include "ui/imgui_painter.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

namespace {

int drawn_vertices(bool vertex_offsets) {
    const paint_window::Frame f(vertex_offsets);
    {
        ui::ImGuiPainter imgui_painter(f.list(), f.fonts);
        app::Painter& painter = imgui_painter;
        for (int i = 0; i < 20000; ++i)
            painter.fill_rect({float(i % 1000), float(i / 1000), float(i % 1000) + 0.5f, float(i / 1000) + 0.5f},
                              app::white);
    }
    ImGui::Render();
    return ImGui::GetDrawData()->TotalVtxCount;
}

TEST(ImGuiPainterRoom, SixteenBitListsStopShortOfOverflow) {
    EXPECT_LT(drawn_vertices(false), 65536);
    EXPECT_GE(drawn_vertices(true), 20000 * 4);
}

}  // namespace
