#include <gtest/gtest.h>

#include "command_sweep_support.hpp"
#include "support/keyring_turn.hpp"
#include "support/seed.hpp"

namespace qzn {
namespace {

using namespace std::chrono_literals;

bool is_database_text(std::string_view text) {
    return text.find("Data too long") != std::string_view::npos;
}

// The text arguments of a command: those its argument errors asked for, and
// every text key its source file reads (at the top level and inside each
// record the command takes).
std::set<std::vector<std::string>> text_paths(const test::CompletedCall& done, const std::set<std::string>& keys) {
    std::set<std::vector<std::string>> out(done.text_paths.begin(), done.text_paths.end());
    for (const auto& key : keys) {
        out.insert({key});
        for (const auto& [outer, value] : done.args.items())
            if (value.is_object()) out.insert({outer, key});
    }
    return out;
}

json with_text_at(json args, const std::vector<std::string>& path, const std::string& text) {
    if (path.size() == 1) {
        args[path[0]] = text;
    } else if (args[path[0]].is_object()) {
        args[path[0]][path[1]] = text;
    }
    return args;
}

// A 200,000-character text in each text argument of each command, one at a
// time, the other arguments as ordinary values: no answer is the database's
// own refusal, and every call answers.
TEST(LongTextSweepTest, EveryTextArgumentIsBoundedBeforeTheDatabase) {
    // Commands of the sweep write keyring entries (AI and mod keys) that other
    // tests running at once read: the sweep takes its turn of the keyring.
    test::KeyringTurn keyring;
    test::OfflineEnvironment offline;
    test::BroughtUp fresh("long_text_sweep");
    auto& backend = *fresh.backend;
    const auto world = test::build_world(backend, *fresh.conn, offline.home());
    const auto value_for = [&](std::string_view key, test::ArgKind kind) {
        return test::world_value(world, key, kind);
    };
    const auto keys = test::text_keys_by_command();
    const std::string long_text(200000, 'x');

    const auto long_value_for = [&](std::string_view key, test::ArgKind kind) {
        return kind == test::ArgKind::Text && key != "token" ? json(long_text) : value_for(key, kind);
    };

    std::vector<std::string> refused, unanswered;
    std::size_t calls = 0;
    const auto check = [&](const std::string& where, const test::TimedCall& r) {
        ++calls;
        if (!r.answered) {
            unanswered.push_back(where);
            return;
        }
        const auto text = r.result.ok ? r.result.value.dump() : r.result.error();
        if (is_database_text(text)) refused.push_back(fmt::format("{} -> {}", where, text.substr(0, 300)));
    };
    for (auto name : test::sweep_order()) {
        const std::string command(name);
        // Every text it asks for long at once, before any call of the command
        // went through (a first success may close the path, as an appeal
        // already open does).
        const auto all_long =
            test::complete_arguments(backend, command, json{{"token", world.token}}, long_value_for, 20s);
        check(command + " (all texts)", all_long.last);
        const auto done = test::complete_arguments(backend, command, json{{"token", world.token}}, value_for, 20s);
        const auto found = keys.find(command);
        for (const auto& path : text_paths(done, found == keys.end() ? std::set<std::string>{} : found->second)) {
            const auto r = test::call_within(backend, command, with_text_at(done.args, path, long_text), 20s);
            check(fmt::format("{} {}", command, fmt::join(path, "/")), r);
        }
    }
    EXPECT_GT(calls, 1000u);
    EXPECT_TRUE(refused.empty()) << refused.size() << " answers:\n" << fmt::format("{}", fmt::join(refused, "\n"));
    EXPECT_TRUE(unanswered.empty()) << "no answer within 20 s: " << fmt::format("{}", fmt::join(unanswered, ", "));
}

class LongTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        offline_ = std::make_unique<test::OfflineEnvironment>();
        fresh_ = std::make_unique<test::BroughtUp>("long_text", 4);
        world_ = test::build_world(*fresh_->backend, *fresh_->conn, offline_->home());
    }

