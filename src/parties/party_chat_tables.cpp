/*
 * Creates the tables behind party channels and messages, and keeps each party's built-in channels
 * in place: a default one, plus a server one when the party's type calls for it. Table creation
 * runs once through `ensure_once` and must come before the other functions, whose connection
 * overloads do not trigger it. The built-in channels are checked against the rows at each call, so
 * repeating a call on a party already in order adds nothing. The remaining functions look up a
 * channel's party or kind, decide who may manage the server, and turn a row into a `PartyChannel`.
 */
#include "parties/party_chat_tables.hpp"

#include "core/db_steps.hpp"
#include "core/log.hpp"
#include "parties/party_access.hpp"
#include "parties/party_roles.hpp"
#include "parties/party_tables.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"party-chat"};

// Has no effect on a table that already exists, so a column added only here would be missing from
// older databases; it needs an entry in `kLateColumns` too, as `kind` has. The index matches the
// listing, which filters by party and sorts by position.
constexpr std::string_view kCreateChannels =
    "CREATE TABLE IF NOT EXISTS `party_channels` ("
    "`id` BIGINT NOT NULL AUTO_INCREMENT, "
    "`party_id` BIGINT NOT NULL, "
    "`name` VARCHAR(48) NOT NULL, "
    "`position` INT NOT NULL DEFAULT 0, "
    "`is_default` TINYINT(1) NOT NULL DEFAULT 0, "
    "`kind` VARCHAR(16) NOT NULL DEFAULT 'text', "
    "`created_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "PRIMARY KEY (`id`), "
    "INDEX `idx_party_channels_party` (`party_id`, `position`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";
constexpr std::string_view kCreateCategories =
    "CREATE TABLE IF NOT EXISTS `party_channel_categories` ("
    "`id` BIGINT NOT NULL AUTO_INCREMENT, "
    "`party_id` BIGINT NOT NULL, "
    "`name` VARCHAR(64) NOT NULL, "
    "`position` INT NOT NULL DEFAULT 0, "
    "`created_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "PRIMARY KEY (`id`), "
    "INDEX `idx_pcc_party` (`party_id`, `position`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";
// The index on channel and id lets one channel's messages be read in id order without a sort.
constexpr std::string_view kCreateMessages =
    "CREATE TABLE IF NOT EXISTS `party_messages` ("
    "`id` BIGINT NOT NULL AUTO_INCREMENT, "
    "`channel_id` BIGINT NOT NULL, "
    "`party_id` BIGINT NOT NULL, "
    "`user_id` INT(11) NOT NULL, "
    "`content` TEXT NOT NULL, "
    "`created_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "PRIMARY KEY (`id`), "
    "INDEX `idx_party_messages_channel` (`channel_id`, `id`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

struct LateColumn {
    std::string_view table;
    std::string_view name;
    std::string_view definition;
};
// Each definition allows NULL or carries a default, which lets the column be added to a table that
// already holds rows. A new entry needs the same.
constexpr LateColumn kLateColumns[] = {
    {"party_channels", "kind", "VARCHAR(16) NOT NULL DEFAULT 'text'"},
    {"party_channels", "category_id", "BIGINT NULL"},
    {"party_channels", "emoji", "VARCHAR(255) NULL"},
    {"party_channels", "color", "VARCHAR(16) NULL"},
    {"party_messages", "edited_at", "TIMESTAMP NULL DEFAULT NULL"},
    {"party_messages", "reply_to_message_id", "BIGINT NULL DEFAULT NULL"},
    {"party_messages", "deleted_at", "TIMESTAMP NULL DEFAULT NULL"},
    {"party_messages", "deleted_by", "INT NULL DEFAULT NULL"},
};

constexpr std::string_view kCountPartyChannels = "SELECT COUNT(*) FROM party_channels WHERE party_id = ?";
// Name, kind, position and flag must agree with `kRestoreDefault` and with the `needs_repair` test
// of the listing. If they drifted apart, a fresh default channel would be marked for repair at
// every listing.
constexpr std::string_view kInsertDefault =
    "INSERT INTO party_channels (party_id, name, position, is_default, kind) VALUES (?, 'général', 0, 1, 'hybrid')";
constexpr std::string_view kDeleteOldVoice =
    "DELETE FROM party_channels WHERE party_id = ? AND name = 'Vocal général' AND kind = 'voice'";
constexpr std::string_view kDeleteOldStream =
    "DELETE FROM party_channels WHERE party_id = ? AND name = 'Stream général' AND kind = 'stream'";
// A voice or stream channel named "général" is left alone, since only the text and hybrid kinds
// match.
constexpr std::string_view kRestoreDefault =
    "UPDATE party_channels SET kind = 'hybrid', position = 0, is_default = 1 WHERE party_id = ? AND name = 'général' "
    "AND kind IN ('text', 'hybrid')";

constexpr std::string_view kSelectPartyType = "SELECT party_type FROM group_parties WHERE id = ? LIMIT 1";
constexpr std::string_view kSelectDedicated =
    "SELECT id FROM party_channels WHERE party_id = ? AND kind = 'dedicated' LIMIT 1";
// With no channel the -1 makes the result 0; with a highest position of 3 it is 4.
constexpr std::string_view kNextPosition =
    "SELECT COALESCE(MAX(position), -1) + 1 FROM party_channels WHERE party_id = ?";
constexpr std::string_view kInsertServer =
    "INSERT INTO party_channels (party_id, name, position, is_default, kind) VALUES (?, 'serveur', ?, 0, 'dedicated')";

