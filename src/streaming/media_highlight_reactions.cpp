#include "streaming/media_highlight_reactions.hpp"

#include <map>
#include <string>
#include <vector>

#include "accounts/antibot.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"
#include "streaming/media_highlights.hpp"

namespace qzn {

namespace {

constexpr std::string_view kCreateReactions =
    "CREATE TABLE IF NOT EXISTS `highlight_reactions` ("
    "`highlight_id` BIGINT NOT NULL, "
    "`user_id` INT NOT NULL, "
    "`kind` VARCHAR(16) NOT NULL, "
    "`created_at` TIMESTAMP NULL DEFAULT current_timestamp(), "
    "PRIMARY KEY (`highlight_id`, `user_id`, `kind`), "
    "KEY `idx_highlight_reactions_kind` (`highlight_id`, `kind`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

constexpr std::string_view kCountMine =
    "SELECT COUNT(*) FROM highlight_reactions WHERE highlight_id = ? AND user_id = ? AND kind = ?";
constexpr std::string_view kDeleteMine =
    "DELETE FROM highlight_reactions WHERE highlight_id = ? AND user_id = ? AND kind = ?";
constexpr std::string_view kInsertMine =
    "INSERT INTO highlight_reactions (highlight_id, user_id, kind) VALUES (?, ?, ?)";
constexpr std::string_view kCountsOne =
    "SELECT kind, COUNT(*) AS cnt FROM highlight_reactions WHERE highlight_id = ? GROUP BY kind";
// The score is recounted inside the update itself: two users toggling at
// once cannot leave the older of their two totals behind.
constexpr std::string_view kWriteScore =
    "UPDATE highlights SET score = (SELECT COUNT(*) FROM highlight_reactions WHERE highlight_id = ?) WHERE id = ?";
constexpr std::string_view kMineOne = "SELECT kind FROM highlight_reactions WHERE highlight_id = ? AND user_id = ?";

// The id lists of one call are read in slices, so that a very long list
// stays within the server's placeholder limit.
constexpr std::size_t kIdsPerQuery = 1000;

constexpr Logger kLog{"highlight-reactions"};

using KindCounts = std::map<std::string, std::int64_t>;

// The trimmed, lower-cased kind, or the refusal listing the ten kinds.
std::string normalised_kind(std::string_view raw) {
    auto kind = to_lower_unicode(trim_ws(raw));
    if (!is_allowed_reaction_kind(kind)) {
        std::string names;
        for (const auto name : kHighlightReactionKinds) {
            if (!names.empty()) names += ", ";
            names += name;
        }
        fail("Réaction invalide (autorisées : {})", names);
    }
    return kind;
}

json counts_json(const KindCounts& counts) {
    json out = json::object();
    for (const auto& [kind, count] : counts) out[kind] = count;
    return out;
}

json highlight_react(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto highlight_id = a.i64("highlightId");
    const auto raw_kind = a.str("kind");
    const auto caller = require_session(ctx, token);
    if (highlight_id < 1) fail("highlight_id invalide");
    const auto kind = normalised_kind(raw_kind);
    ctx.require_db();
    ensure_highlight_reactions_table(ctx);
    check_action_rate(ctx, caller, ActionKind::Reaction);
    const auto held = db_step("DB highlight_reactions check", [&] {
        auto row = ctx.db().query_one(kCountMine, highlight_id, caller, kind);
        return row ? row->i64(0) : 0;
    });
    if (held > 0) {
        db_step("DB highlight_reactions delete",
                [&] { return ctx.db().exec(kDeleteMine, highlight_id, caller, kind); });
    } else {
        db_step("DB highlight_reactions insert",
                [&] { return ctx.db().exec(kInsertMine, highlight_id, caller, kind); });
    }
    KindCounts counts;
    std::int64_t score = 0;
    for (const auto& row :
         db_step("DB highlight_reactions summary", [&] { return ctx.db().query(kCountsOne, highlight_id); })) {
        const auto count = i64_or(row, "cnt");
        counts[str_or(row, "kind")] += count;
        score += count;
    }
    db_step("UPDATE highlights score", [&] { return ctx.db().exec(kWriteScore, highlight_id, highlight_id); });
    json mine = json::array();
    for (const auto& row :
         db_step("DB highlight_reactions mine", [&] { return ctx.db().query(kMineOne, highlight_id, caller); }))
        mine.push_back(str_or(row, "kind"));
    json out = json::object();
    out["highlight_id"] = highlight_id;
    out["my_reactions"] = std::move(mine);
    out["reactions_summary"] = counts_json(counts);
    out["score"] = score;
    return out;
}

std::vector<db::Value> id_values(std::span<const std::int64_t> ids) {
    std::vector<db::Value> values;
    values.reserve(ids.size());
    for (const auto id : ids) values.push_back(db::to_value(id));
    return values;
}

// The counts per kind and the caller's own kinds of one slice of ids, added
// to the maps.
void read_reaction_slice(Ctx& ctx, std::span<const std::int64_t> ids, std::int32_t caller,
                         std::map<std::int64_t, KindCounts>& counts,
                         std::map<std::int64_t, std::vector<std::string>>& mine) {
    const auto placeholders = db::placeholder_list(ids.size());
    const auto counts_sql = fmt::format(
        "SELECT highlight_id, kind, COUNT(*) AS cnt FROM highlight_reactions WHERE highlight_id IN ({}) GROUP BY "
        "highlight_id, kind",
        placeholders);
    const auto values = id_values(ids);
    const auto rows = db_step("DB highlight_reactions counts",
                              [&] { return ctx.db().query(counts_sql, std::span<const db::Value>(values)); });
    for (const auto& row : rows) counts[i64_or(row, "highlight_id")][str_or(row, "kind")] += i64_or(row, "cnt");
    const auto mine_sql = fmt::format(
        "SELECT highlight_id, kind FROM highlight_reactions WHERE user_id = ? AND highlight_id IN ({})", placeholders);
    std::vector<db::Value> mine_values{db::to_value(caller)};
    mine_values.insert(mine_values.end(), values.begin(), values.end());
    // The caller's own marks are a nicety: the counts are answered without them.
    best_effort(kLog, "DB highlight_reactions mine", [&] {
        for (const auto& row : ctx.db().query(mine_sql, std::span<const db::Value>(mine_values)))
            mine[i64_or(row, "highlight_id")].push_back(str_or(row, "kind"));
    });
}

json highlight_reactions_for(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto ids = a.i64_list("highlightIds");
    const auto caller = require_session(ctx, token);
    json out = json::array();
    if (ids.empty()) return out;
    ctx.require_db();
    ensure_highlight_reactions_table(ctx);
    std::map<std::int64_t, KindCounts> counts;
    std::map<std::int64_t, std::vector<std::string>> mine;
    for (std::size_t start = 0; start < ids.size(); start += kIdsPerQuery) {
        const auto length = std::min(kIdsPerQuery, ids.size() - start);
        read_reaction_slice(ctx, std::span<const std::int64_t>(ids).subspan(start, length), caller, counts, mine);
    }
    // An id listed twice carries its data in its first entry only.
    for (const auto id : ids) {
        json entry = json::object();
        entry["highlight_id"] = id;
        json kinds = json::array();
        if (auto found = mine.find(id); found != mine.end()) {
            kinds = found->second;
            mine.erase(found);
        }
        entry["my_reactions"] = std::move(kinds);
        json summary = json::object();
        if (auto found = counts.find(id); found != counts.end()) {
            summary = counts_json(found->second);
            counts.erase(found);
        }
        entry["reactions_summary"] = std::move(summary);
        out.push_back(std::move(entry));
    }
    return out;
}

}  // namespace

void ensure_highlight_reactions_table(Ctx& ctx) {
    ensure_once(ctx, "highlight_reactions", [&] {
        auto conn = ctx.db().acquire();
        db_step("highlight_reactions create", [&] { return conn->exec_text(kCreateReactions); });
    });
}

const ModuleDescriptor& media_highlight_reactions_module() {
    static constexpr CommandBinding kCommands[] = {
        {"highlight_react", highlight_react},
        {"highlight_reactions_for", highlight_reactions_for},
    };
    static constexpr SchemaStepBinding kSteps[] = {
        {"ensure_highlight_reactions_table", ensure_highlight_reactions_table}};
    static constexpr ModuleDescriptor kModule{"media_highlight_reactions", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