    std::int64_t count(const std::string& sql) const { return fresh_->conn->query_one(sql)->i64(0); }

    std::unique_ptr<test::OfflineEnvironment> offline_;
    std::unique_ptr<test::BroughtUp> fresh_;
    test::SweepWorld world_;
};

// Each text longer than its column is refused with the field's name before
// anything is written; the signed-out recovery commands too.
TEST_F(LongTextTest, TextsLongerThanTheirColumnAreRefusedByName) {
    const std::string huge(200000, 'x');
    const auto& t = world_.token;
    struct Case {
        const char* command;
        json args;
        const char* expected;
        const char* rows;  // a count that must stay at 0
    };
    const Case cases[] = {
        {"tv_channel_create",
         {{"token", t}, {"title", huge}},
         "Le champ « title » est trop long (max 255 caractères).",
         "SELECT COUNT(*) FROM tv_channels"},
        {"tv_channel_create",
         {{"token", t}, {"title", "Clips"}, {"description", huge}},
         "Le champ « description » est trop long.",
         "SELECT COUNT(*) FROM tv_channels"},
        {"auth_forgot_password_totp",
         {{"email", huge}, {"code", "123456"}, {"newPassword", "Motdepasse-solide-2024"}},
         "Le champ « email » est trop long (max 255 caractères).",
         "SELECT COUNT(*) FROM password_reset_cooldowns"},
        {"auth_forgot_password_reset",
         {{"email", huge}, {"answer", "chat"}, {"birthDate", "2000-01-01"}, {"newPassword", "Motdepasse-solide-2024"}},
         "Le champ « email » est trop long (max 255 caractères).",
         "SELECT COUNT(*) FROM password_reset_cooldowns"},
        {"bot_appeal_submit",
         {{"token", t}, {"q1", huge}, {"q2", "Jouer"}, {"q3", "Le foot"}},
         "Le champ « q1 » est trop long.",
         "SELECT COUNT(*) FROM bot_appeals"},
        {"admin_create_official_game_group",
         {{"token", t}, {"gameSlug", "jeu-long"}, {"gameDisplayName", huge}},
         "Le champ « gameDisplayName » est trop long (max 128 caractères).",
         "SELECT COUNT(*) FROM `groups` WHERE name LIKE 'xxx%'"},
        {"admin_media_queue_add",
         {{"token", t},
          {"mediaUrl", "https://media.example/a.png"},
          {"mediaType", huge},
          {"sourceType", "post"},
          {"userId", world_.other}},
         "Le champ « mediaType » est trop long (max 24 caractères).",
         "SELECT COUNT(*) FROM media_review_queue"},
        {"stream_subs_push_cue",
         {{"token", t}, {"streamId", 1}, {"sourceLang", huge}, {"text", "Bonjour"}, {"tsStartMs", 0}, {"tsEndMs", 900}},
         "Le champ « sourceLang » est trop long (max 8 caractères).",
         "SELECT COUNT(*) FROM stream_subtitle_cues"},
        // Bounded nowhere before the database: its refusal is read back and
        // the debit goes back with the ledger line.
        {"gems_spend",
         {{"token", t}, {"amount", 1}, {"reason", huge}},
         "Le champ « reason » est trop long.",
         "SELECT COUNT(*) FROM gems_ledger"},
    };
    fresh_->conn->exec("UPDATE users SET gems = 5 WHERE id = ?", world_.user);
    for (const auto& c : cases) {
        const auto r = test::call(*fresh_->backend, c.command, c.args);
        EXPECT_FALSE(r.ok) << c.command;
        EXPECT_EQ(r.error(), c.expected) << c.command;
        EXPECT_EQ(count(c.rows), 0) << c.command;
    }
    EXPECT_EQ(fresh_->conn->query_one("SELECT gems FROM users WHERE id = ?", world_.user)->i32(0), 5);
}

}  // namespace
}  // namespace qzn
