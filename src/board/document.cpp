// The board document: writer and reader.
//
// Sections: writing · reading plain values · reading records · reading kinds · entry points
//
// The reader is a pull parser over the bytes: each record reader asks for the fields it needs,
// so the document is read in one pass without a tree. Errors carry the byte they were noticed
// at, and read_document appends " at line L column C".
#include "board/document.hpp"

#include "json/reader.hpp"
#include "json/writer.hpp"
#include "util/utf8.hpp"

#include <cfloat>
#include <cmath>
#include <optional>
#include <span>

namespace board {

namespace {

using json::Reader;
using json::Writer;

// =============================================================================================
// Writing
// =============================================================================================

// A float with no JSON form would make the document unreadable; the model should never hold
// one, and if it does the save still succeeds with the nearest storable value.
float storable(float v) {
    // NaN has no nearest number, so it becomes zero, while an infinity keeps its sign and becomes
    // the largest finite float.
    if (std::isnan(v)) return 0.0f;
    if (std::isinf(v)) return v > 0 ? FLT_MAX : -FLT_MAX;
    return v;
}

// Writes one record per method, each leaving a complete JSON value behind. The members go out in
// the order of the reader's field tables, so a new member needs an entry here and in the matching
// table below.
struct Out {
    Writer w;
    // Set by path and not reset. Writing carries on after it, and write_document looks at it once
    // at the end and then drops the text.
    bool bad_path = false;

    explicit Out(std::size_t reserve) : w(reserve) {}

