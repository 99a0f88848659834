// Separable resampling: a weight table per axis, then for each output row a vertical pass over the
// source rows it needs (one float row) and a horizontal pass of that row, a span of output pixels
// at a time so the floats stay in L1; with AVX2, two output rows at once. Output rows are spread
// over the cores; each thread holds at most a source-width float row, never a full-size intermediate.
// ReducingSink (the texture path) runs the same rows while a JPEG is still being decoded.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "image/internal.hpp"

namespace image {
namespace {

struct Taps {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    std::size_t offset = 0;  // into Weights::values
};

struct Weights {
    std::vector<Taps> taps;
    std::vector<float> values;
};

double catmull_rom(double x) {
    x = std::abs(x);
    if (x < 1) return 1.5 * x * x * x - 2.5 * x * x + 1;
    if (x < 2) return -0.5 * x * x * x + 2.5 * x * x - 4 * x + 2;
    return 0;
}

double triangle(double x) {
    x = std::abs(x);
    return x < 1 ? 1 - x : 0;
}

void push(Weights& wt, std::uint32_t first, std::vector<double>& ws) {
    // Drop zero weights at both ends so the inner loops do no useless work.
    std::size_t lo = 0, hi = ws.size();
    while (lo + 1 < hi && ws[lo] == 0) ++lo;
    while (hi > lo + 1 && ws[hi - 1] == 0) --hi;
    double sum = 0;
    for (std::size_t i = lo; i < hi; ++i) sum += ws[i];
    Taps t{first + std::uint32_t(lo), std::uint32_t(hi - lo), wt.values.size()};
    for (std::size_t i = lo; i < hi; ++i) wt.values.push_back(float(sum != 0 ? ws[i] / sum : (i == lo ? 1 : 0)));
    wt.taps.push_back(t);
}

Weights weights(std::uint32_t src, std::uint32_t dst, Sampling sampling) {
    Weights wt;
    wt.taps.reserve(dst);
    const double ratio = double(src) / dst;
    std::vector<double> ws;
    for (std::uint32_t o = 0; o < dst; ++o) {
        ws.clear();
        if (sampling == Sampling::Box) {
            // Source interval [a, b) covered by this output pixel; each source pixel weighs its overlap.
            const double a = o * ratio, b = (o + 1) * ratio;
            const auto first = std::uint32_t(std::min<double>(std::floor(a), src - 1));
            const auto last = std::uint32_t(std::clamp<double>(std::ceil(b), first + 1, src));
            for (std::uint32_t i = first; i < last; ++i)
                ws.push_back(std::max(0.0, std::min<double>(i + 1, b) - std::max<double>(i, a)));
            push(wt, first, ws);
        } else {
            const double scale = std::max(ratio, 1.0);
            const double support = (sampling == Sampling::Triangle ? 1.0 : 2.0) * scale;
            const double centre = (o + 0.5) * ratio;
            const auto first = std::uint32_t(std::clamp<double>(std::floor(centre - support), 0, src - 1));
            const auto last = std::uint32_t(std::clamp<double>(std::ceil(centre + support), first + 1, src));
            for (std::uint32_t i = first; i < last; ++i) {
                const double x = (i + 0.5 - centre) / scale;
                ws.push_back(sampling == Sampling::Triangle ? triangle(x) : catmull_rom(x));
            }
            push(wt, first, ws);
        }
    }
    return wt;
}

inline std::uint8_t to_byte(float v) {
    // Half away from zero for the non-negative range; overshoot (Catmull-Rom) clamps.
    if (!(v > 0)) return 0;
    if (v >= 254.5f) return 255;
    return std::uint8_t(v + 0.5f);
}

// Runs fn(begin, end) over row bands on all cores when the job is big enough to pay for threads.
template <class Fn>
void for_row_bands(std::uint32_t rows, std::size_t work, Fn fn) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const unsigned bands = std::min<std::size_t>({cores, rows, std::max<std::size_t>(1, work / 200'000)});
    if (bands <= 1) {
        fn(0u, rows);
        return;
    }
    std::vector<std::jthread> threads;
    threads.reserve(bands - 1);
    auto band = [=](unsigned b) {
        fn(std::uint32_t(std::uint64_t(rows) * b / bands), std::uint32_t(std::uint64_t(rows) * (b + 1) / bands));
    };
    for (unsigned b = 1; b < bands; ++b) {
        try {
            threads.emplace_back(band, b);
        } catch (const std::system_error&) {
            band(b);  // no thread to be had: do the band here
        }
    }
    band(0);
}

}  // namespace

Size fit_size(std::uint32_t w, std::uint32_t h, std::uint32_t box_w, std::uint32_t box_h) {
    if (w == 0 || h == 0 || box_w == 0 || box_h == 0) return {};
    const double s = std::min(double(box_w) / w, double(box_h) / h);
    auto side = [&](std::uint32_t v, std::uint32_t box) {
        return std::clamp<std::uint32_t>(std::uint32_t(std::round(v * s)), 1, box);
    };
    return {side(w, box_w), side(h, box_h)};
}

namespace {

// The horizontal taps again, padded with zero weights to the same count for every output pixel,
// so the short loops of a reduction run without a branch per pixel.
struct FixedTaps {
    std::uint32_t count = 0;  // 0: not made (too many taps, or a source narrower than them)
    std::vector<std::uint32_t> first;
    std::vector<float> values;  // count per output pixel
};

FixedTaps fixed_taps(const Weights& w, std::uint32_t src) {
    FixedTaps f;
    std::uint32_t most = 0;
    for (const Taps& t : w.taps) most = std::max(most, t.count);
    if (most > 4 || most > src) return f;
    f.count = most;
    f.first.reserve(w.taps.size());
    f.values.assign(w.taps.size() * most, 0.0f);
    for (std::size_t o = 0; o < w.taps.size(); ++o) {
        const Taps& t = w.taps[o];
        const std::uint32_t first = std::min(t.first, src - most);  // the window stays inside the row
        f.first.push_back(first);
        for (std::uint32_t k = 0; k < t.count; ++k) f.values[o * most + (t.first - first) + k] = w.values[t.offset + k];
    }
    return f;
}

struct Plan {
    Weights wx, wy;
    FixedTaps fx;
};

Plan make_plan(Size src, Size dst, Sampling sampling) {
    Plan p{weights(src.width, dst.width, sampling), weights(src.height, dst.height, sampling), {}};
    p.fx = fixed_taps(p.wx, src.width);
    return p;
}

// Four channels of one pixel as one SIMD register (GCC/Clang vector extension).
typedef float v4f __attribute__((vector_size(16)));

struct Quad {
    v4f a, b, c, d;
};

#if defined(__SSE2__)
// Four source pixels (16 bytes) widened to four v4f.
inline Quad load4(const std::uint8_t* p) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i lo = _mm_unpacklo_epi8(b, zero), hi = _mm_unpackhi_epi8(b, zero);
    return {v4f(_mm_cvtepi32_ps(_mm_unpacklo_epi16(lo, zero))), v4f(_mm_cvtepi32_ps(_mm_unpackhi_epi16(lo, zero))),
            v4f(_mm_cvtepi32_ps(_mm_unpacklo_epi16(hi, zero))), v4f(_mm_cvtepi32_ps(_mm_unpackhi_epi16(hi, zero)))};
}
inline v4f load1(const std::uint8_t* p) {
    int v;
    std::memcpy(&v, p, 4);
    const __m128i zero = _mm_setzero_si128();
    return v4f(_mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(v), zero), zero)));
}
// Half away from zero for the non-negative range; overshoot (Catmull-Rom) clamps to 0..255.
inline void store1(v4f a, std::uint8_t* d) {
    __m128 c = _mm_min_ps(_mm_max_ps(__m128(a), _mm_setzero_ps()), _mm_set1_ps(255.0f));
    const __m128i i = _mm_cvttps_epi32(_mm_add_ps(c, _mm_set1_ps(0.5f)));
    const __m128i p16 = _mm_packs_epi32(i, i);
    const int v = _mm_cvtsi128_si32(_mm_packus_epi16(p16, p16));
    std::memcpy(d, &v, 4);
}
#else
inline v4f load1(const std::uint8_t* p) { return v4f{float(p[0]), float(p[1]), float(p[2]), float(p[3])}; }
inline Quad load4(const std::uint8_t* p) { return {load1(p), load1(p + 4), load1(p + 8), load1(p + 12)}; }
inline void store1(v4f a, std::uint8_t* d) {
    for (int c = 0; c < 4; ++c) d[c] = to_byte(a[c]);
}
#endif

