/*
 * Toggles a user's reaction on a highlight clip and reports, for a list of clips, the counts per
 * kind and the kinds the caller holds. A toggle validates the id and kind, passes the rate check,
 * deletes or inserts one row, then reads the counts back and has the database rewrite the clip's
 * score. The list command issues no write of its own to the reaction rows: it reads its ids in
 * slices into two shared maps, then builds one entry per requested id in the requested order. Both
 * commands make sure the table exists before their first query, and they share `KindCounts` and
 * `counts_json` to shape the summary.
 */
#include "streaming/media_highlight_reactions.hpp"

#include <map>
#include <string>
#include <vector>

#include "accounts/antibot.hpp"
#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/text.hpp"
#include "streaming/media_highlights.hpp"

namespace qzn {

namespace {

// The three-column primary key lets a user hold several kinds on one clip but the same kind just
// once. The toggle depends on it: a second identical insert hits the key, and that collision is
// what `unique_step` handles in `highlight_react`.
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
// A kind nobody holds on the clip yields no row here, so it is absent from the summary rather than
// present with a zero.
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
    // The cleaned text is what gets stored and compared, so the same kind typed with other
    // capitals or outer blanks reaches the same row. The check must follow the cleaning, since the
    // allowed list is matched exactly.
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

// Starting from an empty object matters: a clip without reactions gives {} to the front end, where
// a default-constructed json value would give null.
json counts_json(const KindCounts& counts) {
    json out = json::object();
    for (const auto& [kind, count] : counts) out[kind] = count;
    return out;
}

// The count of each kind, by kind.
struct HighlightReacted {
    // The state after the toggle: `my_reactions` holds the caller's remaining kinds, and `score`
    // is the sum of the numbers in `reactions_summary`.
    std::int64_t highlight_id = 0;
    std::vector<std::string> my_reactions;
    json reactions_summary;
    std::int64_t score = 0;
};
constexpr std::string_view record_name(const HighlightReacted*) {
    return "HighlightReacted";
}
template <typename V, typename R>
requires same_record<R, HighlightReacted>
void visit(V& v, R& r) {
    v.field("highlight_id", r.highlight_id);
    v.field("my_reactions", r.my_reactions);
    v.field("reactions_summary", r.reactions_summary);
    v.field("score", r.score);
}

// One entry of the list answer. Unlike the toggle's answer it carries no score, because the list
// command reads the reaction rows and not `highlights`.
struct HighlightReactions {
    std::int64_t highlight_id = 0;
    std::vector<std::string> my_reactions;
    json reactions_summary;
};
constexpr std::string_view record_name(const HighlightReactions*) {
    return "HighlightReactions";
}
template <typename V, typename R>
requires same_record<R, HighlightReactions>
void visit(V& v, R& r) {
    v.field("highlight_id", r.highlight_id);
    v.field("my_reactions", r.my_reactions);
    v.field("reactions_summary", r.reactions_summary);
}

// The token is read first, the session checked once the whole record is read.
struct HighlightReactArgs {
    SessionToken token;
    std::int64_t highlight_id = 0;
    std::string kind;
};
constexpr std::string_view record_name(const HighlightReactArgs*) {
    return "HighlightReactArgs";
}
template <typename V, typename R>
requires same_record<R, HighlightReactArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    // The key the request must use is this text, not the member's name, so renaming the member is
    // free while changing the text breaks callers.
    v.field("highlightId", r.highlight_id);
    v.field("kind", r.kind);
}

struct HighlightReactionsForArgs {
    SessionToken token;
    std::vector<std::int64_t> highlight_ids;
};
constexpr std::string_view record_name(const HighlightReactionsForArgs*) {
    return "HighlightReactionsForArgs";
}
template <typename V, typename R>
requires same_record<R, HighlightReactionsForArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("highlightIds", r.highlight_ids);
}