    // Text with broken UTF-8 is repaired at the cost of the bad bytes, so a damaged caption or tag
    // does not stop a save.
    void text(std::string_view s) {
        if (util::valid_utf8(s)) w.string(s);
        else w.string(util::lossy_utf8(s));
    }
    // Unlike text, a path is not repaired, since a changed path would name a different file. The
    // flag makes the whole save fail instead.
    void path(const std::filesystem::path& p) {
        if (!util::valid_utf8(p.native())) bad_path = true;
        w.string(p.native());
    }
    void f32(float v) { w.f32(storable(v)); }
    void vec2(Vec2 v) {
        w.begin_array();
        f32(v.x);
        f32(v.y);
        w.end_array();
    }
    template <std::size_t N> void floats(const std::array<float, N>& a) {
        w.begin_array();
        for (float v : a) f32(v);
        w.end_array();
    }
    void points(const std::vector<Vec2>& pts) {
        w.begin_array();
        for (const Vec2& p : pts) vec2(p);
        w.end_array();
    }
    void strings(const std::vector<std::string>& list) {
        w.begin_array();
        for (const auto& s : list) text(s);
        w.end_array();
    }
    void view(const View& v) {
        w.begin_object();
        w.key("offset");
        vec2(v.offset);
        w.key("zoom");
        f32(v.zoom);
        w.end_object();
    }
    void mark(const Mark& m) {
        w.begin_object();
        w.key("shape");
        // The enumerator's number is the index into the name table, so the table must keep the
        // order of the enumeration. The reader casts the index back in the same way.
        w.string(mark_shape_names[static_cast<std::size_t>(m.shape)]);
        w.key("points");
        points(m.points);
        w.key("color");
        w.unsigned_int(m.color);
        w.end_object();
    }
    void kind(const Kind& k) {
        w.begin_object();
        w.key("type");
        // The name is picked by the variant's index, so kind_names must follow the order of the
        // alternatives. With "type" written first, the reader can take the payload members as they
        // come and holds nothing aside.
        w.string(kind_names[k.index()]);
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                // Kind::Image matches none of the branches, so an image is written with its "type"
                // member alone.
                if constexpr (std::is_same_v<T, Kind::Palette>) {
                    w.key("colors");
                    w.begin_array();
                    for (const Rgb& c : v.colors) {
                        w.begin_array();
                        for (std::uint8_t b : c) w.unsigned_int(b);
                        w.end_array();
                    }
                    w.end_array();
                } else if constexpr (std::is_same_v<T, Kind::Note>) {
                    w.key("text");
                    text(v.text);
                    w.key("color");
                    w.unsigned_int(v.color);
                } else if constexpr (std::is_same_v<T, Kind::Frame>) {
                    w.key("title");
                    text(v.title);
                } else if constexpr (std::is_same_v<T, Kind::Placeholder>) {
                    w.key("label");
                    text(v.label);
                } else if constexpr (std::is_same_v<T, Kind::File>) {
                    w.key("path");
                    text(v.path);
                    w.key("folder");
                    w.boolean(v.folder);
                } else if constexpr (std::is_same_v<T, Kind::Drawing>) {
                    w.key("mark");
                    mark(v.mark);
                } else if constexpr (std::is_same_v<T, Kind::Link>) {
                    w.key("url");
                    text(v.url);
                    w.key("title");
                    text(v.title);
                }
            },
            k.value);
        w.end_object();
    }
    void item(const Item& it) {
        w.begin_object();
        w.key("id");
        w.unsigned_int(it.id);
        w.key("file");
        text(it.file);
        w.key("pos");
        vec2(it.pos);
        w.key("size");
        vec2(it.size);
        w.key("rotation");
        w.unsigned_int(it.rotation);
        w.key("flip_x");
        w.boolean(it.flip_x);
        w.key("grayscale");
        w.boolean(it.grayscale);
        w.key("analysis");
        w.string(analysis_names[static_cast<std::size_t>(it.analysis)]);
        w.key("guide");
        w.string(guide_names[static_cast<std::size_t>(it.guide)]);
        w.key("guide_orientation");
        w.unsigned_int(it.guide_orientation);
        w.key("crop");
        floats(it.crop);
        w.key("kind");
        kind(it.kind);
        w.key("locked");
        w.boolean(it.locked);
        w.key("pinned");
        // An item that is not pinned still gets the member, with null as its value, which null_or
        // turns back into an empty optional.
        if (it.pinned) floats(*it.pinned);
        else w.null();
        w.key("tags");
        strings(it.tags);
        // From here on a member is left out when it holds nothing. The reader does not require
        // these fields, so a missing one keeps the default of a fresh Item.
        if (!it.marks.empty()) {
            w.key("marks");
            w.begin_array();
            for (const Mark& m : it.marks) mark(m);
            w.end_array();
        }
        if (!it.caption.empty()) {
            w.key("caption");
            text(it.caption);
        }
        // Tests whether a group is present, not its number, so a group with id 0 is written too.
        if (it.group) {
            w.key("group");
            w.unsigned_int(*it.group);
        }
        if (!it.vanishing.empty()) {
            w.key("vanishing");
            points(it.vanishing);
        }
        // Left out when the adjustment changes nothing. Otherwise the three values go out
        // together, zeros included.
        if (!it.adjust.is_identity()) {
            w.key("adjust");
            w.begin_object();
            w.key("brightness");
            w.signed_int(it.adjust.brightness);
            w.key("contrast");
            w.signed_int(it.adjust.contrast);
            w.key("saturation");
            w.signed_int(it.adjust.saturation);
            w.end_object();
        }
        w.end_object();
    }
    void board(const Board& b) {
        w.begin_object();
        w.key("items");
        w.begin_array();
        for (const Item& it : b.items) item(it);
        w.end_array();
        w.key("view");
        view(b.view);
        w.key("next_id");
        w.unsigned_int(b.next_id);
        w.key("window");
        w.begin_object();
        w.key("opacity");
        f32(b.window.opacity);
        w.key("always_on_top");
        w.boolean(b.window.always_on_top);
        w.end_object();
        w.key("watermark");
        w.begin_object();
        w.key("text");
        text(b.watermark.text);
        w.key("position");
        w.string(watermark_position_names[static_cast<std::size_t>(b.watermark.position)]);
        w.key("opacity");
        f32(b.watermark.opacity);
        w.key("perspective_lines");
        w.boolean(b.watermark.perspective_lines);
        w.end_object();
        w.key("export_dir");
        // The folder goes through path, so an export or watch folder with broken UTF-8 makes
        // write_document return an error.
        if (b.export_dir) path(*b.export_dir);
        else w.null();
        w.key("watch");
        if (b.watch) {
            const WatchFolder& wf = *b.watch;
            w.begin_object();
            w.key("path");
            path(wf.path);
            w.key("seen");
            strings(wf.seen);
            w.key("skipped");
            strings(wf.skipped);
            w.key("frame");
            if (wf.frame) w.unsigned_int(*wf.frame);
            else w.null();
            w.key("cursor");
            floats(wf.cursor);
            w.end_object();
        } else {
            w.null();
        }
        w.key("contact");
        w.begin_object();
        w.key("columns");
        w.unsigned_int(b.contact.columns);
        w.key("paper");
        w.string(contact::paper_names[static_cast<std::size_t>(b.contact.paper)]);
        w.end_object();
        if (!b.saved_views.empty()) {
            w.key("saved_views");
            w.begin_object();
            for (const auto& [k, v] : b.saved_views) {
                // JSON keys are strings. The uint8_t key is promoted to int by to_string, so view
                // 7 gets the key "7" and not the character with code 7. The reader's saved_views
                // turns it back into a number.
                w.key(std::to_string(k));
                view(v);
            }
            w.end_object();
        }
        w.end_object();
    }
};

// =============================================================================================
// Reading plain values
// =============================================================================================

struct In {
    // The one cursor over the bytes, shared by the methods below. Each of them expects it in front
    // of a value and leaves it behind that value. A fault is thrown as json::ParseError, which
    // ends the read unless kind or kind_array catches it to report it later.
    Reader r;
    std::string key;  // scratch for member keys; free again once a field is dispatched
    bool content = false;  // reading a kind's held-aside payload (different enum messages)

