// The link prompt: what a text becomes (with a temporary folder of real files), where the
// prompt sits, and the prompt over the canvas frame by frame: opened by a Command-click, typed
// into, added, refused, cancelled and escaped.
#include "app/overlays/link_prompt.hpp"
#include "app_interaction/script.hpp"
#include "app_windows/windows_fixture.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace interaction;
namespace lp = app::link_prompt;

// ---- what Add makes of a text ----

struct Expect {
    // The first four outcomes of lp::decide, matched by check against the variant it returns.
    // Nothing and Refused are kept apart because an empty field closes the prompt, while a refused
    // text keeps it open.
    enum Kind { Nothing, File, Link, Refused } kind;
    std::string value;  // the path (relative to the folder, "~" for home) or the URL
};

class PromptDecision : public ::testing::Test {
protected:
    // The home folder lies inside the temporary one, so the "~" rows never depend on the real home
    // of whoever runs the tests. The working folder is saved because one test changes it for the
    // whole process.
    void SetUp() override {
        home = dir / "home";
        write(dir / "shot one.png", "x");
        write(dir / "notes" / "a.txt", "x");
        write(home / "pic.png", "x");
        write(dir / "work" / "plain" / "x.txt", "x");
        cwd = fs::current_path();
    }
    // Runs before the fixture's members are destroyed, so the process has left the temporary
    // folder by the time temp goes away.
    void TearDown() override {
        fs::current_path(cwd);
    }
    static void write(const fs::path& p, const std::string& text) { apptest::write(p, text); }
    // Decides the text against the fixture's current home, which a test may clear first. A failed
    // ASSERT returns from this helper alone, so the remaining rows of a table still run.
    void check(const std::string& text, const Expect& e) {
        const auto got = lp::decide(text, home);
        switch (e.kind) {
            case Expect::Nothing: EXPECT_TRUE(std::holds_alternative<lp::Nothing>(got)) << text; break;
            case Expect::Refused: EXPECT_TRUE(std::holds_alternative<lp::Refused>(got)) << text; break;
            case Expect::Link: {
                const auto* link = std::get_if<lp::LinkCard>(&got);
                ASSERT_TRUE(link) << text;
                EXPECT_EQ(link->url, e.value) << text;
                break;
            }
            case Expect::File: {
                const auto* file = std::get_if<lp::FileCard>(&got);
                ASSERT_TRUE(file) << text;
                // "~" stands for home itself and "~/pic.png" drops its first two characters to
                // give home / "pic.png". Other values are joined to the temporary folder, so
                // "notes" means dir / "notes".
                const path want = e.value == "~"            ? home
                                  : e.value.starts_with("~/") ? home / e.value.substr(2)
                                                              : dir / e.value;
                EXPECT_EQ(file->path, want) << text;
                break;
            }
        }
    }
    using path = std::filesystem::path;
    // Must stay declared before dir, which is initialised from it: members are initialised in the
    // order they are declared.
    const support::TempDir temp{"qm-link-prompt-"};
    const path dir = temp.path();
    path home, cwd;
};

TEST_F(PromptDecision, TextBecomesFileCardLinkCardOrNothing) {
    // An absolute path, so the file rows built from it do not depend on the working folder.
    const std::string d = dir.string();
    const std::pair<std::string, Expect> rows[] = {
        {"", {Expect::Nothing}},
        {"  \t ", {Expect::Nothing}},
        // existing files and folders, as typed, quoted by a file manager, or as file URLs
        {d + "/shot one.png", {Expect::File, "shot one.png"}},
        {"  \"" + d + "/shot one.png\"  ", {Expect::File, "shot one.png"}},
        {"\"\"" + d + "/notes\"", {Expect::File, "notes"}},
        {"file://" + d + "/shot%20one.png", {Expect::File, "shot one.png"}},
        {"FILE://localhost" + d + "/notes", {Expect::File, "notes"}},
        {"~/pic.png", {Expect::File, "~/pic.png"}},
        {"~", {Expect::File, "~"}},
        // web addresses
        {"example.com", {Expect::Link, "https://example.com"}},
        {" http://example.org/a?b=1 ", {Expect::Link, "http://example.org/a?b=1"}},
        {"HTTPS://Example.com/Page", {Expect::Link, "HTTPS://Example.com/Page"}},
        // neither
        {"hello world", {Expect::Refused}},
        {d + "/missing.png", {Expect::Refused}},
        {"~/missing.png", {Expect::Refused}},
        {"~other/pic.png", {Expect::Refused}},
        {"file://elsewhere" + d + "/notes", {Expect::Refused}},
        {"file://" + d + "/shot%2", {Expect::Refused}},
        {"file://" + d + "/notes%00", {Expect::Refused}},
        {"ftp://example.com/file", {Expect::Refused}},
        {"javascript:alert(1)", {Expect::Refused}},
    };
    for (const auto& [text, e] : rows) check(text, e);
}

