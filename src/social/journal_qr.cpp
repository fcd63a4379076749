/*
 * Hands out a random token per owner and journal slug, and resolves a scanned token back to the
 * journal while counting the scan. Creation checks the session itself, normalises the slug, and
 * answers the stored link if there is one; otherwise it draws a free token, inserts the row and
 * reads back its creation time. Lookup needs no session and does its increment and read in one
 * transaction. Both commands make sure the table exists before their first statement on it.
 */
#include "social/journal_qr.hpp"

#include <algorithm>
#include <optional>

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"
#include "social/qr_links.hpp"

namespace qzn {

namespace {

constexpr std::string_view kCreateLinks =
    "CREATE TABLE IF NOT EXISTS `journal_qr_links` ("
    "`token` CHAR(16) NOT NULL, "
    "`owner_id` INT NOT NULL, "
    "`journal_slug` VARCHAR(120) NOT NULL, "
    "`journal_title` VARCHAR(160) NOT NULL, "
    "`cover_url` VARCHAR(255) NULL, "
    "`scan_count` INT NOT NULL DEFAULT 0, "
    "`created_at` TIMESTAMP NOT NULL DEFAULT current_timestamp(), "
    "PRIMARY KEY (`token`), "
    "KEY `idx_owner_slug` (`owner_id`,`journal_slug`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

// The "Z" is literal text in the format and converts nothing. A TIMESTAMP is rendered in the
// connection's time zone, so the suffix is true only while that zone is UTC.
constexpr std::string_view kLinkColumns =
    "token, owner_id, journal_slug, journal_title, cover_url, scan_count, DATE_FORMAT(created_at, "
    "'%Y-%m-%dT%H:%i:%sZ') AS created_at";
// Two links of one owner for one slug exist only after a race; the newest
// one is answered (the token breaks a tie within the same second).
const std::string kExisting = fmt::format(
    "SELECT {} FROM `journal_qr_links` WHERE owner_id = ? AND journal_slug = ? ORDER BY created_at DESC, token DESC "
    "LIMIT 1",
    kLinkColumns);
constexpr std::string_view kTokenTaken = "SELECT COUNT(*) FROM `journal_qr_links` WHERE token = ?";
constexpr std::string_view kInsertLink =
    "INSERT INTO `journal_qr_links` (token, owner_id, journal_slug, journal_title, cover_url) VALUES (?, ?, ?, ?, ?)";
constexpr std::string_view kReadCreated =
    "SELECT DATE_FORMAT(created_at, '%Y-%m-%dT%H:%i:%sZ') AS created_at FROM `journal_qr_links` WHERE token = ?";
constexpr std::string_view kCountScan = "UPDATE `journal_qr_links` SET scan_count = scan_count + 1 WHERE token = ?";
constexpr std::string_view kReadScanned =
    "SELECT token, owner_id, journal_slug, journal_title, cover_url, scan_count FROM `journal_qr_links` WHERE token "
    "= ?";

// Must stay equal to the CHAR(16) of the token column; likewise the two byte limits below follow
// the VARCHAR(120) and VARCHAR(160) columns.
constexpr std::size_t kTokenLength = 16;
constexpr int kTokenDraws = 3;
constexpr std::size_t kMaxSlugBytes = 120;
constexpr std::size_t kMaxTitleBytes = 160;

// Upper case is absent because the caller lowers the text first. The explicit ranges leave out
// accented letters and don't depend on a locale.
bool is_slug_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// The limit counts bytes after trimming: 80 letters "é" take 160 bytes in UTF-8 and just pass. A
// column of 160 characters can therefore hold whatever gets through.
std::string valid_title(std::string_view raw) {
    const auto title = trim_ws(raw);
    if (title.empty() || title.size() > kMaxTitleBytes) fail("Titre 1..160 caractères.");
    return std::string(title);
}

// What a scanned code leads to.
struct JournalQrTarget {
    std::string token;
    std::int32_t owner_id = 0;
    std::string journal_slug;
    std::string journal_title;
    std::optional<std::string> cover_url;
    std::int32_t scan_count = 0;
};
constexpr std::string_view record_name(const JournalQrTarget*) {
    return "JournalQrTarget";
}
template <typename V, typename R>
requires same_record<R, JournalQrTarget>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("owner_id", r.owner_id);
    v.field("journal_slug", r.journal_slug);
    v.field("journal_title", r.journal_title);
    v.field("cover_url", r.cover_url);
    v.field("scan_count", r.scan_count);
}

// A journal's code as its owner sees it: the target and when it was made.
struct JournalQrLink {
    JournalQrTarget target;
    std::string created_at;
};
constexpr std::string_view record_name(const JournalQrLink*) {
    return "JournalQrLink";
}
template <typename V, typename R>
requires same_record<R, JournalQrLink>
void visit(V& v, R& r) {
    // Visiting the target directly, instead of as a named field, puts its six fields on the same
    // level as created_at.
    visit(v, r.target);
    v.field("created_at", r.created_at);
}

// The session token here is the caller's own; the token of the QR link is a different value and
// appears only in the answer.
struct JournalQrArgs {
    AsGivenToken token;
    std::string journal_slug;
    std::string journal_title;
    std::optional<std::string> cover_url;
};
constexpr std::string_view record_name(const JournalQrArgs*) {
    return "JournalQrArgs";
}
template <typename V, typename R>
requires same_record<R, JournalQrArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("journalSlug", r.journal_slug);
    v.field("journalTitle", r.journal_title);
    v.field("coverUrl", r.cover_url);
}

// The code read from a scan (no session: anyone may scan).
struct JournalQrLookupArgs {
    TokenNamedText token;
};
constexpr std::string_view record_name(const JournalQrLookupArgs*) {
    return "JournalQrLookupArgs";
}
template <typename V, typename R>
requires same_record<R, JournalQrLookupArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
}