    explicit In(std::string_view bytes) : r(bytes) {}

    // The limit goes to the reader, which refuses a larger number, so the cast cannot cut off
    // bits: 256 is an error here and does not become 0.
    std::uint8_t u8() { return static_cast<std::uint8_t>(r.read_unsigned(0xFF, "u8")); }
    std::int8_t i8() { return static_cast<std::int8_t>(r.read_signed(-128, 127, "i8")); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(r.read_unsigned(0xFFFFFFFFu, "u32")); }
    std::uint64_t u64() { return r.read_unsigned(UINT64_MAX, "u64"); }
    float f32() { return r.read_f32(); }
    bool boolean() { return r.read_bool(); }
    void string(std::string& out) { r.read_string(out); }
    std::filesystem::path path() { return std::filesystem::path(r.read_string("path string")); }

    // Reads an array of exactly N numbers. For N = 2, "[1]" fails with "invalid length 1, expected
    // an array of length 2", and "[1,2,3]" is refused where the closing bracket should be.
    template <std::size_t N> void floats(std::array<float, N>& out, std::string_view desc) {
        if (r.peek() != '[') r.invalid_type(desc);
        r.begin_array();
        // The count is tested before next_element, so after N values the reader is not asked for
        // another one and expect_array_close decides whether the array really ends there.
        std::size_t n = 0;
        while (n < N && r.next_element()) out[n++] = f32();
        if (n < N) r.fail_peek("invalid length " + std::to_string(n) + ", expected " + std::string(desc));
        r.expect_array_close();
        r.end_array();
    }
    Vec2 vec2() {
        std::array<float, 2> a{};
        floats(a, "an array of length 2");
        return {a[0], a[1]};
    }
    void points(std::vector<Vec2>& out) {
        r.begin_array();
        // Empties the target first, so the list read replaces what the vector held and does not
        // add to it.
        out.clear();
        while (r.next_element()) out.push_back(vec2());
        r.end_array();
    }
    void strings(std::vector<std::string>& out) {
        r.begin_array();
        out.clear();
        while (r.next_element()) {
            // The string is created in the list and filled in place, which saves a copy.
            out.emplace_back();
            string(out.back());
        }
        r.end_array();
    }
    template <class T> bool null_or(std::optional<T>& out) {
        // No other JSON value starts with "n", so one character decides, and read_null checks the
        // rest of the word. When this returns false nothing has been consumed, and the caller must
        // read the value itself.
        if (r.peek() == 'n') {
            r.read_null();
            out.reset();
            return true;
        }
        return false;
    }

    // Lists the accepted names in table order, as in: unknown variant `x`, expected one of `a`,
    // `b`. Callers have already read the name, so the fault is placed at the cursor behind it.
    [[noreturn]] void unknown_variant(const std::string& name, std::span<const std::string_view> names) {
        std::string msg = "unknown variant `" + name + "`, expected one of ";
        for (std::size_t k = 0; k < names.size(); ++k) {
            if (k) msg += ", ";
            msg += '`';
            msg += names[k];
            msg += '`';
        }
        r.fail_here(std::move(msg));
    }

    // The index found serves as enumerator value, case number and bit number alike, so the order
    // of the tables is part of the format's meaning. Returns -1 for an unknown name.
    static int find(std::span<const std::string_view> names, std::string_view s) {
        for (std::size_t k = 0; k < names.size(); ++k)
            if (names[k] == s) return static_cast<int>(k);
        return -1;
    }

    // An enumeration without payload: its name, or an object with the name as its only key and
    // null as the value.
    template <class E> E enumeration(std::span<const std::string_view> names) {
        std::string name;
        const char c = r.peek();
        if (c == '"') {
            r.read_string(name);
            int k = find(names, name);
            if (k < 0) unknown_variant(name, names);
            // Relies on the name table listing the enumerators in order from 0. The check above
            // keeps -1 out of the cast.
            return static_cast<E>(k);
        }
        if (c == '{') {
            r.begin_object();
            if (!r.next_key(name)) {
                // Both calls refuse the empty object. The flag selects the wording alone, for a
                // value inside a kind's payload or outside of one.
                if (content) r.fail_peek("invalid value: map, expected map with a single key");
                r.fail_peek("expected value");
            }
            int k = find(names, name);
            if (k < 0) unknown_variant(name, names);
            // The object form must carry null as its value, since these enumerators have no
            // payload.
            if (r.peek() != 'n') r.invalid_type("unit variant");
            r.read_null();
            const char after = r.peek();
            // Anything but the closing brace is a fault, so a second key is refused even if it is
            // a valid name. A '\0' from peek stands for the end of the input and gets its own
            // message.
            if (after != '}') {
                if (content) r.fail_peek("invalid value: map, expected map with a single key");
                if (after == '\0') r.fail_here("EOF while parsing an object");
                r.fail_peek("expected value");
            }
            r.end_object();
            return static_cast<E>(k);
        }
        // Reached for a value that is neither a string nor an object. Each path from here throws,
        // so the function needs no return at its end.
        if (content) r.invalid_type("string or map");
        if (c == '\0') r.fail_here("EOF while parsing a value");
        r.fail_peek("expected value");
    }

