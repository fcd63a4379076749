#include <gtest/gtest.h>

#include "command_sweep_support.hpp"
#include "support/keyring_turn.hpp"
#include "support/seed.hpp"

namespace qzn {
namespace {

using namespace std::chrono_literals;

bool reads_a_missing_table(std::string_view text) {
    return text.find("doesn't exist") != std::string_view::npos ||
           text.find("Unknown column") != std::string_view::npos;
}

// On a database that only the bring-up has touched, every registered command
// is called once through the dispatcher by a signed-in account, with the
// arguments its argument errors ask for: none reads a table or a column that
// is not there, and none has to create one first.
TEST(FreshDatabaseTest, EveryCommandFindsItsTablesAfterTheBringUp) {
    // Commands of the sweep write keyring entries (AI and mod keys) that other
    // tests running at once read: the sweep takes its turn of the keyring.
    test::KeyringTurn keyring;
    test::OfflineEnvironment offline;
    test::BroughtUp fresh("fresh_sweep");
    auto& conn = fresh.conn;
    auto& backend = *fresh.backend;
    const auto brought_up = test::schema_columns(*conn);
    std::set<std::string> tables;
    for (const auto& column : brought_up) tables.insert(column.substr(0, column.find('.')));
    std::vector<std::string> absent;
    // The background loops' turn table is read only by the loop step that
    // creates it, before any command runs; the table of the triggers the
    // server refused is made by the bring-up step that meets the first
    // refusal, and read only by the trigger steps.
    for (const auto& table : test::tables_the_sources_create())
        if (!tables.count(table) && table != "background_task_turns" && table != "schema_refusals")
            absent.push_back(table);
    EXPECT_TRUE(absent.empty()) << "not made by the bring-up: " << fmt::format("{}", fmt::join(absent, " "));
    const auto world = test::build_world(backend, *conn, offline.home());
    const auto value_for = [&](std::string_view key, test::ArgKind kind) {
        return test::world_value(world, key, kind);
    };

    std::vector<std::string> missing, unanswered;
    for (auto name : test::sweep_order()) {
        const auto done =
            test::complete_arguments(backend, std::string(name), json{{"token", world.token}}, value_for, 20s);
        if (!done.last.answered) {
            unanswered.push_back(std::string(name));
            continue;
        }
        const auto text = done.last.result.ok ? done.last.result.value.dump() : done.last.result.error();
        if (reads_a_missing_table(text)) missing.push_back(fmt::format("{} {} -> {}", name, done.args.dump(), text));
    }
    EXPECT_TRUE(missing.empty()) << fmt::format("{}", fmt::join(missing, "\n"));
    EXPECT_TRUE(unanswered.empty()) << "no answer within 20 s: " << fmt::format("{}", fmt::join(unanswered, " "));

    // Nothing a command ran had to create a table or a column first.
    std::vector<std::string> created;
    for (const auto& column : test::schema_columns(*conn))
        if (!brought_up.count(column)) created.push_back(column);
    EXPECT_TRUE(created.empty()) << "created after the bring-up: " << fmt::format("{}", fmt::join(created, " "));
}

// The readers of tables that another module owns, first thing on a freshly
// brought-up database: channel subscriptions (live alerts), the post columns
// of the channel list, the parties of the city and search views.
TEST(FreshDatabaseTest, ReadersOfAnotherModulesTablesAnswerFirstThing) {
    test::BroughtUp fresh("fresh_readers", 4);
    auto& conn = fresh.conn;
    auto& backend = *fresh.backend;
    const auto user = test::seed_user(*conn, "lecteur", "lecteur@example.com");
    const auto token = test::sign_in(backend, user, "lecteur");
    conn->exec("INSERT INTO `groups` (id, name) VALUES ('0A1B2C3D4E5F', 'Lecteurs')");
    conn->exec("INSERT INTO group_members (group_id, user_id, role) VALUES ('0A1B2C3D4E5F', ?, 'owner')", user);

    struct Case {
        const char* command;
        json args;
        json expected;  // the value, or the error text
        bool ok;
    };
    const Case cases[] = {
        {"relations_notify_live_start", {{"token", token}}, 0, true},
        {"channels_list", {{"token", token}, {"groupId", "0A1B2C3D4E5F"}}, json::array(), true},
        {"city_parties", {{"token", token}, {"city", "Lyon"}}, json::array(), true},
        {"party_roles_list", {{"token", token}, {"partyId", 7}}, "Partie introuvable.", false},
    };
    for (const auto& c : cases) {
        const auto r = test::call(backend, c.command, c.args);
        EXPECT_EQ(r.ok, c.ok) << c.command << ": " << r.value.dump();
        EXPECT_EQ(r.value, c.expected) << c.command;
    }
    const auto found = test::call(backend, "universal_search", {{"token", token}, {"query", "Lecteurs"}});
    ASSERT_TRUE(found.ok) << found.error();
    EXPECT_EQ(found.value.at("parties"), json::array());
    EXPECT_EQ(found.value.at("groups").size(), 1u);
}

}  // namespace
}  // namespace qzn
