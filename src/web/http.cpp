/*
 * Downloads one URL into memory through libcurl. get() makes a fresh easy handle and a Transfer on
 * its stack, set_options() ties the two together, and perform() drives the handle until it ends or
 * a stop is requested. Meanwhile libcurl calls on_open_socket() before it connects and on_body()
 * as data arrives; both can refuse, and they leave flags in the Transfer. get() then reads those
 * flags beside the curl code to choose the error text, so the Transfer and the error buffer must
 * outlive perform().
 */
#include "web/http.hpp"

#include <curl/curl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <mutex>

namespace web {

namespace {

// What one transfer's callbacks share.
struct Transfer {
    CURL* handle = nullptr;
    std::size_t cap = 0;
    Reach reach = Reach::Given;
    std::vector<std::uint8_t> body;
    bool over_cap = false;
    // Sockets asked for so far, refused ones included; zero marks the first.
    int connections = 0;
    // Set by the first connection alone, then kept to judge redirects and to fill
    // Response::private_peer.
    bool first_private = false;
    bool refused_address = false;
};

std::size_t on_body(char* data, std::size_t size, std::size_t n, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t len = size * n;
    // The body never grows past cap, so this subtraction can't wrap, while adding the sizes could
    // overflow. With a cap of 10 and 7 bytes held, a chunk of 4 is refused.
    if (len > t.cap - t.body.size()) {
        t.over_cap = true;
        return 0;  // ends the transfer with a write error
    }
    // one allocation of the announced size instead of doubling up to it
    if (t.body.empty()) {
        // Stays negative when the server announced no length; the vector then grows by itself.
        curl_off_t announced = -1;
        curl_easy_getinfo(t.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        if (announced > 0 && std::uint64_t(announced) <= t.cap) t.body.reserve(std::size_t(announced));
    }
    t.body.insert(t.body.end(), data, data + len);
    return len;
}

// Every connection, redirects included, passes here with the address it is about to use.
curl_socket_t on_open_socket(void* user, curlsocktype, curl_sockaddr* addr) {
    auto& t = *static_cast<Transfer*>(user);
    const bool priv = (addr->family == AF_INET || addr->family == AF_INET6) && is_private_address(&addr->addr);
    const bool first = t.connections++ == 0;
    if (first) t.first_private = priv;
    const bool allowed = !priv || (t.reach == Reach::Given && (first || t.first_private));
    if (!allowed) {
        t.refused_address = true;
        return CURL_SOCKET_BAD;
    }
    return ::socket(addr->family, addr->socktype, addr->protocol);
}

// The header's value lower-cased, or empty when it holds anything but tab and printable ASCII.
std::string clean_content_type(const char* value) {
    if (!value) return {};
    std::string out;
    for (const char* p = value; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c != '\t' && (c < 32 || c > 126)) return {};
        out.push_back(c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c));
    }
    return out;
}

struct Easy {
    CURL* h = curl_easy_init();
    ~Easy() {
        if (h) curl_easy_cleanup(h);
    }
};

// The one transfer of an Easy, driven by hand so a requested stop can wake and end it.
struct Multi {
    CURLM* m = curl_multi_init();
    CURL* added = nullptr;
    ~Multi() {
        // The easy handle must leave the multi handle before that is cleaned up. It lives on in
        // get(), which still reads the status and content type from it.
        if (added) curl_multi_remove_handle(m, added);
        if (m) curl_multi_cleanup(m);
    }
};

// Runs the transfer to its end; CURLE_ABORTED_BY_CALLBACK (and `stopped`) when the stop came first.
CURLcode perform(CURL* h, jobs::Stop* stop, bool& stopped) {
    Multi multi;
    if (!multi.m || curl_multi_add_handle(multi.m, h) != CURLM_OK) return CURLE_OUT_OF_MEMORY;
    multi.added = h;
    // declared after multi: gone before it, so the wake-up never reaches a freed handle
    const auto hook = stop ? stop->on_request([m = multi.m] { curl_multi_wakeup(m); }) : jobs::Stop::Hook{};
    for (;;) {
        // Checked before each round, so a stop requested before the first one ends the request
        // with nothing sent.
        if (stop && stop->requested()) {
            stopped = true;
            return CURLE_ABORTED_BY_CALLBACK;
        }
        int running = 0;
        if (curl_multi_perform(multi.m, &running) != CURLM_OK) return CURLE_FAILED_INIT;
        if (running == 0) break;
        // Sleeps until there is socket activity, a curl time-out or the hook's wake-up, one second
        // at most. A wake-up between the check above and this call isn't lost: libcurl keeps it
        // for the next poll.
        if (curl_multi_poll(multi.m, nullptr, 0, 1000, nullptr) != CURLM_OK) return CURLE_FAILED_INIT;
    }
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi.m, &left))
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == h) return msg->data.result;
    return CURLE_FAILED_INIT;
}

