#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <regex>
#include <span>

#include "command_sweep_support.hpp"
#include "support/keyring_turn.hpp"
#include "support/seed.hpp"
#include "support/slow_factor.hpp"

namespace qzn {
namespace {

using namespace std::chrono_literals;

std::string repeated(std::string_view letter, std::size_t times) {
    std::string out;
    out.reserve(letter.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += letter;
    return out;
}

// What the database server answers when it refuses a value, and the other
// texts of its own a user must never read.
std::optional<std::string> server_text_in(const std::string& text) {
    static const std::regex server(
        "Data too long|Data truncated|Incorrect [a-z]+ value|Truncated incorrect|Out of range|out of range|"
        "CONSTRAINT|Duplicate entry|cannot be null|foreign key constraint|doesn't have a default value|"
        "SQL syntax|SQLSTATE|Unknown column|Lock wait timeout|Deadlock found|datetime field overflow");
    std::smatch m;
    if (!std::regex_search(text, m, server)) return std::nullopt;
    return m[0].str();
}

// The ENUM columns ("table.column") that hold a row with the empty error
// value, the one a value outside the list becomes when the server lets it in.
std::vector<std::string> values_outside_their_list(db::Connection& conn) {
    std::vector<std::string> out;
    const auto columns = conn.query(
        "SELECT TABLE_NAME, COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND "
        "DATA_TYPE = 'enum'");
    for (const auto& column : columns) {
        // Names read from the server's own catalogue, quoted as identifiers.
        const auto table = column.str(0), name = column.str(1);
        const auto count = conn.query_one(fmt::format("SELECT COUNT(*) FROM `{}` WHERE `{}` + 0 = 0", table, name));
        if (count && count->i64(0) > 0) out.push_back(fmt::format("{}.{}", table, name));
    }
    return out;
}

// The values of one sweep, the kinds of argument they fill and, for a sweep
// of some arguments only, the keys it fills.
struct ValueFamily {
    const char* suite;
    std::vector<test::ArgKind> kinds;
    std::vector<json> values;
    // Empty: every key of those kinds.
    std::function<bool(std::string_view key)> keys{};
    // How many calls the sweep makes at the least.
    std::size_t least_calls = 1000;
};

bool fills(const ValueFamily& family, test::ArgKind kind) {
    return std::find(family.kinds.begin(), family.kinds.end(), kind) != family.kinds.end();
}

bool fills(const ValueFamily& family, std::string_view key, test::ArgKind kind) {
    return fills(family, kind) && (!family.keys || family.keys(key));
}

// The keys of arguments that name one value of a list: a status, a kind, a
// visibility and the like, which columns of listed values (ENUM) hold.
bool names_a_listed_value(std::string_view key) {
    static const std::regex listed(
        ".*([sS]tatus|[kK]ind|[vV]isibility|[pP]rivacy|[pP]olicy|[tT]ype|[pP]rovider|[sS]ource|[tT]ier|[sS]cope|"
        "[rR]ole|[mM]ode|[fF]ormat|[dD]ecision|[aA]ction|[lL]evel)");
    return std::regex_match(std::string(key), listed);
}

// A value of the family in an argument of that kind (a list holds it once).
json placed(test::ArgKind kind, const json& value) {
    return kind == test::ArgKind::TextList || kind == test::ArgKind::IntegerList ? json::array({value}) : value;
}

// The arguments of a command the sweep fills: those its argument errors
// asked for, the fields its argument records list, and the text keys its
// source file reads (at the top level and inside each record it takes).
std::set<test::ArgumentPath> argument_paths(const test::CompletedCall& done, const std::set<std::string>& text_keys,
                                            const std::vector<test::ArgumentPath>& record_fields) {
    std::set<test::ArgumentPath> out(record_fields.begin(), record_fields.end());
    for (const auto& asked : done.asked) out.insert(asked);
    for (const auto& key : text_keys) {
        out.insert({{key}, test::ArgKind::Text});
        for (const auto& [outer, value] : done.args.items())
            if (value.is_object()) out.insert({{outer, key}, test::ArgKind::Text});
    }
    std::erase_if(out, [](const test::ArgumentPath& p) { return p.path.back() == "token"; });
    return out;
}

// The arguments with a new plain text (see `value_for` below) in place of
// each one a call made before used.
json renewed(json args, std::size_t& plain_texts) {
    static const std::regex plain("test[0-9]+");
    if (args.is_object() || args.is_array()) {
        for (auto& inner : args) inner = renewed(std::move(inner), plain_texts);
    } else if (args.is_string() && std::regex_match(args.get_ref<const std::string&>(), plain)) {
        args = fmt::format("test{}", ++plain_texts);
    }
    return args;
}

// Whether `path` goes through a record that `args` does not hold.
bool is_new_record(const json& args, const std::vector<std::string>& path) {
    const json* at = &args;
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        if (!at->is_object() || !at->contains(path[i])) return true;
        at = &(*at)[path[i]];
    }
    return false;
}

// Each value of the family in each argument of its kinds of each command,
// one at a time, the other arguments as ordinary values (and, for texts,
// every text argument at once before that): no answer carries the database
// server's own words, and every call answers.
void sweep(const ValueFamily& family) {
    // Commands of the sweep write keyring entries (AI and mod keys) that other
    // tests running at once read: the sweep takes its turn of the keyring.
    test::KeyringTurn keyring;
    test::OfflineEnvironment offline;
    test::BroughtUp fresh(family.suite);
    auto& backend = *fresh.backend;
    const auto world = test::build_world(backend, *fresh.conn, offline.home());
    // A plain text differs from one call to the next, so that a name a
    // first call took does not stop every later call at its uniqueness check.
    std::size_t plain_texts = 0;
    const auto value_for = [&](std::string_view key, test::ArgKind kind) {
        auto value = test::world_value(world, key, kind);
        if (value == "test") value = fmt::format("test{}", ++plain_texts);
        return value;
    };
    const auto renewed = [&](const json& args) { return ::qzn::renewed(args, plain_texts); };
    const auto text_keys = test::text_keys_by_command();
    const auto record_fields = test::record_arguments_by_command();

    // A call's budget on a quiet machine, as this run allows it.
    const auto budget = test::scaled(20s);
    std::vector<std::string> refused, unanswered;
    std::size_t calls = 0;
    const auto check = [&](const std::string& where, const test::TimedCall& r) {
        ++calls;
        if (!r.answered) {
            unanswered.push_back(where);
            return;
        }
        const auto text = r.result.ok ? r.result.value.dump() : r.result.error();
        if (server_text_in(text)) refused.push_back(fmt::format("{} -> {}", where, text.substr(0, 300)));
    };
    const auto describe = [](const json& value) {
        const auto text = value.dump();
        return text.size() > 24 ? fmt::format("{}… ({} bytes)", text.substr(0, 12), text.size()) : text;
    };
    for (auto name : test::sweep_order()) {
        const std::string command(name);
        // Every text it asks for so at once, before any call of the command
        // went through (a first success may close the path, as an appeal
        // already open does). A sweep of some keys only fills them one at a
        // time.
        if (fills(family, test::ArgKind::Text) && !family.keys) {
            for (const auto& value : family.values) {
                const auto all_at_once = test::complete_arguments(
                    backend, command, json{{"token", world.token}},
                    [&](std::string_view key, test::ArgKind kind) {
                        return kind == test::ArgKind::Text && key != "token" ? value : value_for(key, kind);
                    },
                    budget);
                check(fmt::format("{} (all texts {})", command, describe(value)), all_at_once.last);
            }
        }
        const auto done = test::complete_arguments(backend, command, json{{"token", world.token}}, value_for, budget);
        const auto keys = text_keys.find(command);
        const auto fields = record_fields.find(command);
        const auto paths =
            argument_paths(done, keys == text_keys.end() ? std::set<std::string>{} : keys->second,
                           fields == record_fields.end() ? std::vector<test::ArgumentPath>{} : fields->second);
        for (const auto& path : paths) {
            if (!fills(family, path.path.back(), path.kind)) continue;
            for (const auto& value : family.values) {
                const auto where = fmt::format("{} {} = {}", command, fmt::join(path.path, "/"), describe(value));
                auto args = test::with_value_at(renewed(done.args), path.path, placed(path.kind, value));
                if (is_new_record(done.args, path.path)) {
                    // A record the command may go without: its other fields
                    // as the command asks for them.
                    check(where, test::complete_arguments(backend, command, args, value_for, budget).last);
                } else {
                    check(where, test::call_within(backend, command, args, budget));
                }
            }
        }
    }
    EXPECT_GT(calls, family.least_calls);
    EXPECT_TRUE(refused.empty()) << refused.size() << " answers:\n" << fmt::format("{}", fmt::join(refused, "\n"));
    EXPECT_TRUE(unanswered.empty()) << "no answer within " << budget.count()
                                    << " ms: " << fmt::format("{}", fmt::join(unanswered, ", "));
    // A value outside a column's list that a write let through anyway (an
    // INSERT IGNORE turns the refusal into a warning) is stored as the
    // column's empty error value.
    const auto stored = values_outside_their_list(*fresh.conn);
    EXPECT_TRUE(stored.empty()) << "stored outside their list: " << fmt::format("{}", fmt::join(stored, ", "));
}

// Texts longer than any column in bytes, in letters of one, two, three and
// four bytes: the two-byte and four-byte ones end a 65,535-byte column inside
// a letter, which the server reports as an incorrect string rather than a
// text too long.
TEST(LongTextSweepTest, EveryTextArgumentIsBoundedBeforeTheDatabase) {
    sweep({"long_text_sweep",
           {test::ArgKind::Text, test::ArgKind::TextList},
           {std::string(200000, 'x'), repeated("é", 40000), repeated("€", 30000), repeated("😀", 20000)}});
}

// Texts that are not dates, nor JSON, nor one of a column's listed values.
TEST(ColumnValuesSweepTest, EveryTextArgumentHoldsWhatItsColumnHolds) {
    sweep({"text_shape_sweep",
           {test::ArgKind::Text, test::ArgKind::TextList},
           {"demain 20h", "2030-02-30 25:61:00", "{jeux"}});
}

// Numbers past the range of the columns of one, two, four and eight bytes,
// signed and unsigned.
TEST(ColumnValuesSweepTest, EveryNumberArgumentFitsItsColumn) {
    sweep({"number_sweep",
           {test::ArgKind::Integer, test::ArgKind::Number, test::ArgKind::IntegerList},
           {-1, 300, 70000, 3000000000LL, std::numeric_limits<std::int64_t>::max(),
            std::numeric_limits<std::int64_t>::min(), 1e300}});
}

// Texts that are none of the values their list holds, in each argument that
// names one (a status, a kind, a visibility): empty, a word of no list, and
// a listed word with a letter too many.
TEST(ColumnValuesSweepTest, EveryListedValueArgumentIsOneOfItsList) {
    sweep({"listed_value_sweep",
           {test::ArgKind::Text, test::ArgKind::TextList},
           {"", "inconnu", "publicx"},
           names_a_listed_value,
           100});
}

class LongTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        offline_ = std::make_unique<test::OfflineEnvironment>();
        fresh_ = std::make_unique<test::BroughtUp>("long_text", 4);
        world_ = test::build_world(*fresh_->backend, *fresh_->conn, offline_->home());
    }