    // A record in object form (keys in any order, unknown keys skipped, duplicates refused) or
    // array form (values in field order). The first `required` fields have no default.
    template <class Field>
    void record(std::span<const std::string_view> names, std::size_t required, std::string_view desc,
                std::string_view len_desc, Field&& field) {
        // The callback gets the index of a field in names with the cursor at its value, and must
        // consume exactly that one value. Fields it is not called for keep what the target held
        // before, which is how defaults survive.
        const char c = r.peek();
        if (c == '{') {
            r.begin_object();
            // One bit per field, so a table may hold at most 32 names. The longest one here,
            // item_fields, has 20.
            std::uint32_t seen = 0;
            while (r.next_key(key)) {
                const int k = find(names, key);
                // Unknown members are stepped over and leave no bit in seen, so a repeated unknown
                // key is not an error.
                if (k < 0) {
                    r.skip_value();
                    continue;
                }
                // Must come before field(k): a nested record reads its own keys into the same key
                // string, and afterwards the message would name the wrong field.
                if (seen & (1u << k)) r.fail_here("duplicate field `" + key + "`");
                seen |= 1u << k;
                field(k);
            }
            // The required fields are the first ones of the table, so a count is enough to
            // describe them. For an item with required = 4 these are id, file, pos and size.
            for (std::size_t k = 0; k < required; ++k)
                if (!(seen & (1u << k))) r.fail_peek("missing field `" + std::string(names[k]) + "`");
            r.end_object();
        } else if (c == '[') {
            r.begin_array();
            // The array form may stop early once the required fields are there, and the rest keep
            // their defaults. An item with four values is accepted, while three give "invalid
            // length 3, expected struct Item with 20 elements".
            std::size_t n = 0;
            while (n < names.size() && r.next_element()) field(static_cast<int>(n++));
            if (n < required)
                r.fail_peek("invalid length " + std::to_string(n) + ", expected " + std::string(len_desc));
            // Needed only when the loop stopped on the full count, because then nobody has looked
            // at what follows. If it stopped earlier, next_element has already found the end of
            // the array.
            if (n == names.size()) r.expect_array_close();
            r.end_array();
        } else {
            r.invalid_type(desc);
        }
    }

    // =========================================================================================
    // Reading records
    // =========================================================================================

    static constexpr std::string_view view_fields[] = {"offset", "zoom"};
    // Both fields are required, for the board's own view and for a saved one alike.
    void view(View& v) {
        record(view_fields, 2, "struct View", "struct View with 2 elements", [&](int k) {
            if (k == 0) v.offset = vec2();
            else v.zoom = f32();
        });
    }

    static constexpr std::string_view mark_fields[] = {"shape", "points", "color"};
    // The three fields are required. In a drawing's payload this runs with content set, which
    // changes the messages for a bad shape.
    void mark(Mark& m) {
        record(mark_fields, 3, "struct Mark", "struct Mark with 3 elements", [&](int k) {
            switch (k) {
            case 0: m.shape = enumeration<MarkShape>(mark_shape_names); break;
            case 1: points(m.points); break;
            default: m.color = u8();
            }
        });
    }

    static constexpr std::string_view adjust_fields[] = {"brightness", "contrast", "saturation"};
    void adjust(Adjust& a) {
        // With no required fields, an empty object is valid and leaves the adjustment as it was.
        record(adjust_fields, 0, "struct Adjust", "struct Adjust with 3 elements", [&](int k) {
            // The three fields share one type, so the value is read before the choice of target.
            // Numbers outside -128 to 127 are refused.
            const std::int8_t v = i8();
            if (k == 0) a.brightness = v;
            else if (k == 1) a.contrast = v;
            else a.saturation = v;
        });
    }

    void palette_colors(std::vector<Rgb>& out) {
        r.begin_array();
        out.clear();
        while (r.next_element()) {
            Rgb c{};
            // Checked here so that the message can name the expected length. A colour needs
            // exactly three numbers from 0 to 255, and a fourth one is refused by
            // expect_array_close.
            if (r.peek() != '[') r.invalid_type("an array of length 3");
            r.begin_array();
            std::size_t n = 0;
            while (n < 3 && r.next_element()) c[n++] = u8();
            if (n < 3) r.fail_peek("invalid length " + std::to_string(n) + ", expected an array of length 3");
            r.expect_array_close();
            r.end_array();
            out.push_back(c);
        }
        r.end_array();
    }