TEST_F(PromptDecision, RelativePathsAreNeverTakenFromTheWorkingFolder) {
    // Moves to where "plain" and "plain/x.txt" really exist. The ASSERT below proves it, so the
    // refusals come from the paths being relative and not from missing files.
    fs::current_path(dir / "work");
    ASSERT_TRUE(fs::exists("plain"));
    check("plain", {Expect::Refused});
    check("plain/x.txt", {Expect::Refused});
    check("./plain", {Expect::Refused});
    check("\"plain\"", {Expect::Refused});
}

TEST_F(PromptDecision, TildeNeedsAHome) {
    // With no home known, the same two texts that the table above accepts as files have nothing to
    // expand to and are refused.
    home.clear();
    check("~/pic.png", {Expect::Refused});
    check("~", {Expect::Refused});
}

TEST(PromptPlace, StaysInsideTheCanvas) {
    const app::Rect canvas{0, 30, 1280, 800};
    const board::Vec2 size{330, 130};
    EXPECT_EQ(lp::place({100, 200}, size, canvas), (Vec2{100, 200}));
    // Pushed back by the prompt's size: 1280 - 330 = 950 across and 800 - 130 = 670 down.
    EXPECT_EQ(lp::place({1270, 790}, size, canvas), (Vec2{950, 670}));
    EXPECT_EQ(lp::place({-50, 0}, size, canvas), (Vec2{0, 30}));
    // Here the far edge would give 200 - 330 = -130, so the near edge has to be applied last to
    // bring it back to 0.
    EXPECT_EQ(lp::place({500, 500}, size, app::Rect{0, 0, 200, 100}), (Vec2{0, 0}));  // too small: its corner shows
}

// ---- the prompt over the canvas ----

// The script Ui, reporting the size the prompt took on screen.
class PromptUi : public windows_test::ScriptUi {
public:
    app::Rect last_panel() const override { return taken; }
    // Plays the part of a toolkit that knows a panel's size after drawing it: a fixed 340 by 140.
    // The panel's centre is used as its top left corner, which holds because the prompt's pivot is
    // {0, 0}.
    void end_panel() override {
        const auto& p = panel_looks.back();
        taken = {p.centre.x, p.centre.y, p.centre.x + 340.0f, p.centre.y + 140.0f};
    }
    app::Rect taken;
};

class Prompt : public Canvas {
protected:
    void SetUp() override {
        Canvas::SetUp();
        ui = &script;
    }
    // One frame with a fresh script record. Typing and clicks for the frame are set before the
    // call.
    void next() {
        script.begin_frame();
        step();
    }
    // The text and the press on Add arrive in the same frame, so the prompt must act on what was
    // typed in that frame and not on the text it held before.
    void type_and_add(const std::string& text) {
        script.typing["link-field"] = text;
        script.clicks.insert("Add");
        next();
    }
    // The modifiers are put back to none afterwards, so frames stepped later do not run with
    // Command still held.
    void cmd_click(Vec2 p, Modifiers m = cmd) {
        mods = m;
        click(p);
        mods = none;
    }
    PromptUi script;
};

