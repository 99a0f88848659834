// An ImGui context with the program's fonts baked and a frame begun, for painting into its
// background list without a window.
#pragma once

#include "ui/fonts.hpp"

#include <imgui.h>

namespace paint_window {

struct Frame {
    ui::Fonts fonts;
    explicit Frame(bool vertex_offsets) {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1280, 800);
        if (vertex_offsets) io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
        fonts = ui::bake_fonts(*io.Fonts);
        unsigned char* px = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
        ImGui::NewFrame();
    }
    ~Frame() { ImGui::DestroyContext(); }
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;
    ImDrawList& list() const { return *ImGui::GetBackgroundDrawList(); }
};

}  // namespace paint_window
