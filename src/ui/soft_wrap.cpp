#include "ui/soft_wrap.hpp"

#include "util/utf8.hpp"

#include <algorithm>
#include <optional>

namespace ui::soft_wrap {

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

// One whole character, as the toolkit steps over it; a byte that starts none counts alone.
std::size_t char_length(std::string_view text, std::size_t at) {
    return std::max<std::size_t>(util::sequence_length(text, at), 1);
}

// Where the line that starts at `from` ends after the wrap at `pos`: the blanks after the wrap
// and, right after them, one line break of the text belong to it. Appends that end of line to
// the layout and returns where the next line starts.
std::size_t end_line(std::string_view text, std::size_t pos, Layout& out) {
    std::size_t next = pos;
    while (next < text.size() && blank(text[next])) ++next;
    if (next < text.size() && text[next] == '\n') {
        out.shown.append(text.substr(pos, next + 1 - pos));  // the text's own break ends the line
        return next + 1;
    }
    if (next > pos) {
        out.shown.append(text.substr(pos, next - 1 - pos));
        out.breaks.push_back({out.shown.size(), text[next - 1]});
    } else {
        out.breaks.push_back({out.shown.size(), 0});
    }
    out.shown += '\n';
    return next;
}

}  // namespace

// The toolkit's own text loop: the wrap point is asked for at the start of each wrapped line and
// holds across the text's own line breaks; a line shows at least one character.
Layout wrap(std::string_view text, const LineEnd& line_end) {
    Layout out;
    out.shown.reserve(text.size() + 16);
    std::optional<std::size_t> eol;
    for (std::size_t pos = 0; pos < text.size();) {
        if (!eol) {
            eol = pos + std::min(line_end(text.substr(pos)), text.size() - pos);
            if (*eol == pos) ++*eol;
        }
        if (pos >= *eol) {
            eol.reset();
            pos = end_line(text, pos, out);
            continue;
        }
        const std::size_t n = char_length(text, pos);
        out.shown.append(text.substr(pos, n));
        pos += n;
    }
    return out;
}

std::string text_of(const Layout& layout) {
    std::string out;
    out.reserve(layout.shown.size());
    std::size_t from = 0;
    for (const Break& b : layout.breaks) {
        out.append(layout.shown, from, b.at - from);
        if (b.blank) out += b.blank;
        from = b.at + 1;
    }
    out.append(layout.shown, std::min(from, layout.shown.size()));
    return out;
}

std::size_t to_text(const Layout& layout, std::size_t shown) {
    std::size_t put_in = 0;
    for (const Break& b : layout.breaks) {
        if (b.at >= shown) break;
        if (!b.blank) ++put_in;
    }
    return shown - put_in;
}

std::size_t to_shown(const Layout& layout, std::size_t text) {
    std::size_t shown = text;
    for (const Break& b : layout.breaks) {
        if (b.blank) continue;
        if (b.at > shown) break;
        ++shown;
    }
    return shown;
}

Edit::Edit(const Layout& before, std::string_view edited, std::size_t caret, bool forward) {
    const std::string_view was = before.shown;
    caret = std::min(caret, edited.size());
    // The changed part: what follows the caret is unchanged, and is matched first, so a line
    // break typed beside a shown one is told from it.
    const std::size_t suffix_room = std::min(was.size(), edited.size() - caret);
    std::size_t suffix = 0;
    while (suffix < suffix_room && was[was.size() - 1 - suffix] == edited[edited.size() - 1 - suffix]) ++suffix;
    const std::size_t prefix_room = std::min(was.size(), edited.size()) - suffix;
    std::size_t prefix = 0;
    while (prefix < prefix_room && was[prefix] == edited[prefix]) ++prefix;
    const std::size_t removed = was.size() - suffix - prefix, inserted = edited.size() - suffix - prefix;

    std::vector<Break> kept;
    std::size_t put_in_removed = 0;
    for (const Break& b : before.breaks) {
        if (b.at < prefix) {
            kept.push_back(b);
        } else if (b.at >= was.size() - suffix) {
            kept.push_back({b.at - was.size() + edited.size(), b.blank});
        } else {
            removed_breaks_ = true;
            if (!b.blank) ++put_in_removed;
        }
    }
    text_.reserve(edited.size());
    std::size_t k = 0;
    for (std::size_t i = 0; i < edited.size(); ++i) {
        while (k < kept.size() && kept[k].at < i) ++k;
        if (k < kept.size() && kept[k].at == i && edited[i] == '\n') {
            if (kept[k].blank)
                text_ += kept[k].blank;
            else
                put_in_.push_back(i);
            continue;
        }
        text_ += edited[i];
    }

    // Only breaks that were put in went: the key meant the character beside them.
    if (inserted == 0 && removed > 0 && put_in_removed == removed) {
        const std::size_t at = position(prefix);
        if (forward && at < text_.size()) {
            cut_at_ = at;
            cut_length_ = char_length(text_, at);
        } else if (!forward && at > 0) {
            std::size_t start = at - 1;
            while (start > 0 && (static_cast<unsigned char>(text_[start]) & 0xC0) == 0x80) --start;
            cut_at_ = start;
            cut_length_ = at - start;
        }
        text_.erase(cut_at_, cut_length_);
    }
}

std::size_t Edit::position(std::size_t edited) const {
    const auto put_in = std::size_t(std::lower_bound(put_in_.begin(), put_in_.end(), edited) - put_in_.begin());
    std::size_t at = edited - put_in;
    if (cut_length_ > 0) {
        if (at >= cut_at_ + cut_length_)
            at -= cut_length_;
        else if (at > cut_at_)
            at = cut_at_;
    }
    return std::min(at, text_.size());
}

}  // namespace ui::soft_wrap
