#include "web/web.hpp"

namespace web {

std::string domain(std::string_view url) {
    std::string_view rest = url;
    if (auto p = url.find("://"); p != std::string_view::npos) {
        rest = url.substr(p + 3);
        if (auto q = rest.find("://"); q != std::string_view::npos) rest = rest.substr(0, q);
    }
    if (auto cut = rest.find_first_of("#/?"); cut != std::string_view::npos) rest = rest.substr(0, cut);
    while (rest.starts_with("www.")) rest.remove_prefix(4);
    return std::string(rest);
}

}  // namespace web
