#pragma once
// Start-up: the process-wide states in their fixed order and the dispatcher.
#include <memory>

#include "app/dispatch.hpp"
#include "app/plugins.hpp"
#include "app/routing.hpp"
#include "core/runtime.hpp"

namespace qzn {

// Registers every process-wide state, in order, each with its starting value.
void register_states(Runtime& runtime);

// One running back end: states, pool cell, events and the dispatcher.
struct Backend {
    explicit Backend(db::PoolCell::UrlSource url_source = db::db_url, unsigned workers = 16);
    ~Backend();

    Runtime runtime;
    Dispatcher dispatcher;
    // The framework-layer calls ("plugin:..."), routed before the dispatcher.
    PluginRouter plugins;
    // Where the bridge hands every call from the page.
    AppRouter router{dispatcher, plugins};
};

}  // namespace qzn
