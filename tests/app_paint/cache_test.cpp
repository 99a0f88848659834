// The texture cache's state machine with a hand-driven job runner and a counting uploader,
// the thumbnail cache, and GIF frame timing.
#include "app/canvas/organize.hpp"
#include "app/paint/anim.hpp"
#include "app/paint/textures.hpp"
#include "image/budget.hpp"
#include "image/codec.hpp"
#include "support/files.hpp"
#include "util/files.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include <unistd.h>

namespace {

using Files = std::vector<std::string>;
using app::Texture;
using app::TextureCache;

// Jobs wait here until the test runs them.
struct Jobs {
    std::vector<std::function<void()>> waiting;
    TextureCache::Run runner() {
        return [this](std::function<void()> job) { waiting.push_back(std::move(job)); };
    }
    void run_all() {
        auto now = std::move(waiting);
        waiting.clear();
        for (auto& j : now) j();
    }
};

// Decodes nothing: each file has a stored size (100 x 100 unless named in `stored`) and comes out
// fitted into the side asked for, with a sampling copy of at most 1024 for the plain picture.
struct Fixture {
    Jobs jobs;
    jobs::Channel<app::TextureResult> channel = jobs::make_channel<app::TextureResult>();
    std::vector<std::string> decoded;  // paths decoded, in order
    std::vector<bool> stopped;         // per decode, whether it was asked to stop
    std::vector<std::uint32_t> sides;  // the side each was decoded for
    std::map<std::string, image::Size> stored;
    app::CountingUploader gpu;
    float scale = 1.0f;     // framebuffer pixels per point
    std::size_t peak = 0;   // the most the cache held at the end of a frame
    TextureCache cache;

    explicit Fixture(std::size_t budget = TextureCache::default_budget, std::size_t parallel = 2)
        : cache(jobs.runner(), channel.receiver.sender(),
                [this](const std::filesystem::path& p, const filters::Filter& f, std::uint32_t side,
                       std::stop_token stop) -> util::Result<app::Decoded> {
                    const std::string name = p.filename().string();
                    decoded.push_back(name);
                    sides.push_back(side);
                    stopped.push_back(stop.stop_requested());
                    if (name == "missing.png") return util::error("No such file or directory");
                    const auto it = stored.find(name);
                    const image::Size full = it != stored.end() ? it->second : image::Size{100, 100};
                    const auto s = std::max(full.width, full.height) > side ? image::fit_size(full.width, full.height, side, side) : full;
                    app::Decoded d;
                    d.picture = image::Image(s.width, s.height);
                    const auto c = std::max(s.width, s.height) > 1024 ? image::fit_size(s.width, s.height, 1024, 1024) : s;
                    if (f == filters::Filter::none()) d.sample = image::Image(c.width, c.height);
                    return d;
                },
                budget, parallel) {
        cache.set_uploader(&gpu);
    }