    // A field's position is its case number in item and its place in the array form. A new field
    // belongs at the end: inserting one earlier would shift the cases and change what existing
    // arrays mean.
    static constexpr std::string_view item_fields[] = {
        "id",   "file",   "pos",  "size", "rotation", "flip_x", "grayscale", "analysis", "guide",   "guide_orientation",
        "crop", "kind",   "locked", "pinned", "tags", "marks",  "caption",   "group",    "vanishing", "adjust"};
    void item(Item& it) {
        // Sixteen of the twenty fields are optional, which matches the writer leaving some of them
        // out. The element count in the message is plain text and must be kept in step with the
        // table.
        record(item_fields, 4, "struct Item", "struct Item with 20 elements", [&](int k) {
            switch (k) {
            case 0: it.id = u64(); break;
            case 1: string(it.file); break;
            case 2: it.pos = vec2(); break;
            case 3: it.size = vec2(); break;
            case 4: it.rotation = u8(); break;
            case 5: it.flip_x = boolean(); break;
            case 6: it.grayscale = boolean(); break;
            case 7: it.analysis = enumeration<Analysis>(analysis_names); break;
            case 8: it.guide = enumeration<Guide>(guide_names); break;
            case 9: it.guide_orientation = u8(); break;
            case 10: floats(it.crop, "an array of length 4"); break;
            case 11: kind(it.kind); break;
            case 12: it.locked = boolean(); break;
            case 13:
                // The optional may be empty, so there is no array to read into. The four numbers
                // go to a local first and are assigned once they are complete.
                if (!null_or(it.pinned)) {
                    Rect4 p{};
                    floats(p, "an array of length 4");
                    it.pinned = p;
                }
                break;
            case 14: strings(it.tags); break;
            case 15:
                r.begin_array();
                it.marks.clear();
                while (r.next_element()) {
                    // Added first and then filled in place. The reference from back stays valid
                    // because reading a mark does not touch the item's list of marks.
                    it.marks.emplace_back();
                    mark(it.marks.back());
                }
                r.end_array();
                break;
            case 16: string(it.caption); break;
            case 17:
                if (!null_or(it.group)) it.group = u64();
                break;
            case 18: points(it.vanishing); break;
            default: adjust(it.adjust);
            }
        });
    }

    static constexpr std::string_view window_fields[] = {"opacity", "always_on_top"};
    static constexpr std::string_view watermark_fields[] = {"text", "position", "opacity", "perspective_lines"};
    static constexpr std::string_view watch_fields[] = {"path", "seen", "skipped", "frame", "cursor"};
    static constexpr std::string_view contact_fields[] = {"columns", "paper"};
    // The first three, items, view and next_id, are required. A document without the others still
    // loads, with the defaults of a fresh Board in their place.
    static constexpr std::string_view board_fields[] = {"items",      "view",  "next_id", "window",     "watermark",
                                                        "export_dir", "watch", "contact", "saved_views"};

    void saved_views(std::map<std::uint8_t, View>& out) {
        // A map has no array form, so this does not go through record, and its keys are numbers
        // and not names from a table.
        if (r.peek() != '{') r.invalid_type("a map");
        r.begin_object();
        // A string of its own, not the shared key: view reads its member names into key, and k is
        // still needed afterwards as the map index.
        std::string k;
        while (r.next_key(k)) {
            // Keys are decimal integers 0..255; a later duplicate replaces the earlier view.
            bool numeric = !k.empty();
            // A leading minus is let through at this point so that "-5" is reported as a number
            // out of range and not as a string. A lone "-" has no digits and counts as not
            // numeric.
            std::size_t start = (!k.empty() && k[0] == '-') ? 1 : 0;
            if (start == k.size()) numeric = false;
            for (std::size_t j = start; j < k.size() && numeric; ++j) numeric = k[j] >= '0' && k[j] <= '9';
            if (!numeric) r.fail_here("invalid type: string \"" + k + "\", expected u8");
            // The length is tested before stoi runs, so a long row of digits cannot overflow it.
            // "1000" fails by length and "256" by value, while "007" passes and means view 7.
            if (start == 1 || k.size() > 3 || std::stoi(k) > 255)
                r.fail_here("invalid value: integer `" + k + "`, expected u8");
            View v;
            view(v);
            out[static_cast<std::uint8_t>(std::stoi(k))] = v;
        }
        r.end_object();
    }

