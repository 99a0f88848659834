/*
 * Makes the encoded files that the image tests feed to the decoder, returned as byte vectors.
 * Plain PNG and JPEG go through the project's own encoder; the other variants are written by the
 * format libraries or assembled byte by byte where a test needs control over the layout. TIFF
 * alone takes a detour through a temporary file. The encoder failures that are checked become
 * std::runtime_error, so a test stops at the fixture instead of decoding a bad file.
 */
#include "fixtures.hpp"

#include <gif_lib.h>
#include <png.h>
#include <tiffio.h>
#include <turbojpeg.h>
#include <unistd.h>
#include <webp/encode.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "image/codec.hpp"
#include "support/files.hpp"

namespace fixtures {

// Makes a picture whose neighbouring pixels differ, so swapped rows, columns or channels are
// noticed. At 3 x 2 the reds are 10, 50, 90 and the greens 5, 65. Larger pictures wrap modulo 256:
// x = 7 gives 290, stored as 34.
image::Image distinct(std::uint32_t w, std::uint32_t h, std::uint8_t alpha) {
    image::Image img(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint8_t* p = img.px(x, y);
            p[0] = std::uint8_t(40 * x + 10);
            p[1] = std::uint8_t(60 * y + 5);
            p[2] = std::uint8_t(200 - 30 * (x + y));
            p[3] = alpha;
        }
    return img;
}

image::Image solid(std::uint32_t w, std::uint32_t h, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    image::Image img(w, h);
    for (std::size_t i = 0; i < img.pixels.size(); i += 4) {
        img.pixels[i] = r;
        img.pixels[i + 1] = g;
        img.pixels[i + 2] = b;
        img.pixels[i + 3] = a;
    }
    return img;
}

Bytes png(const image::Image& img) {
    auto r = image::encode_png(img);
    if (!r) throw std::runtime_error(r.error());
    return *r;
}

Bytes png16_rgb(std::uint32_t w, std::uint32_t h, const std::vector<std::uint16_t>& rgb) {
    png_image pi{};
    pi.version = PNG_IMAGE_VERSION;
    pi.width = w;
    pi.height = h;
    pi.format = PNG_FORMAT_LINEAR_RGB;  // 16-bit samples written as given
    png_alloc_size_t size = 0;
    // With a null buffer libpng only works out the size needed. The second call does the writing
    // and sets size to the bytes really used, hence the resize after it. A row stride of 0 means
    // tightly packed rows, so rgb must hold w * h * 3 samples.
    if (!png_image_write_to_memory(&pi, nullptr, &size, 0, rgb.data(), 0, nullptr)) throw std::runtime_error(pi.message);
    Bytes out(size);
    if (!png_image_write_to_memory(&pi, out.data(), &size, 0, rgb.data(), 0, nullptr)) throw std::runtime_error(pi.message);
    out.resize(size);
    return out;
}

namespace {

void put_be32(Bytes& out, std::uint32_t v) {
    // The counter is signed so that it can pass below 0 and end the loop.
    for (int s = 24; s >= 0; s -= 8) out.push_back(std::uint8_t(v >> s));
}

// Appends one PNG chunk: length, type, data, checksum. The length counts the data alone, while the
// checksum covers type and data, which is why those two are joined in body first. type must have
// four characters.
void put_chunk(Bytes& out, const char* type, const Bytes& data) {
    put_be32(out, std::uint32_t(data.size()));
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    put_be32(out, std::uint32_t(crc32(0, body.data(), uInt(body.size()))));
}

}  // namespace

// Writes an 8-bit grey PNG by asking value for one pixel at a time, row by row. Only one raw row
// and the compressed data are held, so very large pictures stay cheap to make.
Bytes grey_png(std::uint32_t w, std::uint32_t h, const std::function<std::uint8_t(std::uint32_t, std::uint32_t)>& value) {
    Bytes out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    Bytes ihdr;
    put_be32(ihdr, w);
    put_be32(ihdr, h);
    ihdr.insert(ihdr.end(), {8, 0, 0, 0, 0});  // 8-bit grey, not interlaced
    put_chunk(out, "IHDR", ihdr);
    // Each PNG row starts with a byte naming its filter, so 8192 pixels take 8193 bytes.
    Bytes row(1 + std::size_t(w));
    Bytes chunk(1 << 16), deflated;
    z_stream z{};
    deflateInit(&z, 9);
    // Runs one turn past the last row: at y == h there is no input left, and Z_FINISH makes zlib
    // write out what it still holds.
    for (std::uint32_t y = 0; y <= h; ++y) {
        if (y < h) {
            row[0] = 0;  // no filter
            for (std::uint32_t x = 0; x < w; ++x) row[1 + x] = value(x, y);
        }
        z.next_in = y < h ? row.data() : nullptr;
        z.avail_in = y < h ? uInt(row.size()) : 0;
        // A full output buffer means zlib may have more to give, so it is called again until it
        // leaves room.
        do {
            z.next_out = chunk.data();
            z.avail_out = uInt(chunk.size());
            deflate(&z, y < h ? Z_NO_FLUSH : Z_FINISH);
            deflated.insert(deflated.end(), chunk.data(), chunk.data() + (chunk.size() - z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    put_chunk(out, "IDAT", deflated);
    put_chunk(out, "IEND", {});
    return out;
}

Bytes png_interlaced(const image::Image& img, bool sixteen) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    Bytes out;
    // libpng hands each finished piece to this callback, which finds the output vector again
    // through the io pointer.
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            auto* o = static_cast<Bytes*>(png_get_io_ptr(p));
            o->insert(o->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, img.width, img.height, sixteen ? 16 : 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_ADAM7,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    // 16 bits: each sample v as v * 257, which rounds back to v exactly
    const std::size_t stride = std::size_t(img.width) * 4 * (sixteen ? 2 : 1);
    std::vector<std::uint8_t> pixels(stride * img.height);
    for (std::size_t i = 0; i < img.pixels.size(); ++i) {
        if (!sixteen) {
            pixels[i] = img.pixels[i];
        } else {
            // Writing v into both bytes gives v * 257, and with two equal bytes the sample's byte
            // order makes no difference: 0x12 becomes 0x1212.
            pixels[2 * i] = pixels[2 * i + 1] = img.pixels[i];
        }
    }
    // Adam7 goes over the picture in seven passes, so libpng needs a pointer to every row up
    // front; png_write_image then runs the passes itself.
    std::vector<png_bytep> rows(img.height);
    for (std::uint32_t y = 0; y < img.height; ++y) rows[y] = pixels.data() + y * stride;
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

Bytes jpeg(const image::Image& img, int quality) {
    auto r = image::encode_jpeg(img, quality);
    if (!r) throw std::runtime_error(r.error());
    return *r;
}

Bytes progressive_jpeg(const image::Image& img) {
    tjhandle h = tjInitCompress();
    unsigned char* buf = nullptr;
    unsigned long len = 0;
    // The pitch of 0 means packed rows. With buf null the library allocates the output itself, so
    // it is copied into a vector and released with tjFree.
    const int rc = tjCompress2(h, img.pixels.data(), int(img.width), 0, int(img.height), TJPF_RGBA, &buf, &len, TJSAMP_420,
                               90, TJFLAG_PROGRESSIVE);
    tjDestroy(h);
    if (rc != 0) throw std::runtime_error("progressive jpeg encode failed");
    Bytes out(buf, buf + len);
    tjFree(buf);
    return out;
}

Bytes with_exif_orientation(const Bytes& jpeg, int orientation, bool little_endian) {
    // APP1 "Exif\0\0", a TIFF header, one IFD entry: Orientation (0x0112), SHORT, 1 value.
    const auto o = std::uint8_t(orientation);
    // Both byte orders hold the same 26 bytes of fields. The value field is four bytes wide and a
    // SHORT fills its first two, so o comes first in little-endian and second in big-endian order.
    const Bytes tiff = little_endian ? Bytes{'I', 'I', 0x2A, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, o, 0, 0, 0,
                                            0, 0, 0, 0}
                                     : Bytes{'M', 'M', 0, 0x2A, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, o, 0, 0,
                                             0, 0, 0, 0};
    // The segment length counts its own two bytes, the six of the Exif mark and the TIFF block,
    // but not the marker: 2 + 6 + 26 = 34.
    const std::size_t len = 2 + 6 + tiff.size();
    Bytes out = {0xFF, 0xD8, 0xFF, 0xE1, std::uint8_t(len >> 8), std::uint8_t(len & 0xFF), 'E', 'x', 'i', 'f', 0, 0};
    out.reserve(out.size() + tiff.size() + jpeg.size());
    for (std::uint8_t b : tiff) out.push_back(b);
    // Skips the source's two-byte start marker, which out already begins with; the new segment
    // thus sits directly after it.
    for (std::size_t i = 2; i < jpeg.size(); ++i) out.push_back(jpeg[i]);
    return out;
}

Bytes webp_lossless(const image::Image& img) {
    std::uint8_t* buf = nullptr;
    // This simple call lets the library change colours under alpha 0 to compress better, so a
    // picture that must come back exactly needs alpha above 0 everywhere.
    const std::size_t n = WebPEncodeLosslessRGBA(img.pixels.data(), int(img.width), int(img.height),
                                                 int(img.width) * 4, &buf);
    if (n == 0) throw std::runtime_error("webp encode failed");
    Bytes out(buf, buf + n);
    WebPFree(buf);
    return out;
}

namespace {

Bytes read_and_remove(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    Bytes out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(p);
    return out;
}

// libtiff writes only to files; they pass through one folder that goes when the program ends.
std::filesystem::path temp_name(const char* stem) {
    static const support::TempDir dir{"qm-image-tiff-"};
    // The running number keeps names apart when the same stem is used again.
    static int counter = 0;
    return dir / (std::string(stem) + "-" + std::to_string(counter++) + ".tif");
}

// The sample type sets the depth: std::uint8_t writes 8 bits and std::uint16_t 16. samples must
// hold w * h * spp values, with the channels of a pixel side by side.
template <class Sample>
Bytes write_tiff(std::uint32_t w, std::uint32_t h, int spp, const std::vector<Sample>& samples, bool alpha) {
    const auto path = temp_name("qm-image-test");
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t) throw std::runtime_error("cannot write tiff");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, spp);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, int(sizeof(Sample) * 8));
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, h);
    if (alpha) {
        // Declares the fourth sample as straight alpha, so a reader knows the colours have not
        // been multiplied by it.
        const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    for (std::uint32_t y = 0; y < h; ++y)
        TIFFWriteScanline(t, const_cast<Sample*>(samples.data() + std::size_t(y) * w * spp), y, 0);
    // Closing writes the TIFF directory, so the file must not be read before this.
    TIFFClose(t);
    return read_and_remove(path);
}

}  // namespace

Bytes tiff(const image::Image& img) { return write_tiff<std::uint8_t>(img.width, img.height, 4, img.pixels, true); }

Bytes tiff16_rgb(std::uint32_t w, std::uint32_t h, const std::vector<std::uint16_t>& rgb) {
    return write_tiff<std::uint16_t>(w, h, 3, rgb, false);
}

Bytes bmp24(const image::Image& img) {
    // BMP rows are padded to a multiple of four bytes: 3 pixels take 9 bytes and are stored in 12.
    const std::uint32_t row = (img.width * 3 + 3) & ~3u;
    const std::uint32_t data = row * img.height, total = 54 + data;
    Bytes b(total, 0);
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, total);
    // Pixel data begins after the 14-byte file header and the 40-byte info header.
    put32(10, 54);
    put32(14, 40);
    put32(18, img.width);
    put32(22, img.height);  // positive: rows stored bottom-up
    b[26] = 1;
    b[28] = 24;
    put32(34, data);
    for (std::uint32_t y = 0; y < img.height; ++y)
        for (std::uint32_t x = 0; x < img.width; ++x) {
            // File row 0 holds the picture's last row, and channels go in blue, green, red order;
            // alpha is dropped.
            const std::uint8_t* p = img.px(x, img.height - 1 - y);
            std::uint8_t* d = b.data() + 54 + std::size_t(y) * row + x * 3;
            d[0] = p[2];
            d[1] = p[1];
            d[2] = p[0];
        }
    return b;
}

namespace {
// giflib takes a return value other than n as a failed write.
int gif_write(GifFileType* g, const GifByteType* data, int n) {
    auto* out = static_cast<Bytes*>(g->UserData);
    out->insert(out->end(), data, data + n);
    return n;
}
}  // namespace

Bytes gif(int width, int height, const std::vector<std::uint8_t>& palette, const std::vector<GifFrame>& frames) {
    Bytes out;
    int err = 0;
    GifFileType* g = EGifOpen(&out, gif_write, &err);
    if (!g) throw std::runtime_error("gif open failed");
    // A GIF colour table has a power of two entries, so the count doubles until the palette fits:
    // 6 colours give 8, the last two left black.
    int colours = 2;
    while (colours * 3 < int(palette.size())) colours *= 2;
    std::vector<GifColorType> table(std::size_t(colours), GifColorType{0, 0, 0});
    for (std::size_t i = 0; i * 3 + 2 < palette.size(); ++i)
        table[i] = GifColorType{palette[i * 3], palette[i * 3 + 1], palette[i * 3 + 2]};
    ColorMapObject* map = GifMakeMapObject(colours, table.data());
    // Selects GIF89a, the version that has the graphics control extension written for each frame.
    EGifSetGifVersion(g, true);
    if (EGifPutScreenDesc(g, width, height, 8, 0, map) == GIF_ERROR) throw std::runtime_error("gif screen");
    // giflib made its own copy of the map for the screen description, so this one can go.
    GifFreeMapObject(map);
    for (const GifFrame& f : frames) {
        // A negative transparent index means the frame has no transparent colour.
        GraphicsControlBlock gcb{f.disposal, false, f.delay_cs, f.transparent < 0 ? NO_TRANSPARENT_COLOR : f.transparent};
        GifByteType ext[4];
        EGifGCBToExtension(&gcb, ext);
        EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, 4, ext);
        EGifPutImageDesc(g, f.left, f.top, f.width, f.height, f.interlaced, nullptr);
        std::vector<int> order;
        if (f.interlaced) {
            // GIF interlacing sends rows in four passes. For a height of 10 they are 0, 8, then 4,
            // then 2, 6, then 1, 3, 5, 7, 9. The indices themselves stay in top-down order; only
            // the order of sending changes.
            static constexpr int starts[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int y = starts[pass]; y < f.height; y += steps[pass]) order.push_back(y);
        } else {
            for (int y = 0; y < f.height; ++y) order.push_back(y);
        }
        for (int y : order)
            EGifPutLine(g, const_cast<GifPixelType*>(f.indices.data() + std::size_t(y) * f.width), f.width);
    }
    // Closing writes the end marker through gif_write and frees g, so out is complete only after
    // this.
    EGifCloseFile(g, &err);
    return out;
}

}  // namespace fixtures