    // One frame: the results that arrived, then the requests, then the queue and the budget.
    void frame(const std::vector<std::string>& files, const filters::Filter& f = filters::Filter::none(),
               float shown = 100.0f) {
        channel.receiver.drain([&](app::TextureResult r) { cache.take(std::move(r)); });
        cache.begin_frame(scale);
        for (const auto& file : files) cache.request(file, f, "/board", shown);
        cache.end_frame();
        peak = std::max(peak, cache.bytes());
    }
    // A frame with each picture at its own length on screen.
    void frame_at(const std::map<std::string, float>& shown) {
        channel.receiver.drain([&](app::TextureResult r) { cache.take(std::move(r)); });
        cache.begin_frame(scale);
        for (const auto& [file, length] : shown) cache.request(file, filters::Filter::none(), "/board", length);
        cache.end_frame();
        peak = std::max(peak, cache.bytes());
    }
    // Frames with their decodes run in between, until two frames in a row have nothing to decode
    // (what was asked for in the frame before still counts).
    template <class View>
    void settle(const View& view) {
        for (int i = 0, quiet = 0; i < 1000; ++i) {
            if constexpr (std::is_same_v<View, Files>)
                frame(view);
            else
                frame_at(view);
            quiet = jobs.waiting.empty() && cache.queued() == 0 ? quiet + 1 : 0;
            if (quiet == 2) return;
            jobs.run_all();
        }
        ADD_FAILURE() << "decodes never settled";
    }
    // What the cache holds by its own count agrees with what it has handed out.
    std::size_t held() const {
        std::size_t samples = 0;
        for (const auto& [file, img] : cache.samples) samples += img.pixels.size();
        EXPECT_EQ(cache.bytes(), gpu.bytes() + samples);
        return cache.bytes();
    }
    const Texture* get(const std::string& key) { return cache.find(key); }
};

TEST(TextureCache, LoadingThenReadyWithASampleForThePlainPicture) {
    Fixture fx;
    fx.frame({"a.png"});
    ASSERT_NE(fx.get("a.png"), nullptr);
    EXPECT_EQ(fx.get("a.png")->state, Texture::State::Loading);
    EXPECT_EQ(fx.jobs.waiting.size(), 1u);
    fx.jobs.run_all();
    fx.frame({"a.png"});
    EXPECT_TRUE(fx.get("a.png")->ready());
    EXPECT_EQ(fx.get("a.png")->width, 100u);
    EXPECT_EQ(fx.gpu.live(), 1u);
    EXPECT_TRUE(fx.cache.samples.contains("a.png"));
    // further requests start nothing
    fx.frame({"a.png"});
    EXPECT_TRUE(fx.jobs.waiting.empty());
    EXPECT_EQ(fx.decoded.size(), 1u);
}

TEST(TextureCache, ThreeFiltersThreeEntriesOnlyPlainKeepsASample) {
    Fixture fx(TextureCache::default_budget, 8);
    fx.frame({"a.png"});
    fx.frame({"a.png"}, filters::Filter::gray());
    fx.frame({"a.png"}, filters::Filter::study(board::Analysis::Values3));
    fx.jobs.run_all();
    fx.frame({});
    EXPECT_EQ(fx.cache.size(), 3u);
    EXPECT_TRUE(fx.get("a.png#gray") && fx.get("a.png#gray")->ready());
    EXPECT_EQ(fx.cache.samples.size(), 1u);
}

TEST(TextureCache, FailedEntryKeepsItsTextAndIsNotRetried) {
    Fixture fx;
    fx.frame({"missing.png"});
    fx.jobs.run_all();
    fx.frame({"missing.png"});
    ASSERT_TRUE(fx.get("missing.png")->failed());
    EXPECT_EQ(fx.get("missing.png")->error, "No such file or directory");
    fx.frame({"missing.png"});
    EXPECT_TRUE(fx.jobs.waiting.empty());
}

TEST(TextureCache, NamesThatLeaveTheImagesFolderAreRefused) {
    Fixture fx;
    for (const char* bad : {"../board.json", "a/b.png", ""}) {
        fx.frame({bad});
        ASSERT_NE(fx.get(bad), nullptr) << bad;
        EXPECT_TRUE(fx.get(bad)->failed()) << bad;
    }
    EXPECT_TRUE(fx.jobs.waiting.empty());
    EXPECT_TRUE(fx.decoded.empty());
}

TEST(TextureCache, DecodesAreBoundedMergedAndNewestFirst) {
    Fixture fx(TextureCache::default_budget, 2);
    fx.frame({"a.png", "a.png", "b.png", "c.png", "d.png"});
    EXPECT_EQ(fx.jobs.waiting.size(), 2u);  // two at a time, a twice is one decode
    EXPECT_EQ(fx.cache.queued(), 2u);
    // c and d scroll away, e comes into view: e goes first
    fx.jobs.run_all();
    fx.frame({"a.png", "b.png", "e.png"});
    fx.jobs.run_all();
    fx.frame({"a.png", "b.png", "e.png"});
    fx.jobs.run_all();
    fx.frame({"a.png", "b.png", "e.png"});
    ASSERT_GE(fx.decoded.size(), 3u);
    EXPECT_EQ(fx.decoded[2], "e.png");
    // what was not asked for again in two frames is forgotten, and asked for anew when it comes back
    EXPECT_EQ(fx.decoded.size(), 4u);
    EXPECT_EQ(fx.get("d.png"), nullptr);
    EXPECT_TRUE(fx.get("e.png")->ready());
}

// Small pictures share a job, so a board of many thumbnails does not wait a frame for each few;
// a large one keeps a job to itself, and every job frees its slot with its last result.
TEST(TextureCache, SmallPicturesShareAJobLargeOnesHaveTheirOwn) {
    const support::TempDir temp{"qm-cache-batch-"};
    const std::filesystem::path& board = temp.path();
    temp.subdir("images");
    std::vector<std::string> files = {"big.png"};
    ASSERT_TRUE(util::write_file_atomic(board / "images" / "big.png", std::string(300 << 10, 'x')).ok());
    for (int i = 0; i < 20; ++i) {
        files.push_back("small-" + std::to_string(i) + ".png");
        ASSERT_TRUE(util::write_file_atomic(board / "images" / files.back(), "tiny").ok());
    }
    Fixture fx(TextureCache::default_budget, 2);
    const auto frame = [&] {
        fx.channel.receiver.drain([&](app::TextureResult r) { fx.cache.take(std::move(r)); });
        fx.cache.begin_frame();
        for (const auto& f : files) fx.cache.request(f, filters::Filter::none(), board, 100.0f);
        fx.cache.end_frame();
    };
    frame();
    EXPECT_EQ(fx.jobs.waiting.size(), 2u);  // the big one alone, then sixteen small ones
    EXPECT_EQ(fx.cache.queued(), 4u);
    fx.jobs.run_all();
    EXPECT_EQ(fx.decoded.size(), 17u);
    frame();  // both slots free again: the last four go in one job
    EXPECT_EQ(fx.cache.running(), 1u);
    EXPECT_EQ(fx.cache.queued(), 0u);
    fx.jobs.run_all();
    frame();
    EXPECT_EQ(fx.cache.running(), 0u);
    for (const auto& f : files) EXPECT_TRUE(fx.get(f)->ready()) << f;
}

TEST(TextureCache, RequestsAfterThePainterStillCountAsOnScreen) {
    // the focus view asks after the board painter ended its frame
    Fixture fx(TextureCache::default_budget, 1);
    fx.frame({"busy.png"});  // takes the only decode slot
    for (int i = 0; i < 3; ++i) {
        fx.frame({});
        fx.cache.request("late.png", filters::Filter::none(), "/board", 100.0f);
    }
    EXPECT_NE(fx.get("late.png"), nullptr);
    fx.jobs.run_all();
    fx.frame({});
    fx.cache.request("late.png", filters::Filter::none(), "/board", 100.0f);
    EXPECT_EQ(fx.jobs.waiting.size(), 1u);  // its decode started as soon as the slot was free
}

TEST(TextureCache, BudgetDropsLeastRecentlySeenThenStepsDownWhatIsOnScreen) {
    // 1000 x 1000 pictures at level 256: 349,525 bytes with mipmaps and a 262,144-byte sample
    Fixture fx(1'300'000, 8);
    for (const char* f : {"a.png", "b.png", "c.png"}) fx.stored[f] = {1000, 1000};
    fx.settle(Files{"a.png", "b.png"});
    EXPECT_TRUE(fx.get("a.png")->ready());
    EXPECT_TRUE(fx.get("b.png")->ready());
    // a leaves the screen, c arrives: over budget, a goes
    fx.settle(Files{"b.png", "c.png"});
    EXPECT_EQ(fx.get("a.png"), nullptr);
    EXPECT_FALSE(fx.cache.samples.contains("a.png"));
    EXPECT_TRUE(fx.get("b.png")->ready());
    EXPECT_TRUE(fx.get("c.png")->ready());
    EXPECT_EQ(fx.gpu.live(), 2u);
    EXPECT_LE(fx.held(), 1'300'000u);
    // everything on screen at once: nothing is dropped, some of it is decoded smaller instead
    fx.settle(Files{"a.png", "b.png", "c.png"});
    EXPECT_TRUE(fx.get("a.png")->ready() && fx.get("b.png")->ready() && fx.get("c.png")->ready());
    EXPECT_LE(fx.held(), 1'300'000u);
    EXPECT_LE(fx.peak, 1'300'000u);
    EXPECT_EQ(fx.cache.level("a.png") + fx.cache.level("b.png") + fx.cache.level("c.png"), 128u + 128u + 256u);
    // and a picture that came back was decoded again
    EXPECT_EQ(std::count(fx.decoded.begin(), fx.decoded.end(), "a.png"), 2);
}

// Which of equal pictures steps down follows their names: the same in every run, whatever order
// they were asked for in and wherever the process happened to put them in memory.
TEST(TextureCache, EqualPicturesStepDownByNameWhateverOrderTheyCameIn) {
    std::optional<std::map<std::string, std::uint32_t>> first;
    for (const Files& order : {Files{"x.png", "y.png", "z.png"}, Files{"z.png", "y.png", "x.png"},
                               Files{"y.png", "z.png", "x.png"}, Files{"x.png", "z.png", "y.png"}}) {
        Fixture fx(1'300'000, 8);  // room for one at 256 and two at 128, as above
        for (const auto& f : order) fx.stored[f] = {1000, 1000};
        fx.settle(order);
        std::map<std::string, std::uint32_t> levels;
        for (const auto& f : order) levels[f] = fx.cache.level(f);
        EXPECT_EQ(levels["x.png"] + levels["y.png"] + levels["z.png"], 128u + 128u + 256u) << order[0] << " first";
        if (!first) first = levels;
        EXPECT_EQ(levels, *first) << order[0] << " first";
    }
}

TEST(TextureLevel, FollowsTheScreenWithRoomToZoom) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const struct {
        float pixels;
        std::uint32_t current, level;
    } cases[] = {
        {110, 0, 256}, {0, 0, 256}, {-5, 0, 256}, {nan, 0, 256}, {256, 0, 256}, {257, 0, 512},
        {1000, 0, 1024}, {3000, 0, 4096}, {20000, 0, 4096}, {inf, 0, 4096},
        // up as soon as the texture holds fewer pixels than the screen shows
        {257, 256, 512}, {1025, 1024, 2048}, {110, 64, 256},
        // down only when the level below still has a quarter to spare
        {1000, 2048, 2048}, {769, 2048, 2048}, {768, 2048, 1024}, {200, 512, 512}, {192, 512, 256},
        {110, 4096, 256}, {3000, 4096, 4096},
    };
    for (const auto& c : cases)
        EXPECT_EQ(app::texture_level(c.pixels, c.current), c.level) << c.pixels << " at " << c.current;
}

