// The real network behind the services: link fetches, link previews and the update check, all
// on one client that a requested stop (the window closing) cuts short.
#include "app/core/services.hpp"

namespace app {

WebAccess network(std::shared_ptr<jobs::Stop> stop) {
    web::Client client = web::agent();
    client.stop = std::move(stop);
    WebAccess web;
    web.fetch = [client](const std::string& url) { return web::fetch_image(url, client); };
    web.preview = [client](const std::string& url) { return web::page_preview(url, client); };
    web.check = [client] { return update::check(client); };
    return web;
}

}  // namespace app
