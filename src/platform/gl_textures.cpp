/*
 * Turns pictures into GL textures and keeps a map of the ones it made. Construction asks the
 * current context for its size limit and its mipmap function; upload checks a picture against that
 * limit and records the texture only once GL has taken it. Release deletes only ids found in the
 * map, so an unknown or repeated id does nothing.
 */
#include "platform/gl_textures.hpp"

#include <SDL.h>
#include <SDL_opengl.h>

namespace platform {

GlUploader::GlUploader() {
    generate_mipmap_ = reinterpret_cast<GenerateMipmap>(SDL_GL_GetProcAddress("glGenerateMipmap"));
    GLint max = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max);
    max_size_ = max;
}

GlUploader::~GlUploader() {
    for (auto& [id, name] : held_) glDeleteTextures(1, &name);
}

app::TextureId GlUploader::upload(const image::Image& img, bool mipmaps) {
    if (img.empty() || img.pixels.size() < std::size_t(img.width) * img.height * 4) return 0;
    if (max_size_ > 0 && (img.width > unsigned(max_size_) || img.height > unsigned(max_size_))) return 0;
    GLuint name = 0;
    glGenTextures(1, &name);
    if (name == 0) return 0;
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, name);
    // Without the mipmap function the filter must stay plain linear: a mipmap filter on a texture
    // with a single level leaves it incomplete, and it would not show its picture.
    const bool mip = mipmaps && generate_mipmap_;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mip ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    while (glGetError() != GL_NO_ERROR) {}  // only this upload's errors count below
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(img.width), GLsizei(img.height), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 img.pixels.data());
    // Read before the mipmaps are made, so an error from making them does not drop the texture.
    const bool failed = glGetError() != GL_NO_ERROR;
    if (!failed && mip) generate_mipmap_(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, GLuint(previous));
    if (failed) {
        glDeleteTextures(1, &name);
        return 0;
    }
    // GL names are never 0, so the id doubles as ImGui's texture handle
    held_.emplace(app::TextureId(name), name);
    return app::TextureId(name);
}

void GlUploader::release(app::TextureId id) {
    auto it = held_.find(id);
    if (it == held_.end()) return;
    glDeleteTextures(1, &it->second);
    held_.erase(it);
}

}  // namespace platform
