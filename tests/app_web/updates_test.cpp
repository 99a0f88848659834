// The update check's loop step, its status and toasts, and the banner's content and buttons.
#include "web_fixture.hpp"

#include "app/core/ui.hpp"
#include "app_overlays/fake_ui.hpp"
#include "i18n/i18n.hpp"

#include <atomic>
#include <deque>

namespace {

using namespace webtest;

// Sets only the version and the notes. The page and the Catalan notes keep their defaults, and the
// banner tests fill them in where they matter.
update::Latest manifest(std::string version, std::vector<std::string> notes = {}) {
    update::Latest m;
    m.version = std::move(version);
    m.notes = std::move(notes);
    return m;
}

class Updates : public WebTest {
protected:
    // The check answers with `answer`, counting how often it was asked.
    void answer_with(util::Result<update::Latest> answer) {
        // The answer is copied into the function, so calling answer_with again replaces it for
        // later checks. The function also uses the fixture's counter, so a test that starts a
        // check should wait for settled() before it ends.
        web_access().check = [this, answer] {
            ++asked;
            // Keeps the check running for a moment, so that a second request can arrive while the
            // first is still out.
            std::this_thread::sleep_for(20ms);
            return answer;
        };
    }
    // True at once when no check is running, so it says something only after a check has been
    // started.
    bool settled() { return run_until([&] { return !updates().checking; }); }

    // Atomic because the check adds to it on a background thread while the test reads it.
    std::atomic<int> asked{0};
};

TEST_F(Updates, AutomaticCheckOnTheFirstFrameOnlyAndWithoutToast) {
    app.reset();  // opened again with the setting on and the check's answer ready
    // The setting and the answer have to be in place before the first frame, which is the one that
    // starts the automatic check. answer_with follows use_test_network so that its check is the
    // one left in place.
    before_first_frame = [this] {
        use_test_network();
        settings().check_updates = true;
        answer_with(manifest("0.5.0"));
    };
    open();
    EXPECT_TRUE(updates().checking);
    ASSERT_TRUE(opening.repaint_after);
    // While a check is out the loop must wake again by itself, or the answer would wait for the
    // next input.
    EXPECT_LE(*opening.repaint_after, 200ms);
    ASSERT_TRUE(settled());
    for (int i = 0; i < 5; ++i) frame(clock += 10ms);
    EXPECT_EQ(asked, 1);
    // The answer names the running version, 0.5.0, which counts as up to date and not as an
    // update.
    EXPECT_EQ(updates().status, "You're up to date (0.5.0)");
    EXPECT_EQ(toast(), "");
}

TEST_F(Updates, NoAutomaticCheckWhenTheSettingIsOff) {
    // The answer would be a newer version, so a check started by mistake would show in the status
    // as well as in the count.
    answer_with(manifest("9.0"));
    for (int i = 0; i < 5; ++i) frame(clock += 10ms);
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(updates().status);
}

TEST_F(Updates, ManualCheckTwiceQuicklyStartsOneCheckAndGivesOneToast) {
    answer_with(manifest("0.5.0"));
    frame(clock += 10ms);
    app->check_for_updates(true);
    EXPECT_EQ(updates().status, "Checking…");
    // This arrives while the first check is still sleeping, so it is dropped and not queued: one
    // call to the check and one toast for both requests.
    app->check_for_updates(true);
    ASSERT_TRUE(settled());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(toast(), "Quillmere 0.5.0 is the latest version");
}

TEST_F(Updates, FailuresSetTheStatusAndToastOnlyWhenAsked) {
    // The same failure answers both checks below. The argument to check_for_updates says whether
    // the user asked, and only then does the failure reach a toast.
    answer_with(util::error("the site answered 500"));
    frame(clock += 10ms);
    app->check_for_updates(false);
    ASSERT_TRUE(settled());
    EXPECT_EQ(updates().status, "Couldn't check: the site answered 500");
    EXPECT_EQ(toast(), "");
    app->check_for_updates(true);
    ASSERT_TRUE(settled());
    EXPECT_EQ(toast(), "Couldn't check for updates: the site answered 500");
}

TEST_F(Updates, NewerVersionIsKeptAndOnlyAManualCheckBringsADismissedBannerBack) {
    answer_with(manifest("0.6.0"));
    frame(clock += 10ms);
    app->check_for_updates(false);
    ASSERT_TRUE(settled());
    ASSERT_TRUE(updates().latest);
    EXPECT_EQ(updates().latest->version, "0.6.0");
    EXPECT_EQ(updates().status, "Version 0.6.0 is available");
    updates().dismissed = true;
    // Finding 0.6.0 again without being asked must not undo the user's choice to hide the banner.
    app->check_for_updates(false);
    ASSERT_TRUE(settled());
    EXPECT_TRUE(updates().dismissed);
    app->check_for_updates(true);
    ASSERT_TRUE(settled());
    EXPECT_FALSE(updates().dismissed);
    // A manual check that finds a newer version brings the banner back and needs no toast.
    EXPECT_EQ(toast(), "");

    answer_with(manifest("0.5.0"));  // an older answer later leaves the newer manifest in place
    app->check_for_updates(false);
    ASSERT_TRUE(settled());
    EXPECT_EQ(updates().latest->version, "0.6.0");
}

TEST_F(Updates, RealCheckAgainstTheAddressInTheEnvironment) {
    // The manifest is a JSON array here: the version comes first, then the list of notes.
    server.route("/latest.json", Reply{200, {}, R"(["0.7.0", ["Faster"]])"});
    const char* old = std::getenv("QUILLMERE_UPDATE_URL");
    // Copied into a string because the pointer from getenv may no longer be valid once setenv
    // changes the variable.
    const std::string saved = old ? old : "";
    ::setenv("QUILLMERE_UPDATE_URL", server.url("/latest.json").c_str(), 1);
    web_access().check = [] { return update::check(); };
    frame(clock += 10ms);
    app->check_for_updates(true);
    ASSERT_TRUE(settled());
    // A variable that was not set is removed again, since an empty value is not the same as none.
    if (old) ::setenv("QUILLMERE_UPDATE_URL", saved.c_str(), 1); else ::unsetenv("QUILLMERE_UPDATE_URL");
    ASSERT_TRUE(updates().latest);
    EXPECT_EQ(updates().latest->notes, std::vector<std::string>{"Faster"});
}

// A Ui that records the banners asked for and clicks the scripted buttons.
class BannerUi : public overlay_test::FakeUi {
public:
    std::vector<app::Banner> shown;
    // One entry is used for each banner drawn: a button's index, or nullopt for a frame without a
    // click. An empty queue also means no click.
    std::deque<std::optional<std::size_t>> clicks;