// The fields both answers share, read column by column with fallbacks.
JournalQrTarget target_fields(const db::Row& row, const std::string& token) {
    // The fallback token serves a row without a readable one: a lookup passes the token it
    // searched for, link_record an empty text.
    return JournalQrTarget{str_or(row, "token", token),  i32_or(row, "owner_id"),           str_or(row, "journal_slug"),
                           str_or(row, "journal_title"), opt_str_or_none(row, "cover_url"), i32_or(row, "scan_count")};
}

JournalQrLink link_record(const db::Row& row) {
    return JournalQrLink{target_fields(row, ""), str_or(row, "created_at")};
}

// Draws up to three tokens and returns the first that no row holds. The check reserves nothing: if
// another request inserts the same token before the caller does, the primary key makes the later
// insert fail.
std::string unused_token(Ctx& ctx) {
    for (int draw = 0; draw < kTokenDraws; ++draw) {
        auto token = random_hex_token(kTokenLength);
        const auto taken = db_step("journal_qr_links collision check", [&] {
            auto row = ctx.db().query_one(kTokenTaken, token);
            // A count query answers one row; should there be none, the token is taken as free and
            // the primary key still decides.
            return row ? row->i64(0) : 0;
        });
        if (taken == 0) return token;
    }
    fail("Impossible de générer un token unique.");
}

JournalQrLink journal_qr_get_or_create(Ctx& ctx, const Caller&, const JournalQrArgs& r) {
    const auto& raw_slug = r.journal_slug;
    const auto& raw_title = r.journal_title;
    const auto& cover = r.cover_url;
    // The binding asks for no session, so this call is what establishes the user. The owner stored
    // with the link comes from here and never from a request field.
    const auto owner = require_session(ctx, r.token, SessionRefusal::Invalid);
    // Lookup and insert both use the normalised slug, so " Mon-Journal " and "mon-journal" lead to
    // the same link.
    const auto slug = normalize_journal_slug(raw_slug);
    // The title must be valid even when a link already exists and the title ends up unused.
    const auto title = valid_title(raw_title);
    ctx.require_db();
    ensure_journal_qr_table(ctx);
    auto existing =
        db_step("journal_qr_links existing lookup", [&] { return ctx.db().query_one(kExisting, owner, slug); });
    // The stored link is answered as it is: a new title or cover in the request doesn't change it,
    // and its scan count carries on.
    if (existing) return link_record(*existing);
    const auto token = unused_token(ctx);
    db_step("journal_qr_links insert", [&] { return ctx.db().exec(kInsertLink, token, owner, slug, title, cover); });
    // The insert leaves created_at to the column's default, so the database is the only place to
    // learn it.
    const auto created = db_step("journal_qr_links read-back", [&] { return ctx.db().query_one(kReadCreated, token); });
    if (!created) fail("journal_qr_links read-back: aucune ligne");
    // The 0 repeats the scan_count default of the table; a change of that default has to be made
    // here too.
    return JournalQrLink{JournalQrTarget{token, owner, slug, title, cover, 0}, str_or(*created, "created_at")};
}

JournalQrTarget journal_qr_lookup(Ctx& ctx, const Caller&, const JournalQrLookupArgs& r) {
    const auto token = scanned_qr_token(r.token.value);
    ctx.require_db();
    ensure_journal_qr_table(ctx);
    // The increment and the read of the row share one transaction, so each
    // scan answers the count its own increment made, however many overlap.
    auto tx = db_step("scan_count increment", [&] { return ctx.db().begin(); });
    const auto counted = db_step("scan_count increment", [&] { return tx->exec(kCountScan, token); });
    // Adding 1 always changes the row, so zero affected rows can only mean that no row has this
    // token.
    if (counted.affected_rows == 0) fail("Token inconnu.");
    // The update holds the row's lock until the commit. With a count of 4, two overlapping scans
    // therefore answer 5 and 6, not 6 twice.
    auto row = db_step("journal_qr_lookup", [&] { return tx->query_one(kReadScanned, token); });
    if (!row) fail("Token inconnu.");
    auto out = target_fields(*row, token);
    // The answer is built before the commit but returned only after it, so a failed commit reports
    // an error instead of a count that wasn't kept.
    db_step("scan_count increment", [&] { tx.commit(); });
    return out;
}

}  // namespace

std::string normalize_journal_slug(std::string_view raw) {
    auto slug = to_lower_unicode(trim_ws(raw));
    // The length is measured after trimming and lowering, on the text that will be stored. A text
    // of spaces only is empty by now and is refused here.
    if (slug.empty() || slug.size() > kMaxSlugBytes) fail("Slug invalide (1..120 caractères).");
    if (!std::all_of(slug.begin(), slug.end(), is_slug_char)) fail("Slug autorise a-z 0-9 - _ uniquement.");
    return slug;
}

// Runs both as a schema step and at the start of each command, so a command doesn't depend on the
// step having succeeded. IF NOT EXISTS makes a repeat harmless.
void ensure_journal_qr_table(Ctx& ctx) {
    ensure_once(ctx, "journal_qr_links", [&] {
        auto conn = ctx.db().acquire();
        db_step("journal_qr_links create", [&] { return exec_schema_change(*conn, kCreateLinks); });
    });
}

const ModuleDescriptor& journal_qr_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "journal_qr_get_or_create", .fn = bind<journal_qr_get_or_create>(), .needs = Needs::None},
        {.name = "journal_qr_lookup", .fn = bind<journal_qr_lookup>(), .needs = Needs::None},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_journal_qr_table", ensure_journal_qr_table}};
    static constexpr ModuleDescriptor kModule{"journal_qrcodes", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
