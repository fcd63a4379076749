#pragma once
// Channel managers may reserve four capabilities of one channel to chosen
// roles: seeing it, writing in it, joining its voice and broadcasting in it.
// A capability that no row of the channel grants is open to everyone; once
// a role is given it there, only the holders of the granting roles (the
// party's base role counting as held by every member), the host and the
// holders of ADMIN or MANAGE_CHANNELS pass.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/module.hpp"
#include "core/sql_text.hpp"
#include "groups/channel_perms.hpp"
#include "parties/party_access.hpp"
#include "parties/party_roles.hpp"

namespace qzn {

// `ChannelCapability` (View, Send, Voice, Stream) and its refusal texts
// (`capability_refusal`) are shared with the group channels.
void ensure_party_channel_perms_table(Ctx& ctx);  // once per process
// The capability rule; a failing read answers false (fail closed) and logs one line, except a database
// server that is down or silent, whose failure passes on (`pass_on_lost_server`).
bool party_channel_capabilities(Ctx& ctx, std::int64_t party_id, std::int64_t channel_id, std::int32_t user_id,
                                ChannelCapability cap);
bool party_channel_capabilities(db::Connection& conn, std::int64_t party_id, std::int64_t channel_id,
                                std::int32_t user_id, ChannelCapability cap);
// What reading a channel asks of the caller, read in the statement that
// reads the channel's rows: the channel with its party's access facts (as
// `read_party_channel_access`), the caller's bits in that party (as
// `party_permissions`) and whether the rule of `view` lets him in.
struct PartyChannelReading {
    PartyChannelAccess channel;
    std::int64_t bits = 0;
    bool may_view = false;
};
// The columns of that reading: they read the channel as `c` and its party as
// `p`, joined as `kPartyChannelReadingFrom` joins them, and take eight
// placeholders, each the caller's id. The channel's party and kind come as
// `channel_party` and `channel_kind`; the tables of the roles and of the
// channel rules must exist.
inline constexpr std::string_view kPartyChannelViewColumns =
    "EXISTS(SELECT 1 FROM party_channel_role_perms WHERE channel_id = c.id AND can_view = 1) AS restricted, "
    "(EXISTS(SELECT 1 FROM party_channel_role_perms cp JOIN party_role_members prm ON prm.role_id = cp.role_id "
    "WHERE cp.channel_id = c.id AND cp.can_view = 1 AND prm.party_id = c.party_id AND prm.user_id = ?) OR "
    "EXISTS(SELECT 1 FROM party_channel_role_perms cp JOIN party_roles r ON r.id = cp.role_id AND r.is_default = 1 "
    "AND r.party_id = c.party_id JOIN group_party_members m ON m.party_id = r.party_id AND m.user_id = ? WHERE "
    "cp.channel_id = c.id AND cp.can_view = 1)) AS allowed";
inline constexpr std::string_view kPartyChannelReadingHead = "c.party_id AS channel_party, c.kind AS channel_kind, ";
inline constexpr std::string_view kPartyChannelReadingComma = ", ";
inline constexpr std::string_view kPartyChannelReadingColumns =
    sql_join<kPartyChannelReadingHead, kPartyAccessColumns, kPartyChannelReadingComma, kPartyBitsColumns,
             kPartyChannelReadingComma, kPartyChannelViewColumns>;
inline constexpr std::string_view kPartyChannelReadingFrom =
    "party_channels c LEFT JOIN group_parties p ON p.id = c.party_id";
PartyChannelReading party_channel_reading_from_row(const db::Row& row, std::int32_t user_id);
// Throws CommandError with the capability's refusal text when the rule answers false.
void require_party_channel_capability(Ctx& ctx, std::int64_t party_id, std::int64_t channel_id, std::int32_t user_id,
                                      ChannelCapability cap);
void require_party_channel_capability(db::Connection& conn, std::int64_t party_id, std::int64_t channel_id,
                                      std::int32_t user_id, ChannelCapability cap);
// For the channel listing: the ids of the party's channels whose `view` the user lacks, in at most two statements
// (one `party_permissions` read, one read of the party's view rows); a failing read throws CommandError
// ("SELECT party_channel_role_perms: {e}") so the listing fails rather than showing reserved channels.
std::vector<std::int64_t> party_channels_hidden_from(Ctx& ctx, std::int64_t party_id, std::int32_t user_id);
// Removes the capability rows of a role or of a channel (on the caller's connection, inside its transaction).
void delete_channel_perms_of_role(db::Connection& conn, std::int64_t role_id);
void delete_channel_perms_of_channel(db::Connection& conn, std::int64_t channel_id);

// `party_channel_my_caps`, `party_channel_perms_get`, `party_channel_perms_set`;
// the bring-up step of the table.
const ModuleDescriptor& party_channel_perms_module();

}  // namespace qzn
