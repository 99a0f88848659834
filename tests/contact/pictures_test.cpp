// The sheet's pictures: each embedded at the size and drawn at the place its full-size picture
// gives it, whatever scale it was decoded at, on the pool or not; and a picture that cannot be
// made still fails the sheet with the first such picture in the list's order.
#include "contact/sheet.hpp"
#include "image/codec.hpp"
#include "jobs/pool.hpp"
#include "support/command.hpp"
#include "support/files.hpp"
#include "support/gate.hpp"
#include "support/items.hpp"
#include "support/photos.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;
using contact::Paper;

// "width x height" of each embedded picture, in page order, as pdfimages lists them.
std::vector<std::string> embedded_sizes(const fs::path& pdf) {
    std::istringstream lines(support::command_output("pdfimages -list '" + pdf.string() + "'"));
    std::vector<std::string> sizes;
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string page, num, type, width, height, color, comp, bpc, enc;
        fields >> page >> num >> type >> width >> height >> color >> comp >> bpc >> enc;
        if (enc == "jpeg") sizes.push_back(width + " x " + height);
    }
    return sizes;
}

// The matrices the pages draw their pictures with, in order.
std::vector<std::string> placements(const fs::path& pdf) {
    std::ifstream in(pdf, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::regex draw(R"(q ([-0-9. ]+) cm /Im[0-9]+ Do Q)");
    std::vector<std::string> out;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), draw); it != std::sregex_iterator(); ++it)
        out.push_back((*it)[1]);
    return out;
}

class SheetPictures : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(images_); }
    std::string write(const std::string& name, const Bytes& bytes) {
        std::ofstream(images_ / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return name;
    }
    std::string jpeg(const std::string& name, std::uint32_t w, std::uint32_t h, std::uint8_t orientation = 1) {
        return write(name, support::photo_jpeg(w, h, orientation));
    }
    const support::TempDir temp_{"quillmere-sheet-pictures-"};
    const fs::path dir_ = temp_.path();
    const fs::path images_ = dir_ / "images";
};

TEST_F(SheetPictures, KeepTheSizeAndPlaceOfTheirFullSizePictures) {
    const std::string wide = jpeg("wide.jpg", 1600, 1200), tall = jpeg("tall.jpg", 900, 1600),
                      turned = jpeg("turned.jpg", 1600, 1200, 6), mirrored = jpeg("mirrored.jpg", 1200, 1600, 5),
                      odd = jpeg("odd.jpg", 1003, 755), small = jpeg("small.jpg", 120, 90),
                      png = write("flat.png", image::encode_png(support::photo(1000, 500)).value());
    const std::vector<board::Item> items{
        support::picture(1).file(wide),
        support::picture(2).file(tall),
        support::picture(3).file(turned),
        support::picture(4).file(mirrored).adjust({10, -20, 30}),
        support::picture(5).file(wide).crop({0.1f, 0.2f, 0.6f, 0.9f}).rotation(1).flip_x(),
        support::picture(6).file(odd).crop({0.0f, 0.0f, 0.5f, 1.0f}).rotation(3),
        support::picture(7).file(wide).crop({0.0f, 0.0f, 0.1f, 0.1f}),  // smaller than the box
        support::picture(8).file(small),
        support::picture(9).file(png),
    };
    // Letter with 6 columns: a 196 x 166 raster box.
    const std::vector<std::string> sizes{"196 x 147", "93 x 166",  "125 x 166", "196 x 147", "174 x 166",
                                         "196 x 130", "160 x 120", "120 x 90",  "196 x 98"};
    const std::vector<std::string> places{
        "78.3333 0 0 58.75 36 663.3334",          "37.3027 0 0 66.5833 148.8487 659.4167",
        "50.1381 0 0 66.5833 234.7643 659.4167",  "78.3333 0 0 58.75 313 663.3334",
        "69.7922 0 0 66.5833 409.6039 659.4167",  "78.3333 0 0 51.9558 497.6667 666.7305",
        "78.3333 0 0 58.75 36 557.5001",          "78.3333 0 0 58.75 128.3333 557.5001",
        "78.3333 0 0 39.1667 220.6667 567.2917",
    };
    jobs::Pool pool(3);
    for (jobs::Pool* on : {static_cast<jobs::Pool*>(nullptr), &pool}) {
        const fs::path out = dir_ / (on ? "pool.pdf" : "alone.pdf");
        const auto pages = contact::save(images_, items, "t", "d", 6, Paper::Letter, out, on);
        ASSERT_TRUE(pages) << pages.error();
        EXPECT_EQ(embedded_sizes(out), sizes);
        EXPECT_EQ(placements(out), places);
    }
}

