/*
 * Publishes a host's listing: the sent fields are normalised, then the listing and the host's own
 * membership are written in one transaction. An unknown game is refused, whereas an unknown rank
 * or region falls back to a default and unusable roles or languages are dropped. Inside the
 * transaction the host's account row is locked before open listings are counted, and the count
 * precedes the insert; this order holds a host to one open listing. The tables have to exist
 * before that transaction starts.
 */
#include "parties/lfg_listings.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/binding.hpp"
#include "core/count_guards.hpp"
#include "core/db_steps.hpp"
#include "core/log.hpp"
#include "core/text.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"lfg"};

constexpr const char* kInvalidGame = "Jeu invalide";
constexpr const char* kAlreadyOpen = "Tu as déjà une annonce active. Ferme-la avant d'en publier une autre.";

// These two limits equal the widths of the mode and description columns, so a limit and its column
// have to change together.
constexpr std::size_t kModeLimit = 64;
constexpr std::size_t kDescriptionLimit = 500;
// Five two-letter codes with their commas take 14 characters, well inside the 64 of the languages
// column.
constexpr std::size_t kLanguageLimit = 5;
constexpr std::int64_t kMinSlots = 2;
constexpr std::int64_t kMaxSlots = 20;

// Input is matched without regard to ASCII case, but the spelling in these lists is what gets
// stored. A new game has to fit 32 characters, a new rank or region 16.
const std::vector<std::string_view> kGames = {"CS2", "Rocket League", "Valorant", "Apex", "Minecraft", "LoL"};
const std::vector<std::string_view> kRanks = {"casu", "gold", "plat", "diamond", "master", "pro"};
const std::vector<std::string_view> kRegions = {"EU-West", "EU-Central", "NA-East", "NA-West", "Asia"};
// Roles are stored joined by commas in one column of 255 characters; all nine together take 49.
const std::vector<std::string_view> kRoles = {"IGL",  "Entry",  "AWP",     "Support", "DPS",
                                              "Tank", "Healer", "Builder", "Any"};

// The insert does not name the status, so a new listing becomes 'open' through the column default,
// the very value that the count of open listings looks for. The index on host and status serves
// that count.
constexpr std::string_view kCreateListings =
    "CREATE TABLE IF NOT EXISTS lfg_listings ("
    "id BIGINT NOT NULL AUTO_INCREMENT, "
    "host_user_id INT(11) NOT NULL, "
    "game VARCHAR(32) NOT NULL, "
    "mode VARCHAR(64) NOT NULL DEFAULT '', "
    "roles VARCHAR(255) NOT NULL DEFAULT '', "
    "`rank` VARCHAR(16) NOT NULL DEFAULT 'casu', "
    "region VARCHAR(16) NOT NULL DEFAULT 'EU-West', "
    "languages VARCHAR(64) NOT NULL DEFAULT '', "
    "voice_required TINYINT(1) NOT NULL DEFAULT 0, "
    "slots_total INT(11) NOT NULL DEFAULT 5, "
    "description VARCHAR(500) NOT NULL DEFAULT '', "
    "status VARCHAR(16) NOT NULL DEFAULT 'open', "
    "created_at TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "PRIMARY KEY (id), "
    "KEY idx_lfg_status (status, created_at), "
    "KEY idx_lfg_host (host_user_id, status)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

// The pair as primary key keeps a user from being a member of the same listing twice.
constexpr std::string_view kCreateMembers =
    "CREATE TABLE IF NOT EXISTS lfg_members ("
    "listing_id BIGINT NOT NULL, "
    "user_id INT(11) NOT NULL, "
    "joined_at TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "PRIMARY KEY (listing_id, user_id), "
    "KEY idx_lfgm_user (user_id)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

// Publications of one host queue on the account row, so that the count of
// open listings and the insert see the same state.
constexpr std::string_view kLockHost = "SELECT id FROM users WHERE id = ? FOR UPDATE";
constexpr std::string_view kCountOpen = "SELECT COUNT(*) FROM lfg_listings WHERE host_user_id = ? AND status = 'open'";
constexpr std::string_view kInsertListing =
    "INSERT INTO lfg_listings (host_user_id, game, mode, roles, `rank`, region, languages, voice_required, "
    "slots_total, description) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