    void board(Board& b) {
        // The outermost record. The nested records below reuse the shared key, which is fine
        // because record is done with it before it calls the field.
        record(board_fields, 3, "struct Board", "struct Board with 9 elements", [&](int k) {
            switch (k) {
            case 0:
                r.begin_array();
                b.items.clear();
                while (r.next_element()) {
                    // Appended first and read in place, so an item with its texts and points is
                    // not copied. If it fails midway, the half-read board is dropped by
                    // read_document.
                    b.items.emplace_back();
                    item(b.items.back());
                }
                r.end_array();
                break;
            case 1: view(b.view); break;
            case 2: b.next_id = u64(); break;
            case 3:
                record(window_fields, 0, "struct WindowSettings", "struct WindowSettings with 2 elements", [&](int f) {
                    if (f == 0) b.window.opacity = f32();
                    else b.window.always_on_top = boolean();
                });
                break;
            case 4:
                record(watermark_fields, 0, "struct Watermark", "struct Watermark with 4 elements", [&](int f) {
                    switch (f) {
                    case 0: string(b.watermark.text); break;
                    case 1: b.watermark.position = enumeration<WatermarkPosition>(watermark_position_names); break;
                    case 2: b.watermark.opacity = f32(); break;
                    default: b.watermark.perspective_lines = boolean();
                    }
                });
                break;
            case 5:
                if (!null_or(b.export_dir)) b.export_dir = path();
                break;
            case 6:
                if (!null_or(b.watch)) {
                    // Filled as a local and moved in once the record is complete. It starts from
                    // the defaults, so a field missing in the document does not need a case of its
                    // own.
                    WatchFolder wf;
                    record(watch_fields, 0, "struct WatchFolder", "struct WatchFolder with 5 elements", [&](int f) {
                        switch (f) {
                        case 0: wf.path = path(); break;
                        case 1: strings(wf.seen); break;
                        case 2: strings(wf.skipped); break;
                        case 3:
                            if (!null_or(wf.frame)) wf.frame = u64();
                            break;
                        default: floats(wf.cursor, "an array of length 3");
                        }
                    });
                    b.watch = std::move(wf);
                }
                break;
            case 7:
                record(contact_fields, 0, "struct Options", "struct Options with 2 elements", [&](int f) {
                    // The column count is limited here by the range of u32 alone, so zero is
                    // accepted by the reader.
                    if (f == 0) b.contact.columns = u32();
                    else b.contact.paper = enumeration<contact::Paper>(contact::paper_names);
                });
                break;
            default: saved_views(b.saved_views);
            }
        });
    }

    // =========================================================================================
    // Reading kinds
    // =========================================================================================

    // Payload fields of each variant, in written order; the first one is the required one.
    struct Payload {
        // Views of the static tables below, so a Payload is cheap to copy and its spans stay
        // valid.
        std::span<const std::string_view> fields;
        std::size_t required;
        std::string_view desc;
        std::string_view len_desc;
    };
    static constexpr std::string_view palette_fields[] = {"colors"};
    static constexpr std::string_view note_fields[] = {"text", "color"};
    static constexpr std::string_view frame_fields[] = {"title"};
    static constexpr std::string_view placeholder_fields[] = {"label"};
    static constexpr std::string_view file_fields[] = {"path", "folder"};
    static constexpr std::string_view drawing_fields[] = {"mark"};
    static constexpr std::string_view link_fields[] = {"url", "title"};
    // The number is an index into kind_names. These cases, those of empty_variant and the order of
    // the names must agree, or a payload would be read into the wrong alternative.
    static Payload payload_of(std::size_t variant) {
        switch (variant) {
        case 1: return {palette_fields, 1, "struct variant Kind::Palette", "struct variant Kind::Palette with 1 element"};
        case 2: return {note_fields, 1, "struct variant Kind::Note", "struct variant Kind::Note with 2 elements"};
        case 3: return {frame_fields, 1, "struct variant Kind::Frame", "struct variant Kind::Frame with 1 element"};
        case 4:
            return {placeholder_fields, 1, "struct variant Kind::Placeholder",
                    "struct variant Kind::Placeholder with 1 element"};
        case 5: return {file_fields, 1, "struct variant Kind::File", "struct variant Kind::File with 2 elements"};
        case 6: return {drawing_fields, 1, "struct variant Kind::Drawing", "struct variant Kind::Drawing with 1 element"};
        case 7: return {link_fields, 1, "struct variant Kind::Link", "struct variant Kind::Link with 2 elements"};
        // An image has no payload fields, so find returns -1 for whatever else the object holds,
        // and take skips it.
        default: return {{}, 0, "unit variant Kind::Image", "unit variant Kind::Image"};
        }
    }

    // Gives a default value of the chosen alternative. That both selects the branch in
    // payload_field and supplies the defaults for optional fields, such as a note's color.
    static Kind::Variant empty_variant(std::size_t variant) {
        switch (variant) {
        case 1: return Kind::Palette{};
        case 2: return Kind::Note{};
        case 3: return Kind::Frame{};
        case 4: return Kind::Placeholder{};
        case 5: return Kind::File{};
        case 6: return Kind::Drawing{};
        case 7: return Kind::Link{};
        default: return Kind::Image{};
        }
    }

