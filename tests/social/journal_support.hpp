/*
 * Gives the journal tests their fixture and the refusal texts they compare with. SetUp rebuilds
 * the two journal tables from one migration script, then seeds accounts and a group with plain
 * SQL. The helpers build on one another: `args` adds a caller's token, `create` sends a journal,
 * `journal` turns the answer into an id, and `published` takes it one step further. Tables are
 * dropped again before each test, so a column added during one test is gone in the next.
 */
#pragma once
// A back end whose journal tables are as the media migration makes them
// (without the group column, which the journal module adds itself), three
// signed-in accounts and a group G1 owned by bob with alice as a member.
#include <cstdint>
#include <string>
#include <vector>

#include "schema/migration_scripts.hpp"
#include "schema/migrations.hpp"
#include "social_support.hpp"

namespace qzn::test {

inline constexpr const char* kExpired = "Session expirée, reconnecte-toi";
inline constexpr const char* kNotFound = "Journal introuvable.";
inline constexpr const char* kAuthorOnly = "Seul l'auteur peut modifier ce journal.";
inline constexpr const char* kNotPublished = "Ce journal n'est pas publié.";
inline constexpr const char* kNotMember = "Tu dois être membre du groupe pour y publier un journal.";
inline constexpr const char* kListNotMember = "Permission insuffisante (tu n'es pas membre de ce groupe)";

// A call that must be refused with a text starting with `error` (argument
// and database errors end with details of their own).
struct Refusal {
    const char* name;
    const char* command;
    json call_args;
    std::string error;
};

class JournalsTest : public SocialTest {
protected:
    void SetUp() override {
        SocialTest::SetUp();
        // A table left in place would make the script's IF NOT EXISTS statement do nothing, and
        // its added group_id column would stay.
        sql("DROP TABLE IF EXISTS journal_chapters");
        sql("DROP TABLE IF EXISTS journals");
        for (const auto& statement : split_sql_script(kScriptV1_5_0_media_hub)) {
            // The match needs this exact spelling, backquotes included; a reworded script would be
            // skipped here without an error.
            if (statement.find("TABLE IF NOT EXISTS `journals`") != std::string::npos ||
                statement.find("TABLE IF NOT EXISTS `journal_chapters`") != std::string::npos)
                sql(statement);
        }
        alice = user("alice");
        bob = user("bob");
        carol = user("carol");
        exec("INSERT INTO `groups` (id, name, created_by) VALUES ('G1', 'Lyon crew', ?)", bob);
        // Carol is left out of the group, which the not-a-member cases rely on.
        exec("INSERT INTO group_members (group_id, user_id, role) VALUES ('G1', ?, 'owner'), ('G1', ?, 'member')", bob,
             alice);
    }
    json args(std::int32_t who, json extra = json::object()) const {
        extra["token"] = token(who);
        return extra;
    }
    CallResult create(std::int32_t who, json input) {
        return call("journal_create", args(who, {{"input", std::move(input)}}));
    }
    // Creates a journal and answers its id.
    std::int64_t journal(std::int32_t who, json input = {{"title", "Carnet"}}) {
        const auto r = create(who, std::move(input));
        EXPECT_TRUE(r.ok) << r.error();
        // A refusal is recorded as a failure and gives id 0, so the test goes on without reading a
        // number from a failed call.
        return r.ok ? r.value.get<std::int64_t>() : 0;
    }
    std::int64_t published(std::int32_t who, json input = {{"title", "Carnet"}}) {
        const auto id = journal(who, std::move(input));
        // Published by the same account that created it, as another one would be refused.
        ok("journal_publish", args(who, {{"journalId", id}}));
        return id;
    }
    json get(std::int32_t who, std::int64_t id) { return ok("journal_get", args(who, {{"journalId", id}})); }
    std::int64_t journals() { return count("SELECT COUNT(*) FROM journals"); }
    static std::vector<std::int64_t> ids(const json& list) {
        std::vector<std::int64_t> out;
        // Keeps the list's order, so comparing with an expected vector checks the sorting too.
        for (const auto& item : list) out.push_back(item["id"].get<std::int64_t>());
        return out;
    }
    static std::vector<std::string> keys_of(const json& object) {
        std::vector<std::string> out;
        for (const auto& [key, value] : object.items()) out.push_back(key);
        return out;
    }
    template <std::size_t N>
    void expect_refused(const Refusal (&cases)[N]) {
        // A wrong answer is reported under the case's name and the remaining cases still run.
        for (const auto& c : cases) {
            const auto r = call(c.command, c.call_args);
            EXPECT_FALSE(r.ok) << c.name;
            EXPECT_TRUE(starts_with(r.error(), c.error)) << c.name << ": " << r.error();
        }
    }
    // Searching backwards from position 0 can match only at the start. An empty prefix matches any
    // text.
    static bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

    std::int32_t alice = 0;
    std::int32_t bob = 0;
    std::int32_t carol = 0;
};

}  // namespace qzn::test
