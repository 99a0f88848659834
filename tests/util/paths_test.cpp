/*
 * Checks two path helpers. One picks the last real name out of a path, run over a table of paths
 * that need not exist; the other makes a folder path absolute with its links resolved, run on a
 * folder and a link to its parent in a temporary directory.
 */
#include "support/files.hpp"
#include "util/paths.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

namespace fs = std::filesystem;

TEST(Paths, LastNameSkipsTrailingSeparatorsAndDots) {
    struct Case {
        fs::path path, name;
    };
    const Case cases[] = {
        {"/home/u/Trip", "Trip"}, {"/home/u/Trip/", "Trip"}, {"/home/u/Trip/.", "Trip"},
        {"Trip//./.", "Trip"},    {"a/b.quillmere/", "b.quillmere"},
        {"/", ""},                {"", ""},                   {".", ""},
        {"/a/..", ""},            {"/a/../", ""},             {"../x/", "x"},
    };
    for (const Case& c : cases) EXPECT_EQ(util::last_name(c.path), c.name) << c.path;
}

TEST(Paths, AbsoluteFolderResolvesLinksAndDropsTheTrailingSeparator) {
    const support::TempDir temp{"qm-paths-"};
    const fs::path& base = temp.path();
    fs::create_directories(base / "real" / "Trip");
    fs::create_directory_symlink(base / "real", base / "link");
    // The expected path is resolved too: the temporary directory may itself lie behind a link, and
    // then the plain base path would not compare equal.
    const fs::path real = fs::canonical(base / "real" / "Trip");
    // Appending an empty path adds a trailing separator, so the input ends in "Trip/".
    EXPECT_EQ(util::absolute_folder(base / "link" / "Trip" / ""), real);
    EXPECT_EQ(util::absolute_folder(base / "link" / "Trip" / "."), real);
    // a folder that does not exist yet: the existing part resolved, the rest kept
    EXPECT_EQ(util::absolute_folder(base / "link" / "New" / ""), fs::canonical(base / "real") / "New");
    EXPECT_EQ(util::absolute_folder("relative/x/"), fs::current_path() / "relative" / "x");
    EXPECT_EQ(util::absolute_folder("/"), fs::path("/"));
    EXPECT_EQ(util::absolute_folder(""), fs::path());
}
