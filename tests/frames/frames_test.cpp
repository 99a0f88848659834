// The grabber's pure parts: video types, names, the page, posted frames and the inbox folder;
// and the player's address check, title and log.
#include "frames/frames.hpp"
#include "i18n/i18n.hpp"
#include "player/player.hpp"
#include "support/files.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Tests with a folder of their own.
class TempDir : public ::testing::Test {
protected:
    // The stream is a temporary that ends with the statement, so the bytes are flushed and the
    // file is closed before a test's next line reads or lists it.
    static void write(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }
    // A file that cannot be opened reads as an empty string, because the iterator over it starts
    // at the end.
    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // A directory is walked in no fixed order, so the names are sorted to let tests compare them
    // with a written list.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(tmp)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    // Must stay above tmp: members are initialised in order of declaration, and tmp is taken from
    // dir.
    const support::TempDir dir{"qm-frames-"};
    const fs::path tmp = dir.path();
};

TEST(FramesVideoTypes, ExtensionDecides) {
    struct Case {
        const char* path;
        bool video;
        const char* mime;
    };
    // The letter case of the extension does not matter and only the last extension counts, so
    // "archive.tar.webm" is a video and "clip.mp4.txt" is not. mime() has no failure value: what
    // it does not know is given as video/mp4, which is why the rows that are no video still expect
    // a type.
    const Case cases[] = {
        {"clip.mp4", true, "video/mp4"},
        {"clip.MP4", true, "video/mp4"},
        {"/a/b/clip.M4v", true, "video/mp4"},
        {"clip.MOV", true, "video/quicktime"},
        {"clip.ogv", true, "video/ogg"},
        {"clip.WebM", true, "video/webm"},
        {"archive.tar.webm", true, "video/webm"},
        {"clip.mp4.txt", false, "video/mp4"},
        {"clip.mkv", false, "video/mp4"},
        {".mp4", false, "video/mp4"},           // a dot file has no extension
        {"/videos/.mp4", false, "video/mp4"},
        {"..", false, "video/mp4"},
        {"mp4", false, "video/mp4"},
        {"clip.", false, "video/mp4"},
        {"folder.mp4/clip", false, "video/mp4"},  // only the last component counts
        {"", false, "video/mp4"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(frames::is_video(c.path), c.video) << c.path;
        EXPECT_EQ(frames::mime(c.path), c.mime) << c.path;
    }
}

TEST(FramesNames, WindowTitleUsesTheFileNameAsItIs) {
    // A title is plain text and not markup, so quotes, angle brackets and ampersands pass through
    // unescaped, unlike in the page.
    EXPECT_EQ(frames::window_title("/home/me/My \"clip\" <1> & 2.mp4"), "Quillmere \u00b7 My \"clip\" <1> & 2.mp4");
    EXPECT_EQ(frames::window_title(""), "Quillmere \u00b7 ");
    // A path that ends in a slash or in ".." names no file and gives an empty name instead of the
    // folder's.
    EXPECT_EQ(frames::video_name("/videos/"), "");
    EXPECT_EQ(frames::video_name("/videos/.."), "");
    // The byte 0xFF cannot occur in UTF-8. It becomes U+FFFD, the three bytes EF BF BD, and the
    // valid text on both sides is kept.
    EXPECT_EQ(frames::video_name("/videos/bad\xff.mp4"), "bad\xef\xbf\xbd.mp4");  // invalid UTF-8 replaced
}

TEST(FramesPage, EscapesTheTextsItShows) {
    // Quotes stay as they are, so the result fits text between tags.
    EXPECT_EQ(frames::escape_html("a & b <c> \"d\" 'e'"), "a &amp; b &lt;c&gt; \"d\" 'e'");
    EXPECT_EQ(frames::escape_html("&lt;"), "&amp;lt;");  // escaped once, not decoded

    // The language is one global shared by all tests of the process, so it is set here and not
    // taken from whichever test ran before.
    i18n::CURRENT = i18n::ENGLISH;
    const std::string page = frames::page("say \"hi\" </title><script>x()</script>.mp4");
    EXPECT_NE(page.find("<title>say \"hi\" &lt;/title&gt;&lt;script&gt;x()&lt;/script&gt;.mp4</title>"),
              std::string::npos);
    // Looks for the script tag together with x(), since the page has script of its own: just an
    // unescaped name could produce this text.
    EXPECT_EQ(page.find("<script>x()"), std::string::npos);
    EXPECT_NE(page.find("Add this frame to the board"), std::string::npos);
    EXPECT_NE(page.find("Enter grabs \u00b7 , . step a frame \u00b7 Space plays"), std::string::npos);
    // WebKit shows a native message handler to scripts under messageHandlers and its name, so this
    // text ties the page to a handler called grab.
    EXPECT_NE(page.find("messageHandlers.grab.postMessage"), std::string::npos);
    // the player streams the video from beside the page; nothing reads it whole first
    EXPECT_NE(page.find("<video id=\"v\" src=\"video\""), std::string::npos);
    EXPECT_EQ(page.find("fetch("), std::string::npos);
}

TEST(FramesPage, TextsFollowTheInterfaceLanguage) {
    i18n::CURRENT = i18n::SPANISH;
    const std::string spanish = frames::page("a.mp4");
    // Looked up while Spanish is still current, and escaped because the page escapes the texts it
    // shows.
    const std::string label = frames::escape_html(i18n::tr("Add this frame to the board"));
    // Put back before the assertion below, which leaves the test on failure and would otherwise
    // leave Spanish set for later tests.
    i18n::CURRENT = i18n::ENGLISH;
    // If both languages gave the same text, the two searches that follow would contradict each
    // other. Stopping here names the real cause.
    ASSERT_NE(label, "Add this frame to the board");
    EXPECT_EQ(spanish.find("Add this frame to the board"), std::string::npos);
    EXPECT_NE(spanish.find(label), std::string::npos);
}

// A tiny PNG: the signature and a few more bytes are all frame_png looks at.
const std::string png_bytes = std::string("\x89PNG\r\n\x1a\n", 8) + "rest of it";

TEST(FramesMessage, OnlyPngDataUrls) {
    // "iVBORw0KGgo=" is the PNG signature; "iVBO" alone decodes to 0x89 'P' 'N'
    EXPECT_EQ(frames::frame_png("data:image/png;base64,iVBORw0KGgo="), std::string("\x89PNG\r\n\x1a\n", 8));
    // Four bytes are enough: "iVBO" gives 89 50 4E and "Rw==" gives 47, the 'G'. So the beginning
    // of the signature is compared, not all eight bytes.
    EXPECT_EQ(frames::frame_png("data:image/png;base64,iVBORw=="), std::string("\x89PNG", 4));
    // Decoding is strict. With one '=' the last letter carries two unused bits, which must be
    // zero: 'o' is 40 (101000) and passes, 'p' is 41 (101001) and is refused. With "==" four bits
    // are unused, so 'h', 33 (100001), is refused too.
    const char* refused[] = {
        "data:image/png;base64,",                 // nothing after the prefix
        "data:image/png;base64,iVBO",             // three bytes: too short for the signature
        "data:image/jpeg;base64,/9j/4AAQ",        // JPEG
        "data:image/png;base64,/9j/4AAQ",         // claims PNG, holds JPEG bytes
        "data:image/png;base64,iVBORw0KGgo",      // missing padding
        "data:image/png;base64,iVBORw0K Ggo=",    // a space
        "data:image/png;base64,iVBORw0KGgp=",     // non-zero bits under the padding
        "data:image/png;base64,iVBORw0KGh==",     // likewise
        "data:image/png;base64,iVBO=w0KGgo=",     // padding inside
        "DATA:image/png;base64,iVBORw0KGgo=",
        "hello",
        "",
    };
    for (const char* m : refused) EXPECT_EQ(frames::frame_png(m), std::nullopt) << m;
}

TEST(FramesMessage, TooLargeIsRefusedBeforeDecoding) {
    std::string big = "data:image/png;base64,iVBORw0KGgo=";
    // past the cap by one group of four characters
    big.append((frames::max_frame_bytes / 3 + 1) * 4, 'A');
    EXPECT_EQ(frames::frame_png(big), std::nullopt);
}

TEST_F(TempDir, SaveFrameRenamesIntoPlace) {
    const auto first = frames::save_frame(tmp, png_bytes);
    ASSERT_TRUE(first) << first.error();
    const auto second = frames::save_frame(tmp, png_bytes);
    ASSERT_TRUE(second) << second.error();
    // Two saves in quick succession must not share a name, or the second would replace the first.
    EXPECT_NE(*first, *second);
    EXPECT_EQ(first->parent_path(), tmp);
    const std::string name = first->filename().string();
    EXPECT_TRUE(name.starts_with("frame-") && name.ends_with(".png")) << name;
    // Digits must run from index 6, just after "frame-", up to the four characters of ".png". In
    // "frame-123.png", 13 long, the first other character is at 9, which is 13 - 4.
    EXPECT_EQ(name.find_first_not_of("0123456789", 6), name.size() - 4) << name;
    EXPECT_EQ(read(*first), png_bytes);
    for (const auto& n : names()) EXPECT_FALSE(n.ends_with(".part")) << n;
    // grabbed in this order, listed in this order
    EXPECT_EQ(frames::waiting(tmp), (std::vector<fs::path>{*first, *second}));
}

TEST_F(TempDir, SaveFrameFailureLeavesNothing) {
    EXPECT_FALSE(frames::save_frame(tmp / "missing", png_bytes));
    // Permission bits do not hold root back, so the second half would prove nothing. The missing
    // folder has been checked by then.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into a read-only folder anyway";
    // Read and execute without write: the folder can still be entered and listed, but no file can
    // be created in it.
    fs::permissions(tmp, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(frames::save_frame(tmp, png_bytes));
    fs::permissions(tmp, fs::perms::owner_all);
    // Covers both failures: the first call did not create "missing", and the second left no
    // partial file.
    EXPECT_TRUE(names().empty());
}

TEST_F(TempDir, WaitingListsOnlyFinishedFrameFiles) {
    // Written in the opposite order to the expected list, so the result has to come from sorting
    // by name.
    write(tmp / "frame-200.png", "b");
    write(tmp / "frame-100.png", "a");
    write(tmp / "frame-300.part", "half");
    // The match on ".png" is exact in case, unlike the video extensions.
    write(tmp / "frame-400.PNG", "upper");
    write(tmp / "other.png", "not a frame");
    write(tmp / "frame-500.png.txt", "");
    // From here on the names fit and the kind of file decides: a folder, a link and a pipe are not
    // regular files. The link is judged as itself, not by what it points to.
    fs::create_directories(tmp / "frame-600.png");
    fs::create_symlink("/etc/hostname", tmp / "frame-700.png");
    // Opening a pipe for reading can block until a writer comes, so such an entry must be left
    // out.
    ASSERT_EQ(::mkfifo((tmp / "frame-800.png").c_str(), 0600), 0);
    EXPECT_EQ(frames::waiting(tmp), (std::vector<fs::path>{tmp / "frame-100.png", tmp / "frame-200.png"}));
    // A folder that does not exist counts as one with nothing waiting; no exception leaves the
    // call.
    EXPECT_TRUE(frames::waiting(tmp / "no such folder").empty());
}

TEST(PlayerAddresses, OnlyWebAddresses) {
    for (const char* ok : {"http://example.com/", "https://www.youtube.com/watch?v=x", "HTTPS://X"})
        EXPECT_TRUE(player::web_address(ok)) << ok;
    for (const char* no : {"file:///etc/passwd", "javascript:alert(1)", "about:blank", "httpx://a", "-h", ""})
        EXPECT_FALSE(player::web_address(no)) << no;
}

TEST(PlayerTitle, EmptyGivesTheProductName) {
    EXPECT_EQ(player::window_title(""), "Quillmere video");
    EXPECT_EQ(player::window_title("A talk"), "A talk");
}

TEST_F(TempDir, PlayerLogAppendsLines) {
    const auto log = tmp / "player.log";
    player::log_line(log.string(), "player opened");
    player::log_line(log.string(), "loaded https://a/");
    EXPECT_EQ(read(log), "player opened\nloaded https://a/\n");
    struct stat st {};
    ASSERT_EQ(::stat(log.c_str(), &st), 0);
    // The mask can be read only by setting it, so it is set to 0 and put back at once. With a mask
    // of 022 the expected mode is 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);

    player::log_line(std::nullopt, "nowhere");  // no variable: nothing is written anywhere
    // A log that cannot be opened loses its line without an error, and the missing folder is not
    // created, as the listing below confirms.
    player::log_line((tmp / "no folder" / "p.log").string(), "lost");
    EXPECT_EQ(names(), std::vector<std::string>{"player.log"});
}

TEST(PlayerLog, PathComesFromTheEnvironment) {
    // The variable may be set where the tests are run, so it is cleared first, and again at the
    // end because the environment belongs to the whole process.
    unsetenv(player::log_variable);
    EXPECT_EQ(player::log_path(), std::nullopt);
    setenv(player::log_variable, "/tmp/some log", 1);
    EXPECT_EQ(player::log_path(), "/tmp/some log");
    unsetenv(player::log_variable);
}

}  // namespace