constexpr std::string_view kSelectChatChannelParty = "SELECT party_id FROM party_channels WHERE id = ? LIMIT 1";
constexpr std::string_view kSelectChannelKind = "SELECT kind FROM party_channels WHERE id = ? LIMIT 1";

}  // namespace

void ensure_party_chat_tables(Ctx& ctx) {
    ensure_once(ctx, "party_chat", [&] {
        auto conn = ctx.db().acquire();
        db_step("party_channels create", [&] { exec_schema_change(*conn, kCreateChannels); });
        db_step("party_channel_categories create", [&] { exec_schema_change(*conn, kCreateCategories); });
        db_step("party_messages create", [&] { exec_schema_change(*conn, kCreateMessages); });
        // Follows the CREATE statements because a column can only be added to a table that exists.
        // On a new database `kind` is already there, and the step only has something to do for the
        // others.
        for (const auto& column : kLateColumns) add_missing_column(*conn, column.table, column.name, column.definition);
    });
}

void ensure_default_party_channel(db::Connection& conn, std::int64_t party_id) {
    const auto count = db_step("count party_channels", [&] {
        auto row = conn.query_one(kCountPartyChannels, party_id);
        return row ? row->i64(0) : std::int64_t{0};
    });
    // Only a party with no channels gets a new default row. One that has channels, but none named
    // "général", is not given another: the updates below simply match nothing.
    if (count == 0) {
        db_step("INSERT default channel", [&] { conn.exec(kInsertDefault, party_id); });
    } else {
        // These three clean up older rows and are run as best effort, unlike the insert above,
        // because the party already has channels to show.
        best_effort(kLog, "old voice channel", [&] { conn.exec(kDeleteOldVoice, party_id); });
        best_effort(kLog, "old stream channel", [&] { conn.exec(kDeleteOldStream, party_id); });
        best_effort(kLog, "default channel", [&] { conn.exec(kRestoreDefault, party_id); });
    }
    // Comes last so that the server channel's position is computed after the default row is in: a
    // new dedicated party gets "général" at 0 and "serveur" at 1.
    ensure_party_server_channel(conn, party_id);
}

void ensure_default_party_channel(Ctx& ctx, std::int64_t party_id) {
    ensure_party_chat_tables(ctx);
    // The acquired connection is a temporary that lives until the end of the full statement, so it
    // stays valid throughout the call.
    ensure_default_party_channel(*ctx.db().acquire(), party_id);
}

void ensure_party_server_channel(db::Connection& conn, std::int64_t party_id) {
    const auto type = db_step("SELECT party_type", [&] { return conn.query_one(kSelectPartyType, party_id); });
    // An unknown party is not an error here: without a row there is no type, and nothing is
    // inserted.
    if (!type) return;
    const auto kind = str_or(*type, "party_type");
    if (kind != "dedicated" && kind != "dedicated_local") return;
    const auto existing =
        db_step("SELECT dedicated channel", [&] { return conn.query_one(kSelectDedicated, party_id); });
    // Any dedicated channel counts, whatever its name, so a renamed server channel does not bring
    // in a second one.
    if (existing) return;
    const auto position = db_step("MAX(position)", [&] {
        auto row = conn.query_one(kNextPosition, party_id);
        return row ? row->i32(0) : std::int32_t{0};
    });
    db_step("INSERT dedicated channel", [&] { conn.exec(kInsertServer, party_id, position); });
}

bool can_manage_party_server(db::Connection& conn, std::int64_t party_id, std::int32_t user_id) {
    // The host or an admin passes at once, and the role bits are read only for the others.
    if (is_party_host_or_admin(conn, party_id, user_id)) return true;
    return (party_permissions(conn, party_id, user_id) & party_permission::kManageServer) != 0;
}

bool can_manage_party_server(Ctx& ctx, std::int64_t party_id, std::int32_t user_id) {
    return can_manage_party_server(*ctx.db().acquire(), party_id, user_id);
}

std::int64_t party_id_of_channel(Ctx& ctx, std::int64_t channel_id) {
    const auto row =
        db_step("SELECT party_channel", [&] { return ctx.db().query_one(kSelectChatChannelParty, channel_id); });
    // An unknown channel ends in a refusal, so callers never have to tell a made-up party id from
    // a real one.
    if (!row) fail(kChannelNotFound);
    return i64_or(*row, "party_id");
}

std::string party_channel_kind(Ctx& ctx, std::int64_t channel_id) {
    const auto row = db_step("SELECT channel kind", [&] { return ctx.db().query_one(kSelectChannelKind, channel_id); });
    if (!row) fail(kChannelNotFound);
    return str_or(*row, "kind");
}

// The values are given by position, so their order must follow the members of `PartyChannel`. The
// row must come from a query selecting `kPartyChannelColumns`, whose names, `cts` among them, are
// looked up here. A missing kind reads as "text", the column's own default, while category, emoji
// and colour stay empty when NULL.
PartyChannel party_channel_of(const db::Row& row) {
    return PartyChannel{i64_or(row, "id"),
                        i64_or(row, "party_id"),
                        str_or(row, "name"),
                        i32_or(row, "position"),
                        bool_or(row, "is_default"),
                        str_or(row, "cts"),
                        str_or(row, "kind", "text"),
                        opt_i64_or_none(row, "category_id"),
                        opt_str_or_none(row, "emoji"),
                        opt_str_or_none(row, "color")};
}

}  // namespace qzn