    std::int64_t count(const std::string& sql) const { return fresh_->conn->query_one(sql)->i64(0); }

    // A call refused with `expected` that writes nothing `rows` counts.
    struct Refusal {
        const char* command;
        json args;
        const char* expected;
        const char* rows;  // a count that must stay at 0
    };
    void expect_refusals(std::span<const Refusal> cases) {
        for (const auto& c : cases) {
            const auto r = test::call(*fresh_->backend, c.command, c.args);
            EXPECT_FALSE(r.ok) << c.command;
            EXPECT_EQ(r.error(), c.expected) << c.command;
            EXPECT_EQ(count(c.rows), 0) << c.command;
        }
    }

    std::unique_ptr<test::OfflineEnvironment> offline_;
    std::unique_ptr<test::BroughtUp> fresh_;
    test::SweepWorld world_;
};

// Each text longer than its column is refused with the field's name before
// anything is written; the signed-out recovery commands too.
TEST_F(LongTextTest, TextsLongerThanTheirColumnAreRefusedByName) {
    const std::string huge(200000, 'x');
    const auto& t = world_.token;
    const Refusal cases[] = {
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
    expect_refusals(cases);
    EXPECT_EQ(fresh_->conn->query_one("SELECT gems FROM users WHERE id = ?", world_.user)->i32(0), 5);
}

// Each value its column cannot hold (a text over its bytes in letters of two
// or four bytes, a start that is no date, a plain text for a JSON document, a
// duration whose end no date holds) is refused with the field's name before
// anything is written.
TEST_F(LongTextTest, ValuesTheirColumnsCannotHoldAreRefusedByName) {
    const auto& t = world_.token;
    const auto accents = repeated("é", 40000);  // 80,000 bytes
    const auto emoji = repeated("😀", 20000);    // 80,000 bytes
    const json event = {{"token", t}, {"groupId", world_.group_id}, {"title", "Soirée"}};
    const json video = {{"title", "Clip"}, {"video_url", "https://media.example/clip.mp4"}};
    const auto with = [](json args, const json& more) {
        args.update(more);
        return args;
    };
    const Refusal cases[] = {
        {"group_create",
         {{"token", t}, {"name", "Accentué"}, {"description", repeated("é", 33000)}},
         "Le champ « description » est trop long.",
         "SELECT COUNT(*) FROM `groups` WHERE name = 'Accentué'"},
        {"group_update",
         {{"token", t}, {"groupId", world_.group_id}, {"description", emoji}},
         "Le champ « description » est trop long.",
         "SELECT COUNT(*) FROM `groups` WHERE CHAR_LENGTH(description) > 100"},
        {"group_event_create", with(event, {{"startAt", "demain 20h"}}), "Date de début invalide.",
         "SELECT COUNT(*) FROM group_events"},
        {"group_event_create", with(event, {{"startAt", "2030-02-30T25:61"}}), "Date de début invalide.",
         "SELECT COUNT(*) FROM group_events"},
        {"group_event_create", with(event, {{"startAt", "2030-06-01T20:00"}, {"description", accents}}),
         "Le champ « description » est trop long.", "SELECT COUNT(*) FROM group_events"},
        {"bot_appeal_submit",
         {{"token", t}, {"q1", accents}, {"q2", "Jouer"}, {"q3", "Le foot"}},
         "Le champ « q1 » est trop long.",
         "SELECT COUNT(*) FROM bot_appeals"},
        {"tv_channel_create",
         {{"token", t}, {"title", "Clips"}, {"description", repeated("é", 100000)}},
         "Le champ « description » est trop long.",
         "SELECT COUNT(*) FROM tv_channels"},
        {"channel_create",
         {{"token", t}, {"groupId", world_.group_id}, {"name", "annonces"}, {"channelType", "text"}, {"topic", emoji}},
         "Le champ « topic » est trop long.",
         "SELECT COUNT(*) FROM group_text_channels WHERE name = 'annonces'"},
        {"profile_save",
         {{"token", t}, {"data", {{"bio", accents}}}},
         "Le champ « bio » est trop long.",
         "SELECT COUNT(*) FROM user_profiles WHERE CHAR_LENGTH(bio) > 100"},
        {"ad_advertiser_register",
         {{"token", t},
          {"input",
           {{"company_name", "Studio"},
            {"contact_email", "pub@example.com"},
            {"sector", "jeux"},
            {"kyc_payload", emoji}}}},
         "Le champ « kyc_payload » est trop long.",
         "SELECT COUNT(*) FROM ad_advertisers"},
        {"ad_streamer_set_prefs",
         {{"token", t},
          {"prefs", {{"enabled", true}, {"blocked_categories", {accents}}, {"formats_enabled", json::array()}}}},
         "Le champ « blocked_categories » est trop long.",
         "SELECT COUNT(*) FROM streamer_ad_prefs"},
        {"article_create",
         {{"token", t}, {"input", {{"title", "Guide"}, {"slug", "guide"}, {"excerpt", repeated("é", 100000)}}}},
         "Le champ « excerpt » est trop long.",
         "SELECT COUNT(*) FROM articles"},
        {"article_create",
         {{"token", t}, {"input", {{"title", "Guide"}, {"slug", "guide"}, {"tags", "jeux"}}}},
         "Le champ « tags » n'est pas un JSON valide.",
         "SELECT COUNT(*) FROM articles"},
        {"journal_create",
         {{"token", t}, {"input", {{"title", "Carnet"}, {"tags", "jeux"}}}},
         "Le champ « tags » n'est pas un JSON valide.",
         "SELECT COUNT(*) FROM journals"},
        {"journal_create",
         {{"token", t}, {"input", {{"title", "Carnet"}, {"description", emoji}}}},
         "Le champ « description » est trop long.",
         "SELECT COUNT(*) FROM journals"},
        {"journal_chapter_upsert",
         {{"token", t}, {"input", {{"journal_id", 1}, {"position", 0}, {"video_ids", "[1, 2"}}}},
         "Le champ « video_ids » n'est pas un JSON valide.",
         "SELECT COUNT(*) FROM journal_chapters"},
        // The first publication makes the channel: none is made for a video
        // refused.
        {"video_publish_from_record",
         {{"token", t}, {"input", with(video, {{"description", repeated("é", 100000)}})}},
         "Le champ « description » est trop long.",
         "SELECT (SELECT COUNT(*) FROM videos_published) + (SELECT COUNT(*) FROM video_channels)"},
        {"video_publish_from_record",
         {{"token", t}, {"input", with(video, {{"duration_sec", -1}})}},
         "Le champ « duration_sec » est hors limites.",
         "SELECT (SELECT COUNT(*) FROM videos_published) + (SELECT COUNT(*) FROM video_channels)"},
        {"video_publish_from_record",
         {{"token", t}, {"input", with(video, {{"tags", "jeux"}})}},
         "Le champ « tags » n'est pas un JSON valide.",
         "SELECT (SELECT COUNT(*) FROM videos_published) + (SELECT COUNT(*) FROM video_channels)"},
        // An end past 2038 (the column's TIMESTAMP), and one past any date.
        {"group_ban_member",
         {{"token", t},
          {"groupId", world_.group_id},
          {"userId", std::to_string(world_.other)},
          {"durationDays", 70000}},
         "Le champ « durationDays » est hors limites.",
         "SELECT COUNT(*) FROM group_bans"},
        {"group_ban_member",
         {{"token", t},
          {"groupId", world_.group_id},
          {"userId", std::to_string(world_.other)},
          {"durationDays", 3000000000LL}},
         "Le champ « durationDays » est hors limites.",
         "SELECT COUNT(*) FROM group_bans"},
        {"admin_ban_user",
         {{"token", t}, {"targetUserId", world_.other}, {"reason", "Triche"}, {"durationDays", 3000000000LL}},
         "Le champ « durationDays » est hors limites.",
         "SELECT COUNT(*) FROM users WHERE trust_banned = 1"},
    };
    expect_refusals(cases);
}

}  // namespace
}  // namespace qzn
