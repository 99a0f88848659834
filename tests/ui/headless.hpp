// A headless ImGui context with the baked fonts and one ImGuiUi, for the widget tests: no window,
// a 1280 x 800 display, key codes mapped so tests can press keys by ImGuiKey.
#pragma once

#include "ui/fonts.hpp"
#include "ui/imgui_ui.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <optional>

namespace ui_test {

// Makes the context current and returns its baked fonts; the caller destroys it.
inline ui::Fonts start_headless() {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1280, 800);
    for (int k = 0; k < ImGuiKey_COUNT; ++k) io.KeyMap[k] = 100 + k;
    ui::Fonts fonts = ui::bake_fonts(*io.Fonts);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    return fonts;
}

class HeadlessUi : public ::testing::Test {
protected:
    void SetUp() override {
        fonts = start_headless();
        widgets.emplace(fonts);
    }
    void TearDown() override {
        widgets.reset();
        ImGui::DestroyContext();
    }

    ui::Fonts fonts;
    std::optional<ui::ImGuiUi> widgets;
};

}  // namespace ui_test