TEST_F(Prompt, CommandClickOnEmptyCanvasOpensItThere) {
    board_with({support::picture(1).size({100, 100})});
    selection() = {1};
    // A shifted and zoomed view, so that screen and board points differ: (300 - 40) / 0.5 = 520
    // and (220 - 20) / 0.5 = 400.
    board().view = {{40, 20}, 0.5f};
    cmd_click({300, 220});
    ASSERT_TRUE(link_prompt());
    EXPECT_EQ(link_prompt()->text, "");
    EXPECT_EQ(link_prompt()->screen_point, (Vec2{300, 220}));
    EXPECT_EQ(link_prompt()->board_point, (Vec2{520, 400}));
    EXPECT_EQ(selection(), (Ids{1}));  // the click selected nothing and cleared nothing
    // drawn in the frame it opened, its field taking the keyboard once
    EXPECT_TRUE(script.focused.contains("link-field"));
    // The focus flag is a request that drawing the field uses up. Left set, it would pull the
    // keyboard back in later frames.
    EXPECT_FALSE(link_prompt()->focus);

    next();
    EXPECT_FALSE(script.focused.contains("link-field"));
    EXPECT_EQ(script.panels, (std::vector<std::string>{"quillmere-link-prompt"}));
    EXPECT_EQ(script.panel_looks[0].title, "");
    EXPECT_TRUE(script.has("Add a link"));
    EXPECT_EQ(script.find("Add a link")->tone, app::Tone::Bold);
    EXPECT_EQ(script.find("Double-click the card to open the page.")->tone, app::Tone::Weak);
}

TEST_F(Prompt, TheRadialLinkSlotOpensItAtTheMenuCentre) {
    board().view = {{100, 50}, 2.0f};
    // The menu opens around the pointer, so this point, and not the one where the key is released,
    // becomes the prompt's anchor. On the board it is (500 - 100) / 2 = 200 and (400 - 50) / 2 =
    // 175.
    hover({500, 400});
    key(Key::Q);
    hover({560, 340});  // up-right: "Link"
    // Starts the record before the key is released, so the focus seen below belongs to the frame
    // in which the prompt opened.
    script.begin_frame();
    key_up(Key::Q);
    EXPECT_FALSE(radial().open);
    ASSERT_TRUE(link_prompt());
    EXPECT_EQ(link_prompt()->text, "");
    EXPECT_EQ(link_prompt()->screen_point, (Vec2{500, 400}));
    EXPECT_EQ(link_prompt()->board_point, (Vec2{200, 175}));
    EXPECT_TRUE(script.focused.contains("link-field"));
    EXPECT_TRUE(board().items.empty());

    // opening it again drops what was typed
    link_prompt()->text = "half typed";
    // The first prompt is still open here; choosing Link again replaces both its text and its
    // anchor.
    hover({200, 200});
    key(Key::Q);
    hover({260, 140});
    key_up(Key::Q);
    ASSERT_TRUE(link_prompt());
    EXPECT_EQ(link_prompt()->text, "");
    EXPECT_EQ(link_prompt()->screen_point, (Vec2{200, 200}));
}

TEST_F(Prompt, OnlyAShortCommandClickWithoutShiftOpensIt) {
    cmd_click({300, 220}, cmd_shift);
    EXPECT_FALSE(link_prompt());
    mods = cmd;
    drag({300, 220}, {310, 220});  // a marquee, not a click
    mods = none;
    EXPECT_FALSE(link_prompt());
    click({300, 220});
    EXPECT_FALSE(link_prompt());
    mods = cmd;
    // The move is 2.5 points each way, about 3.5 in a straight line, while the drag above went 10.
    drag({300, 220}, {302.5f, 222.5f});  // still under 4 points: anchored where it was pressed
    mods = none;
    ASSERT_TRUE(link_prompt());
    EXPECT_EQ(link_prompt()->screen_point, (Vec2{300, 220}));
}

TEST_F(Prompt, EnterAddsALinkCardWhereItWasOpenedEvenAfterPanning) {
    cmd_click({400, 300});
    next();
    // Tells the stored board point from one worked out on adding: under this view screen (400,
    // 300) would be board (325, 105).
    board().view = {{-250, 90}, 2.0f};  // panned and zoomed while typing
    script.typing["link-field"] = "example.com";
    script.enter.insert("link-field");
    next();
    EXPECT_FALSE(link_prompt());
    ASSERT_EQ(board().items.size(), 1u);
    const auto& card = board().items[0];
    ASSERT_TRUE(card.kind.is<board::Kind::Link>());
    EXPECT_EQ(card.kind.get<board::Kind::Link>()->url, "https://example.com");
    EXPECT_EQ(card.kind.get<board::Kind::Link>()->title, "");
    // centred on board point (400, 300), chosen when the prompt opened
    EXPECT_NEAR(card.pos.x + card.size.x / 2.0f, 400.0f, 1e-3);
    EXPECT_NEAR(card.pos.y + card.size.y / 2.0f, 300.0f, 1e-3);
    EXPECT_EQ(selection(), (Ids{card.id}));
    // Adding the card is a single undo step, and opening the prompt or typing in it adds none.
    EXPECT_EQ(undo_stack().size(), 1u);
}

