// A very full canvas never overflows a draw list's 16-bit indexes: without the renderer's
// vertex offsets the painter stops adding shapes; with them everything is drawn.
#include "ui/fonts.hpp"
#include "ui/imgui_painter.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

namespace {

int drawn_vertices(bool vertex_offsets) {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1280, 800);
    if (vertex_offsets) io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    const auto fonts = ui::bake_fonts(*io.Fonts);
    unsigned char* px = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
    ImGui::NewFrame();
    {
        ui::ImGuiPainter imgui_painter(*ImGui::GetBackgroundDrawList(), fonts);
        app::Painter& painter = imgui_painter;
        for (int i = 0; i < 20000; ++i)
            painter.fill_rect({float(i % 1000), float(i / 1000), float(i % 1000) + 0.5f, float(i / 1000) + 0.5f},
                              app::white);
    }
    ImGui::Render();
    const int total = ImGui::GetDrawData()->TotalVtxCount;
    ImGui::DestroyContext();
    return total;
}

TEST(ImGuiPainterRoom, SixteenBitListsStopShortOfOverflow) {
    EXPECT_LT(drawn_vertices(false), 65536);
    EXPECT_GE(drawn_vertices(true), 20000 * 4);
}

}  // namespace
