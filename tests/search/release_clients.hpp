#pragma once
// A client of a given posts' index layout on a test's database, started as
// a client starts (the index's bring-up steps and its heartbeat), seen by
// the others within `window`; it stops when its back end goes.
#include <memory>
#include <string>

#include "core/client_releases.hpp"
#include "search/queue.hpp"
#include "search/tables.hpp"
#include "support/seed.hpp"

namespace qzn::test {

inline std::unique_ptr<Backend> release_client(const std::string& url, int layout, std::chrono::seconds window) {
    auto settings = Settings::from_environment();
    settings.search_posts_layout = layout;
    settings.release_heartbeat = std::chrono::seconds(1);
    settings.release_window = window;
    auto backend = std::make_unique<Backend>([url] { return url; }, 2, std::move(settings));
    auto ctx = routine_ctx(*backend);
    ensure_search_index(ctx);
    ensure_search_index_triggers(ctx);
    start_client_heartbeat(backend->runtime);
    return backend;
}

}  // namespace qzn::test
