// The GTK clipboard against another X client (xclip), in an X server of its own.
#include "platform/clipboard_gtk.hpp"

#include "image/codec.hpp"
#include "image/png_fast.hpp"
#include "support/child.hpp"
#include "support/xserver.hpp"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// GTK 3 keeps one byte it duplicates when a large selection ends crossing in pieces (INCR);
// the leak checker is told about that one, not about anything of ours. Its full call stack is
// needed to see that the allocation is GDK's.
extern "C" const char* __lsan_default_suppressions() { return "leak:libgdk-3.so\n"; }
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

using namespace std::chrono_literals;
using support::Child;
using support::XServer;

TEST(UriList, FileUrisBecomeDecodedPaths) {
    struct Case {
        std::vector<std::string> uris;
        std::string text;
    };
    const Case cases[] = {
        {{"file:///tmp/a%20b.png"}, "/tmp/a b.png"},
        {{"file:///tmp/caf%C3%A9.jpg", "file:///tmp/x.gif"}, "/tmp/café.jpg\n/tmp/x.gif"},
        {{"FILE:///tmp/up.png"}, "/tmp/up.png"},
        {{"https://example.com/a%20b", "file:///tmp/a.png"}, "https://example.com/a%20b\n/tmp/a.png"},
        {{"https://example.com/"}, ""},                       // no file: the plain text is used
        {{"file:///tmp/two%0Alines.png", "file:///tmp/ok.png"}, "/tmp/ok.png"},  // a line break in a name
        {{}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::uri_list_paths(c.uris), c.text) << testing::PrintToString(c.uris);
}

class ClipboardTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (const char* d = std::getenv("DISPLAY")) old_display = d;
        x = std::make_unique<XServer>(XServer::own);
        if (!x->name.empty()) setenv("DISPLAY", x->name.c_str(), 1);
        setenv("GSETTINGS_BACKEND", "memory", 1);
        setenv("LC_ALL", "C.UTF-8", 1);  // GTK must not make the process take this on
        clip = platform::gtk_clipboard();
    }
    static void TearDownTestSuite() {
        clip.reset();
        x.reset();
        // later tests look for an X server of their own when there is none
        if (old_display)
            setenv("DISPLAY", old_display->c_str(), 1);
        else
            unsetenv("DISPLAY");
        unsetenv("LC_ALL");
    }
    void SetUp() override { ASSERT_TRUE(clip) << "GTK could not reach the X server"; }

    // Starts xclip offering `data` as `target`; it serves until killed.
    static std::unique_ptr<Child> offer(const std::string& target, const std::string& data) {
        return std::make_unique<Child>(std::vector<std::string>{"xclip", "-quiet", "-selection", "clipboard", "-t", target, "-i"},
                                       support::ChildIo{.err = "/dev/null", .input = data});
    }
    // Reads the clipboard through xclip while GTK serves it.
    static std::string read_with_xclip(const std::string& target) {
        Child c({"xclip", "-selection", "clipboard", "-t", target, "-o"},
                {.err = "/dev/null", .capture_output = true, .input = ""});
        EXPECT_TRUE(c.wait(10s, [] { platform::pump_gtk(); }).has_value());
        return c.output();
    }
    // Asks with `ask` and runs GTK, as the window loop does, until the answer comes (none when it
    // does not come after many runs).
    template <class T, class Ask>
    static std::optional<T> answer_to(Ask ask) {
        auto got = std::make_shared<std::optional<T>>();
        ask([got](T answer) { *got = std::move(answer); });
        for (int i = 0; i < 30000 && !*got; ++i) {
            platform::pump_gtk();
            if (!*got) std::this_thread::sleep_for(1ms);
        }
        return *got;
    }
    static app::ClipboardOffer offer_now() {
        return answer_to<app::ClipboardOffer>([](auto done) { clip->request_offer(std::move(done)); })
            .value_or(app::ClipboardOffer{});
    }
    static std::optional<app::ClipboardPicture> picture_now(const app::ClipboardOffer& offer) {
        return answer_to<std::optional<app::ClipboardPicture>>(
                   [&](auto done) { clip->request_picture(offer, std::move(done)); })
            .value_or(std::nullopt);
    }
    static std::optional<std::string> text_now() {
        const app::ClipboardOffer offer = offer_now();
        return answer_to<std::optional<std::string>>([&](auto done) { clip->request_text(offer, std::move(done)); })
            .value_or(std::nullopt);
    }
    template <class F>
    static auto until(F f) {
        for (int i = 0; i < 200; ++i) {
            if (auto v = f()) return v;
            std::this_thread::sleep_for(20ms);
        }
        return f();
    }

    static inline std::optional<std::string> old_display;
    static inline std::unique_ptr<XServer> x;
    static inline std::unique_ptr<app::Clipboard> clip;
};

TEST_F(ClipboardTest, TheProcessKeepsTheCLocale) {
    // numbers in board files are written and read in the C locale
    EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C");
}

