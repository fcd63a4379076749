/*
 * Serves two commands on a party's channels, listing and creation, along with the rules for names,
 * emoji, colours and locking that both `party_channel_create` and outside callers use. A listing
 * checks access, reads the rows, repairs them if the same read shows a need, reads them again,
 * then drops what the caller may not see. A creation checks the right, normalises the input, then
 * counts, compares names and inserts under the party's row lock. Nothing is kept in memory between
 * calls: the database rows are the only shared state, so the lock is what orders concurrent
 * writers.
 */
#include "parties/party_channels.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "core/binding.hpp"
#include "core/count_guards.hpp"
#include "core/db_steps.hpp"
#include "core/log.hpp"
#include "core/sql_text.hpp"
#include "core/text.hpp"
#include "parties/party_access.hpp"
#include "parties/party_channel_perms.hpp"
#include "parties/party_chat_tables.hpp"
#include "parties/party_records.hpp"
#include "parties/party_roles.hpp"
#include "parties/party_tables.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"party-chat"};

// Counts every row of the party, whatever its kind, so the default channel and the server channel
// use up places too.
constexpr std::int64_t kMaxChannelsPerParty = 8;
constexpr std::size_t kEmojiMax = 255;
constexpr std::array<std::string_view, 6> kChannelKinds = {"text", "voice", "system", "hybrid", "stream", "dedicated"};

// The lock lasts until the transaction ends, so this must run on the transaction that also does
// the write.
constexpr std::string_view kLockParty = "SELECT id FROM group_parties WHERE id = ? LIMIT 1 FOR UPDATE";
// The last placeholder excludes one row, so a channel can be compared with the others and not with
// itself. A creation passes 0, an id AUTO_INCREMENT does not hand out.
constexpr std::string_view kSelectSameName =
    "SELECT id FROM party_channels WHERE party_id = ? AND name = ? AND kind = ? AND id <> ? LIMIT 1";
constexpr std::string_view kCountChannels = "SELECT COUNT(*) FROM party_channels WHERE party_id = ?";
constexpr std::string_view kMaxChannelPosition = "SELECT MAX(position) FROM party_channels WHERE party_id = ?";
constexpr std::string_view kInsertChannel =
    "INSERT INTO party_channels (party_id, name, position, is_default, kind, emoji, color) VALUES (?, ?, ?, 0, ?, ?, "
    "?)";
// Keeps the oldest row of each (name, kind) pair of the party.
constexpr std::string_view kDeleteDuplicates =
    "DELETE FROM party_channels WHERE party_id = ? AND id NOT IN (SELECT min_id FROM (SELECT MIN(id) AS min_id FROM "
    "party_channels WHERE party_id = ? GROUP BY name, kind) keep)";

// The listing's read also tells whether a repair is due: `same_name` counts
// the rows sharing the row's name and kind (as the duplicate repair groups
// them), `needs_repair` marks an old default row or a "général" that is no
// longer the default, and `party_type` says whether a server channel belongs.
constexpr std::string_view kSelectPrefix = "SELECT ";
// Both placeholders take the party id, first for the subquery and then for WHERE. The window
// counts only rows that WHERE keeps, so other parties never add to `same_name`: two text channels
// "jeux" each read 2, while a voice channel "jeux" beside them reads 1.
constexpr std::string_view kListingColumns =
    ", COUNT(*) OVER (PARTITION BY name, kind) AS same_name, "
    "((name = 'Vocal général' AND kind = 'voice') OR (name = 'Stream général' AND kind = 'stream') OR "
    "(name = 'général' AND kind IN ('text', 'hybrid') AND NOT (kind = 'hybrid' AND position = 0 AND is_default = 1))) "
    "AS needs_repair, (SELECT party_type FROM group_parties WHERE id = ?) AS party_type "
    "FROM party_channels WHERE party_id = ? ORDER BY position ASC, id ASC";
constexpr std::string_view kByIdSuffix = " FROM party_channels WHERE id = ? LIMIT 1";
constexpr std::string_view kSelectListed = sql_join<kSelectPrefix, kPartyChannelColumns, kListingColumns>;
constexpr std::string_view kSelectById = sql_join<kSelectPrefix, kPartyChannelColumns, kByIdSuffix>;

db::Rows read_listed_channels(db::Connection& conn, std::int64_t party_id) {
    return db_step("SELECT party_channels", [&] { return conn.query(kSelectListed, party_id, party_id); });
}