    std::optional<std::size_t> banner(const app::Banner& b) override {
        shown.push_back(b);
        if (clicks.empty()) return std::nullopt;
        auto c = clicks.front();
        clicks.pop_front();
        return c;
    }
};

TEST(BannerNotes, ChosenByLanguageAtMostThree) {
    // Five notes against a limit of three: a, b and c are kept, in order.
    update::Latest m = manifest("1", {"a", "b", "c", "d", "e"});
    m.notes_ca = {"ca"};
    EXPECT_EQ(app::updates::banner_notes(m, 0), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(app::updates::banner_notes(m, 1), (std::vector<std::string>{"a", "b", "c"}));  // no Spanish lines
    // The one Catalan line replaces the general notes; it is not topped up from them to reach
    // three.
    EXPECT_EQ(app::updates::banner_notes(m, 2), std::vector<std::string>{"ca"});
    EXPECT_TRUE(app::updates::banner_notes(manifest("1"), 1).empty());
}

TEST(BannerPages, DownloadPrefersTheManifestsPage) {
    // With no page in the manifest, Download falls back to the built-in address. Later opens
    // nothing, so it has no page at all.
    update::Latest m = manifest("1");
    using B = app::updates::BannerButton;
    EXPECT_EQ(app::updates::banner_page(m, B::Download), "https://download.quillmere.invalid/quillmere/#install");
    EXPECT_EQ(app::updates::banner_page(m, B::WhatsNew), "https://download.quillmere.invalid/quillmere/#release");
    EXPECT_EQ(app::updates::banner_page(m, B::Later), std::nullopt);
    m.page = "https://example.invalid/get";
    EXPECT_EQ(app::updates::banner_page(m, B::Download), "https://example.invalid/get");
}

class Banner : public Updates {
protected:
    // The base sets up the application first; then its Ui is replaced and a newer version is put
    // in directly, so the banner shows without any check.
    void SetUp() override {
        Updates::SetUp();
        ui = &widgets;
        updates().latest = manifest("0.6.0", {"One", "Two"});
    }
    BannerUi widgets;
};

TEST_F(Banner, ShowsVersionNotesAndButtons) {
    frame(clock += 10ms);
    ASSERT_EQ(widgets.shown.size(), 1u);
    const auto& b = widgets.shown[0];
    EXPECT_EQ(b.id, "quillmere-update");
    EXPECT_EQ(b.title, "Quillmere 0.6.0 is available");
    EXPECT_EQ(b.aside, "(you have 0.5.0)");
    EXPECT_EQ(b.lines, (std::vector<std::string>{"• One", "• Two"}));
    // The order matters as well as the labels, because a click comes back as an index into this
    // list: 0 Download, 1 What's new, 2 Later.
    ASSERT_EQ(b.buttons.size(), 3u);
    EXPECT_EQ(b.buttons[0].label, "Download");
    EXPECT_TRUE(b.buttons[0].bold);
    EXPECT_EQ(b.buttons[0].hover, "Opens the download page");
    EXPECT_EQ(b.buttons[1].label, "What's new");
    EXPECT_EQ(b.buttons[2].label, "Later");
}

TEST_F(Banner, ButtonsOpenPagesOrHideIt) {
    updates().latest->page = "https://example.invalid/get";
    // One click for each of the next three frames. The fourth frame has none left and must not
    // draw the banner.
    widgets.clicks = {0, 1, 2};
    auto fx = frame(clock += 10ms);
    EXPECT_EQ(fx.open_urls, std::vector<std::string>{"https://example.invalid/get"});
    fx = frame(clock += 10ms);
    EXPECT_EQ(fx.open_urls, std::vector<std::string>{"https://download.quillmere.invalid/quillmere/#release"});
    EXPECT_FALSE(updates().dismissed);  // opening a page does not hide it
    frame(clock += 10ms);
    EXPECT_TRUE(updates().dismissed);
    frame(clock += 10ms);
    EXPECT_EQ(widgets.shown.size(), 3u);  // not drawn once put off
}

TEST_F(Banner, NotShownWithoutANewerVersion) {
    // The banner has not been dismissed here, so the missing version alone must keep it away.
    updates().latest.reset();
    frame(clock += 10ms);
    EXPECT_TRUE(widgets.shown.empty());
}

}  // namespace
