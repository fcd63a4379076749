/*
 * Issues, replaces and resolves short random tokens, each stored as one row for an owner and an
 * entity. Both writing commands pass through checked_link_call, which turns the raw arguments into
 * a validated LinkCall, and end by reading the stored row back, so the answer shows what the table
 * holds. The lookup asks for no session: it normalises the scanned token, then counts the scan and
 * reads the row in one transaction. When calls overlap, the table's unique key is what keeps an
 * owner to one link per entity. The commands ensure the table before their first query on it.
 */
#include "social/qr_links.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/random.hpp"
#include "core/text.hpp"

namespace qzn {

namespace {

// The primary key refuses a token already in use, and the unique key refuses a second link of one
// owner to one entity, while other owners may link that entity too. CHAR(16) and VARCHAR(64) match
// kTokenLength and kMaxEntityId, so they must change together. IF NOT EXISTS leaves an existing
// table as it is, so an edit here does not reach a table already created.
constexpr std::string_view kCreateLinks =
    "CREATE TABLE IF NOT EXISTS `qu3nzo_qr_links` ("
    "`token` CHAR(16) NOT NULL, "
    "`owner_id` INT NOT NULL, "
    "`entity_type` VARCHAR(24) NOT NULL, "
    "`entity_id` VARCHAR(64) NOT NULL, "
    "`label` VARCHAR(160) NULL, "
    "`scan_count` INT NOT NULL DEFAULT 0, "
    "`created_at` TIMESTAMP NOT NULL DEFAULT current_timestamp(), "
    "PRIMARY KEY (`token`), "
    "UNIQUE KEY `uq_owner_entity` (`owner_id`,`entity_type`,`entity_id`), "
    "KEY `idx_entity` (`entity_type`,`entity_id`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

constexpr std::string_view kTokenTaken = "SELECT COUNT(*) FROM `qu3nzo_qr_links` WHERE token = ?";
constexpr std::string_view kExisting =
    "SELECT token FROM `qu3nzo_qr_links` WHERE owner_id = ? AND entity_type = ? AND entity_id = ? LIMIT 1";
constexpr std::string_view kInsertLink =
    "INSERT INTO `qu3nzo_qr_links` (token, owner_id, entity_type, entity_id, label) VALUES (?, ?, ?, ?, ?)";
constexpr std::string_view kDeleteLinks =
    "DELETE FROM `qu3nzo_qr_links` WHERE owner_id = ? AND entity_type = ? AND entity_id = ?";
// The Z is literal text in the format, not a conversion: the result is UTC as long as the
// connection's session time zone is.
constexpr std::string_view kReadLink =
    "SELECT token, owner_id, entity_type, entity_id, label, scan_count, DATE_FORMAT(created_at, "
    "'%Y-%m-%dT%H:%i:%sZ') AS created_at FROM `qu3nzo_qr_links` WHERE token = ?";
constexpr std::string_view kCountScan = "UPDATE `qu3nzo_qr_links` SET scan_count = scan_count + 1 WHERE token = ?";
constexpr std::string_view kReadScanned =
    "SELECT token, owner_id, entity_type, entity_id, label, scan_count FROM `qu3nzo_qr_links` WHERE token = ?";

constexpr std::size_t kTokenLength = 16;
constexpr int kTokenDraws = 5;
constexpr std::size_t kMaxEntityId = 64;

// Compared with input that is already lower-cased, so a new entry must be written in lower case,
// and within the 24 characters of the entity_type column.
constexpr std::array<std::string_view, 8> kEntityTypes = {"profile", "group",   "video",      "event",
                                                          "stream",  "journal", "tv_channel", "tournament"};

// Cleans before comparing, so " Profile " and "profile" end up as the same stored value and meet
// the same unique key. The refusal message carries the cleaned text.
std::string normalize_entity_type(std::string_view raw) {
    auto type = to_lower_unicode(trim_ws(raw));
    if (std::find(kEntityTypes.begin(), kEntityTypes.end(), type) == kEntityTypes.end())
        fail("Type d'entité inconnu : {}", type);
    return type;
}

bool is_entity_id_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == ':';
}

// Length is measured in bytes after trimming. Case is kept, unlike the type's. Only single-byte
// ASCII characters pass the second check, so 64 bytes also means at most 64 characters in the
// column.
std::string validate_entity_id(std::string_view raw) {
    const auto id = trim_ws(raw);
    if (id.empty() || id.size() > kMaxEntityId) fail("entity_id invalide (1..64 caractères).");
    if (!std::all_of(id.begin(), id.end(), is_entity_id_char)) fail("entity_id : a-z 0-9 - _ : uniquement.");
    return std::string(id);
}

// Only a profile's link is bound to its own user: the id must be his,
// written plainly in decimal.
void check_profile_owner(std::string_view type, std::string_view id, std::int32_t caller) {
    // Compared as text: for caller 42, "42" passes and "042" fails. A second spelling would count
    // as another entity for the unique key and give one profile two links.
    if (type == "profile" && id != std::to_string(caller)) fail("Tu ne peux gérer que ton propre QR de profil.");
}

// A fresh token no link holds yet, checked on the given connection (the one
// of the caller's transaction, when it has one).
std::string unique_qr_token(db::Connection& conn) {
    // A draw is repeated only when its token is already stored, and the call fails after five such
    // draws. The answer can be outdated by the time the caller inserts, so the primary key remains
    // the final check.
    for (int draw = 0; draw < kTokenDraws; ++draw) {
        auto token = random_hex_token(kTokenLength);
        const auto taken = db_step("qu3nzo_qr collision check", [&] {
            auto row = conn.query_one(kTokenTaken, token);
            return row ? row->i64(0) : 0;
        });
        if (taken == 0) return token;
    }
    fail("Impossible de générer un token unique.");
}

// A link as a scan reads it.
struct ScannedQrLink {
    std::string token;
    std::int32_t owner_id = 0;
    std::string entity_type;
    std::string entity_id;
    std::optional<std::string> label;
    std::int32_t scan_count = 0;
};
constexpr std::string_view record_name(const ScannedQrLink*) {
    return "ScannedQrLink";
}
template <typename V, typename R>
requires same_record<R, ScannedQrLink>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("owner_id", r.owner_id);
    v.field("entity_type", r.entity_type);
    v.field("entity_id", r.entity_id);
    v.field("label", r.label);
    v.field("scan_count", r.scan_count);
}