    // Reads payload field k of the variant at the cursor.
    void payload_field(Kind::Variant& v, int k) {
        // The branch follows the alternative that v holds at the moment, so empty_variant must
        // have run before. Alternatives with one field ignore k, because no other index can reach
        // them.
        std::visit(
            [&](auto& p) {
                using T = std::decay_t<decltype(p)>;
                if constexpr (std::is_same_v<T, Kind::Palette>) palette_colors(p.colors);
                else if constexpr (std::is_same_v<T, Kind::Note>) {
                    if (k == 0) string(p.text);
                    else p.color = u8();
                } else if constexpr (std::is_same_v<T, Kind::Frame>) string(p.title);
                else if constexpr (std::is_same_v<T, Kind::Placeholder>) string(p.label);
                else if constexpr (std::is_same_v<T, Kind::File>) {
                    if (k == 0) string(p.path);
                    else p.folder = boolean();
                } else if constexpr (std::is_same_v<T, Kind::Drawing>) {
                    // Switches the wording of enumeration for the mark's shape, then puts the
                    // earlier setting back for what follows the drawing.
                    const bool was = content;
                    content = true;
                    mark(p.mark);
                    content = was;
                } else if constexpr (std::is_same_v<T, Kind::Link>) {
                    if (k == 0) string(p.url);
                    else string(p.title);
                }
            },
            v);
    }

    // Shared by the object and array forms. An unknown name ends the read at once and is not held
    // back like a payload fault.
    std::size_t variant_name() {
        std::string name;
        r.read_string(name, "variant identifier");
        const int k = find(kind_names, name);
        if (k < 0) unknown_variant(name, kind_names);
        return static_cast<std::size_t>(k);
    }

    // A kind: "type" anywhere among its members. Members before "type" are held aside as
    // offsets and read once the variant is known. A fault inside the payload counts as found at
    // the end of the kind object, after every member has been looked at.
    void kind(Kind& out) {
        const char c = r.peek();
        if (c == '[') return kind_array(out);
        if (c != '{') r.invalid_type("internally tagged enum Kind");
        r.begin_object();
        std::optional<std::size_t> variant;
        Kind::Variant value;
        // Keeps the name and the position of the value, not the value itself, since its type is
        // unknown until the variant is. Reading it later means seeking back to that position.
        std::vector<std::pair<std::string, std::size_t>> held;
        // Holds the first payload fault. Once it is set, later members are skipped without being
        // read into value.
        std::optional<std::string> payload_error;
        // One bit per payload field. A repeated "type" is caught separately, through variant.
        std::uint32_t seen = 0;
        Payload pay{};

        auto take = [&](const std::string& k, std::size_t at_offset) {
            // Reads one payload member with the cursor at its value.
            const int f = find(pay.fields, k);
            // Skipping still parses the value, so broken JSON is found even in a member whose
            // content does not matter.
            if (f < 0 || payload_error) {
                r.skip_value();
                return;
            }
            // A repeated field is recorded, not thrown, so it too is reported at the end of the
            // object.
            if (seen & (1u << f)) {
                payload_error = "duplicate field `" + k + "`";
                r.skip_value();
                return;
            }
            seen |= 1u << f;
            // A failed read stops somewhere inside the value. Going back to this position lets
            // skip_value pass over the whole of it and leaves the cursor where the next member is
            // expected. If the value is malformed, skip_value throws outside the try block, and
            // that error takes the place of the held one.
            const std::size_t before = r.offset();
            try {
                payload_field(value, f);
            } catch (json::ParseError& e) {
                // Keep the fault for the end of the object; the rest must still be well-formed.
                payload_error = std::move(e.message);
                r.seek(before);
                r.skip_value();
            }
            (void)at_offset;
        };

        while (r.next_key(key)) {
            if (key == "type") {
                if (variant) r.fail_here("duplicate field `type`");
                variant = variant_name();
                pay = payload_of(*variant);
                value = empty_variant(*variant);
                // Reading the held members moves the cursor back, so the place behind the type's
                // value is kept here and restored after the loop. With a note written as text,
                // type, color, the text is held, read at "type" by seeking back, and color is then
                // read directly from the resumed position.
                const std::size_t resume = r.offset();
                for (auto& [k, off] : held) {
                    r.seek(off);
                    take(k, off);
                }
                held.clear();
                r.seek(resume);
            } else if (variant) {
                // A copy, because take holds the name by reference while a drawing's mark reads
                // its own member names into key.
                std::string k = key;
                take(k, r.offset());
            } else {
                held.emplace_back(key, r.offset());
                r.skip_value();
            }
        }
        // Known only after the last member, as "type" may stand anywhere.
        if (!variant) r.fail_peek("missing field `type`");
        r.end_object();
        // An earlier fault takes precedence over a missing field. Held members have been read by
        // now, so seen is complete.
        if (!payload_error) {
            for (std::size_t f = 0; f < pay.required; ++f)
                if (!(seen & (1u << f))) {
                    payload_error = "missing field `" + std::string(pay.fields[f]) + "`";
                    break;
                }
        }
        // Comes after end_object, so the reported position is the end of the kind and not the
        // faulty member.
        if (payload_error) r.fail_here(std::move(*payload_error));
        // Assigned last, so out keeps its old value when the read fails.
        out.value = std::move(value);
    }