Files photos(Fixture& fx, int n) {
    Files files;
    for (int i = 0; i < n; ++i) {
        files.push_back("p" + std::to_string(i) + ".jpg");
        fx.stored[files.back()] = {4000, 3000};
    }
    return files;
}

// A board of large photos at fit: every card about 110 px wide gets a texture for that, never
// the 4096-px one with its mipmaps and a 1024-px sample (70 MB a photo).
TEST(TextureCache, AWholeBoardAtFitStaysWithinBudget) {
    Fixture fx(TextureCache::default_budget, 4);
    const Files files = photos(fx, 500);
    fx.settle(files);
    for (const auto& f : files) {
        ASSERT_TRUE(fx.get(f)->ready()) << f;
        EXPECT_EQ(fx.get(f)->width, 256u);
        EXPECT_EQ(fx.get(f)->height, 192u);
        EXPECT_EQ(fx.cache.samples.at(f).width, 256u);
    }
    EXPECT_EQ(fx.decoded.size(), 500u);
    EXPECT_EQ(*std::max_element(fx.sides.begin(), fx.sides.end()), 256u);
    EXPECT_EQ(fx.held(), 500u * (256 * 192 * 4 * 4 / 3 + 256 * 192 * 4));
    EXPECT_LE(fx.peak, TextureCache::default_budget);

    // on a screen of three pixels a point the same cards take 330 pixels
    Fixture hidpi(TextureCache::default_budget, 4);
    hidpi.scale = 3.0f;
    hidpi.settle(photos(hidpi, 10));
    EXPECT_EQ(hidpi.cache.level("p0.jpg"), 512u);
    EXPECT_EQ(hidpi.get("p0.jpg")->width, 512u);
}

