#include "image/png_fast.hpp"

#include <png.h>

#include <csetjmp>
#include <string>

namespace image {

namespace {

bool opaque(const Image& img) {
    for (std::size_t i = 3; i < img.pixels.size(); i += 4)
        if (img.pixels[i] != 255) return false;
    return true;
}

struct Writer {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<std::uint8_t> out;
    std::string error;
    bool rgb = false;  // here, not in a local: a local could be lost to the longjmp
    ~Writer() { png_destroy_write_struct(&png, &info); }
};

void append(png_structp png, png_bytep data, png_size_t n) {
    auto* w = static_cast<Writer*>(png_get_io_ptr(png));
    w->out.insert(w->out.end(), data, data + n);
}

void flush(png_structp) {}

void on_error(png_structp png, png_const_charp message) {
    static_cast<Writer*>(png_get_error_ptr(png))->error = message;
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

}  // namespace

util::Result<std::vector<std::uint8_t>> encode_png_fast(const Image& img) {
    if (img.empty() || img.pixels.size() < std::size_t(img.width) * img.height * 4)
        return util::error("PNG: cannot encode an empty picture");
    Writer w;
    w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &w, on_error, on_warning);
    if (!w.png) return util::error("PNG: out of memory");
    w.info = png_create_info_struct(w.png);
    if (!w.info) return util::error("PNG: out of memory");
    w.rgb = opaque(img);
    // about the size of the result, so the buffer grows a few times at most
    w.out.reserve(std::size_t(img.width) * img.height * (w.rgb ? 3 : 4) / 2);
    if (setjmp(png_jmpbuf(w.png))) return util::error("PNG: " + w.error);
    png_set_write_fn(w.png, &w, append, flush);
    png_set_compression_level(w.png, 1);
    png_set_filter(w.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_IHDR(w.png, w.info, img.width, img.height, 8, w.rgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(w.png, w.info);
    if (w.rgb) png_set_filler(w.png, 0, PNG_FILLER_AFTER);  // the rows stay RGBA; the alpha byte is dropped
    for (std::uint32_t y = 0; y < img.height; ++y) png_write_row(w.png, img.px(0, y));
    png_write_end(w.png, w.info);
    return std::move(w.out);
}

}  // namespace image