// A link as its owner reads it: the scanned fields and its creation time.
struct QrLink {
    ScannedQrLink link;
    std::string created_at;
};
constexpr std::string_view record_name(const QrLink*) {
    return "QrLink";
}
template <typename V, typename R>
requires same_record<R, QrLink>
void visit(V& v, R& r) {
    // Visits the inner link with the same visitor, so its fields sit on one level with created_at
    // instead of under a nested name.
    visit(v, r.link);
    v.field("created_at", r.created_at);
}

// Shared by the scan and the owner's read; the token that was asked for is the fallback when the
// row yields none.
ScannedQrLink link_fields(const db::Row& row, const std::string& token) {
    return ScannedQrLink{str_or(row, "token", token), i32_or(row, "owner_id"),       str_or(row, "entity_type"),
                         str_or(row, "entity_id"),    opt_str_or_none(row, "label"), i32_or(row, "scan_count")};
}

// Reads through ctx.db(), not through a caller's transaction, so a new row must be committed
// before this is called.
QrLink fetch_qr_link(Ctx& ctx, const std::string& token) {
    auto row = db_step("qu3nzo_qr read-back", [&] { return ctx.db().query_one(kReadLink, token); });
    if (!row) fail("qu3nzo_qr read-back: aucune ligne");
    return QrLink{link_fields(*row, token), str_or(*row, "created_at")};
}

// The token is the session's as sent (untrimmed), read before the entity;
// its refusal says the session is invalid.
struct QrLinkArgs {
    AsGivenToken token;
    std::string entity_type;
    std::string entity_id;
    std::optional<std::string> label;
};
constexpr std::string_view record_name(const QrLinkArgs*) {
    return "QrLinkArgs";
}
template <typename V, typename R>
requires same_record<R, QrLinkArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("entityType", r.entity_type);
    v.field("entityId", r.entity_id);
    v.field("label", r.label);
}

// What both writing commands check first, in this order: the sign-in, the
// entity, the profile rule, then the table.
struct LinkCall {
    std::int32_t owner = 0;
    std::string type;
    std::string id;
    std::optional<std::string> label;
};

// Gives both writing commands the same cleaned values, so the lookup, delete and insert that
// follow all use one spelling of the entity. The table is touched last, after the arguments have
// passed.
LinkCall checked_link_call(Ctx& ctx, const QrLinkArgs& r) {
    LinkCall call;
    call.owner = require_session(ctx, r.token, SessionRefusal::Invalid);
    call.type = normalize_entity_type(r.entity_type);
    call.id = validate_entity_id(r.entity_id);
    check_profile_owner(call.type, call.id, call.owner);
    if (r.label) {
        const auto label = trim_ws(*r.label);
        // A label of spaces only is treated like an absent one and stored as NULL.
        if (!label.empty()) call.label = std::string(label);
    }
    ctx.require_db();
    ensure_qr_links_table(ctx);
    return call;
}

// The scanned token (not a session's).
struct QrLookupArgs {
    TokenNamedText token;
};
constexpr std::string_view record_name(const QrLookupArgs*) {
    return "QrLookupArgs";
}
template <typename V, typename R>
requires same_record<R, QrLookupArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
}

std::optional<std::string> existing_token(Ctx& ctx, const LinkCall& call) {
    auto row = db_step("qu3nzo_qr existing lookup",
                       [&] { return ctx.db().query_one(kExisting, call.owner, call.type, call.id); });
    if (!row) return std::nullopt;
    return str_or(*row, "token");
}