TEST_F(ClipboardTest, WrittenTextAndPicturesReachOtherPrograms) {
    ASSERT_TRUE(clip->set_text("héllo · world"));
    EXPECT_EQ(read_with_xclip("UTF8_STRING"), "héllo · world");
    EXPECT_TRUE(platform::clipboard_serving());

    image::Image pic(3, 2);
    for (std::size_t k = 0; k < pic.pixels.size(); ++k) pic.pixels[k] = std::uint8_t(40 * k + 3);
    for (std::uint32_t y = 0; y < 2; ++y)
        for (std::uint32_t xx = 0; xx < 3; ++xx) pic.px(xx, y)[3] = 255;  // opaque: no premultiplying anywhere
    const auto decoded = [](const std::string& bytes) {
        return image::decode({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    };
    // without PNG bytes made beforehand, GTK encodes the rows when asked
    ASSERT_TRUE(clip->set_picture(pic, {}));
    auto back = decoded(read_with_xclip("image/png"));
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, pic);

    // with them, PNG is those very bytes, and the other formats still come from the rows
    const auto png = image::encode_png(pic);
    ASSERT_TRUE(png);
    ASSERT_TRUE(clip->set_picture(pic, *png));
    EXPECT_EQ(read_with_xclip("image/png"), std::string(png->begin(), png->end()));
    auto bmp = decoded(read_with_xclip("image/bmp"));
    ASSERT_TRUE(bmp) << bmp.error();
    EXPECT_EQ(*bmp, pic);
}

TEST_F(ClipboardTest, TextFileListsAndPicturesFromOtherPrograms) {
    {
        auto server = offer("UTF8_STRING", "https://example.com/x");
        EXPECT_EQ(until([] { return text_now(); }), "https://example.com/x");
        EXPECT_FALSE(offer_now().picture);
    }
    {
        auto server = offer("text/uri-list", "file:///tmp/a%20b.png\r\nfile:///tmp/c.png\r\n");
        EXPECT_EQ(until([] { return text_now(); }), "/tmp/a b.png\n/tmp/c.png");
    }
    {
        image::Image pic(4, 3);
        for (std::size_t k = 0; k < pic.pixels.size(); ++k) pic.pixels[k] = std::uint8_t(17 * k);
        for (std::uint32_t y = 0; y < 3; ++y)
            for (std::uint32_t xx = 0; xx < 4; ++xx) pic.px(xx, y)[3] = 255;
        auto png = image::encode_png(pic);
        ASSERT_TRUE(png);
        auto server = offer("image/png", std::string(png->begin(), png->end()));
        ASSERT_TRUE(until([] { return offer_now().picture ? std::optional<bool>(true) : std::nullopt; }));
        const app::ClipboardOffer offered = offer_now();
        EXPECT_EQ(offered.picture_type, "image/png");
        EXPECT_FALSE(offered.text);
        const auto got = picture_now(offered);
        ASSERT_TRUE(got);
        EXPECT_TRUE(got->file == *png);
    }
}

// A 24 MP picture pasted from another program: asking returns at once, the PNG crosses while
// GTK runs (as the window loop runs it), and its bytes arrive exactly as offered, not decoded.
TEST_F(ClipboardTest, ABigPictureArrivesAsItsPngBytesWithoutWaiting) {
    image::Image pic(6000, 4000);
    std::uint32_t seed = 1;
    for (std::uint32_t y = 0; y < pic.height; ++y)
        for (std::uint32_t xx = 0; xx < pic.width; ++xx) {
            seed = seed * 1664525u + 1013904223u;
            auto* p = pic.px(xx, y);
            p[0] = std::uint8_t(xx / 24 + (seed >> 29));
            p[1] = std::uint8_t(y / 16 + (seed >> 26 & 7));
            p[2] = std::uint8_t((xx ^ y) >> 4);
            p[3] = 255;
        }
    auto png = image::encode_png_fast(pic);
    ASSERT_TRUE(png);
    auto server = offer("image/png", std::string(png->begin(), png->end()));
    ASSERT_TRUE(until([] { return offer_now().picture ? std::optional<bool>(true) : std::nullopt; }));

    std::optional<std::optional<app::ClipboardPicture>> got;
    clip->request_picture(offer_now(), [&](std::optional<app::ClipboardPicture> p) { got = std::move(p); });
    EXPECT_FALSE(got);  // nothing has crossed yet
    EXPECT_TRUE(platform::clipboard_receiving());
    for (int i = 0; i < 30000 && !got; ++i) {
        platform::pump_gtk();
        if (!got) std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(got);
    ASSERT_TRUE(*got);
    EXPECT_FALSE((*got)->rows);
    EXPECT_TRUE((*got)->file == *png);
    EXPECT_FALSE(platform::clipboard_receiving());
}

// A program holding the clipboard on an X connection of its own that says which formats it
// offers and never sends any of them, counting the questions it is asked.
class OfferingOwner {
public:
    OfferingOwner(const std::string& display, const std::vector<std::string>& types)
        : d_(XOpenDisplay(display.c_str())) {
        if (!d_) return;
        window_ = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 0, 0, 1, 1, 0, 0, 0);
        clipboard_ = XInternAtom(d_, "CLIPBOARD", False);
        targets_ = XInternAtom(d_, "TARGETS", False);
        offered_.push_back(targets_);
        for (const auto& t : types) offered_.push_back(XInternAtom(d_, t.c_str(), False));
        XSetSelectionOwner(d_, clipboard_, window_, CurrentTime);
        XSync(d_, False);
    }
    ~OfferingOwner() {
        if (d_) XCloseDisplay(d_);
    }
    OfferingOwner(const OfferingOwner&) = delete;
    OfferingOwner& operator=(const OfferingOwner&) = delete;

    bool owns() const { return d_ && XGetSelectionOwner(d_, clipboard_) == window_; }
    // Takes the questions waiting now: TARGETS is answered, every other one is left unanswered.
    void serve() {
        while (XPending(d_) > 0) {
            XEvent e;
            XNextEvent(d_, &e);
            if (e.type != SelectionRequest) continue;
            const XSelectionRequestEvent& r = e.xselectionrequest;
            char* name = XGetAtomName(d_, r.target);
            ++asked_[name ? name : ""];
            if (name) XFree(name);
            if (r.target != targets_) continue;
            XChangeProperty(d_, r.requestor, r.property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(offered_.data()), int(offered_.size()));
            XEvent reply{};
            reply.xselection = {SelectionNotify, 0, True, d_, r.requestor, r.selection, r.target, r.property, r.time};
            XSendEvent(d_, r.requestor, False, NoEventMask, &reply);
            XFlush(d_);
        }
    }
    int asked(const std::string& type) const {
        const auto it = asked_.find(type);
        return it == asked_.end() ? 0 : it->second;
    }

private:
    Display* d_;
    Window window_ = 0;
    Atom clipboard_ = 0, targets_ = 0;
    std::vector<Atom> offered_;
    std::map<std::string, int> asked_;
};

// A program that says it offers a PNG and text and never sends either: the picture is asked for
// in the offered format and the text beside it, without asking again what is offered; neither
// call waits, and GTK runs on without the answers (the paste gives up on them by itself). After
// the tests that need GTK idle: it waits for these answers for 30 s.
TEST_F(ClipboardTest, AnOwnerThatOffersAndNeverSendsIsAskedWhatItOffersOnce) {
    const std::string text = "text/plain;charset=utf-8";  // the text format GTK asks for first
    OfferingOwner owner(x->name, {"image/png", text});
    ASSERT_TRUE(owner.owns());
    const auto run_gtk_until = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 10000 && !done(); ++i) {
            platform::pump_gtk();
            owner.serve();
            if (!done()) std::this_thread::sleep_for(1ms);
        }
    };
    std::optional<app::ClipboardOffer> offered;
    clip->request_offer([&](app::ClipboardOffer o) { offered = std::move(o); });
    run_gtk_until([&] { return offered.has_value(); });
    ASSERT_TRUE(offered);
    EXPECT_TRUE(offered->picture);
    EXPECT_EQ(offered->picture_type, "image/png");
    EXPECT_TRUE(offered->text);

    auto answers = std::make_shared<int>(0);
    clip->request_picture(*offered, [answers](std::optional<app::ClipboardPicture>) { ++*answers; });
    clip->request_text(*offered, [answers](std::optional<std::string>) { ++*answers; });
    run_gtk_until([&] { return owner.asked("image/png") > 0 && owner.asked(text) > 0; });
    EXPECT_EQ(owner.asked("TARGETS"), 1);
    EXPECT_EQ(owner.asked("image/png"), 1);
    EXPECT_EQ(owner.asked(text), 1);
    EXPECT_EQ(*answers, 0);
    EXPECT_TRUE(platform::clipboard_receiving());  // the loop keeps running GTK for the answers
}