    // The array form: the variant name, then the payload fields in order.
    void kind_array(Kind& out) {
        r.begin_array();
        // The name is the first element here, so an empty array lacks its type.
        if (!r.next_element()) r.fail_peek("missing field `type`");
        const std::size_t variant = variant_name();
        const Payload pay = payload_of(variant);
        Kind::Variant value = empty_variant(variant);
        std::vector<std::size_t> held;
        // Walks to the end of the array first and notes where each value starts. Malformed JSON
        // and a wrong count are therefore found before any payload field is read.
        while (r.next_element()) {
            held.push_back(r.offset());
            r.skip_value();
        }
        r.end_array();
        const std::size_t end = r.offset();
        // An image takes no payload, and further elements of its array have been skipped without a
        // count check.
        if (variant != 0) {
            const std::size_t n = held.size();
            // Too few and too many values get different messages. A note may have one or two: text
            // alone leaves color at its default, and three give "invalid length 3, expected 2
            // elements in sequence".
            if (n < pay.required)
                r.fail_here("invalid length " + std::to_string(n) + ", expected " + std::string(pay.len_desc));
            if (n > pay.fields.size()) {
                const std::size_t m = pay.fields.size();
                r.fail_here("invalid length " + std::to_string(n) + ", expected " + std::to_string(m) +
                            (m == 1 ? " element in sequence" : " elements in sequence"));
            }
            try {
                for (std::size_t f = 0; f < n; ++f) {
                    r.seek(held[f]);
                    payload_field(value, static_cast<int>(f));
                }
            } catch (json::ParseError& e) {
                // The fault is raised again with the cursor behind the array, so both forms of a
                // kind report payload faults at their end.
                r.seek(end);
                r.fail_here(std::move(e.message));
            }
            // The last payload read left the cursor in front of the closing bracket. Without this
            // step the caller would go on from inside the array.
            r.seek(end);
        }
        out.value = std::move(value);
    }
};

}  // namespace

// =============================================================================================
// Entry points
// =============================================================================================

namespace {

// Room for the whole document up front: an item's members take under a kilobyte, its texts and
// points what they hold. Growing a document of hundreds of megabytes would copy it.
std::size_t expected_size(const Board& board) {
    // An estimate, not a limit: a board that needs more makes the buffer grow. The fixed part
    // stands for what lies outside the items and the watch lists.
    std::size_t n = 4096;
    if (board.watch)
        for (const auto* names : {&board.watch->seen, &board.watch->skipped})
            for (const auto& name : *names) n += name.size() + 8;
    for (const Item& it : board.items) {
        // The 900 covers the fixed members. An item with a 36-byte file name, no caption and the
        // one tag "oak" counts 900 + 36 + 11 = 947 bytes.
        n += 900 + it.file.size() + it.caption.size();
        for (const auto& t : it.tags) n += t.size() + 8;
        // Points are the part of a mark that can grow large. Each is two numbers with brackets and
        // commas, for which 64 bytes are set aside.
        for (const auto& m : it.marks) n += 128 + m.points.size() * 64;
        // These kinds add the length of their own texts. At most one of the four tests matches, as
        // an item has a single kind.
        if (const auto* note = it.kind.get<Kind::Note>()) n += note->text.size();
        if (const auto* link = it.kind.get<Kind::Link>()) n += link->url.size() + link->title.size();
        if (const auto* file = it.kind.get<Kind::File>()) n += file->path.size();
        if (const auto* drawing = it.kind.get<Kind::Drawing>()) n += drawing->mark.points.size() * 64;
    }
    return n;
}

}  // namespace

// The document is written in full before the flag is tested, so the caller gets either the
// complete text or an error, and no partial output.
util::Result<std::string> write_document(const Board& board) {
    Out out(expected_size(board));
    out.board(board);
    if (out.bad_path) return util::error("path contains invalid UTF-8 characters");
    return out.w.take();
}

util::Result<Board> read_document(std::string_view bytes) {
    In in(bytes);
    // Filled piece by piece during the read and returned only at the very end, so a failed read
    // hands out the error and no half-filled board.
    Board b;
    try {
        in.board(b);
        // Refuses anything left over after the board, which would otherwise pass unnoticed.
        in.r.expect_end();
    } catch (const json::ParseError& e) {
        // Takes the same bytes that were parsed, because the error's position counts from their
        // start.
        return util::error(json::describe(bytes, e));
    }
    return b;
}

}  // namespace board
