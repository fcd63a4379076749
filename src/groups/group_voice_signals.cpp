/*
 * Stores signalling messages between two members of a group voice room and hands them to their
 * addressee. Sending passes a chain of checks, from the arguments to the sender's live presence,
 * before one row is inserted. Collecting gives the group statements below to the shared collector,
 * under the caller's own id. Both commands bring the voice tables up first, since either may be
 * the first to need them.
 */
#include "groups/group_voice_signals.hpp"

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "groups/group_voice_records.hpp"
#include "social/voice_signals.hpp"

namespace qzn {

namespace {

// The exact complement of the room's purge, which deletes rows older than the window: with 45
// seconds, a heartbeat 45 seconds old still counts and one of 46 does not. An expired row that no
// listing has purged yet therefore gives no right to send.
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
// Ends at the opening parenthesis: whoever uses it adds the ids and the closing one. The list must
// hold at least one id, as MySQL rejects an empty `IN ()`.
constexpr std::string_view kDeleteCollectedPrefix = "DELETE FROM group_voice_signals WHERE id IN (";
constexpr VoiceSignalQueries kSignalQueries{kPurgeExpired, kSelectPending, kDeleteCollectedPrefix};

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
    // Refused ahead of the kind and payload checks, so user 7 writing to user 7 gets this message
    // even when the payload is invalid too.
    if (to_user == caller) fail("Destinataire invalide.");
    check_voice_signal(kind, payload);
}

Nothing group_voice_send_signal(Ctx& ctx, const Caller& me, const VoiceSignalArgs& r) {
    const auto channel_id = r.channel_id;
    const auto to_user = r.to_user;
    const auto& kind = r.kind;
    const auto& payload = r.payload;
    const auto caller = me.user_id;
    check_signal(caller, to_user, kind, payload);
    ctx.require_db();
    ensure_group_voice_tables(ctx);
    // Gives the group that both membership checks need, and refuses a text channel before either
    // runs.
    const auto group = require_voice_channel(ctx, channel_id);
    require_group_member_strict(ctx, group, caller);
    // The addressee has to be a member of the group but not present in the room: the message is
    // stored in any case and waits to be collected.
    require_group_member_strict(ctx, group, to_user);
    require_in_room(ctx, channel_id, caller);
    db_step("INSERT signal", [&] { ctx.db().exec(kInsertSignal, channel_id, caller, to_user, kind, payload); });
    return nullptr;
}

std::vector<VoiceSignal> group_voice_consume_signals(Ctx& ctx, const Caller& me, const VoiceRoomArgs& r) {
    const auto channel_id = r.channel_id;
    const auto caller = me.user_id;
    ctx.require_db();
    ensure_group_voice_tables(ctx);
    return collect_voice_signal_records(ctx, kSignalQueries, "signals", channel_id, caller);
}

}  // namespace

const ModuleDescriptor& group_voice_signals_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "group_voice_send_signal", .fn = bind<group_voice_send_signal>(), .needs = Needs::Session},
        {.name = "group_voice_consume_signals", .fn = bind<group_voice_consume_signals>(), .needs = Needs::Session},
    };
    // No schema step is listed here: `group_voice_module` already registers
    // `ensure_group_voice_tables`, which creates the signals table as well.
    static constexpr ModuleDescriptor kModule{"group_voice_signals", kCommands};
    return kModule;
}

}  // namespace qzn