// Adds the kind when the caller does not hold it and removes it when he does, so sending the same
// request twice brings him back to where he began. The answer is read from the table after the
// change instead of being worked out from it, so it also takes in what other users did meanwhile.
HighlightReacted highlight_react(Ctx& ctx, const Caller& me, const HighlightReactArgs& r) {
    const auto highlight_id = r.highlight_id;
    const auto caller = me.user_id;
    if (highlight_id < 1) fail("highlight_id invalide");
    const auto kind = normalised_kind(r.kind);
    // The id and kind are checked above without the database, so a malformed request ends before
    // it touches a connection or reaches the rate check.
    ctx.require_db();
    ensure_highlight_reactions_table(ctx);
    check_action_rate(ctx, caller, ActionKind::Reaction);
    // The primary key covers all three compared columns, so this count is 0 or 1.
    const auto held = db_step("DB highlight_reactions check", [&] {
        auto row = ctx.db().query_one(kCountMine, highlight_id, caller, kind);
        return row ? row->i64(0) : 0;
    });
    if (held > 0) {
        db_step("DB highlight_reactions delete",
                [&] { return ctx.db().exec(kDeleteMine, highlight_id, caller, kind); });
    } else {
        // Two toggles at once both count nothing: the one whose insert meets
        // the other's row toggles it off, as it would have had it counted
        // after the other's insert.
        unique_step(
            "DB highlight_reactions insert", [&] { return ctx.db().exec(kInsertMine, highlight_id, caller, kind); },
            [&] { return ctx.db().exec(kDeleteMine, highlight_id, caller, kind); });
    }
    // One pass gives both the summary and the total: rows with counts 3 and 2 for two kinds give a
    // score of 5. This must come after the delete or insert, or the answer would show the state
    // before the toggle.
    KindCounts counts;
    std::int64_t score = 0;
    for (const auto& row :
         db_step("DB highlight_reactions summary", [&] { return ctx.db().query(kCountsOne, highlight_id); })) {
        const auto count = i64_or(row, "cnt");
        counts[str_or(row, "kind")] += count;
        score += count;
    }
    // The id is bound twice, first for the counting subquery and then for the row to update. The
    // total computed above is not passed in, so a reaction landing between the two statements can
    // make the stored score differ from the returned one.
    db_step("UPDATE highlights score", [&] { return ctx.db().exec(kWriteScore, highlight_id, highlight_id); });
    std::vector<std::string> mine;
    for (const auto& row :
         db_step("DB highlight_reactions mine", [&] { return ctx.db().query(kMineOne, highlight_id, caller); }))
        mine.push_back(str_or(row, "kind"));
    return HighlightReacted{highlight_id, std::move(mine), counts_json(counts), score};
}

// Turns the ids into bindable values, in order, for a query whose number of placeholders is known
// only at run time.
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
    // The slice must not be empty, since IN () is not valid SQL. The calling loop guarantees at
    // least one id.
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
    // The caller's id goes first because its placeholder stands before the IN list in the
    // statement. A full slice therefore binds 1001 values here, against 1000 in the counts query.
    std::vector<db::Value> mine_values{db::to_value(caller)};
    mine_values.insert(mine_values.end(), values.begin(), values.end());
    // The caller's own marks are a nicety: the counts are answered without them.
    best_effort(kLog, "DB highlight_reactions mine", [&] {
        // If the query fails, nothing has been added to `mine` for this slice, and its clips are
        // answered with an empty list of own kinds.
        for (const auto& row : ctx.db().query(mine_sql, std::span<const db::Value>(mine_values)))
            mine[i64_or(row, "highlight_id")].push_back(str_or(row, "kind"));
    });
}

std::vector<HighlightReactions> highlight_reactions_for(Ctx& ctx, const Caller& me,
                                                        const HighlightReactionsForArgs& r) {
    const auto& ids = r.highlight_ids;
    const auto caller = me.user_id;
    std::vector<HighlightReactions> out;
    // An empty list is answered at once, without needing a database.
    if (ids.empty()) return out;
    ctx.require_db();
    ensure_highlight_reactions_table(ctx);
    std::map<std::int64_t, KindCounts> counts;
    std::map<std::int64_t, std::vector<std::string>> mine;
    for (std::size_t start = 0; start < ids.size(); start += kIdsPerQuery) {
        // The last slice takes what is left: 2500 ids are read as 1000, 1000 and 500.
        const auto length = std::min(kIdsPerQuery, ids.size() - start);
        read_reaction_slice(ctx, std::span<const std::int64_t>(ids).subspan(start, length), caller, counts, mine);
    }
    // An id listed twice carries its data in its first entry only.
    for (const auto id : ids) {
        // The entry starts as a clip without reactions, and stays so for an id found in neither
        // map. An unknown id thus gets an empty entry instead of an error.
        HighlightReactions entry{id, {}, json::object()};
        if (auto found = mine.find(id); found != mine.end()) {
            entry.my_reactions = std::move(found->second);
            mine.erase(found);
        }
        if (auto found = counts.find(id); found != counts.end()) {
            entry.reactions_summary = counts_json(found->second);
            counts.erase(found);
        }
        out.push_back(std::move(entry));
    }
    return out;
}

}  // namespace

void ensure_highlight_reactions_table(Ctx& ctx) {
    ensure_once(ctx, "highlight_reactions", [&] {
        // The connection is taken inside the callback, so none is acquired here when `ensure_once`
        // does not run it.
        auto conn = ctx.db().acquire();
        db_step("highlight_reactions create", [&] { return exec_schema_change(*conn, kCreateReactions); });
    });
}

const ModuleDescriptor& media_highlight_reactions_module() {
    // The descriptor is returned by reference, so it and the tables handed to it are static and
    // outlive the call.
    static constexpr CommandBinding kCommands[] = {
        {.name = "highlight_react", .fn = bind<highlight_react>(), .needs = Needs::Session},
        {.name = "highlight_reactions_for", .fn = bind<highlight_reactions_for>(), .needs = Needs::Session},
    };
    static constexpr SchemaStepBinding kSteps[] = {
        {"ensure_highlight_reactions_table", ensure_highlight_reactions_table}};
    static constexpr ModuleDescriptor kModule{"media_highlight_reactions", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
