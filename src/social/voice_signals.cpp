/*
 * Checks and hands over the stored messages of a polled voice room. A collection purges by age,
 * selects what waits for one user, then deletes by the ids just read. Room kinds differ only in
 * the statements passed in, so they share this path, and the JSON variant serialises the same
 * result.
 */
#include "social/voice_signals.hpp"

#include <vector>

#include "core/db_steps.hpp"
#include "core/errors.hpp"
#include "core/log.hpp"
#include "core/text.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"voice"};

constexpr std::int32_t kSignalLifetimeSeconds = 30;
constexpr std::int32_t kSignalsPerCollection = 200;

}  // namespace

VoiceSignal read_voice_signal(const db::Row& row) {
    VoiceSignal out;
    out.id = i64_or(row, "id");
    out.from_user = i32_or(row, "from_user");
    out.kind = str_or(row, "kind");
    out.payload = str_or(row, "payload");
    out.created = str_or(row, "created_ts");
    return out;
}

json voice_signal_json(const VoiceSignal& signal) {
    return record_value(signal);
}

void check_voice_signal(std::string_view kind, std::string_view payload) {
    if (!is_voice_signal_kind(kind)) fail("Type de signal inconnu.");
    if (payload.size() > kMaxVoicePayloadBytes) fail("Payload trop volumineux (max {} octets).", kMaxVoicePayloadBytes);
}

std::vector<VoiceSignal> collect_voice_signal_records(Ctx& ctx, const VoiceSignalQueries& queries,
                                                      std::string_view what, std::int64_t room, std::int32_t user_id) {
    // Runs before the read so that expired messages are gone when the rows are selected; a failure
    // here does not stop the collection.
    best_effort(kLog, "voice signals purge", [&] { ctx.db().exec(queries.purge, room, kSignalLifetimeSeconds); });
    auto rows = db_step(fmt::format("SELECT {}", what),
                        [&] { return ctx.db().query(queries.pending, room, user_id, kSignalsPerCollection); });
    std::vector<VoiceSignal> out;
    // Leaves before the delete, which would otherwise be built without a single placeholder.
    if (rows.empty()) return out;
    out.reserve(rows.size());
    std::vector<db::Value> ids(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        out.push_back(read_voice_signal(rows[i]));
        // Deleting by the ids read here spares a message stored between the two statements.
        ids[i] = out.back().id;
    }
    // The statement's shape depends on the count alone.
    const auto sql = std::string(queries.delete_prefix) + db::placeholder_list(ids.size()) + ")";
    db_step(fmt::format("DELETE {}", what), [&] { ctx.db().acquire()->exec(sql, std::span<const db::Value>(ids)); });
    return out;
}

json collect_voice_signals(Ctx& ctx, const VoiceSignalQueries& queries, std::string_view what, std::int64_t room,
                           std::int32_t user_id) {
    return record_value(collect_voice_signal_records(ctx, queries, what, room, user_id));
}

}  // namespace qzn
