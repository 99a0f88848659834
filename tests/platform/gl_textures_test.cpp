#include "platform/gl_textures.hpp"
#include "support/xserver.hpp"

#include <gtest/gtest.h>

#include <SDL.h>
#include <optional>
#include <string>
#include <SDL_opengl.h>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// Mesa's software driver leaves allocations behind when it is unloaded, in frames that can no
// longer be named (so no suppression matches them). Allocations made while a test's GL context
// lives are not counted as leaks; everything else of the program still is.
void ignore_leaks(bool on) {
#ifdef __SANITIZE_ADDRESS__
    if (on)
        __lsan_disable();
    else
        __lsan_enable();
#else
    (void)on;
#endif
}

// A hidden window with a GL 3 context, as the shell makes it.
class GlTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(server.name.empty()) << "no X server";
        if (const char* d = std::getenv("DISPLAY")) old_display = d;
        setenv("DISPLAY", server.name.c_str(), 1);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        ignore_leaks(true);
        leaks_ignored = true;
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
        window = SDL_CreateWindow("gl", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        ASSERT_TRUE(window) << SDL_GetError();
        context = SDL_GL_CreateContext(window);
        ASSERT_TRUE(context) << SDL_GetError();
    }
    void TearDown() override {
        if (context) SDL_GL_DeleteContext(context);
        if (window) SDL_DestroyWindow(window);
        SDL_Quit();
        if (leaks_ignored) ignore_leaks(false);
        // the private server goes with this test: later tests must not look for it
        if (old_display)
            setenv("DISPLAY", old_display->c_str(), 1);
        else
            unsetenv("DISPLAY");
    }

    static std::vector<std::uint8_t> read_back(app::TextureId id, std::uint32_t w, std::uint32_t h) {
        std::vector<std::uint8_t> out(std::size_t(w) * h * 4);
        glBindTexture(GL_TEXTURE_2D, GLuint(id));
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return out;
    }

    support::XServer server;
    bool leaks_ignored = false;
    std::optional<std::string> old_display;
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
};

}  // namespace

TEST_F(GlTest, UploadKeepsThePixelsAsGiven) {
    platform::GlUploader up;
    // an odd width, so rows are not 4-byte aligned in any other unit than pixels
    image::Image img(3, 2);
    for (std::size_t i = 0; i < img.pixels.size(); ++i) img.pixels[i] = std::uint8_t(i * 11);
    img.pixels[3] = 128;  // a half-transparent pixel keeps its straight colour
    for (bool mip : {false, true}) {
        const auto id = up.upload(img, mip);
        ASSERT_NE(id, 0u);
        EXPECT_EQ(read_back(id, 3, 2), img.pixels) << mip;
    }
    EXPECT_EQ(up.live(), 2u);
}

TEST_F(GlTest, RefusesWhatItCannotHold) {
    platform::GlUploader up;
    EXPECT_EQ(up.upload(image::Image(), false), 0u);
    image::Image short_pixels(4, 4);
    short_pixels.pixels.resize(10);
    EXPECT_EQ(up.upload(short_pixels, false), 0u);
    ASSERT_GT(up.max_size(), 0);
    image::Image too_wide;
    too_wide.width = std::uint32_t(up.max_size()) + 1;
    too_wide.height = 1;
    too_wide.pixels.assign(std::size_t(too_wide.width) * 4, 0);
    EXPECT_EQ(up.upload(too_wide, false), 0u);
    EXPECT_EQ(up.live(), 0u);
}

TEST_F(GlTest, ReleaseDeletesOnlyWhatItHolds) {
    platform::GlUploader up;
    const auto a = up.upload(image::Image(2, 2), false);
    const auto b = up.upload(image::Image(2, 2), false);
    up.release(a);
    up.release(a);      // twice: nothing more
    up.release(12345);  // never handed out
    EXPECT_EQ(up.live(), 1u);
    EXPECT_FALSE(glIsTexture(GLuint(a)));
    EXPECT_TRUE(glIsTexture(GLuint(b)));
}