// An existing link is answered unchanged, with its stored label: the label of this call is used
// only when a row is inserted.
QrLink qu3nzo_qr_get_or_create(Ctx& ctx, const Caller&, const QrLinkArgs& r) {
    const auto call = checked_link_call(ctx, r);
    if (auto found = existing_token(ctx, call)) return fetch_qr_link(ctx, *found);
    auto conn = ctx.db().acquire();
    const auto token = unique_qr_token(*conn);
    try {
        conn->exec(kInsertLink, token, call.owner, call.type, call.id, call.label);
    } catch (const db::DbError& e) {
        // Two calls for one entity at once: the one that lost the race
        // answers the link the other just made.
        if (auto found = existing_token(ctx, call)) return fetch_qr_link(ctx, *found);
        kDbLog.warn("qu3nzo_qr insert: {}", e.what());
        fail("qu3nzo_qr insert: {}", e.what());
    }
    return fetch_qr_link(ctx, token);
}

// Also works when the entity has no link yet, since the delete then removes nothing. The label is
// not carried over from the old row: without one in this call, the new link has none.
QrLink qu3nzo_qr_regenerate(Ctx& ctx, const Caller&, const QrLinkArgs& r) {
    const auto call = checked_link_call(ctx, r);
    // The old link goes and the new one comes in one transaction: a failure
    // keeps the old token working instead of leaving the entity without one.
    const auto token = [&] {
        auto tx = db_step("qu3nzo_qr regenerate delete", [&] { return ctx.db().begin(); });
        // The delete must precede the insert, because the unique key allows one row for this owner
        // and entity.
        db_step("qu3nzo_qr regenerate delete", [&] { return tx->exec(kDeleteLinks, call.owner, call.type, call.id); });
        auto fresh = unique_qr_token(*tx);
        db_step("qu3nzo_qr regenerate insert",
                [&] { return tx->exec(kInsertLink, fresh, call.owner, call.type, call.id, call.label); });
        // The commit happens inside the lambda, so the transaction is finished and its handle gone
        // before fetch_qr_link reads the new row through ctx.db().
        db_step("qu3nzo_qr regenerate insert", [&] { tx.commit(); });
        return fresh;
    }();
    return fetch_qr_link(ctx, token);
}

ScannedQrLink qu3nzo_qr_lookup(Ctx& ctx, const Caller&, const QrLookupArgs& r) {
    const auto token = scanned_qr_token(r.token.value);
    ctx.require_db();
    ensure_qr_links_table(ctx);
    // The increment and the read of the same row share one transaction, so
    // each scan answers the count its own increment made, even when many
    // scans of one token overlap.
    auto tx = db_step("scan_count increment", [&] { return ctx.db().begin(); });
    // Updating first takes the row's lock until the commit, so overlapping scans of one token
    // queue here. With a stored count of 7, two such scans answer 8 and 9.
    const auto counted = db_step("scan_count increment", [&] { return tx->exec(kCountScan, token); });
    // Adding one changes any row it matches, so zero affected rows means that no link has this
    // token.
    if (counted.affected_rows == 0) fail("QR inconnu.");
    auto row = db_step("qu3nzo_qr_lookup", [&] { return tx->query_one(kReadScanned, token); });
    if (!row) fail("QR inconnu.");
    auto out = link_fields(*row, token);
    // The answer is returned only once the commit has succeeded; if it fails, the scan fails too.
    db_step("scan_count increment", [&] { tx.commit(); });
    return out;
}

}  // namespace

std::string scanned_qr_token(std::string_view raw) {
    auto token = to_lower_unicode(trim_ws(raw));
    const auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
    // Lower-casing comes first, so A to F are accepted in the input and the test needs only a to
    // f.
    if (token.size() != kTokenLength || !std::all_of(token.begin(), token.end(), hex)) fail("Token invalide.");
    return token;
}

std::string random_hex_token(std::size_t length) {
    // One byte gives two digits, so the byte count is rounded up and the surplus cut: 16 digits
    // take 8 bytes, while 5 digits take 3 bytes, whose 6 digits are cut to 5.
    auto text = hex_encode(secure_random_bytes((length + 1) / 2));
    text.resize(length);
    return text;
}

void ensure_qr_links_table(Ctx& ctx) {
    ensure_once(ctx, "qu3nzo_qr_links", [&] {
        auto conn = ctx.db().acquire();
        db_step("qu3nzo_qr_links create", [&] { return exec_schema_change(*conn, kCreateLinks); });
    });
}

const ModuleDescriptor& qr_links_module() {
    // No command declares a session need here. The two writing ones call require_session
    // themselves, through checked_link_call, to give their own refusal; the lookup stays open to
    // anonymous scans.
    static constexpr CommandBinding kCommands[] = {
        {.name = "qu3nzo_qr_get_or_create", .fn = bind<qu3nzo_qr_get_or_create>(), .needs = Needs::None},
        {.name = "qu3nzo_qr_regenerate", .fn = bind<qu3nzo_qr_regenerate>(), .needs = Needs::None},
        {.name = "qu3nzo_qr_lookup", .fn = bind<qu3nzo_qr_lookup>(), .needs = Needs::None},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_qr_links_table", ensure_qr_links_table}};
    static constexpr ModuleDescriptor kModule{"qr_links", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
