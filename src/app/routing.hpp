#pragma once
// The one way a call from the page reaches the back end: framework-layer
// calls ("plugin:<name>|<command>") go to the plug-in router, every other
// name to the dispatcher, and a name that neither knows gets the not-found
// answer. Every call is handed off: route returns before any command body
// has run, so the bridge may hand on the next call at once.
#include "app/dispatch.hpp"
#include "app/plugins.hpp"
#include "platform/call_router.hpp"

namespace qzn {

class AppRouter final : public CallRouter {
public:
    AppRouter(Dispatcher& dispatcher, PluginRouter& plugins) : dispatcher_(dispatcher), plugins_(plugins) {}

    void route(std::string_view window, std::string name, Payload payload, AnswerFn answer) override;

private:
    Dispatcher& dispatcher_;
    PluginRouter& plugins_;
};

// "command {name} not found", the answer to a name no command has.
CallAnswer not_found_answer(std::string_view name);

}  // namespace qzn
