#pragma once
// What every polled voice room shares, whether a group's voice channel or a
// one-to-one call: the signalling messages (a session description or a
// network candidate) that one client stores for another and the addressee
// collects by polling, at most 200 at a time in the order stored. Collecting
// deletes what it answers and purges the room's messages older than 30
// seconds, whoever they were for.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/json.hpp"
#include "core/records.hpp"

namespace qzn {

inline constexpr std::size_t kMaxVoicePayloadBytes = 65536;

// One signalling message.
struct VoiceSignal {
    std::int64_t id = 0;
    std::int32_t from_user = 0;
    std::string kind;
    std::string payload;
    std::string created;
};
constexpr std::string_view record_name(const VoiceSignal*) {
    return "VoiceSignal";
}
template <typename V, typename R>
requires same_record<R, VoiceSignal>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("from_user", r.from_user);
    v.field("kind", r.kind);
    v.field("payload", r.payload);
    v.field("created_at", r.created);
}

// Reads `id`, `from_user`, `kind`, `payload` and `created_ts`; never fails,
// a column that cannot be read gives its neutral value.
VoiceSignal read_voice_signal(const db::Row& row);
json voice_signal_json(const VoiceSignal& signal);

// The kind is exactly "offer", "answer" or "ice" ("Type de signal inconnu.")
// and the payload at most 65536 bytes as sent ("Payload trop volumineux (max
// 65536 octets).").
void check_voice_signal(std::string_view kind, std::string_view payload);

// The statements of one room kind's signals table. `purge` takes the room and
// the age in seconds, `pending` the room, the addressee and the limit;
// `delete_prefix` is completed with the ids' placeholders and ")".
struct VoiceSignalQueries {
    std::string_view purge;
    std::string_view pending;
    std::string_view delete_prefix;
};

// Purges the room's old messages (best effort), reads the user's pending ones
// and deletes exactly those it answers. Fails "SELECT {what}: {e}" or
// "DELETE {what}: {e}"; a failed delete answers nothing and the messages
// wait for the next collection.
std::vector<VoiceSignal> collect_voice_signal_records(Ctx& ctx, const VoiceSignalQueries& queries,
                                                      std::string_view what, std::int64_t room, std::int32_t user_id);
// The same, as the JSON list of the signals.
json collect_voice_signals(Ctx& ctx, const VoiceSignalQueries& queries, std::string_view what, std::int64_t room,
                           std::int32_t user_id);

}  // namespace qzn