// Runs the listing's repairs that the read shows are due; answers whether
// any ran (the rows must then be read again).
bool repair_channels(db::Connection& conn, std::int64_t party_id, const db::Rows& rows) {
    // An empty result also means the default channel is missing, since no row could carry the
    // `needs_repair` mark.
    const bool default_due = rows.empty() || std::any_of(rows.begin(), rows.end(), [](const db::Row& row) {
                                 return bool_or(row, "needs_repair");
                             });
    const bool duplicates_due =
        std::any_of(rows.begin(), rows.end(), [](const db::Row& row) { return i64_or(row, "same_name") > 1; });
    bool server_due = false;
    // `party_type` is the same on every row, so the first one is enough. With no rows the type is
    // unknown here, but the default repair then runs and looks it up itself.
    if (!rows.empty()) {
        const auto type = str_or(rows.front(), "party_type");
        const bool has_server = std::any_of(rows.begin(), rows.end(),
                                            [](const db::Row& row) { return str_or(row, "kind") == "dedicated"; });
        server_due = !has_server && (type == "dedicated" || type == "dedicated_local");
    }
    // One branch is enough: `ensure_default_party_channel` ends by calling
    // `ensure_party_server_channel`, so the second case matters only when the default needs
    // nothing.
    if (default_due) {
        ensure_default_party_channel(conn, party_id);
    } else if (server_due) {
        ensure_party_server_channel(conn, party_id);
    }
    // Of rows with ids 4 and 9 sharing a name and kind, 4 stays and 9 goes.
    if (duplicates_due) {
        best_effort(kLog, "duplicate channels", [&] { conn.exec(kDeleteDuplicates, party_id, party_id); });
    }
    // Tells that a repair was due and tried, not that it changed rows; the caller reads again in
    // either case.
    return default_due || server_due || duplicates_due;
}

std::vector<PartyChannel> party_channels_list(Ctx& ctx, const Caller& me, const PartyIdArgs& r) {
    const auto party_id = r.party_id;
    const auto caller = me.user_id;
    ctx.require_db();
    ensure_party_chat_tables(ctx);
    db::Rows rows;
    bool sees_server = false;
    {
        // The block ends this connection's use before `party_channels_hidden_from`, which reads
        // through the context instead.
        auto conn = ctx.db().acquire();
        // Comes before the read because the listing may write: a caller without access must not
        // set off repairs.
        require_party_access(*conn, party_id, caller);
        rows = read_listed_channels(*conn, party_id);
        // The second read is not examined again, so one call makes at most one round of repairs.
        if (repair_channels(*conn, party_id, rows)) rows = read_listed_channels(*conn, party_id);
        // Only a party with a server channel needs the server right.
        const bool has_server = std::any_of(rows.begin(), rows.end(),
                                            [](const db::Row& row) { return str_or(row, "kind") == "dedicated"; });
        sees_server = has_server && can_manage_party_server(*conn, party_id, caller);
    }
    const auto hidden = party_channels_hidden_from(ctx, party_id, caller);
    std::vector<PartyChannel> out;
    for (const auto& row : rows) {
        // Two separate filters: the server right for a dedicated channel, then the view rule for
        // whatever is left. A dedicated channel must pass both. The order by position and id is
        // kept.
        if (!sees_server && str_or(row, "kind") == "dedicated") continue;
        if (std::find(hidden.begin(), hidden.end(), i64_or(row, "id")) != hidden.end()) continue;
        out.push_back(party_channel_of(row));
    }
    return out;
}

// Only an absent kind means "text"; an empty one is refused, unlike a blank emoji or colour, which
// counts as none. The comparison is exact after trimming: " voice " gives "voice", but "Voice"
// fails.
std::string validate_channel_kind(const std::optional<std::string>& text) {
    if (!text) return "text";
    const auto kind = trim_ws(*text);
    if (std::find(kChannelKinds.begin(), kChannelKinds.end(), kind) == kChannelKinds.end())
        fail("Type de channel invalide (text|voice|system|hybrid|dedicated).");
    return std::string(kind);
}

// Holds values already trimmed and validated; `insert_channel` checks only the count and the
// name's uniqueness.
struct NewChannel {
    std::string name;
    std::optional<std::string> emoji;
    std::optional<std::string> color;
    std::string kind;
};

// Under the party row lock: the limit of 8 and the name's uniqueness hold
// even when two managers create at once.
std::int64_t insert_channel(Ctx& ctx, std::int64_t party_id, const NewChannel& channel) {
    ensure_count_guards(ctx);
    return db_transaction_step("INSERT party_channel", [&] {
        auto tx = ctx.db().begin();
        // Must precede the reads below. With InnoDB's repeatable read, a plain read made first
        // would fix the snapshot, and the count could miss a channel committed while this
        // transaction waited. With 7 channels and two creations at once, the second waits, counts
        // 8 and is refused.
        lock_party_row(*tx, party_id);
        write_count_guard(*tx, "party_channels", party_id);
        const auto count = tx->query_one(kCountChannels, party_id);
        if (count && count->i64(0) >= kMaxChannelsPerParty)
            fail("Limite atteinte ({} canaux max par partie).", kMaxChannelsPerParty);
        // The kind is part of the comparison, so a text and a voice channel may share a name.
        require_free_channel_name(*tx, party_id, channel.name, channel.kind, 0);
        // MAX over no rows still returns one row, holding NULL, hence the optional read. Positions
        // 0, 1 and 5 give 6: gaps are not filled.
        const auto max_row = tx->query_one(kMaxChannelPosition, party_id);
        const auto max = max_row ? max_row->opt_i32(0) : std::nullopt;
        const std::int32_t position = max ? *max + 1 : 0;
        const auto id = static_cast<std::int64_t>(
            tx->exec(kInsertChannel, party_id, channel.name, position, channel.kind, channel.emoji, channel.color)
                .last_insert_id);
        tx.commit();
        return id;
    });
}