// When even the smallest level of everything on screen does not fit, the cache still keeps to
// its budget, at every frame, with every picture shown.
TEST(TextureCache, OnScreenAloneOverBudgetStaysWithinIt) {
    const std::size_t budget = std::size_t(100) << 20;
    Fixture fx(budget, 4);
    const Files files = photos(fx, 500);
    fx.settle(files);
    for (const auto& f : files) {
        ASSERT_TRUE(fx.get(f)->ready()) << f;
        EXPECT_LE(fx.cache.level(f), 256u);
    }
    EXPECT_LE(fx.held(), budget);
    EXPECT_LE(fx.peak, budget);
    // and it has settled: more frames decode nothing
    const auto before = fx.decoded.size();
    for (int i = 0; i < 3; ++i) fx.frame(files);
    EXPECT_TRUE(fx.jobs.waiting.empty());
    EXPECT_EQ(fx.decoded.size(), before);
}

TEST(TextureCache, ZoomingInMovesOneCardUpAndZoomingOutStepsItDown) {
    Fixture fx;
    std::map<std::string, float> view;
    for (const auto& f : photos(fx, 20)) view[f] = 110.0f;
    fx.settle(view);
    EXPECT_EQ(fx.decoded.size(), 20u);
    view["p3.jpg"] = 1500.0f;
    fx.settle(view);
    EXPECT_EQ(fx.cache.level("p3.jpg"), 2048u);
    EXPECT_EQ(fx.get("p3.jpg")->width, 2048u);
    EXPECT_EQ(fx.cache.samples.at("p3.jpg").width, 1024u);
    EXPECT_EQ(fx.decoded.size(), 21u);  // that card alone
    EXPECT_EQ(fx.cache.level("p4.jpg"), 256u);
    // back out a little, within the step: nothing to decode
    view["p3.jpg"] = 900.0f;
    fx.settle(view);
    EXPECT_EQ(fx.cache.level("p3.jpg"), 2048u);
    EXPECT_EQ(fx.decoded.size(), 21u);
    // further out: one step down, and the sample follows
    view["p3.jpg"] = 700.0f;
    fx.settle(view);
    EXPECT_EQ(fx.cache.level("p3.jpg"), 1024u);
    EXPECT_EQ(fx.decoded.size(), 22u);
    view["p3.jpg"] = 110.0f;
    fx.settle(view);
    EXPECT_EQ(fx.cache.level("p3.jpg"), 256u);
    EXPECT_EQ(fx.cache.samples.at("p3.jpg").width, 256u);
    EXPECT_EQ(fx.gpu.live(), 20u);
}