// A program that takes the clipboard and never answers (an X client that never reads its
// events): asking returns at once, and GTK runs on without an answer, as the window's frames do
// (the paste gives up on it by itself). Last of the suite: GTK waits for that answer for 30 s.
TEST_F(ClipboardTest, AnOwnerThatNeverAnswersHoldsNothingUp) {
    Display* silent = XOpenDisplay(x->name.c_str());
    ASSERT_NE(silent, nullptr);
    const Window owner = XCreateSimpleWindow(silent, DefaultRootWindow(silent), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(silent, "CLIPBOARD", False);
    XSetSelectionOwner(silent, clipboard, owner, CurrentTime);
    XSync(silent, False);
    ASSERT_EQ(XGetSelectionOwner(silent, clipboard), owner);

    auto offered = std::make_shared<std::optional<app::ClipboardOffer>>();
    auto picture = std::make_shared<bool>(false);
    clip->request_offer([offered](app::ClipboardOffer o) { *offered = std::move(o); });
    clip->request_picture({.picture = true, .picture_type = "image/png"},
                          [picture](std::optional<app::ClipboardPicture>) { *picture = true; });
    for (int i = 0; i < 100; ++i) platform::pump_gtk();
    EXPECT_FALSE(*offered);
    EXPECT_FALSE(*picture);
    EXPECT_TRUE(platform::clipboard_receiving());  // the loop keeps running GTK for the answers
    XCloseDisplay(silent);
}
