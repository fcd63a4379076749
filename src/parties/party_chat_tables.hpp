#pragma once
// A party's channels, channel categories and messages live in three tables:
// `party_channels`, `party_channel_categories` and `party_messages`. Every
// party has the default channel "général" (text and voice in one); a party
// around a dedicated server also has the server channel "serveur", which
// only those who may manage the server see.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/json.hpp"
#include "core/records.hpp"

namespace qzn {

inline constexpr const char* kChannelNotFound = "Canal introuvable.";
inline constexpr std::string_view kDefaultChannelName = "général";
inline constexpr std::string_view kServerChannelName = "serveur";

// Creates the three tables and their later columns, once per process; fails
// with the failing step's text ("party_channels create: {e}",
// "ALTER party_channels add {col}: {e}", "party_messages.{col} introspect: {e}", ...).
void ensure_party_chat_tables(Ctx& ctx);

// Gives the party "général" when it has no channel, else removes the old
// "Vocal général" and "Stream général" rows and makes "général" the default
// at position 0 again; then the server channel. Fails with
// "count party_channels: {e}", "INSERT default channel: {e}" or the texts of
// the server channel. The connection form expects the tables ensured.
void ensure_default_party_channel(db::Connection& conn, std::int64_t party_id);
void ensure_default_party_channel(Ctx& ctx, std::int64_t party_id);

// Adds "serveur" (kind "dedicated") at the next free position to a party of
// type "dedicated" or "dedicated_local" that has no dedicated channel yet.
// Fails with "SELECT party_type: {e}", "SELECT dedicated channel: {e}",
// "MAX(position): {e}" or "INSERT dedicated channel: {e}".
void ensure_party_server_channel(db::Connection& conn, std::int64_t party_id);

// The party's host or admins, or a holder of MANAGE_SERVER (or ADMIN).
// Never fails.
bool can_manage_party_server(db::Connection& conn, std::int64_t party_id, std::int32_t user_id);
bool can_manage_party_server(Ctx& ctx, std::int64_t party_id, std::int32_t user_id);

// The channel's party, or "Canal introuvable." / "SELECT party_channel: {e}".
std::int64_t party_id_of_channel(Ctx& ctx, std::int64_t channel_id);
// The channel's kind, or "Canal introuvable." / "SELECT channel kind: {e}".
std::string party_channel_kind(Ctx& ctx, std::int64_t channel_id);

// The columns a channel row is selected with (the creation time as `cts`).
inline constexpr std::string_view kPartyChannelColumns =
    "id, party_id, name, position, is_default, kind, category_id, emoji, color, "
    "DATE_FORMAT(created_at, '%Y-%m-%dT%H:%i:%sZ') AS cts";
// One channel as the party shows it.
struct PartyChannel {
    std::int64_t id = 0;
    std::int64_t party_id = 0;
    std::string name;
    std::int32_t position = 0;
    bool is_default = false;
    std::string created_at;
    std::string kind;
    std::optional<std::int64_t> category_id;
    std::optional<std::string> emoji;
    std::optional<std::string> color;
};
constexpr std::string_view record_name(const PartyChannel*) {
    return "PartyChannel";
}
template <typename V, typename R>
requires same_record<R, PartyChannel>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("party_id", r.party_id);
    v.field("name", r.name);
    v.field("position", r.position);
    v.field("is_default", r.is_default);
    v.field("created_at", r.created_at);
    v.field("kind", r.kind);
    v.field("category_id", r.category_id);
    v.field("emoji", r.emoji);
    v.field("color", r.color);
}
// One channel row (selected with the columns above) as the record; never fails.
PartyChannel party_channel_of(const db::Row& row);

}  // namespace qzn