TEST(TextureCache, OverBudgetTheLargestOnScreenStepsDownFirst) {
    Fixture fx(TextureCache::default_budget, 4);
    photos(fx, 3);
    const std::map<std::string, float> view{{"p0.jpg", 3000.0f}, {"p1.jpg", 1500.0f}, {"p2.jpg", 1500.0f}};
    fx.settle(view);
    EXPECT_EQ(fx.cache.level("p0.jpg"), 4096u);  // 70 MB with its mipmaps and sample
    EXPECT_EQ(fx.cache.level("p1.jpg"), 2048u);  // 20 MB
    const auto before = fx.decoded.size();
    fx.cache.set_budget(std::size_t(80) << 20);
    fx.settle(view);
    EXPECT_EQ(fx.cache.level("p0.jpg"), 2048u);
    EXPECT_EQ(fx.cache.level("p1.jpg"), 2048u);
    EXPECT_EQ(fx.cache.level("p2.jpg"), 2048u);
    EXPECT_EQ(fx.decoded.size(), before + 1);
    EXPECT_LE(fx.held(), std::size_t(80) << 20);
}

TEST(TextureCache, NoLargerDecodeStartsWhileOverBudget) {
    Fixture fx(TextureCache::default_budget, 4);
    photos(fx, 2);
    std::map<std::string, float> view{{"p0.jpg", 3000.0f}, {"p1.jpg", 110.0f}};
    fx.settle(view);
    const std::size_t budget = std::size_t(40) << 20;
    fx.cache.set_budget(budget);
    // p1 is zoomed in while p0 alone holds more than the budget: p0 steps down first
    view["p1.jpg"] = 1500.0f;
    fx.frame_at(view);
    ASSERT_EQ(fx.jobs.waiting.size(), 1u);
    fx.jobs.run_all();
    EXPECT_EQ(fx.decoded.back(), "p0.jpg");
    EXPECT_EQ(fx.sides.back(), 2048u);
    // once it has landed there is room, and p1 goes up
    fx.frame_at(view);
    ASSERT_EQ(fx.jobs.waiting.size(), 1u);
    fx.jobs.run_all();
    EXPECT_EQ(fx.decoded.back(), "p1.jpg");
    fx.settle(view);
    EXPECT_EQ(fx.cache.level("p0.jpg"), 2048u);
    EXPECT_EQ(fx.cache.level("p1.jpg"), 2048u);
    EXPECT_LE(fx.held(), budget);
}

TEST(TextureCache, TwoResultsInOneFrameAndLateResultsAfterClear) {
    Fixture fx(TextureCache::default_budget, 8);
    fx.frame({"a.png", "b.png"});
    fx.jobs.run_all();
    fx.frame({});
    EXPECT_TRUE(fx.get("a.png")->ready());
    EXPECT_TRUE(fx.get("b.png")->ready());
    fx.frame({"c.png"});
    fx.cache.clear();  // another board opened while c decodes
    EXPECT_EQ(fx.gpu.live(), 0u);
    EXPECT_TRUE(fx.cache.samples.empty());
    fx.jobs.run_all();
    fx.frame({});
    ASSERT_NE(fx.get("c.png"), nullptr);
    EXPECT_TRUE(fx.get("c.png")->ready());
}

TEST(TextureCache, ClosingAsksDecodesUnderWayToStop) {
    Fixture fx;
    fx.frame({"a.png"});
    fx.jobs.run_all();
    fx.frame({"b.png"});
    fx.cache.stop_decodes();
    fx.jobs.run_all();
    EXPECT_EQ(fx.decoded, (std::vector<std::string>{"a.png", "b.png"}));
    EXPECT_EQ(fx.stopped, (std::vector<bool>{false, true}));
}

