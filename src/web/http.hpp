// web::agent and web::get: the program's one HTTP client. Every network request goes through
// get(), which makes its own libcurl handle, so nothing is shared between threads. Only http and
// https are spoken, bodies are capped while they stream in, and a request that began on a public
// address never follows a redirect into a loopback, private or link-local one. A request whose
// client carries a Stop ends as soon as that stop is requested.
#pragma once

#include "jobs/stop.hpp"
#include "util/result.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace web {

// Body caps of the call sites.
inline constexpr std::size_t picture_cap = 62'914'560;  // linked documents, pages, pictures
inline constexpr std::size_t text_cap = 4'194'304;      // the video site's title document
inline constexpr std::size_t manifest_cap = 65'536;     // the update manifest

// Which addresses a request may connect to.
enum class Reach : std::uint8_t {
    // Anything for the first connection (a link the user gave may be on an intranet); once that
    // was a public address, every later one (redirects) must be public too.
    Given,
    // Public addresses only: for links a downloaded page named.
    Public,
};

struct Client {
    std::string user_agent = "Quillmere/0.5.0";
    std::chrono::milliseconds timeout{30'000};  // the whole request: connect, headers and body
    long max_redirects = 10;
    Reach reach = Reach::Given;
    std::shared_ptr<jobs::Stop> stop;  // none: the request runs until it ends or times out
};

struct Response {
    std::string content_type;  // lower-cased; empty when missing or not plain ASCII
    std::vector<std::uint8_t> body;
    bool private_peer = false;  // the first connection went to a loopback, private or link-local address
};

// Sets up libcurl. main() calls it before any thread starts; get() calls it too, for tests.
void init();

Client agent();

inline constexpr const char* stopped_text = "the transfer was stopped";

// One GET. Error statuses, unknown hosts, time-outs, bodies over `cap` and a requested stop
// (stopped_text) are failures with a short text.
util::Result<Response> get(const Client& client, std::string_view url, std::size_t cap);

// Loopback, private, link-local, unspecified or shared (carrier-grade NAT) addresses, v4 or v6;
// `address` points at a sockaddr_in or sockaddr_in6.
bool is_private_address(const void* address);

}  // namespace web