void set_options(CURL* h, const Client& client, const std::string& target, Transfer& t, char* err) {
    curl_easy_setopt(h, CURLOPT_URL, target.c_str());
    curl_easy_setopt(h, CURLOPT_USERAGENT, client.user_agent.c_str());
    // Keeps libcurl from using signals for time-outs, which don't mix with requests on several
    // threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, long(client.timeout.count()));
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, client.max_redirects);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Turns a status of 400 or above into CURLE_HTTP_RETURNED_ERROR, so an error page's body is
    // not taken for the answer.
    curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
    // Refuses a body by its announced size; on_body() counts the bytes for answers that announce
    // none.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(t.cap));
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, err);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, on_open_socket);
    curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, &t);
}

std::string over_cap_text(std::size_t cap) {
    return "the response body is larger than the limit of " + std::to_string(cap) + " bytes";
}

}  // namespace

void init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

Client agent() { return Client{}; }

bool is_private_address(const void* address) {
    const auto* sa = static_cast<const sockaddr*>(address);
    // Takes the address in host byte order, so b0 is the first number of the dotted form. The
    // masks test ranges: 172.20.x.x has b1 = 0x14, and 0x14 & 0xF0 is 16, so it is private, while
    // 172.32.x.x gives 32 and is not. From 224 up come multicast and reserved addresses.
    auto v4 = [](std::uint32_t a) {
        const std::uint8_t b0 = a >> 24, b1 = (a >> 16) & 0xFF;
        return b0 == 0 || b0 == 10 || b0 == 127 || (b0 == 169 && b1 == 254) || (b0 == 172 && (b1 & 0xF0) == 16) ||
               (b0 == 192 && b1 == 168) || (b0 == 100 && (b1 & 0xC0) == 64) || b0 >= 224;
    };
    if (sa->sa_family == AF_INET) {
        return v4(ntohl(static_cast<const sockaddr_in*>(address)->sin_addr.s_addr));
    }
    if (sa->sa_family != AF_INET6) return false;
    const auto& a = static_cast<const sockaddr_in6*>(address)->sin6_addr;
    const std::uint8_t* b = a.s6_addr;
    static constexpr std::uint8_t mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    if (std::memcmp(b, mapped, 12) == 0) return v4(std::uint32_t(b[12]) << 24 | b[13] << 16 | b[14] << 8 | b[15]);
    bool zero_head = true;
    for (int i = 0; i < 15; ++i) zero_head &= b[i] == 0;
    if (zero_head && (b[15] == 0 || b[15] == 1)) return true;  // :: and ::1
    // Unique local (fc00::/7), link-local (fe80::/10) and multicast (ff00::/8) addresses.
    return (b[0] & 0xFE) == 0xFC || (b[0] == 0xFE && (b[1] & 0xC0) == 0x80) || b[0] == 0xFF;
}

util::Result<Response> get(const Client& client, std::string_view url, std::size_t cap) {
    init();
    Easy easy;
    if (!easy.h) return util::error("couldn't start the HTTP client");
    CURL* h = easy.h;
    Transfer t;
    t.handle = h;
    t.cap = cap;
    t.reach = client.reach;
    char err[CURL_ERROR_SIZE] = {};
    // libcurl wants a terminated string, which a string_view doesn't promise.
    const std::string target(url);
    set_options(h, client, target, t, err);

    bool stopped = false;
    const CURLcode rc = perform(h, client.stop.get(), stopped);
    if (stopped) return util::error(stopped_text);
    if (rc != CURLE_OK) {
        if (rc == CURLE_HTTP_RETURNED_ERROR) {
            long status = 0;
            curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
            return util::error("the site answered " + std::to_string(status));
        }
        if (rc == CURLE_COULDNT_RESOLVE_HOST) return util::error("couldn't reach that site (offline?)");
        // A refusal by on_body() reaches here as a plain write error, so its flag is looked at as
        // well as the code.
        if (t.over_cap || rc == CURLE_FILESIZE_EXCEEDED) return util::error(over_cap_text(cap));
        if (t.refused_address) return util::error("refused to connect to a private address");
        // The buffer was zeroed, so an empty one means libcurl wrote no details and the code's
        // general text is used.
        return util::error(err[0] ? std::string(err) : std::string(curl_easy_strerror(rc)));
    }
    char* type = nullptr;
    curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &type);
    Response r;
    // The text behind `type` belongs to the handle, so it is copied before `easy` goes.
    r.content_type = clean_content_type(type);
    r.body = std::move(t.body);
    r.private_peer = t.first_private;
    return r;
}

}  // namespace web