TEST_F(Prompt, AQuotedFolderBecomesAFolderCard) {
    fs::create_directories(tmp / "refs");
    cmd_click({400, 300});
    type_and_add("\"" + (tmp / "refs").string() + "\"");
    EXPECT_FALSE(link_prompt());
    ASSERT_EQ(board().items.size(), 1u);
    const auto* file = board().items[0].kind.get<board::Kind::File>();
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->folder);
    // Compared with the canonical path, since the temporary folder may itself be reached through a
    // symbolic link.
    EXPECT_EQ(fs::path(file->path), fs::canonical(tmp / "refs"));
}

TEST_F(Prompt, TextThatIsNeitherKeepsThePromptAndSaysSo) {
    cmd_click({400, 300});
    next();
    type_and_add("not a link");
    EXPECT_EQ(toast(), "That doesn't look like a web address");
    ASSERT_TRUE(link_prompt());
    EXPECT_EQ(link_prompt()->text, "not a link");
    EXPECT_EQ(link_prompt()->screen_point, (Vec2{400, 300}));
    // The request is raised again by the refusal, after the field was drawn, so the next frame
    // returns the keyboard to the text for correcting.
    EXPECT_TRUE(link_prompt()->focus);
    EXPECT_TRUE(board().items.empty());
    EXPECT_TRUE(undo_stack().empty());
}

TEST_F(Prompt, EmptyAddCancelAndEscapeCloseItWithoutACard) {
    cmd_click({400, 300});
    // Nothing was typed, so Add closes the prompt quietly, without the toast that a refused text
    // brings.
    script.clicks.insert("Add");
    next();
    EXPECT_FALSE(link_prompt());
    EXPECT_NE(toast(), "That doesn't look like a web address");

    cmd_click({400, 300});
    script.clicks.insert("Cancel");
    // The text would make a valid link card, so an empty board shows that Add was ignored.
    type_and_add("example.com");  // Cancel wins over Add in the same frame
    EXPECT_FALSE(link_prompt());
    EXPECT_TRUE(board().items.empty());

    board_with({support::picture(1).size({100, 100})});
    // Gives the Escape something to disturb: if it also reached the canvas, a lost selection would
    // show it.
    selection() = {1};
    cmd_click({400, 300});
    next();
    key(app::Key::Escape);  // the field does not hold the keyboard: Escape still closes it
    EXPECT_FALSE(link_prompt());
    EXPECT_EQ(selection(), (Ids{1}));  // and it went nowhere else
    EXPECT_EQ(board().items.size(), 1u);
}

TEST_F(Prompt, StaysInsideTheCanvasNearTheBottomRightCorner) {
    cmd_click({1275, 795});
    next();
    // The first frames have no measured size to go by or are the ones that supply it. With 340 by
    // 140 known, the corner moves to 1280 - 340 = 940 and 800 - 140 = 660.
    next();  // drawn once: its own size keeps it inside
    ASSERT_FALSE(script.panel_looks.empty());
    const auto& look = script.panel_looks.back();
    EXPECT_EQ(look.pivot, (Vec2{0, 0}));
    EXPECT_LE(look.centre.x + 340.0f, 1280.0f);
    EXPECT_LE(look.centre.y + 140.0f, 800.0f);
    EXPECT_EQ(look.centre, (Vec2{940, 660}));
    // the card still goes under the clicked spot
    type_and_add("example.com");
    ASSERT_EQ(board().items.size(), 1u);
    // The prompt was moved to 940 to fit, but the card is centred on the click at 1275: moving the
    // panel must not change the stored board point.
    EXPECT_NEAR(board().items[0].pos.x + board().items[0].size.x / 2.0f, 1275.0f, 1e-3);
}

}  // namespace