constexpr std::string_view kInsertHostMember = "INSERT INTO lfg_members (listing_id, user_id) VALUES (?, ?)";

// Only A to Z are changed, whatever the locale; bytes of multi-byte characters stay as they are.
char fold_ascii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equals_ascii_folded(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal is given no end for the second text and
    // would read past a shorter one.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return fold_ascii(x) == fold_ascii(y); });
}

// Answers the entry of the allowed list, not the caller's text: " rocket LEAGUE " gives "Rocket
// League". The view therefore does not depend on the input's lifetime.
std::optional<std::string_view> match_choice(std::string_view value, const std::vector<std::string_view>& allowed) {
    const auto trimmed = trim_ws(value);
    for (const auto entry : allowed) {
        if (equals_ascii_folded(trimmed, entry)) return entry;
    }
    return std::nullopt;
}

bool is_ascii_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Nothing is escaped, so items must not hold a comma. Roles come from the fixed list and languages
// are two letters, so both meet this.
std::string join_commas(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& item : items) {
        if (!out.empty()) out += ',';
        out += item;
    }
    return out;
}

// A listing as the publisher filled it in, normalised.
struct ListingInput {
    std::string game;
    std::string mode;
    std::string roles;
    std::string rank;
    std::string region;
    std::string languages;
    bool voice_required = false;
    std::int32_t slots_total = 5;
    std::string description;
};

// The listing as sent, before it is normalised.
struct RawListing {
    SessionToken token;
    std::string game;
    std::string mode;
    std::vector<std::string> roles;
    std::string rank;
    std::string region;
    std::vector<std::string> languages;
    bool voice_required = false;
    // Kept in 64 bits until it is clamped, so a huge number ends at the maximum of slots instead
    // of wrapping in the narrowing cast.
    std::int64_t slots_total = 0;
    std::string description;
};
constexpr std::string_view record_name(const RawListing*) {
    return "LfgCreateArgs";
}
template <typename V, typename R>
requires same_record<R, RawListing>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("game", r.game);
    v.field("mode", r.mode);
    v.field("roles", r.roles);
    v.field("rank", r.rank);
    v.field("region", r.region);
    v.field("languages", r.languages);
    v.field("voiceRequired", r.voice_required);
    v.field("slotsTotal", r.slots_total);
    v.field("description", r.description);
}

ListingInput normalize_listing(const RawListing& raw) {
    const auto game = match_choice(raw.game, kGames);
    if (!game) fail(kInvalidGame);
    // The values are matched to the fields of ListingInput by position. Most are strings, so
    // swapping two of them would still compile and fill the wrong columns. The slots are clamped
    // before the cast: 1 becomes 2 and 50 becomes 20.
    return ListingInput{
        std::string(*game),
        truncate_trimmed(raw.mode, kModeLimit),
        join_commas(normalize_lfg_roles(raw.roles)),
        normalize_lfg_choice(raw.rank, kRanks, "casu"),
        normalize_lfg_choice(raw.region, kRegions, "EU-West"),
        join_commas(normalize_lfg_languages(raw.languages)),
        raw.voice_required,
        static_cast<std::int32_t>(std::clamp(raw.slots_total, kMinSlots, kMaxSlots)),
        truncate_trimmed(raw.description, kDescriptionLimit),
    };
}

// Open listings of the host. A count that cannot be read refuses the
// listing: reading it as none would let a second open listing through.
std::int64_t count_open_listings(db::Connection& tx, std::int32_t host) {
    return tx_step("lfg_create count", [&] {
        const auto row = tx.query_one(kCountOpen, host);
        return row ? row->i64(0) : std::int64_t{0};
    });
}

