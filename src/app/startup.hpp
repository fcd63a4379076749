#pragma once
// Start-up: the module descriptors bound to the fixed tables, the
// process-wide states in their fixed order, and the dispatcher.
#include <memory>
#include <span>
#include <string_view>

#include "app/dispatch.hpp"
#include "app/plugins.hpp"
#include "app/routing.hpp"
#include "app/wiring.hpp"
#include "core/runtime.hpp"

namespace qzn {

// The process-wide states, by name, in the order they are registered.
std::span<const std::string_view> state_order();

// The fixed tables the descriptors bind to: the bring-up order, the loop
// table and the state order.
WiringOrder wiring_order();

// One running back end: states, pool cell, events and the dispatcher.
struct Backend {
    explicit Backend(db::PoolCell::UrlSource url_source = db::db_url, unsigned workers = 16,
                     Settings settings = Settings::from_environment());
    ~Backend();

    Runtime runtime;
    // What start-up bound from the module descriptors.
    const Wiring wiring;
    Dispatcher dispatcher;
    // The framework-layer calls ("plugin:..."), routed before the dispatcher.
    PluginRouter plugins;
    // Where the bridge hands every call from the page.
    AppRouter router{dispatcher, plugins};
};

}  // namespace qzn
