// platform::GlUploader: app::Uploader on OpenGL 3. Pictures are kept as the renderer blends them
// (straight alpha, RGBA8), with linear filtering and, when asked, mipmaps for zoomed-out
// drawing. Main thread only, with the window's GL context current.
#pragma once

#include "app/paint/textures.hpp"

#include <cstddef>
#include <unordered_map>

namespace platform {

class GlUploader final : public app::Uploader {
public:
    GlUploader();
    ~GlUploader() override;  // deletes every texture still held
    GlUploader(const GlUploader&) = delete;
    GlUploader& operator=(const GlUploader&) = delete;

    // 0 (no texture) for an empty picture or one larger than the GPU takes.
    app::TextureId upload(const image::Image& straight, bool mipmaps) override;
    void release(app::TextureId id) override;

    std::size_t live() const { return held_.size(); }
    int max_size() const { return max_size_; }

private:
    using GenerateMipmap = void (*)(unsigned int);
    GenerateMipmap generate_mipmap_ = nullptr;
    int max_size_ = 0;
    std::unordered_map<app::TextureId, unsigned int> held_;
};

}  // namespace platform