// The listing and its host as first member, written together: a failed
// member insert leaves no listing behind.
std::int64_t insert_listing(Ctx& ctx, std::int32_t host, const ListingInput& listing) {
    // Done outside the block below, so it is not repeated when the transaction is run again after
    // losing a race.
    ensure_count_guards(ctx);
    return db_transaction_step("lfg_create insert", [&] {
        // Each run opens a fresh transaction and counts again, so nothing read by an abandoned run
        // is reused.
        auto tx = ctx.db().begin();
        tx->query(kLockHost, host);
        // One open listing per host, on every node of a cluster.
        write_count_guard(*tx, "lfg_open_listing", host);
        // Only listings with status 'open' count; one with any other status does not stop the host
        // from publishing again.
        if (count_open_listings(*tx, host) > 0) fail(kAlreadyOpen);
        // The id is generated by the database, so the listing has to be inserted before the member
        // row that refers to it.
        const auto id = static_cast<std::int64_t>(
            tx->exec(kInsertListing, host, listing.game, listing.mode, listing.roles, listing.rank, listing.region,
                     listing.languages, listing.voice_required ? 1 : 0, listing.slots_total, listing.description)
                .last_insert_id);
        try {
            tx->exec(kInsertHostMember, id, host);
        } catch (const db::DbError& e) {
            // A deadlock is passed on unchanged so that the surrounding step can still recognise
            // it and run the transaction again. Other database errors are logged and become the
            // command's failure.
            if (is_deadlock(e)) throw;
            kLog.warn("lfg_create host member: {}", e.what());
            fail("lfg_create host member: {}", e.what());
        }
        tx.commit();
        return id;
    });
}

// The new listing's id, as a text.
std::string lfg_create(Ctx& ctx, const Caller& me, const RawListing& raw) {
    const auto host = me.user_id;
    ctx.require_db();
    ensure_lfg_tables(ctx);
    const auto listing = normalize_listing(raw);
    // The 64-bit id leaves as text, so a client that holds numbers as doubles cannot round it
    // above 2^53.
    return std::to_string(insert_listing(ctx, host, listing));
}

}  // namespace

void ensure_lfg_tables(Ctx& ctx) {
    // Both statements create only what is missing, so a run that failed between the two can simply
    // be repeated.
    ensure_once(ctx, "lfg", [&] {
        auto conn = db_step("lfg_listings create", [&] { return ctx.db().acquire(); });
        db_step("lfg_listings create", [&] { exec_schema_change(*conn, kCreateListings); });
        db_step("lfg_members create", [&] { exec_schema_change(*conn, kCreateMembers); });
    });
}

std::string normalize_lfg_choice(std::string_view value, const std::vector<std::string_view>& allowed,
                                 std::string_view fallback) {
    const auto match = match_choice(value, allowed);
    // The fallback is returned as given, without a check against the allowed list, so callers must
    // pass a valid entry.
    return std::string(match ? *match : fallback);
}

std::vector<std::string> normalize_lfg_roles(const std::vector<std::string>& roles) {
    std::vector<std::string> out;
    for (const auto& role : roles) {
        const auto match = match_choice(role, kRoles);
        // Duplicates are looked for after matching, so "tank" and "TANK" count as one. With an
        // unknown "foo" added, the result is just "Tank"; roles keep the order of their first
        // appearance.
        if (!match || std::find(out.begin(), out.end(), *match) != out.end()) continue;
        out.emplace_back(*match);
    }
    // An empty selection, or one with no known role, is stored as "Any", so the list is never
    // empty.
    if (out.empty()) out.emplace_back("Any");
    return out;
}

std::vector<std::string> normalize_lfg_languages(const std::vector<std::string>& languages) {
    std::vector<std::string> out;
    for (const auto& language : languages) {
        // The limit counts accepted codes, not entries read: rejected and repeated ones use up no
        // place.
        if (out.size() >= kLanguageLimit) break;
        const auto trimmed = trim_ws(language);
        // The size is in bytes, so a single accented letter such as "é" also measures 2 in UTF-8;
        // the letter tests turn it away.
        if (trimmed.size() != 2 || !is_ascii_letter(trimmed[0]) || !is_ascii_letter(trimmed[1])) continue;
        auto code = std::string(trimmed);
        for (auto& c : code) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        // Compared in capitals, so "fr", " FR ", "eng", "de" gives FR and DE: the second repeats
        // the first and the third has the wrong length.
        if (std::find(out.begin(), out.end(), code) == out.end()) out.push_back(std::move(code));
    }
    if (out.empty()) out.emplace_back("FR");
    return out;
}

const ModuleDescriptor& lfg_listings_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "lfg_create", .fn = bind<lfg_create>(), .needs = Needs::Session},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_lfg_tables", ensure_lfg_tables}};
    static constexpr ModuleDescriptor kModule{"lfg_listings", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
