#include "groups/group_voice_signals.hpp"

#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "groups/group_voice_records.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"voice"};

constexpr std::size_t kMaxPayloadBytes = 65536;
constexpr std::int32_t kSignalLifetimeSeconds = 30;
constexpr std::int32_t kSignalsPerCollection = 200;

constexpr std::string_view kSenderPresent =
    "SELECT 1 FROM group_voice_presence WHERE channel_id = ? AND user_id = ? AND last_ping_at >= NOW() - INTERVAL ? "
    "SECOND LIMIT 1";
constexpr std::string_view kInsertSignal =
    "INSERT INTO group_voice_signals (channel_id, from_user, to_user, kind, payload, created_at) VALUES (?, ?, ?, ?, "
    "?, NOW())";
constexpr std::string_view kPurgeExpired =
    "DELETE FROM group_voice_signals WHERE channel_id = ? AND created_at < NOW() - INTERVAL ? SECOND";
constexpr std::string_view kSelectPending =
    "SELECT id, from_user, kind, payload, DATE_FORMAT(created_at, '%Y-%m-%dT%H:%i:%sZ') AS created_ts FROM "
    "group_voice_signals WHERE channel_id = ? AND to_user = ? ORDER BY id ASC LIMIT ?";
constexpr std::string_view kDeleteCollectedPrefix = "DELETE FROM group_voice_signals WHERE id IN (";

constexpr std::string_view kNotInRoom = "Tu n'es pas dans ce vocal.";

// Only a member who is in the room (a live presence row) talks to its peers:
// a member who left, was purged or was taken out by the rules has no say.
void require_in_room(Ctx& ctx, std::int64_t channel_id, std::int32_t user_id) {
    auto row = db_step("SELECT voice presence", [&] {
        return ctx.db().query_one(kSenderPresent, channel_id, user_id, kVoicePresenceWindowSeconds);
    });
    if (!row) fail(std::string(kNotInRoom));
}

// The checks that need no database, in the order the refusals are owed.
void check_signal(std::int32_t caller, std::int32_t to_user, std::string_view kind, std::string_view payload) {
    if (to_user == caller) fail("Destinataire invalide.");
    if (!is_voice_signal_kind(kind)) fail("Type de signal inconnu.");
    if (payload.size() > kMaxPayloadBytes) fail("Payload trop volumineux (max {} octets).", kMaxPayloadBytes);
}

json group_voice_send_signal(Ctx& ctx, const Args& a) {
    const auto channel_id = a.i64("channelId");
    const auto to_user = a.i32("toUser");
    const auto kind = a.str("kind");
    const auto payload = a.str("payload");
    const auto caller = require_session(ctx, a);
    check_signal(caller, to_user, kind, payload);
    ctx.require_db();
    ensure_group_voice_tables(ctx);
    const auto group = require_voice_channel(ctx, channel_id);
    require_group_member_strict(ctx, group, caller);
    require_group_member_strict(ctx, group, to_user);
    require_in_room(ctx, channel_id, caller);
    db_step("INSERT signal", [&] { ctx.db().exec(kInsertSignal, channel_id, caller, to_user, kind, payload); });
    return nullptr;
}

json group_voice_consume_signals(Ctx& ctx, const Args& a) {
    const auto channel_id = a.i64("channelId");
    const auto caller = require_session(ctx, a);
    ctx.require_db();
    ensure_group_voice_tables(ctx);
    best_effort(kLog, "voice signals purge", [&] { ctx.db().exec(kPurgeExpired, channel_id, kSignalLifetimeSeconds); });
    auto rows = db_step("SELECT signals",
                        [&] { return ctx.db().query(kSelectPending, channel_id, caller, kSignalsPerCollection); });
    json out = json::array();
    if (rows.empty()) return out;
    std::vector<db::Value> ids(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto signal = read_voice_signal(rows[i]);
        ids[i] = signal.id;
        out.push_back(voice_signal_json(signal));
    }
    // The statement's shape depends on the count alone.
    const auto sql = std::string(kDeleteCollectedPrefix) + db::placeholder_list(ids.size()) + ")";
    db_step("DELETE signals", [&] { ctx.db().acquire()->exec(sql, std::span<const db::Value>(ids)); });
    return out;
}

}  // namespace

const ModuleDescriptor& group_voice_signals_module() {
    static constexpr CommandBinding kCommands[] = {
        {"group_voice_send_signal", group_voice_send_signal},
        {"group_voice_consume_signals", group_voice_consume_signals},
    };
    static constexpr ModuleDescriptor kModule{"group_voice_signals", kCommands};
    return kModule;
}

}  // namespace qzn
