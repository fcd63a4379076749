#include <gtest/gtest.h>

#include <future>

#include "app/startup.hpp"
#include "support/slow_factor.hpp"

namespace qzn {
namespace {

CallAnswer route(Backend& backend, std::string_view window, std::string name, json args) {
    auto promise = std::make_shared<std::promise<CallAnswer>>();
    auto future = promise->get_future();
    backend.router.route(window, std::move(name), Payload::from_json(std::move(args)),
                         [promise](CallAnswer a) { promise->set_value(std::move(a)); });
    EXPECT_EQ(future.wait_for(qzn::test::scaled(std::chrono::seconds(30))), std::future_status::ready);
    return future.get();
}

// Plug-in calls go to the framework layer, every other name to the
// dispatcher, and a name that neither has is answered "not found", whatever
// its bytes.
TEST(Routing, EveryCallIsAnsweredOnce) {
    Backend backend([] { return std::string("mysql://nobody@127.0.0.1:1/none"); }, 2);
    struct Case {
        std::string window;
        std::string name;
        json args;
        bool ok;
        bool not_found;
        json body;
    } cases[] = {
        {"main", "greet", {{"name", "Ana"}}, true, false, "Hello, Ana! Welcome to Qu3nzo."},
        {"main", "ws_status", json::object(), true, false, nullptr},  // asynchronous
        {"main", "greet", json::object(), false, false,
         "invalid args `name` for command `greet`: command greet missing required key name"},
        {"main", "Greet", json::object(), false, true, "command Greet not found"},
        {"main", "", json::object(), false, true, "command  not found"},
        {"main", "greet\xff\xfe", json::object(), false, true, "command greet\xef\xbf\xbd\xef\xbf\xbd not found"},
        {"main", "plugin:app|version", json::object(), true, false, nullptr},
        {"other", "plugin:app|version", json::object(), false, false, "Command plugin:app|version not allowed by ACL"},
        {"main", "plugin:\xff|x", json::object(), false, false, "Command plugin:\xef\xbf\xbd|x not allowed by ACL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto answer = route(backend, c.window, c.name, c.args);
        EXPECT_EQ(answer.ok, c.ok);
        EXPECT_EQ(answer.not_found, c.not_found);
        const json body = json::parse(answer.body);
        if (!c.body.is_null()) {
            EXPECT_EQ(body, c.body);
        }
    }
}

}  // namespace
}  // namespace qzn
