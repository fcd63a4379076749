/*
 * Two commands use a database table as a mailbox between the members of a voice channel. Sending
 * checks its arguments, then the channel, both memberships and the sender's presence, and inserts
 * one row for one addressee. Collecting hands the caller's id to the shared voice-signal
 * collector, which works on this table through the statements in kSignalQueries. Both commands
 * bring the voice tables up before their first query on them.
 */
#include "parties/party_voice_signals.hpp"

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "groups/group_voice_records.hpp"
#include "parties/party_roles.hpp"
#include "parties/party_voice.hpp"
#include "social/voice_signals.hpp"

namespace qzn {

namespace {

// The age of the last ping is part of the test because a stale row stays in the table until a
// purge removes it; by itself, a row proves nothing.
constexpr std::string_view kSenderPresent =
    "SELECT 1 FROM party_voice_presence WHERE channel_id = ? AND user_id = ? AND last_ping_at >= NOW() - INTERVAL ? "
    "SECOND LIMIT 1";
constexpr std::string_view kInsertSignal =
    "INSERT INTO party_voice_signals (channel_id, from_user, to_user, kind, payload, created_at) VALUES (?, ?, ?, ?, "
    "?, NOW())";
constexpr std::string_view kPurgeExpired =
    "DELETE FROM party_voice_signals WHERE channel_id = ? AND created_at < (NOW() - INTERVAL ? SECOND)";
// Ordering by id keeps messages stored within the same second in the order they were inserted,
// which created_at alone could not tell.
constexpr std::string_view kSelectPending =
    "SELECT id, from_user, kind, payload, DATE_FORMAT(created_at, '%Y-%m-%dT%H:%i:%sZ') AS created_ts FROM "
    "party_voice_signals WHERE channel_id = ? AND to_user = ? ORDER BY id ASC LIMIT ?";
// Ends at the open parenthesis: whoever runs it has to append the ids and the closing one.
constexpr std::string_view kDeleteCollectedPrefix = "DELETE FROM party_voice_signals WHERE id IN (";
constexpr VoiceSignalQueries kSignalQueries{kPurgeExpired, kSelectPending, kDeleteCollectedPrefix};

constexpr std::string_view kNotInChannel = "Tu n'es pas dans ce vocal.";

// Only a member who is in the channel (a live presence row) talks to its
// peers: one who left, was purged or was taken out by the rules has no say.
void require_in_channel(Ctx& ctx, std::int64_t channel_id, std::int32_t user_id) {
    auto row = db_step("SELECT voice presence", [&] {
        return ctx.db().query_one(kSenderPresent, channel_id, user_id, kVoicePresenceWindowSeconds);
    });
    if (!row) fail(std::string(kNotInChannel));
}

Nothing party_voice_send_signal(Ctx& ctx, const Caller& me, const VoiceSignalArgs& r) {
    const auto channel_id = r.channel_id;
    const auto to_user = r.to_user;
    const auto& kind = r.kind;
    const auto& payload = r.payload;
    const auto caller = me.user_id;
    // The argument checks come before require_db, so a malformed message is refused without
    // touching the database.
    if (to_user == caller) fail("Destinataire invalide.");
    check_voice_signal(kind, payload);
    ctx.require_db();
    ensure_party_voice_tables(ctx);
    const auto party_id = require_party_voice_channel(ctx, channel_id);
    require_party_member(ctx, party_id, caller);
    require_party_member(ctx, party_id, to_user);
    // Presence is asked of the sender only. The addressee just has to be a member of the party, so
    // a message may wait for someone who has not joined the channel yet.
    require_in_channel(ctx, channel_id, caller);
    db_step("INSERT signal", [&] { ctx.db().exec(kInsertSignal, channel_id, caller, to_user, kind, payload); });
    return nullptr;
}

// No channel or membership check: the caller only receives what was
// addressed to it.
std::vector<VoiceSignal> party_voice_consume_signals(Ctx& ctx, const Caller& me, const VoiceRoomArgs& r) {
    const auto channel_id = r.channel_id;
    const auto caller = me.user_id;
    ctx.require_db();
    ensure_party_voice_tables(ctx);
    return collect_voice_signal_records(ctx, kSignalQueries, "signals", channel_id, caller);
}

}  // namespace

const ModuleDescriptor& party_voice_signals_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "party_voice_send_signal", .fn = bind<party_voice_send_signal>(), .needs = Needs::Session},
        {.name = "party_voice_consume_signals", .fn = bind<party_voice_consume_signals>(), .needs = Needs::Session},
    };
    static constexpr ModuleDescriptor kModule{"party_voice_signals", kCommands};
    return kModule;
}

}  // namespace qzn