// out[x] = sum over k < n of w[k] * srcs[k] pixel x (added to out[x] unless `first`). All taps of
// a group of four pixels at once, so the float row is written once and never re-read per tap (it
// does not fit in L1 for wide pictures).
void vertical_sse(const std::uint8_t* const* srcs, const float* wv, std::uint32_t n, std::uint32_t width, v4f* r,
                  bool first) {
    const std::uint32_t quads = width / 4;
    for (std::uint32_t q = 0; q < quads; ++q) {
        const std::size_t at = std::size_t(q) * 16;
        Quad px = load4(srcs[0] + at);
        v4f a = wv[0] * px.a, b = wv[0] * px.b, c = wv[0] * px.c, e = wv[0] * px.d;
        for (std::uint32_t k = 1; k < n; ++k) {
            px = load4(srcs[k] + at);
            a += wv[k] * px.a;
            b += wv[k] * px.b;
            c += wv[k] * px.c;
            e += wv[k] * px.d;
        }
        v4f* d = r + q * 4;
        if (first) {
            d[0] = a, d[1] = b, d[2] = c, d[3] = e;
        } else {
            d[0] += a, d[1] += b, d[2] += c, d[3] += e;
        }
    }
    for (std::uint32_t x = quads * 4; x < width; ++x) {
        v4f a = wv[0] * load1(srcs[0] + std::size_t(x) * 4);
        for (std::uint32_t k = 1; k < n; ++k) a += wv[k] * load1(srcs[k] + std::size_t(x) * 4);
        r[x] = first ? a : r[x] + a;
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same eight lanes (two pixels) at a time with fused multiply-adds: the vertical pass is most
// of the resampling work, and this halves it on the processors that have them.
// Two pixels (8 bytes) widened to eight floats straight from memory, not shifted down from a
// 16-byte load through the shuffle unit.
__attribute__((target("avx2"))) inline __m256 load2(const std::uint8_t* p) {
    return _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
}

// Two pixels' sums, the second `stride` floats after the first.
__attribute__((target("avx2,fma"))) inline void put2(float* out, std::size_t stride, __m256 a) {
    _mm_storeu_ps(out, _mm256_castps256_ps128(a));
    _mm_storeu_ps(out + stride, _mm256_extractf128_ps(a, 1));
}

// The usual case of a reduction, a few taps whose first row is the whole sum so far: the taps
// unrolled with their weights and rows in registers, and two groups of four pixels in flight, so
// the chain of multiply-adds of one group does not hold up the next. The sums are the same.
// Pixel x's sums go to out + x * stride (floats): 4 for a plain row, 8 for one of two rows side by side.
template <std::uint32_t N>
__attribute__((target("avx2,fma"))) void vertical_avx2_fixed(const std::uint8_t* const* srcs, const float* wv,
                                                             std::uint32_t width, float* out, std::size_t stride) {
    __m256 w[N];
    const std::uint8_t* s[N];
    for (std::uint32_t k = 0; k < N; ++k) w[k] = _mm256_set1_ps(wv[k]), s[k] = srcs[k];
    const std::size_t bytes = std::size_t(width / 4) * 16;
    std::size_t at = 0;
    for (; at + 32 <= bytes; at += 32, out += 8 * stride) {
        __m256 a = _mm256_mul_ps(w[0], load2(s[0] + at)), b = _mm256_mul_ps(w[0], load2(s[0] + at + 8));
        __m256 c = _mm256_mul_ps(w[0], load2(s[0] + at + 16)), d = _mm256_mul_ps(w[0], load2(s[0] + at + 24));
        for (std::uint32_t k = 1; k < N; ++k) {
            a = _mm256_fmadd_ps(w[k], load2(s[k] + at), a);
            b = _mm256_fmadd_ps(w[k], load2(s[k] + at + 8), b);
            c = _mm256_fmadd_ps(w[k], load2(s[k] + at + 16), c);
            d = _mm256_fmadd_ps(w[k], load2(s[k] + at + 24), d);
        }
        if (stride == 4) {
            _mm256_storeu_ps(out, a), _mm256_storeu_ps(out + 8, b);
            _mm256_storeu_ps(out + 16, c), _mm256_storeu_ps(out + 24, d);
        } else {
            put2(out, stride, a), put2(out + 2 * stride, stride, b);
            put2(out + 4 * stride, stride, c), put2(out + 6 * stride, stride, d);
        }
    }
    for (; at < bytes; at += 8, out += 2 * stride) {
        __m256 a = _mm256_mul_ps(w[0], load2(s[0] + at));
        for (std::uint32_t k = 1; k < N; ++k) a = _mm256_fmadd_ps(w[k], load2(s[k] + at), a);
        put2(out, stride, a);
    }
}

__attribute__((target("avx2,fma"))) void vertical_avx2(const std::uint8_t* const* srcs, const float* wv,
                                                       std::uint32_t n, std::uint32_t width, v4f* r, bool first) {
    const std::uint32_t quads = width / 4;
    auto* out = reinterpret_cast<float*>(r);
    const bool fixed = first && n >= 2 && n <= 5;
    if (fixed) {
        if (n == 2) vertical_avx2_fixed<2>(srcs, wv, width, out, 4);
        if (n == 3) vertical_avx2_fixed<3>(srcs, wv, width, out, 4);
        if (n == 4) vertical_avx2_fixed<4>(srcs, wv, width, out, 4);
        if (n == 5) vertical_avx2_fixed<5>(srcs, wv, width, out, 4);
    }
    for (std::uint32_t q = fixed ? quads : 0; q < quads; ++q) {
        const std::size_t at = std::size_t(q) * 16;
        __m256 lo = _mm256_setzero_ps(), hi = _mm256_setzero_ps();
        for (std::uint32_t k = 0; k < n; ++k) {
            const __m256 w = _mm256_set1_ps(wv[k]);
            lo = _mm256_fmadd_ps(w, load2(srcs[k] + at), lo);
            hi = _mm256_fmadd_ps(w, load2(srcs[k] + at + 8), hi);
        }
        float* d = out + at;
        if (!first) {
            lo = _mm256_add_ps(lo, _mm256_loadu_ps(d));
            hi = _mm256_add_ps(hi, _mm256_loadu_ps(d + 8));
        }
        _mm256_storeu_ps(d, lo);
        _mm256_storeu_ps(d + 8, hi);
    }
    for (std::uint32_t x = quads * 4; x < width; ++x) {
        v4f a = wv[0] * load1(srcs[0] + std::size_t(x) * 4);
        for (std::uint32_t k = 1; k < n; ++k) a += wv[k] * load1(srcs[k] + std::size_t(x) * 4);
        r[x] = first ? a : r[x] + a;
    }
}
#endif

using VerticalPass = void (*)(const std::uint8_t* const*, const float*, std::uint32_t, std::uint32_t, v4f*, bool);

VerticalPass vertical_pass() {
#if defined(__x86_64__) && defined(__GNUC__)
    static const VerticalPass best = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") ? vertical_avx2
                                                                                                     : vertical_sse;
    return best;
#else
    return vertical_sse;
#endif
}

// Output pixels [x0, x1) from the vertical sums in `r`, whose first element is source pixel `origin`;
// d is output pixel x0.
template <std::uint32_t N>
void horizontal_fixed(const v4f* r, std::uint32_t origin, const FixedTaps& f, std::uint32_t x0, std::uint32_t x1,
                      std::uint8_t* d) {
    const float* wv = f.values.data() + std::size_t(x0) * N;
    for (std::uint32_t x = x0; x < x1; ++x, d += 4, wv += N) {
        const v4f* p = r + (f.first[x] - origin);
        v4f a = wv[0] * p[0];
        for (std::uint32_t k = 1; k < N; ++k) a += wv[k] * p[k];
        store1(a, d);
    }
}

// What one thread keeps from one output row to the next.
struct RowScratch {
    std::vector<v4f> sums;                  // vertical sums of the source pixels in hand
    std::vector<v4f> spare;                 // the same for sums made apart and then copied
    std::vector<const std::uint8_t*> rows;    // the source rows of the output row
    std::vector<const std::uint8_t*> rows_z;  // and of the second one, when two are made at once
};

constexpr std::uint32_t kMaxTaps = 64;

// Vertical sums of source pixels [x0, x1) into r (r[0] is pixel x0), x0 a multiple of four: the
// pixels then fall in the same groups of four, and the same tail, as in a pass over the whole row.
void vertical_span(const std::uint8_t* const* rows, const float* wv, std::uint32_t count, std::uint32_t x0,
                   std::uint32_t x1, v4f* r) {
    const VerticalPass vertical = vertical_pass();
    const std::uint8_t* srcs[kMaxTaps];
    for (std::uint32_t k0 = 0; k0 < count; k0 += kMaxTaps) {
        const std::uint32_t n = std::min(kMaxTaps, count - k0);
        for (std::uint32_t k = 0; k < n; ++k) srcs[k] = rows[k0 + k] + std::size_t(x0) * 4;
        vertical(srcs, wv + k0, n, x1 - x0, r, k0 == 0);
    }
}

// Output pixels a span at a time: the vertical sums of the source pixels one span reads stay in
// L1 for its horizontal pass, instead of a whole row of them going out to L2 and back. From 2 : 1
// the vertical pass is most of the work, and longer runs of each source row serve it better.
std::uint32_t span_width(std::uint32_t src_width, std::uint32_t width) {
    return src_width >= 2 * std::uint64_t(width) ? 512 : 128;  // output pixels; a multiple of four
}

struct Span {
    std::uint32_t x0, x1;  // output pixels
    std::uint32_t s0, s1;  // the source pixels they read, s0 a multiple of four
};

template <std::uint32_t N>
Span span_at(const FixedTaps& f, std::uint32_t src_width, std::uint32_t width, std::uint32_t x0) {
    const std::uint32_t x1 = std::min(width, x0 + span_width(src_width, width));
    return {x0, x1, f.first[x0] & ~3u, std::min(src_width, (f.first[x1 - 1] + N + 3) & ~3u)};
}

template <std::uint32_t N>
void fused_row(std::uint32_t src_width, const float* wv, std::uint32_t count, const FixedTaps& f,
               std::uint32_t width, std::uint8_t* d, RowScratch& s) {
    for (std::uint32_t x0 = 0; x0 < width;) {
        const Span sp = span_at<N>(f, src_width, width, x0);
        if (s.sums.size() < sp.s1 - sp.s0) s.sums.resize(sp.s1 - sp.s0);
        vertical_span(s.rows.data(), wv, count, sp.s0, sp.s1, s.sums.data());
        horizontal_fixed<N>(s.sums.data(), sp.s0, f, sp.x0, sp.x1, d + std::size_t(x0) * 4);
        x0 = sp.x1;
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
// ---- Two output rows at once (AVX2) --------------------------------------------------------------
// Two output rows share their horizontal taps, so their vertical sums lie side by side: source
// pixel i of the first row in lanes 0-3 of eight, of the second in lanes 4-7. One output pixel of
// both rows is then plain eight-lane arithmetic with a broadcast weight, no lane shuffling.

bool have_avx2_fma() {
    static const bool yes = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return yes;
}

// Source pixels [from, x1) of one row's half of the pair layout r2 (r2[0] is pixel x0), as
// vertical_span makes them.
void vertical_half_tail(const std::uint8_t* const* rows, const float* wv, std::uint32_t count, std::uint32_t x0,
                        std::uint32_t from, std::uint32_t x1, float* r2, RowScratch& s) {
    if (from == x1) return;
    if (s.spare.size() < x1 - from) s.spare.resize(x1 - from);
    vertical_span(rows, wv, count, from, x1, s.spare.data());
    for (std::uint32_t x = from; x < x1; ++x)
        std::memcpy(r2 + std::size_t(x - x0) * 8, &s.spare[x - from], sizeof(v4f));
}

// One row's vertical sums of source pixels [x0, x1) into its half of the pair layout (r2[0] is
// pixel x0). Arithmetic as vertical_span's, pixel for pixel.
void vertical_half(const std::uint8_t* const* rows, const float* wv, std::uint32_t count, std::uint32_t x0,
                   std::uint32_t x1, float* r2, RowScratch& s) {
    std::uint32_t from = x0;  // pixels before it are made
    if (count >= 2 && count <= 5) {
        const std::uint8_t* srcs[5];
        for (std::uint32_t k = 0; k < count; ++k) srcs[k] = rows[k] + std::size_t(x0) * 4;
        if (count == 2) vertical_avx2_fixed<2>(srcs, wv, x1 - x0, r2, 8);
        if (count == 3) vertical_avx2_fixed<3>(srcs, wv, x1 - x0, r2, 8);
        if (count == 4) vertical_avx2_fixed<4>(srcs, wv, x1 - x0, r2, 8);
        if (count == 5) vertical_avx2_fixed<5>(srcs, wv, x1 - x0, r2, 8);
        from = x0 + (x1 - x0) / 4 * 4;  // the last few pixels as vertical_span makes them
    }
    vertical_half_tail(rows, wv, count, x0, from, x1, r2, s);
}

// Two output rows whose taps share one source row (the last of the first row's, the first of the
// second's), as a reduction below 2 : 1 mostly has them: each source row is widened once for both,
// and the pair layout is written whole. The sums are vertical_avx2_fixed's, term for term.
template <std::uint32_t NY, std::uint32_t NZ>
__attribute__((target("avx2,fma"))) void vertical_pair_shared(const std::uint8_t* const* rows_y,
                                                              const std::uint8_t* const* rows_z, const float* wy,
                                                              const float* wz, std::uint32_t width, float* out) {
    constexpr std::uint32_t U = NY + NZ - 1;  // source rows in all
    const std::uint8_t* s[U];
    __m256 w[U][2];  // each row's weight in the first output row and in the second (unused: 0)
    for (std::uint32_t u = 0; u < U; ++u) {
        s[u] = u < NY ? rows_y[u] : rows_z[u - (NY - 1)];
        w[u][0] = _mm256_set1_ps(u < NY ? wy[u] : 0.0f);
        w[u][1] = _mm256_set1_ps(u >= NY - 1 ? wz[u - (NY - 1)] : 0.0f);
    }
    const std::size_t bytes = std::size_t(width / 4) * 16;
    for (std::size_t at = 0; at < bytes; at += 16, out += 32) {
        __m256 ya = _mm256_setzero_ps(), yb = ya, za = ya, zb = ya;
        for (std::uint32_t u = 0; u < U; ++u) {
            const __m256 a = load2(s[u] + at), b = load2(s[u] + at + 8);
            if (u == 0) {
                ya = _mm256_mul_ps(w[u][0], a), yb = _mm256_mul_ps(w[u][0], b);
            } else if (u < NY) {
                ya = _mm256_fmadd_ps(w[u][0], a, ya), yb = _mm256_fmadd_ps(w[u][0], b, yb);
            }
            if (u == NY - 1) {
                za = _mm256_mul_ps(w[u][1], a), zb = _mm256_mul_ps(w[u][1], b);
            } else if (u >= NY) {
                za = _mm256_fmadd_ps(w[u][1], a, za), zb = _mm256_fmadd_ps(w[u][1], b, zb);
            }
        }
        _mm256_storeu_ps(out, _mm256_permute2f128_ps(ya, za, 0x20));
        _mm256_storeu_ps(out + 8, _mm256_permute2f128_ps(ya, za, 0x31));
        _mm256_storeu_ps(out + 16, _mm256_permute2f128_ps(yb, zb, 0x20));
        _mm256_storeu_ps(out + 24, _mm256_permute2f128_ps(yb, zb, 0x31));
    }
}

using PairShared = void (*)(const std::uint8_t* const*, const std::uint8_t* const*, const float*, const float*,
                            std::uint32_t, float*);

// The kernel for NY and NZ taps (2 to 5 each), or null.
PairShared pair_shared(std::uint32_t ny, std::uint32_t nz) {
    static constexpr PairShared table[4][4] = {
        {vertical_pair_shared<2, 2>, vertical_pair_shared<2, 3>, vertical_pair_shared<2, 4>,
         vertical_pair_shared<2, 5>},
        {vertical_pair_shared<3, 2>, vertical_pair_shared<3, 3>, vertical_pair_shared<3, 4>,
         vertical_pair_shared<3, 5>},
        {vertical_pair_shared<4, 2>, vertical_pair_shared<4, 3>, vertical_pair_shared<4, 4>,
         vertical_pair_shared<4, 5>},
        {vertical_pair_shared<5, 2>, vertical_pair_shared<5, 3>, vertical_pair_shared<5, 4>,
         vertical_pair_shared<5, 5>}};
    if (ny < 2 || ny > 5 || nz < 2 || nz > 5) return nullptr;
    return table[ny - 2][nz - 2];
}

// Both rows' vertical sums of source pixels [x0, x1) in the pair layout, as two vertical_half calls
// would make them.
void vertical_both(const Plan& plan, const Taps& ty, const Taps& tz, std::uint32_t x0, std::uint32_t x1, float* r2,
                   RowScratch& s) {
    const float* wy = plan.wy.values.data() + ty.offset;
    const float* wz = plan.wy.values.data() + tz.offset;
    const PairShared both = tz.first + 1 == ty.first + ty.count ? pair_shared(ty.count, tz.count) : nullptr;
    if (both == nullptr) {
        vertical_half(s.rows.data(), wy, ty.count, x0, x1, r2, s);
        vertical_half(s.rows_z.data(), wz, tz.count, x0, x1, r2 + 4, s);
        return;
    }
    const std::uint8_t* ry[5];
    const std::uint8_t* rz[5];
    for (std::uint32_t k = 0; k < ty.count; ++k) ry[k] = s.rows[k] + std::size_t(x0) * 4;
    for (std::uint32_t k = 0; k < tz.count; ++k) rz[k] = s.rows_z[k] + std::size_t(x0) * 4;
    both(ry, rz, wy, wz, x1 - x0, r2);
    const std::uint32_t from = x0 + (x1 - x0) / 4 * 4;
    vertical_half_tail(s.rows.data(), wy, ty.count, x0, from, x1, r2, s);
    vertical_half_tail(s.rows_z.data(), wz, tz.count, x0, from, x1, r2 + 4, s);
}

// Clamped to 0..255 and rounded half up, as store1: the sums of a reduction are far inside the
// int32 range, so the two saturating packs clamp exactly as min and max would.
__attribute__((target("avx2"))) inline __m256i to_int(__m256 a) {
    return _mm256_cvttps_epi32(_mm256_add_ps(a, _mm256_set1_ps(0.5f)));
}

// Output pixel x of both rows: the same products and sums, in the same order, as horizontal_fixed
// (no fused multiply-add).
template <std::uint32_t N>
__attribute__((target("avx2"))) inline __m256 both_rows(const float* p, const float* w) {
    __m256 a = _mm256_mul_ps(_mm256_broadcast_ss(w), _mm256_loadu_ps(p));
    for (std::uint32_t k = 1; k < N; ++k)
        a = _mm256_add_ps(a, _mm256_mul_ps(_mm256_broadcast_ss(w + k), _mm256_loadu_ps(p + 8 * k)));
    return a;
}

// Output pixels [x0, x1) of both rows from the pair layout r2, whose first pixel is source pixel
// `origin`; d0 and d1 are pixel x0 of each row.
template <std::uint32_t N>
__attribute__((target("avx2"))) void horizontal_pair(const float* r2, std::uint32_t origin, const FixedTaps& f,
                                                     std::uint32_t x0, std::uint32_t x1, std::uint8_t* d0,
                                                     std::uint8_t* d1) {
    const float* wv = f.values.data() + std::size_t(x0) * N;
    const std::uint32_t* first = f.first.data();
    auto at = [&](std::uint32_t x) { return r2 + std::size_t(first[x] - origin) * 8; };
    std::uint32_t x = x0;
    for (; x + 4 <= x1; x += 4, d0 += 16, d1 += 16, wv += 4 * N) {
        const __m256i a = to_int(both_rows<N>(at(x), wv)), b = to_int(both_rows<N>(at(x + 1), wv + N));
        const __m256i c = to_int(both_rows<N>(at(x + 2), wv + 2 * N)), e = to_int(both_rows<N>(at(x + 3), wv + 3 * N));
        // Per 128-bit half, the packs keep pixel order: the low half is row one, the high half row two.
        const __m256i p8 = _mm256_packus_epi16(_mm256_packs_epi32(a, b), _mm256_packs_epi32(c, e));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d0), _mm256_castsi256_si128(p8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d1), _mm256_extracti128_si256(p8, 1));
    }
    for (; x < x1; ++x, d0 += 4, d1 += 4, wv += N) {
        const __m256 a = both_rows<N>(at(x), wv);
        store1(v4f(_mm256_castps256_ps128(a)), d0);
        store1(v4f(_mm256_extractf128_ps(a, 1)), d1);
    }
}

// Output rows y and z (z == y: one row) of a reduction with few horizontal taps, a span at a time.
template <std::uint32_t N>
void fused_pair(std::uint32_t src_width, const Plan& plan, std::uint32_t y, std::uint32_t z, Image& out,
                RowScratch& s) {
    const FixedTaps& f = plan.fx;
    const Taps &ty = plan.wy.taps[y], &tz = plan.wy.taps[z];
    for (std::uint32_t x0 = 0; x0 < out.width;) {
        const Span sp = span_at<N>(f, src_width, out.width, x0);
        if (s.sums.size() < 2 * (sp.s1 - sp.s0)) s.sums.resize(2 * (sp.s1 - sp.s0));
        auto* r2 = reinterpret_cast<float*>(s.sums.data());
        if (z != y) {
            vertical_both(plan, ty, tz, sp.s0, sp.s1, r2, s);
        } else {  // one row: the second half a copy of the first
            vertical_half(s.rows.data(), plan.wy.values.data() + ty.offset, ty.count, sp.s0, sp.s1, r2, s);
            for (std::uint32_t i = 0; i < sp.s1 - sp.s0; ++i) std::memcpy(r2 + 8 * i + 4, r2 + 8 * i, sizeof(v4f));
        }
        horizontal_pair<N>(r2, sp.s0, f, sp.x0, sp.x1, out.px(x0, y), out.px(x0, z));
        x0 = sp.x1;
    }
}
#endif

// The horizontal pass with each output pixel's own taps (many of them, or more than FixedTaps keeps).
void horizontal_any(const v4f* r, const Weights& wx, std::uint32_t width, std::uint8_t* d) {
    for (std::uint32_t x = 0; x < width; ++x, d += 4) {
        const Taps& tx = wx.taps[x];
        const v4f* p = r + tx.first;
        const float* wv = wx.values.data() + tx.offset;
        v4f a = wv[0] * p[0];
        for (std::uint32_t k = 1; k < tx.count; ++k) a += wv[k] * p[k];
        store1(a, d);
    }
}

// One output row (rows in s.rows): the vertical pass over the source rows it needs (one v4f per
// source pixel), then the horizontal pass.
void one_row(std::uint32_t src_width, const Plan& plan, std::uint32_t y, Image& out, RowScratch& s) {
    const Taps& ty = plan.wy.taps[y];
    const float* wv = plan.wy.values.data() + ty.offset;
    std::uint8_t* d = out.px(0, y);
    switch (plan.fx.count) {
        case 1: return fused_row<1>(src_width, wv, ty.count, plan.fx, out.width, d, s);
        case 2: return fused_row<2>(src_width, wv, ty.count, plan.fx, out.width, d, s);
        case 3: return fused_row<3>(src_width, wv, ty.count, plan.fx, out.width, d, s);
        case 4: return fused_row<4>(src_width, wv, ty.count, plan.fx, out.width, d, s);
        default: break;
    }
    if (s.sums.size() < src_width) s.sums.resize(src_width);
    vertical_span(s.rows.data(), wv, ty.count, 0, src_width, s.sums.data());
    horizontal_any(s.sums.data(), plan.wx, out.width, d);
}

template <class SourceRow>
void gather(SourceRow& source_row, const Taps& t, std::vector<const std::uint8_t*>& rows) {
    rows.resize(t.count);
    for (std::uint32_t k = 0; k < t.count; ++k) rows[k] = source_row(t.first + k);
}

// Output rows y and z, z being y + 1 or y itself (one row): both at once where the pair layout serves.
template <class SourceRow>
void resample_rows(std::uint32_t src_width, SourceRow source_row, const Plan& plan, std::uint32_t y,
                   std::uint32_t z, Image& out, RowScratch& s) {
    gather(source_row, plan.wy.taps[y], s.rows);
#if defined(__x86_64__) && defined(__GNUC__)
    if (plan.fx.count != 0 && have_avx2_fma()) {
        gather(source_row, plan.wy.taps[z], s.rows_z);
        switch (plan.fx.count) {
            case 1: return fused_pair<1>(src_width, plan, y, z, out, s);
            case 2: return fused_pair<2>(src_width, plan, y, z, out, s);
            case 3: return fused_pair<3>(src_width, plan, y, z, out, s);
            default: return fused_pair<4>(src_width, plan, y, z, out, s);
        }
    }
#endif
    one_row(src_width, plan, y, out, s);
    if (z == y) return;
    gather(source_row, plan.wy.taps[z], s.rows);
    one_row(src_width, plan, z, out, s);
}

// Rows [y0, y1) two at a time.
template <class SourceRow>
void resample_band(std::uint32_t src_width, SourceRow source_row, const Plan& plan, std::uint32_t y0,
                   std::uint32_t y1, Image& out, RowScratch& s) {
    for (std::uint32_t y = y0; y < y1; y += 2)
        resample_rows(src_width, source_row, plan, y, std::min(y + 1, y1 - 1), out, s);
}

}  // namespace

namespace {

Image resize_on(bool threads, const Image& src, std::uint32_t w, std::uint32_t h, Sampling sampling) {
    if (w == 0 || h == 0 || src.empty()) return Image(w, h);  // nothing to sample: transparent at the asked size
    if (w == src.width && h == src.height) return src;
    Image out = make_unfilled(w, h);  // every row gets written; a big fresh buffer gets huge pages
    const Plan plan = make_plan({src.width, src.height}, {w, h}, sampling);
    auto rows = [&](std::uint32_t y0, std::uint32_t y1) {
        RowScratch row;
        auto source_row = [&](std::uint32_t k) { return src.px(0, k); };
        resample_band(src.width, source_row, plan, y0, y1, out, row);
    };
    if (threads)
        for_row_bands(h, std::size_t(w) * h + std::size_t(h) * src.width * 4, rows);
    else
        rows(0, h);
    return out;
}

}  // namespace

Image resize(const Image& src, std::uint32_t w, std::uint32_t h, Sampling sampling) {
    return resize_on(true, src, w, h, sampling);
}

Image detail::reduce_to_fit_here(const Image& src, std::uint32_t max_side) {
    if (std::max(src.width, src.height) <= max_side) return src;
    const Size s = fit_size(src.width, src.height, max_side, max_side);
    return resize_on(false, src, s.width, s.height, Sampling::Box);
}

// ---- Reducing while the source is still being decoded ----------------------------------------------

namespace {
std::atomic<unsigned> reducing{0};  // texture decodes resampling at this moment
}  // namespace

struct detail::ReducingSink::State {
    Image out;          // the result: written by workers, or directly when no reduction is needed
    bool direct = false;
    Plan plan;
    std::uint32_t src_width = 0;
    std::uint32_t ring_rows = 0;
    Image ring;                      // source row y lives in slot y % ring_rows

    std::mutex mutex;
    std::condition_variable data;  // more source rows are ready
    std::condition_variable room;  // more output rows are complete
    std::uint32_t ready = 0;       // source rows [0, ready) are final
    std::uint32_t next = 0;        // output rows [0, next) are taken by some thread
    std::uint32_t complete = 0;    // output rows [0, complete) are written
    std::vector<char> done;        // per output row, for rows finished out of order
    // The sampling copy, averaged down from the finished rows of `out` while decoding goes on.
    Image sample;
    Plan sample_plan;
    std::uint32_t sample_next = 0;  // sample rows [0, sample_next) are taken by some thread
    bool stop = false;
    std::vector<std::jthread> workers;
    RowScratch decoder_row;  // the decoding thread's own, when it takes rows
    bool counted = false;    // in `reducing`

    std::uint8_t* slot(std::uint32_t y) { return ring.px(0, y % ring_rows); }

    bool source_ready(std::uint32_t y) const { return ready >= plan.wy.taps[y].first + plan.wy.taps[y].count; }
    bool texture_ready(std::uint32_t y) const {
        return complete >= sample_plan.wy.taps[y].first + sample_plan.wy.taps[y].count;
    }
    bool can_take() const { return next < out.height && source_ready(next); }
    bool can_take_sample() const { return sample_next < sample.height && texture_ready(sample_next); }
    bool all_taken() const { return next >= out.height && sample_next >= sample.height; }

    // Makes the next output row outside the lock, with the one after it when its source rows are
    // ready too (two rows cost much less than twice one), then marks them written.
    void make_rows(std::unique_lock<std::mutex>& lock, RowScratch& row) {
        const std::uint32_t y = next, z = y + 1 < out.height && source_ready(y + 1) ? y + 1 : y;
        next = z + 1;
        lock.unlock();
        auto source_row = [this](std::uint32_t k) { return static_cast<const std::uint8_t*>(slot(k)); };
        resample_rows(src_width, source_row, plan, y, z, out, row);
        lock.lock();
        done[y] = done[z] = 1;
        const std::uint32_t before = complete;
        while (complete < out.height && done[complete]) ++complete;
        room.notify_all();
        if (complete != before && sample_next < sample.height) data.notify_all();  // sample rows may be ready
    }

    // Makes the next sample row (or two) from finished rows of `out`; they are never written again.
    void make_sample_rows(std::unique_lock<std::mutex>& lock, RowScratch& row) {
        const std::uint32_t y = sample_next, z = y + 1 < sample.height && texture_ready(y + 1) ? y + 1 : y;
        sample_next = z + 1;
        lock.unlock();
        auto source_row = [this](std::uint32_t k) { return static_cast<const std::uint8_t*>(out.px(0, k)); };
        resample_rows(out.width, source_row, sample_plan, y, z, sample, row);
        lock.lock();
    }

    // Texture rows first: the decoder may be waiting for the room they free.
    bool take_one(std::unique_lock<std::mutex>& lock, RowScratch& row) {
        if (can_take()) {
            make_rows(lock, row);
        } else if (can_take_sample()) {
            make_sample_rows(lock, row);
        } else {
            return false;
        }
        return true;
    }

    void work() {
        RowScratch row;
        std::unique_lock lock(mutex);
        for (;;) {
            data.wait(lock, [&] { return stop || all_taken() || can_take() || can_take_sample(); });
            if (stop || all_taken()) return;
            take_one(lock, row);
        }
    }

    // The decoding thread takes rows too whenever it would otherwise wait, so on a busy machine
    // where the workers get little time nobody sits idle: every row whose source rows are ready.
    void help(std::unique_lock<std::mutex>& lock) {
        while (!stop && take_one(lock, decoder_row)) {
        }
    }

    void halt() {
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        data.notify_all();
        workers.clear();  // joins
        uncount();
    }

    void uncount() {
        if (counted) reducing.fetch_sub(1);
        counted = false;
    }
};

detail::ReducingSink::ReducingSink(std::uint32_t max_side, const Limits& limits, std::uint32_t sample_side)
    : state_(std::make_unique<State>()), max_side_(max_side), sample_side_(sample_side), limits_(limits) {}

detail::ReducingSink::~ReducingSink() { state_->halt(); }

bool detail::ReducingSink::begin(Size decoded, Size full) {
    State& s = *state_;
    const Size target = std::max(full.width, full.height) > max_side_ ? fit_size(full.width, full.height, max_side_, max_side_)
                                                                      : full;
    // The stored size counts: decoding at a DCT scale still reads every coefficient of it.
    if (auto ok = check_size(full.width, full.height, limits_); !ok) {
        error = ok.error();
        return false;
    }
    try {
        s.out = make_unfilled(target.width, target.height);  // every row gets written
        if (target == decoded) {
            s.direct = true;
            return true;
        }
        start(decoded, target);
    } catch (const std::bad_alloc&) {
        error = "not enough memory for the picture";
        return false;
    }
    return true;
}

void detail::ReducingSink::start(Size decoded, Size target) {
    State& s = *state_;
    s.plan = make_plan(decoded, target, Sampling::Box);
    std::uint32_t taps = 1;
    for (const Taps& t : s.plan.wy.taps) taps = std::max(taps, t.count);
    // The ring must hold the rows one output row reads plus what the decoder has written but not yet
    // reported (a 16-row batch, reports every 64 rows), or decoder and workers would wait on each
    // other; the rest is slack so the decoder rarely waits for a busy worker.
    s.ring_rows = std::min(decoded.height, taps + 512);
    s.src_width = decoded.width;
    s.ring = make_unfilled(decoded.width, s.ring_rows);
    s.done.assign(target.height, 0);
    if (sample_side_ != 0 && std::max(target.width, target.height) > sample_side_) {
        const Size sample = fit_size(target.width, target.height, sample_side_, sample_side_);
        s.sample = Image(sample.width, sample.height);
        s.sample_plan = make_plan(target, sample, Sampling::Box);
    }
    // The decoding thread keeps one core busy; helpers on the other cores (shared with the other
    // texture decodes under way) resample the rows it has finished. Two keep up with the decoder;
    // more only wait for cores on a busy machine, and the decoder would wait for their rows.
    const unsigned others = reducing.fetch_add(1);
    s.counted = true;
    const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
    const unsigned n = std::min(2u, std::max(1u, cores / (others + 1)) - 1);
    try {
        for (unsigned i = 0; i < n; ++i) s.workers.emplace_back([st = state_.get()] { st->work(); });
    } catch (const std::system_error&) {
        // Fewer workers is fine; with none, rows_done() resamples on the decoding thread.
    }
}

std::uint8_t* detail::ReducingSink::row(std::uint32_t y) {
    State& s = *state_;
    if (s.direct) return s.out.px(0, y);
    if (y >= s.ring_rows) {
        // Slot y % ring_rows still holds row y - ring_rows: wait until no unfinished output row reads it.
        const std::uint32_t old = y - s.ring_rows;
        std::unique_lock lock(s.mutex);
        auto free = [&] { return s.complete >= s.out.height || s.plan.wy.taps[s.complete].first > old; };
        while (!free()) {
            if (s.can_take()) {
                s.make_rows(lock, s.decoder_row);
            } else {
                s.room.wait(lock);
            }
        }
    }
    return s.slot(y);
}

void detail::ReducingSink::rows_done(std::uint32_t rows) {
    State& s = *state_;
    if (s.direct) return;
    std::unique_lock lock(s.mutex);
    s.ready = std::max(s.ready, rows);
    s.data.notify_all();
    if (s.workers.empty()) s.help(lock);
}

void detail::ReducingSink::finished(bool ok) {
    State& s = *state_;
    if (!s.direct) {
        if (ok) {
            rows_done(~0u);
            std::unique_lock lock(s.mutex);
            s.help(lock);  // the rows no worker has taken yet
        } else {
            std::lock_guard lock(s.mutex);
            s.stop = true;
        }
        s.data.notify_all();
        s.workers.clear();  // joins once every output row is written
        s.uncount();
    }
    recycle(std::move(s.ring));
}

Image detail::ReducingSink::take() { return std::move(state_->out); }

std::optional<Image> detail::ReducingSink::take_sample() {
    if (state_->sample.empty()) return std::nullopt;
    return std::move(state_->sample);
}

void detail::reduce_rows(std::uint32_t src_width, std::uint32_t src_height, const SourceRows& source_row, Image& out,
                         std::uint32_t y0, std::uint32_t y1) {
    y1 = std::min(y1, src_height);
    if (y0 >= y1 || out.empty()) return;
    if (out.width == src_width && out.height == src_height) {
        for (std::uint32_t y = y0; y < y1; ++y) std::memcpy(out.px(0, y), source_row(y), std::size_t(src_width) * 4);
        return;
    }
    const Plan plan = make_plan({src_width, src_height}, {out.width, out.height}, Sampling::Box);
    // Output rows are in source order, so the rows reading [y0, y1) form one run.
    std::uint32_t first = 0;
    while (first < out.height && plan.wy.taps[first].first + plan.wy.taps[first].count <= y0) ++first;
    std::uint32_t last = first;
    while (last < out.height && plan.wy.taps[last].first < y1) ++last;
    for_row_bands(last - first, std::size_t(last - first) * (out.width + std::size_t(src_width) * 4),
                  [&](std::uint32_t b0, std::uint32_t b1) {
                      RowScratch row;
                      resample_band(src_width, source_row, plan, first + b0, first + b1, out, row);
                  });
}

void detail::reduce_rows(const Image& src, Image& out, std::uint32_t y0, std::uint32_t y1) {
    reduce_rows(src.width, src.height, [&](std::uint32_t k) { return src.px(0, k); }, out, y0, y1);
}

Image resize_fit(const Image& src, std::uint32_t box_w, std::uint32_t box_h, Sampling sampling) {
    const Size s = fit_size(src.width, src.height, box_w, box_h);
    return resize(src, s.width, s.height, sampling);
}

Image resize_fill(const Image& src, std::uint32_t w, std::uint32_t h, Sampling sampling) {
    if (src.empty() || w == 0 || h == 0) return Image(w, h);
    const double s = std::max(double(w) / src.width, double(h) / src.height);
    const auto iw = std::max(w, std::uint32_t(std::round(src.width * s)));
    const auto ih = std::max(h, std::uint32_t(std::round(src.height * s)));
    return crop(resize(src, iw, ih, sampling), (iw - w) / 2, (ih - h) / 2, w, h);
}

Image reduce_to_fit(const Image& src, std::uint32_t max_side) {
    if (std::max(src.width, src.height) <= max_side) return src;
    const Size s = fit_size(src.width, src.height, max_side, max_side);
    return resize(src, s.width, s.height, Sampling::Box);
}

}  // namespace image
