// Downloaded web pages as any site may serve them, through the page reader. Its answers must be
// clean text: a title of at most 120 characters on one line, links without surrounding space.
#include "check.hpp"
#include "util/utf8.hpp"
#include "web/web.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const std::string page = web::page_text(bytes);
    (void)web::looks_like_html(bytes);

    if (auto title = web::html_title(page)) {
        fuzzcheck::require(util::valid_utf8(*title), "title is not UTF-8", *title);
        fuzzcheck::require(!title->empty(), "empty title");
        std::size_t n = 0;
        for (std::size_t i = 0; i < title->size(); ++n) util::next_code_point(*title, i);
        fuzzcheck::require(n <= 120, "title longer than 120 characters", *title);
        fuzzcheck::require(title->find("  ") == std::string::npos && title->find('\n') == std::string::npos,
                           "title not on one line with single spaces", *title);
    }
    if (auto link = web::page_image(page)) {
        fuzzcheck::require(!link->empty(), "empty picture link");
        const std::string absolute = web::resolve("https://example.invalid/dir/page.html?q", *link);
        fuzzcheck::require(absolute.find("://") != std::string::npos, "resolved link is not absolute", absolute);
    }
    (void)web::attr(page, "content");
    (void)web::domain(page);
    (void)web::youtube_id(page);
    if (auto l = web::normalize_link(page)) fuzzcheck::require(web::link(*l).has_value(), "normalized link is no link", *l);
    return 0;
}