struct ChannelCreateArgs {
    SessionToken token;
    std::int64_t party_id = 0;
    std::string name;
    std::optional<std::string> kind;
    std::optional<std::string> emoji;
    std::optional<std::string> color;
};
constexpr std::string_view record_name(const ChannelCreateArgs*) {
    return "ChannelCreateArgs";
}
// These strings are the field names given to the visitor, and `partyId` differs from its member's
// name. Changing one changes the command's input, not just this code.
template <typename V, typename R>
requires same_record<R, ChannelCreateArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("partyId", r.party_id);
    v.field("name", r.name);
    v.field("kind", r.kind);
    v.field("emoji", r.emoji);
    v.field("color", r.color);
}

PartyChannel party_channel_create(Ctx& ctx, const Caller& me, const ChannelCreateArgs& r) {
    const auto party_id = r.party_id;
    const auto& name = r.name;
    const auto& kind = r.kind;
    const auto& emoji = r.emoji;
    const auto& color = r.color;
    const auto caller = me.user_id;
    ctx.require_db();
    ensure_party_chat_tables(ctx);
    // Checked before the input is validated, so a caller without the right gets the refusal and
    // not a remark on his input.
    require_party_permission(ctx, party_id, caller, party_permission::kManageChannels);
    NewChannel channel;
    channel.name = validate_party_channel_name(name);
    channel.emoji = validate_party_channel_emoji(emoji);
    channel.color = validate_party_channel_color(color);
    channel.kind = validate_channel_kind(kind);
    // Tests the normalised kind, so it must follow `validate_channel_kind`: " dedicated " with
    // spaces would otherwise pass as another kind and skip the server right.
    if (channel.kind == "dedicated") require_party_permission(ctx, party_id, caller, party_permission::kManageServer);
    const auto id = insert_channel(ctx, party_id, channel);
    // Reads the stored row back, since the database fills in columns the insert does not set, such
    // as `created_at`. The transaction is over by then, so the row may already be gone and that
    // case is handled.
    const auto row = db_step("SELECT new channel", [&] { return ctx.db().query_one(kSelectById, id); });
    if (!row) fail("SELECT new channel: {}", kChannelNotFound);
    return party_channel_of(*row);
}

}  // namespace

std::string validate_party_channel_name(std::string_view text) {
    const auto name = trim_ws(text);
    if (name.empty()) fail("Nom de canal vide.");
    // Measured in characters, not bytes, like the VARCHAR(48) column that stores it: "é" takes two
    // bytes but counts once.
    if (utf8_length(name) > kPartyChannelNameMax) fail("Nom trop long (max {} caractères).", kPartyChannelNameMax);
    return std::string(name);
}

std::optional<std::string> validate_party_channel_emoji(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const auto emoji = trim_ws(*text);
    // A blank emoji is stored as NULL, so sending spaces amounts to sending none.
    if (emoji.empty()) return std::nullopt;
    if (emoji.find_first_of("\r\n") != std::string_view::npos) fail("Emoji invalide (saut de ligne).");
    if (utf8_length(emoji) > kEmojiMax) fail("Emoji trop long (max {} caractères).", kEmojiMax);
    return std::string(emoji);
}

std::optional<std::string> validate_party_channel_color(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const auto color = trim_ws(*text);
    if (color.empty()) return std::nullopt;
    const auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
    // The length test comes first, so "#abc", with 4 bytes, fails before a digit is looked at. The
    // loop starts after the '#' and stops at the first character that is not a hex digit;
    // "#A1B2C3" passes and is stored as "#a1b2c3".
    bool valid = color.size() == 7 && color[0] == '#';
    for (std::size_t i = 1; valid && i < color.size(); ++i) valid = hex(color[i]);
    if (!valid) fail("Couleur invalide (attendu #rrggbb).");
    return to_lower_ascii(color);
}

void lock_party_row(db::Connection& tx, std::int64_t party_id) {
    if (!tx.query_one(kLockParty, party_id)) fail(kPartyNotFound);
}

void require_free_channel_name(db::Connection& tx, std::int64_t party_id, std::string_view name, std::string_view kind,
                               std::int64_t except_id) {
    if (tx.query_one(kSelectSameName, party_id, name, kind, except_id)) fail(kPartyNameTaken);
}

const ModuleDescriptor& party_channels_module() {
    // Static storage keeps the arrays and the descriptor alive after the return, which hands out a
    // reference.
    static constexpr CommandBinding kCommands[] = {
        {.name = "party_channels_list", .fn = bind<party_channels_list>(), .needs = Needs::Session},
        {.name = "party_channel_create", .fn = bind<party_channel_create>(), .needs = Needs::Session},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_party_chat_tables", ensure_party_chat_tables}};
    static constexpr ModuleDescriptor kModule{"party_channels", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
