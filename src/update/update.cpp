/*
 * Fetches a JSON manifest about the newest release and compares version texts as lists of numbers.
 * check() downloads the bytes and hands them to read_manifest(), which accepts an object or a
 * positional array; both forms decode their values through read_field(). Parse errors travel as
 * json::ParseError and become a failed Result in read_manifest(). check() doesn't compare versions
 * itself: that is left to is_newer().
 */
#include "update/update.hpp"

#include "json/reader.hpp"
#include "util/utf8.hpp"
#include "web/hosts.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>

namespace update {

namespace {

// An empty piece, a character that isn't a digit or a value too large for 64 bits makes the whole
// piece 0; no digits are kept from "3x".
std::uint64_t piece_value(std::string_view p) {
    if (p.starts_with('+')) p.remove_prefix(1);
    if (p.empty()) return 0;
    std::uint64_t v = 0;
    for (char c : p) {
        if (c < '0' || c > '9') return 0;
        const std::uint64_t d = std::uint64_t(c - '0');
        // Tested before multiplying, since unsigned overflow would wrap silently: v * 10 + d fits
        // exactly when v is at most (max - d) / 10, rounded down.
        if (v > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return 0;
        v = v * 10 + d;
    }
    return v;
}

std::vector<std::string> read_lines(json::Reader& r) {
    std::vector<std::string> out;
    r.begin_array();
    while (r.next_element()) out.push_back(r.read_string());
    r.end_array();
    return out;
}

std::optional<std::string> read_optional_text(json::Reader& r) {
    if (r.peek() == 'n') {
        r.read_null();
        return std::nullopt;
    }
    return r.read_string("a string or null");
}

// Reads the field at position i of the array form, or named `key` in the object form.
void read_field(json::Reader& r, std::size_t i, Latest& m) {
    switch (i) {
        case 0: m.version = r.read_string(); break;
        case 1: m.notes = read_lines(r); break;
        case 2: m.notes_es = read_lines(r); break;
        case 3: m.notes_ca = read_lines(r); break;
        case 4: m.page = read_optional_text(r); break;
        case 5: m.windows_installer = read_optional_text(r); break;
        default: r.skip_value();
    }
}

// The order is the array form's order and must match the case numbers in read_field().
constexpr std::array<std::string_view, 6> field_names = {"version", "notes", "notes_es", "notes_ca", "page",
                                                         "windows_installer"};

Latest read_object(json::Reader& r) {
    Latest m;
    std::array<bool, 6> seen{};
    r.begin_object();
    std::string key;
    while (r.next_key(key)) {
        const auto it = std::find(field_names.begin(), field_names.end(), key);
        if (it == field_names.end()) {
            r.skip_value();
            continue;
        }
        const std::size_t i = std::size_t(it - field_names.begin());
        // Only known keys are checked for repeats; unknown ones are skipped however often they
        // come.
        if (seen[i]) r.fail_here("duplicate field `" + key + "`");
        seen[i] = true;
        read_field(r, i, m);
    }
    if (!seen[0]) r.fail_here("missing field `version`");
    r.end_object();
    return m;
}

Latest read_array(json::Reader& r) {
    Latest m;
    r.begin_array();
    std::size_t n = 0;
    while (r.next_element()) {
        // Refused before the seventh value is read. A shorter array is fine and leaves the
        // remaining fields empty.
        if (n == field_names.size()) r.fail_peek("invalid length, expected at most 6 elements");
        read_field(r, n++, m);
    }
    if (n == 0) r.fail_here("invalid length 0, expected the version first");
    r.end_array();
    return m;
}

}  // namespace

std::vector<std::uint64_t> parts(std::string_view version) {
    std::string_view v = util::trim(version);
    while (v.starts_with('v')) v.remove_prefix(1);
    // The suffix goes before the split, so dots inside it add no pieces: "1.2.3-beta.4" gives 1,
    // 2, 3 and equals "1.2.3".
    v = v.substr(0, v.find_first_of("-+"));
    std::vector<std::uint64_t> out;
    for (;;) {
        const std::size_t dot = v.find('.');
        // Runs at least once, so the result is never empty: "" gives 0, and "1..2" gives 1, 0, 2.
        out.push_back(piece_value(v.substr(0, dot)));
        if (dot == std::string_view::npos) break;
        v.remove_prefix(dot + 1);
    }
    return out;
}

bool is_newer(std::string_view a, std::string_view b) {
    std::vector<std::uint64_t> pa = parts(a), pb = parts(b);
    const std::size_t n = std::max(pa.size(), pb.size());
    // Equal lengths make "1.2" and "1.2.0" the same version, and neither is newer.
    pa.resize(n, 0);
    pb.resize(n, 0);
    for (std::size_t i = 0; i < n; ++i)
        if (pa[i] != pb[i]) return pa[i] > pb[i];
    return false;
}

util::Result<Latest> read_manifest(std::string_view text) {
    try {
        json::Reader r(text);
        if (r.peek() != '[' && r.peek() != '{') r.invalid_type("struct Latest");
        Latest m = r.peek() == '[' ? read_array(r) : read_object(r);
        r.expect_end();
        return m;
    } catch (const json::ParseError& e) {
        return util::error(json::describe(text, e));
    }
}

std::string manifest_url() {
    if (const char* env = std::getenv("QUILLMERE_UPDATE_URL"); env && util::valid_utf8(env)) return env;
    return std::string("https://") + hosts::update_server + "/quillmere/latest.json";
}

util::Result<Latest> check(const web::Client& client) {
    auto got = web::get(client, manifest_url(), web::manifest_cap);
    if (!got) return util::error(got.error());
    // A view into the body held by got, which must outlive the parsing.
    const std::string_view text(reinterpret_cast<const char*>(got->body.data()), got->body.size());
    auto m = read_manifest(text);
    if (!m) return util::error("unexpected answer: " + m.error());
    return m;
}

}  // namespace update