// As when the pictures were made one at a time: the first one in the list that cannot be made
// fails the sheet, even when one after it fails sooner, and nothing is written.
TEST_F(SheetPictures, TheFirstPictureThatCannotBeMadeFailsTheSheet) {
    const std::string fine = jpeg("fine.jpg", 1600, 1200);
    Bytes cut = support::photo_jpeg(1600, 1200);
    cut.resize(cut.size() / 2);
    write("cut.jpg", cut);
    const struct {
        std::vector<std::string> files;
        std::string error_start;
    } cases[] = {
        {{fine, "cut.jpg", fine}, "cut.jpg: JPEG: "},  // cut off, though decoded at an eighth
        {{fine, fine, fine, fine, "gone.jpg", fine, "cut.jpg"}, "gone.jpg: "},
        {{"cut.jpg", "gone.jpg", fine}, "cut.jpg: JPEG: "},
        {{fine, "../images/fine.jpg"}, "../images/fine.jpg: not a picture of this board"},
    };
    jobs::Pool pool(3);
    for (const auto& c : cases)
        for (jobs::Pool* on : {static_cast<jobs::Pool*>(nullptr), &pool}) {
            SCOPED_TRACE(c.error_start + (on ? " on the pool" : " alone"));
            std::vector<board::Item> items;
            for (const auto& file : c.files) items.push_back(support::picture().file(file));
            const auto pages = contact::save(images_, items, "t", "d", 6, Paper::Letter, dir_ / "s.pdf", on);
            ASSERT_FALSE(pages);
            EXPECT_EQ(pages.error().rfind(c.error_start, 0), 0u) << pages.error();
            EXPECT_FALSE(fs::exists(dir_ / "s.pdf"));
            EXPECT_FALSE(fs::exists(dir_ / "s.pdf.tmp"));
        }
}

// The sheet runs as a pool job, as the export starts it. A job started meanwhile (a texture
// decode) gets a worker while the last pictures are still held: the sheet does not keep every
// worker until its end.
TEST(SheetPictureJobs, AJobStartedMeanwhileRunsBeforeTheSheetEnds) {
    constexpr std::size_t n = 30;
    const auto first = std::make_shared<support::Gate>(), last = std::make_shared<support::Gate>(),
               other = std::make_shared<support::Gate>();
    auto make = [=](std::size_t i) -> util::Result<contact::SheetPicture> {
        if (i == 0) {
            first->arrive();
            first->wait_open();
        }
        if (i >= n - 2) last->wait_open();
        return contact::SheetPicture{{static_cast<std::uint8_t>(i)}, {1, 1}};
    };
    std::promise<util::Result<std::vector<contact::SheetPicture>>> sheet;
    auto done = sheet.get_future();
    jobs::Pool pool(2);
    pool.start([&] { sheet.set_value(contact::make_pictures(n, &pool, make)); });

    EXPECT_TRUE(first->wait_arrived(1));
    pool.start([other] { other->arrive(); });
    first->let_through();
    EXPECT_TRUE(other->wait_arrived(1));
    last->let_through();

    const auto pictures = done.get();
    ASSERT_TRUE(pictures) << pictures.error();
    ASSERT_EQ(pictures->size(), n);
    for (std::size_t i = 0; i < n; ++i) EXPECT_EQ((*pictures)[i].jpeg, Bytes{static_cast<std::uint8_t>(i)});
}

}  // namespace