TEST(TextureCache, AdjustedTexturesDroppedExceptTheOneShown) {
    Fixture fx(TextureCache::default_budget, 8);
    const auto adj1 = filters::Filter::adjusted(filters::Filter::None{}, {10, 0, 0});
    const auto adj2 = filters::Filter::adjusted(filters::Filter::None{}, {20, 0, 0});
    fx.frame({"a.png"}, adj1);
    fx.frame({"a.png"}, adj2);
    fx.frame({"a.png"});
    fx.jobs.run_all();
    fx.frame({});
    fx.cache.shown[1] = adj1.key("a.png");
    fx.cache.drop_adjusted("a.png");
    EXPECT_NE(fx.get(adj1.key("a.png")), nullptr);
    EXPECT_EQ(fx.get(adj2.key("a.png")), nullptr);
    EXPECT_NE(fx.get("a.png"), nullptr);
    EXPECT_EQ(fx.gpu.live(), 2u);
}

TEST(TextureDecode, SizesAndSamplingCopies) {
    const support::TempDir temp{"qm-paint-"};
    const std::filesystem::path& dir = temp.path();
    auto write = [&](const std::string& name, std::uint32_t w, std::uint32_t h) {
        image::Image img(w, h);
        auto png = image::encode_png(img);
        ASSERT_TRUE(png);
        ASSERT_TRUE(util::write_file_atomic(dir / name, std::string_view(reinterpret_cast<const char*>(png->data()), png->size())));
    };
    write("wide.png", 5000, 3000);
    write("plain.png", 2000, 1000);
    write("noext", 800, 600);
    write("small.png", 100, 50);
    const struct {
        const char* file;
        filters::Filter filter;
        std::uint32_t w, h;
        std::optional<std::pair<std::uint32_t, std::uint32_t>> sample;
    } cases[] = {
        {"wide.png", filters::Filter::none(), 4096, 2458, std::pair(1024u, 615u)},
        {"plain.png", filters::Filter::none(), 2000, 1000, std::pair(1024u, 512u)},
        {"noext", filters::Filter::none(), 800, 600, std::pair(800u, 600u)},  // content decides
        {"plain.png", filters::Filter::gray(), 2000, 1000, std::nullopt},
    };
    for (const auto& c : cases) {
        auto d = app::decode(dir / c.file, c.filter);
        ASSERT_TRUE(d) << c.file << ": " << d.error();
        EXPECT_EQ(d->picture.width, c.w) << c.file;
        EXPECT_EQ(d->picture.height, c.h) << c.file;
        ASSERT_EQ(d->sample.has_value(), c.sample.has_value()) << c.file;
        if (c.sample) {
            EXPECT_EQ(d->sample->width, c.sample->first);
            EXPECT_EQ(d->sample->height, c.sample->second);
        }
    }
    EXPECT_FALSE(app::decode(dir / "absent.png", filters::Filter::none()));
    {
        std::stop_source closing;
        closing.request_stop();
        auto stopped = app::decode(dir / "wide.png", filters::Filter::none(), image::kTextureSide, closing.get_token());
        ASSERT_FALSE(stopped);
        EXPECT_EQ(stopped.error(), image::kCancelled);
    }
    {
        // a decode waits while the budget of decoded pixels is taken by others, then goes on
        auto others = image::decode_budget().acquire(image::decode_budget().capacity() - 1000);
        util::Result<app::Decoded> late = util::error("not run");
        std::thread t([&] { late = app::decode(dir / "plain.png", filters::Filter::none()); });
        for (int i = 0; i < 2000 && image::decode_budget().waiting() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(image::decode_budget().waiting(), 1u);
        others.release();
        t.join();
        ASSERT_TRUE(late) << late.error();
        EXPECT_EQ(late->picture.width, 2000u);
    }
    // finder thumbnails go by the extension and fit 220 x 220, small ones enlarged
    auto t = app::decode_thumb(dir / "small.png");
    ASSERT_TRUE(t) << t.error();
    EXPECT_EQ(t->width, 220u);
    EXPECT_EQ(t->height, 110u);
    EXPECT_FALSE(app::decode_thumb(dir / "noext"));
}

// A picture file larger than any picture (a 2 GiB hole behind a PNG signature) is refused by its
// size by every reader of the frame's jobs, before any of it is read: a close never waits on it.
TEST(PictureReads, AFileLargerThanAnyPictureIsRefusedUnread) {
    const support::TempDir temp{"qm-paint-"};
    const std::filesystem::path images = temp.subdir("board/images");
    const std::string png_head = "\x89PNG\r\n\x1a\n";
    const std::uintmax_t huge = std::uintmax_t(2) << 30;
    support::write_sparse(images / "0123456789abcdef.png", huge, png_head);
    support::write_sparse(images / "0123456789abcdef.gif", huge, "GIF89a");
    const std::filesystem::path png = images / "0123456789abcdef.png";

    const struct {
        const char* reader;
        std::function<std::optional<std::string>()> error;  // none when it read a picture
    } cases[] = {
        {"texture decode", [&] { auto r = app::decode(png, filters::Filter::none()); return r ? std::nullopt : std::optional(r.error()); }},
        {"finder thumbnail", [&] { auto r = app::decode_thumb(png); return r ? std::nullopt : std::optional(r.error()); }},
        {"whole decode", [&] { auto r = image::decode_file(png); return r ? std::nullopt : std::optional(r.error()); }},
        {"sort measure", [&] { auto r = app::sorting::measure_file(png); return r ? std::nullopt : std::optional(r.error()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reader);
        const std::uint64_t before = support::bytes_read_so_far();
        EXPECT_EQ(c.error(), "it's too big");
        EXPECT_LT(support::bytes_read_so_far() - before, 1u << 20);
    }

    // the card says why; the GIF player keeps the card still
    Jobs jobs;
    auto ch = jobs::make_channel<app::TextureResult>();
    app::CountingUploader gpu;
    TextureCache cache(jobs.runner(), ch.receiver.sender());
    cache.set_uploader(&gpu);
    app::anim::Anims anims(jobs.runner(), app::Clock::now());
    cache.begin_frame();
    cache.request("0123456789abcdef.png", filters::Filter::none(), temp / "board", 100.0f);
    cache.end_frame();
    (void)anims.frame("0123456789abcdef.gif", images, app::Clock::now(), {});
    const std::uint64_t before = support::bytes_read_so_far();
    ASSERT_EQ(jobs.waiting.size(), 2u);
    jobs.run_all();
    EXPECT_LT(support::bytes_read_so_far() - before, 1u << 20);
    ch.receiver.drain([&](app::TextureResult r) { cache.take(std::move(r)); });
    const Texture* t = cache.find("0123456789abcdef.png");
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->failed());
    EXPECT_EQ(t->error, "it's too big");
    (void)anims.frame("0123456789abcdef.gif", images, app::Clock::now(), {});
    EXPECT_TRUE(std::holds_alternative<app::anim::Still>(*anims.find("0123456789abcdef.gif")));
}

// Closing asks every picture cache to stop: a read under way ends where it is, so the close
// never waits for a large picture to be read whole before its decode hears of it.
TEST(PictureReads, ClosingEndsTheReadsOfEveryCache) {
    const support::TempDir temp{"qm-paint-"};
    const std::filesystem::path images = temp.subdir("board/images");
    const std::uintmax_t big = std::uintmax_t(256) << 20;  // within what a picture may be
    support::write_sparse(images / "0123456789abcdef.png", big, "\x89PNG\r\n\x1a\n");
    support::write_sparse(images / "0123456789abcdef.gif", big, "GIF89a");

    Jobs jobs;
    auto textures = jobs::make_channel<app::TextureResult>();
    auto thumbs = jobs::make_channel<app::ThumbResult>();
    TextureCache cache(jobs.runner(), textures.receiver.sender());
    app::ThumbCache thumb_cache(jobs.runner(), thumbs.receiver.sender());
    app::anim::Anims anims(jobs.runner(), app::Clock::now());
    cache.begin_frame();
    cache.request("0123456789abcdef.png", filters::Filter::none(), temp / "board", 100.0f);
    cache.end_frame();
    (void)thumb_cache.thumb(images / "0123456789abcdef.png");
    (void)anims.frame("0123456789abcdef.gif", images, app::Clock::now(), {});
    ASSERT_EQ(jobs.waiting.size(), 3u);

    cache.stop_decodes();
    thumb_cache.stop_decodes();
    anims.stop_decodes();
    const std::uint64_t before = support::bytes_read_so_far();
    jobs.run_all();
    EXPECT_LT(support::bytes_read_so_far() - before, 1u << 20);
    int cancelled = 0;
    textures.receiver.drain([&](app::TextureResult r) { cancelled += !r.result && r.result.error() == image::kCancelled; });
    EXPECT_EQ(cancelled, 1);
    thumbs.receiver.drain([&](app::ThumbResult r) { thumb_cache.take(std::move(r)); });
    ASSERT_NE(thumb_cache.find(images / "0123456789abcdef.png"), nullptr);
    EXPECT_EQ(thumb_cache.find(images / "0123456789abcdef.png")->error, image::kCancelled);
}

TEST(ThumbCache, LoadingReadyAndFailed) {
    Jobs jobs;
    auto ch = jobs::make_channel<app::ThumbResult>();
    app::CountingUploader gpu;
    app::ThumbCache thumbs(jobs.runner(), ch.receiver.sender());
    thumbs.set_uploader(&gpu);
    EXPECT_FALSE(thumbs.thumb("/nowhere/a.png"));
    EXPECT_FALSE(thumbs.thumb("/nowhere/a.png"));
    EXPECT_EQ(jobs.waiting.size(), 1u);
    jobs.run_all();
    ch.receiver.drain([&](app::ThumbResult r) { thumbs.take(std::move(r)); });
    EXPECT_FALSE(thumbs.thumb("/nowhere/a.png"));
    EXPECT_TRUE(thumbs.find("/nowhere/a.png")->failed());
    thumbs.take(app::ThumbResult{"/x.png", image::Image(220, 100)});
    EXPECT_TRUE(thumbs.thumb("/x.png").has_value());
    EXPECT_EQ(gpu.live(), 1u);
}

TEST(GifTiming, FramePickAndRepaintDelay) {
    const float ends[] = {0.1f, 0.3f, 0.6f};
    const struct {
        float t;
        std::size_t frame;
        float next;
    } cases[] = {{0.0f, 0, 0.1f}, {0.65f, 0, 0.05f}, {0.59f, 2, 0.02f}, {0.2f, 1, 0.1f}, {-1.0f, 0, 0.1f}, {6.05f, 0, 0.05f}};
    for (const auto& c : cases) {
        const auto p = app::anim::pick(ends, c.t);
        EXPECT_EQ(p.frame, c.frame) << c.t;
        EXPECT_NEAR(p.next_in, c.next, 1e-4f) << c.t;
    }
    EXPECT_TRUE(app::anim::is_gif("a.GIF"));
    EXPECT_TRUE(app::anim::is_gif("x.gif"));
    EXPECT_FALSE(app::anim::is_gif("a.gifv"));
    EXPECT_FALSE(app::anim::is_gif("gif"));
}

TEST(GifFrames, BrokenOrMissingFilesStayStill) {
    EXPECT_FALSE(app::anim::decode_frames({}));
    const std::uint8_t junk[] = {'G', 'I', 'F', '8', '9', 'a', 1, 2, 3};
    EXPECT_FALSE(app::anim::decode_frames(junk));

    Jobs jobs;
    app::anim::Anims anims(jobs.runner(), app::Clock::now());
    std::vector<app::Millis> repaints;
    auto repaint = [&](app::Millis ms) { repaints.push_back(ms); };
    EXPECT_FALSE(anims.frame("still.png", "/nowhere", app::Clock::now(), repaint));
    EXPECT_TRUE(jobs.waiting.empty());  // not a GIF: nothing starts
    EXPECT_FALSE(anims.frame("a.gif", "/nowhere", app::Clock::now(), repaint));
    ASSERT_NE(anims.find("a.gif"), nullptr);
    EXPECT_TRUE(std::holds_alternative<app::anim::Decoding>(*anims.find("a.gif")));
    jobs.run_all();
    EXPECT_FALSE(anims.frame("a.gif", "/nowhere", app::Clock::now(), repaint));
    EXPECT_TRUE(std::holds_alternative<app::anim::Still>(*anims.find("a.gif")));
    EXPECT_TRUE(repaints.empty());
    EXPECT_FALSE(anims.frame("../x.gif", "/nowhere", app::Clock::now(), repaint));
    EXPECT_TRUE(jobs.waiting.empty());
}

}  // namespace

namespace {

TEST(TextureBleed, TransparentPixelsTakeTheNearestVisibleColour) {
    image::Image img(4, 1);
    const std::uint8_t red[4] = {200, 10, 20, 255};
    const std::uint8_t half[4] = {0, 0, 250, 128};
    std::copy_n(red, 4, img.px(0, 0));
    std::copy_n(half, 4, img.px(3, 0));
    app::bleed_transparent(img);
    EXPECT_EQ(img.px(1, 0)[0], 200);  // next to red
    EXPECT_EQ(img.px(1, 0)[3], 0);    // still invisible
    EXPECT_EQ(img.px(2, 0)[2], 250);  // next to the blue edge pixel
    EXPECT_EQ(img.px(3, 0)[3], 128);  // visible pixels untouched
    image::Image clear(3, 3);
    app::bleed_transparent(clear);  // nothing to fill from: unchanged
    EXPECT_EQ(clear, image::Image(3, 3));
}

}  // namespace
