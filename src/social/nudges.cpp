#include "social/nudges.hpp"

#include <charconv>

#include "accounts/antibot.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"
#include "social/friendships.hpp"

namespace qzn {

namespace {

constexpr std::string_view kCreateNudges =
    "CREATE TABLE IF NOT EXISTS `nudges` ("
    "`id` BIGINT NOT NULL AUTO_INCREMENT, "
    "`sender_id` INT NOT NULL, "
    "`recipient_id` INT NOT NULL, "
    "`sender_pseudo` VARCHAR(64) NOT NULL, "
    "`created_at` TIMESTAMP NOT NULL DEFAULT current_timestamp(), "
    "PRIMARY KEY (`id`), "
    "KEY `idx_nudges_recipient` (`recipient_id`, `id`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

constexpr std::string_view kInsertNudge =
    "INSERT INTO nudges (sender_id, recipient_id, sender_pseudo) VALUES (?, ?, ?)";
constexpr std::string_view kNudgeTime = "SELECT DATE_FORMAT(created_at, '%Y-%m-%dT%H:%i:%sZ') FROM nudges WHERE id = ?";
constexpr std::string_view kNudgeColumns =
    "SELECT id, sender_id, sender_pseudo, DATE_FORMAT(created_at, '%Y-%m-%dT%H:%i:%sZ') AS created_at FROM nudges ";
const std::string kLatestNudge = fmt::format("{}WHERE recipient_id = ? ORDER BY id DESC LIMIT 1", kNudgeColumns);
const std::string kNudgesSince =
    fmt::format("{}WHERE recipient_id = ? AND id > ? ORDER BY id ASC LIMIT 50", kNudgeColumns);

json nudge_json(std::int64_t id, std::int32_t sender_id, std::string_view sender_pseudo, std::string_view created_at) {
    json out = json::object();
    out["id"] = std::to_string(id);
    out["sender_id"] = std::to_string(sender_id);
    out["sender_pseudo"] = sender_pseudo;
    out["created_at"] = created_at;
    return out;
}

// One polled nudge; a column that cannot be read gives "0" or the empty text.
json nudge_row(const db::Row& row) {
    return nudge_json(i64_or(row, "id"), i32_or(row, "sender_id"), str_or(row, "sender_pseudo"),
                      str_or(row, "created_at"));
}

json nudge_send(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto recipient = a.i32("recipientId");
    const auto sender = require_session_entry(ctx, token);
    if (recipient <= 0) fail("recipient_id invalide");
    if (recipient == sender.user_id) fail("Impossible de te wizzer toi-même");
    ctx.require_db();
    ensure_nudges_table(ctx);
    if (are_blocked(ctx, sender.user_id, recipient)) fail("Relation bloquée");
    check_action_rate(ctx, sender.user_id, ActionKind::DmSend);
    const auto inserted = db_step(
        "nudge_send insert", [&] { return ctx.db().exec(kInsertNudge, sender.user_id, recipient, sender.username); });
    const auto id = static_cast<std::int64_t>(inserted.last_insert_id);
    const auto created_at = db_step("nudge_send read", [&] {
        auto row = ctx.db().query_one(kNudgeTime, id);
        if (!row) throw db::DbError("nudge introuvable");
        return row->str(0);
    });
    return nudge_json(id, sender.user_id, sender.username, created_at);
}

// A signed 64-bit decimal number: an optional sign, then digits only.
std::optional<std::int64_t> parse_cursor(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

json nudge_poll(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto since_arg = a.opt_str("sinceId");
    const auto uid = require_session(ctx, token);
    ctx.require_db();
    ensure_nudges_table(ctx);
    const auto since_text = trim_ws(since_arg.value_or(""));
    std::optional<std::int64_t> since;
    if (!since_text.empty()) {
        since = parse_cursor(since_text);
        if (!since) fail("since_id invalide");
    }
    const auto rows = db_step("nudge_poll", [&] {
        return since ? ctx.db().query(kNudgesSince, uid, *since) : ctx.db().query(kLatestNudge, uid);
    });
    json out = json::array();
    for (const auto& row : rows) out.push_back(nudge_row(row));
    return out;
}

}  // namespace

void ensure_nudges_table(Ctx& ctx) {
    ensure_once(ctx, "nudges",
                [&] { db_step("nudges create", [&] { ctx.db().acquire()->exec_text(kCreateNudges); }); });
}

const ModuleDescriptor& nudges_module() {
    static constexpr CommandBinding kCommands[] = {{"nudge_send", nudge_send}, {"nudge_poll", nudge_poll}};
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_nudges_table", ensure_nudges_table}};
    static constexpr ModuleDescriptor kModule{"nudges", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
