/*
 * Stores and totals the match books of a party for a game described by a BookGame, which supplies
 * the tables, statements, stat names and limits. Lines sent by the page are checked into BookLine
 * records, written in one transaction per match, and later rebuilt from rows into the same
 * records. Party totals work on those records, while a user's own totals are summed straight from
 * query rows. Stats are held in the order of game.stats throughout, and the sums rely on that.
 */
#include "competition/mm_books.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <set>

#include <fmt/format.h>

#include "core/db_steps.hpp"
#include "core/text.hpp"
#include "parties/party_access.hpp"

namespace qzn {

namespace {

// The first two fields of a positional line are required; the line has nine
// fields in both games.
constexpr std::size_t kRequiredPositional = 2;
constexpr std::size_t kLineFields = 9;
// A user's stats list their newest lines, the totals cover all of them.
constexpr std::size_t kRecentLines = 30;

// The key that numbers a party's matches, and how many numbers a match
// sent at the same moment as others tries.
constexpr std::string_view kMatchNumberKey = "uniq_party_match";
constexpr int kMatchNumberDraws = 10;

constexpr std::string_view kSelectPartyMembers = "SELECT user_id FROM group_party_members WHERE party_id = ?";

// The text of a Steam identifier that marks a bot line, compared byte for byte.
constexpr std::string_view kBotSteamId = "BOT";

// Reads one field of a line as it came from the page.
class LineReader {
public:
    // Keeps a reference and a view, so the arguments and the key must outlive the reader. Errors
    // are reported under the argument's key, not under the field inside a line.
    LineReader(const Args& a, std::string_view key) : a_(a), key_(key) {}

    std::optional<std::int32_t> opt_i32(const json& v) const {
        if (v.is_null()) return std::nullopt;
        return i32(v);
    }
    std::int32_t i32(const json& v) const {
        if (v.is_number_integer()) {
            // The JSON library counts unsigned numbers as integers too, and a large one read as
            // signed would wrap: 18446744073709551615 would become -1 and look in range. Each kind
            // is therefore compared in its own type. 2147483647 passes, 2147483648 is an invalid
            // value, and 3.0 is an invalid type because it is a float.
            const bool in_range =
                v.is_number_unsigned()
                    ? v.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())
                    : v.get<std::int64_t>() >= std::numeric_limits<std::int32_t>::min() &&
                          v.get<std::int64_t>() <= std::numeric_limits<std::int32_t>::max();
            if (in_range) return static_cast<std::int32_t>(v.get<std::int64_t>());
            a_.invalid(key_, fmt::format("invalid value: {}, expected i32", describe_json(v)));
        }
        a_.invalid(key_, fmt::format("invalid type: {}, expected i32", describe_json(v)));
    }
    std::string str(const json& v) const {
        if (!v.is_string()) a_.invalid(key_, fmt::format("invalid type: {}, expected a string", describe_json(v)));
        return v.get<std::string>();
    }
    std::optional<std::string> opt_str(const json& v) const {
        if (v.is_null()) return std::nullopt;
        return str(v);
    }
    [[noreturn]] void invalid(std::string_view inner) const { a_.invalid(key_, inner); }

private:
    const Args& a_;
    std::string_view key_;
};

// The field names of a line in record order.
std::vector<std::string_view> line_fields(const BookGame& game) {
    // This order is both the positional layout of an array line and the order in which fields are
    // checked. To come to nine fields, a game with a Steam id needs four stats and one without
    // needs five.
    std::vector<std::string_view> out{"user_id", "player_name"};
    if (game.has_steam_id) out.push_back("steam_id");
    out.push_back("team");
    out.insert(out.end(), game.stats.begin(), game.stats.end());
    out.push_back("score");
    return out;
}

// Stores one field's value into the line; `v` is present (possibly null).
void set_field(BookLine& line, const BookGame& game, std::string_view field, const json& v, const LineReader& r) {
    if (field == "user_id") {
        line.user_id = r.opt_i32(v);
    } else if (field == "player_name") {
        line.player_name = r.str(v);
    } else if (field == "steam_id") {
        line.steam_id = r.opt_str(v);
    } else if (field == "team") {
        line.team = r.i32(v);
    } else if (field == "score") {
        line.score = r.i32(v);
    } else {
        // What is left must be a stat of the game, as line_fields yields no other names. The
        // position found is then a valid index, provided the caller has already sized line.stats.
        const auto at = std::find(game.stats.begin(), game.stats.end(), field) - game.stats.begin();
        line.stats[static_cast<std::size_t>(at)] = r.i32(v);
    }
}

BookLine read_object_line(const json& item, const BookGame& game, const LineReader& r) {
    BookLine line;
    // Sized in full at once, so stats the page leaves out count as 0 and the totals can index each
    // of them.
    line.stats.assign(game.stats.size(), 0);
    // Tested ahead of the loop, which skips absent fields. The name is the one field an object
    // must have, and keys outside the list are ignored.
    if (item.find("player_name") == item.end()) r.invalid("missing field `player_name`");
    for (const auto field : line_fields(game)) {
        const auto found = item.find(std::string(field));
        if (found != item.end()) set_field(line, game, field, *found, r);
    }
    return line;
}

BookLine read_array_line(const json& item, const BookGame& game, const LineReader& r) {
    // [7, "Ana"] is enough for a line, the rest keeping its defaults. Ten elements are refused
    // below, before fields[i] could run past the nine names.
    if (item.size() < kRequiredPositional)
        r.invalid(fmt::format("invalid length {}, expected struct {} with {} elements", item.size(), game.record,
                              kLineFields));
    if (item.size() > kLineFields)
        r.invalid(fmt::format("invalid length {}, expected fewer elements in array", item.size()));
    BookLine line;
    line.stats.assign(game.stats.size(), 0);
    const auto fields = line_fields(game);
    for (std::size_t i = 0; i < item.size(); ++i) set_field(line, game, fields[i], item[i], r);
    return line;
}

// Sums are kept in 64 bits and narrowed only on output, so a huge total stops at 2147483647
// instead of wrapping.
std::int32_t clamp_i32(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

// One player's entry in a party's totals.
struct Totals {
    std::optional<std::int32_t> user_id;
    std::string player_name;
    std::int64_t matches = 0;
    std::int64_t wins = 0;
    std::vector<std::int64_t> stats;
    std::int64_t total_score = 0;
};

// The identity a line is filed under: its user, else (with a Steam id) its
// non-empty Steam id, else its lower-cased name.
std::string identity_key(const BookLine& line, const BookGame& game) {
    // The prefix keeps the kinds apart: user 42 gives "u:42", while a player named "42" gives
    // "n:42". "Ana" and "ana" share one entry. Lines with a user id and lines without one are
    // filed separately, even under the same name.
    if (line.user_id) return fmt::format("u:{}", *line.user_id);
    if (game.has_steam_id && line.steam_id && !line.steam_id->empty()) return "s:" + *line.steam_id;
    return "n:" + to_lower_unicode(line.player_name);
}

bool line_won(const BookLine& line, const std::optional<std::int32_t>& winner_team) {
    // Without a recorded winner nobody won, though the match still counts as played.
    return winner_team && *winner_team == line.team;
}

bool is_bot_line(const BookLine& line, const BookGame& game) {
    return game.has_steam_id && line.steam_id && *line.steam_id == kBotSteamId;
}

std::vector<db::Value> line_values(std::int64_t match_id, const BookLine& line, std::string_view name,
                                   const BookGame& game, bool keep_user) {
    // The order must match the placeholders of game.insert_line, as the values are bound by
    // position. The Steam id takes a place only in a game that has one.
    std::vector<db::Value> out;
    out.push_back(match_id);
    out.push_back(keep_user ? db::to_value(line.user_id) : db::Value{nullptr});
    out.push_back(std::string(name));
    if (game.has_steam_id) out.push_back(db::to_value(line.steam_id));
    out.push_back(db::to_value(line.team));
    for (const auto stat : line.stats) out.push_back(db::to_value(stat));
    out.push_back(db::to_value(line.score));
    return out;
}

}  // namespace

std::vector<BookLine> read_book_lines(const Args& a, std::string_view key, const BookGame& game) {
    const LineReader reader(a, key);
    const auto& value = a.value(key);
    if (!value.is_array()) reader.invalid(fmt::format("invalid type: {}, expected a sequence", describe_json(value)));
    std::vector<BookLine> out;
    out.reserve(value.size());
    for (const auto& item : value) {
        // A line may come as an object or as an array, even mixed in one request.
        if (item.is_object()) {
            out.push_back(read_object_line(item, game, reader));
        } else if (item.is_array()) {
            out.push_back(read_array_line(item, game, reader));
        } else {
            reader.invalid(fmt::format("invalid type: {}, expected struct {}", describe_json(item), game.record));
        }
    }
    return out;
}

std::vector<BookLine> book_lines_from_rows(const db::Rows& rows, const BookGame& game) {
    std::vector<BookLine> out;
    out.reserve(rows.size());
    for (const auto& row : rows) {
        BookLine line;
        line.user_id = opt_i32_or_none(row, "user_id");
        line.player_name = str_or(row, "player_name");
        if (game.has_steam_id) line.steam_id = opt_str_or_none(row, "steam_id");
        line.team = i32_or(row, "team");
        // The names in game.stats double as column names, and pushing them in order gives the same
        // layout as lines read from the page.
        for (const auto stat : game.stats) line.stats.push_back(i32_or(row, stat));
        line.score = i32_or(row, "score");
        out.push_back(std::move(line));
    }
    return out;
}

void ensure_book_tables(Ctx& ctx, const BookGame& game) {
    ensure_once(ctx, game.ensured, [&] {
        db_step(fmt::format("{} create", game.matches_table),
                [&] { exec_schema_change(*ctx.db().acquire(), game.create_matches); });
        db_step(fmt::format("{} create", game.lines_table),
                [&] { exec_schema_change(*ctx.db().acquire(), game.create_lines); });
    });
}

void require_book_host(Ctx& ctx, std::int64_t party_id, std::int32_t caller) {
    if (!is_party_host_or_admin(ctx, party_id, caller)) fail(kBookHostOnly);
}

void check_book_line_count(const std::vector<BookLine>& lines, const BookGame& game) {
    // An empty list and one above the limit both fail; exactly max_lines is accepted.
    if (lines.empty()) fail(kBookNoPlayers);
    if (lines.size() > game.max_lines) fail("Trop de joueurs (max {}).", game.max_lines);
}

std::int32_t next_book_match_no(Ctx& ctx, const BookGame& game, std::int64_t party_id) {
    return db_step("next match_no", [&] {
        const auto row = ctx.db().query_one(game.next_match_no, party_id);
        // A party without a row starts at 1. The number is only read, not reserved, so another
        // match may take it before it is used.
        return row ? row->i32(0) : 1;
    });
}

BookStored store_book_match(Ctx& ctx, const BookGame& game, std::int64_t party_id, const std::vector<BookLine>& lines,
                            const std::function<std::int64_t(db::Connection&, std::int32_t)>& insert_match) {
    for (int draw = 1;; ++draw) {
        // The number is read before the transaction: two matches sent at once
        // for one party read the same one, and the one whose insert meets the
        // other's row takes the next number.
        const auto match_no = next_book_match_no(ctx, game, party_id);
        // Begun anew for each draw, so a clashing insert's transaction is given up along with its
        // number.
        auto tx = db_step("tx begin", [&] { return ctx.db().begin(); });
        const auto match_id = db_step("insert match", [&]() -> std::optional<std::int64_t> {
            try {
                return insert_match(*tx, match_no);
            } catch (const db::DbError& e) {
                // Only a clash on the match number is worth another draw: draws 1 to 9 return
                // nothing and loop, while the 10th lets the error out, as other errors do at once.
                // It is caught inside the step, so db_step does not see a clash that will be
                // retried.
                if (draw < kMatchNumberDraws && is_duplicate_on(e, kMatchNumberKey)) return std::nullopt;
                throw;
            }
        });
        if (!match_id) continue;
        const auto member_rows =
            db_step("SELECT party members", [&] { return tx->query(kSelectPartyMembers, party_id); });
        // Membership is read in the same transaction as the inserts. A line whose user is not in
        // the party is still stored, but with a null user: a line for outsider 42 keeps its name
        // and score and loses the id.
        std::set<std::int32_t> members;
        for (const auto& row : member_rows) members.insert(row.i32(0));
        for (const auto& line : lines) {
            const auto name = trim_ws(line.player_name);
            // Blank names and bot lines are dropped without an error, so fewer lines may be stored
            // than were sent.
            if (name.empty() || is_bot_line(line, game)) continue;
            const bool keep_user = line.user_id && members.contains(*line.user_id);
            const auto values = line_values(*match_id, line, name, game, keep_user);
            db_step("insert player", [&] { tx->exec(game.insert_line, std::span<const db::Value>(values)); });
        }
        // The match and its lines become visible together; a failure before this point leaves
        // neither.
        db_step("tx commit", [&] { tx.commit(); });
        return BookStored{*match_id, match_no};
    }
}

std::vector<BookLine> load_book_lines(Ctx& ctx, const BookGame& game, std::int64_t match_id) {
    const auto rows = db_step("load players", [&] { return ctx.db().query(game.select_lines, match_id); });
    return book_lines_from_rows(rows, game);
}

std::vector<BookStoredMatch> load_book_matches(Ctx& ctx, const BookGame& game, std::int64_t party_id) {
    const auto rows = db_step("load matches", [&] { return ctx.db().query(game.select_matches, party_id); });
    std::vector<BookStoredMatch> matches;
    matches.reserve(rows.size());
    // Runs one further query per match. The whole row is kept beside the lines, since winner_team
    // is read from it for the totals.
    for (const auto& row : rows) matches.push_back({row, load_book_lines(ctx, game, i64_or(row, "id"))});
    return matches;
}

std::vector<BookTotals> book_party_aggregates(const BookGame& game, const std::vector<BookStoredMatch>& matches) {
    std::vector<BookMatchLines> for_totals;
    for_totals.reserve(matches.size());
    for (const auto& match : matches) for_totals.push_back({opt_i32_or_none(match.row, "winner_team"), match.lines});
    return book_party_aggregates(game, for_totals);
}

std::vector<BookTotals> book_party_aggregates(const BookGame& game, const std::vector<BookMatchLines>& matches) {
    // The map keeps the keys in byte order: name keys, then Steam keys, then
    // user keys, user ids compared as text.
    std::map<std::string, Totals> by_key;
    for (const auto& match : matches) {
        for (const auto& line : match.lines) {
            // try_emplace leaves an existing entry alone, so the first line met under a key fixes
            // the name and user shown.
            auto [it, fresh] = by_key.try_emplace(identity_key(line, game));
            auto& entry = it->second;
            if (fresh) {
                entry.user_id = line.user_id;
                entry.player_name = line.player_name;
                entry.stats.assign(game.stats.size(), 0);
            }
            entry.matches += 1;
            if (line_won(line, match.winner_team)) entry.wins += 1;
            // Relies on line.stats holding a value for each of game.stats, as the readers above
            // ensure.
            for (std::size_t i = 0; i < game.stats.size(); ++i) entry.stats[i] += line.stats[i];
            entry.total_score += line.score;
        }
    }
    std::vector<const Totals*> ordered;
    ordered.reserve(by_key.size());
    // The pointers stay valid because std::map nodes do not move and by_key lives to the end of
    // the function.
    for (const auto& [key, entry] : by_key) ordered.push_back(&entry);
    // Sorted on the unclamped sums, best first. Equal scores keep the byte order of their keys, so
    // on a tie "u:10" comes before "u:9" and a name key comes before both.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const Totals* l, const Totals* r) { return l->total_score > r->total_score; });
    std::vector<BookTotals> out;
    out.reserve(ordered.size());
    for (const auto* entry : ordered) {
        BookTotals item;
        item.user_id = entry->user_id;
        item.player_name = entry->player_name;
        item.matches = clamp_i32(entry->matches);
        item.wins = clamp_i32(entry->wins);
        for (const auto stat : entry->stats) item.stats.push_back(clamp_i32(stat));
        item.total_score = clamp_i32(entry->total_score);
        out.push_back(std::move(item));
    }
    return out;
}

BookUserTotals book_user_stats(Ctx& ctx, const BookGame& game, std::int32_t user_id) {
    const auto rows = db_step(game.user_lines_label, [&] { return ctx.db().query(game.select_user_lines, user_id); });
    std::int64_t matches = 0;
    std::int64_t wins = 0;
    std::vector<std::int64_t> stats(game.stats.size(), 0);
    std::int64_t total_score = 0;
    BookUserTotals out;
    auto& recent = out.recent;
    for (const auto& row : rows) {
        const auto team = i32_or(row, "team");
        const auto winner = opt_i32_or_none(row, "winner_team");
        const bool won = winner && *winner == team;
        const auto score = i32_or(row, "score");
        matches += 1;
        if (won) wins += 1;
        total_score += score;
        for (std::size_t i = 0; i < game.stats.size(); ++i) stats[i] += i32_or(row, game.stats[i]);
        // Placed after the sums: with 45 rows the totals cover all 45 while the list stops at 30.
        // Those kept are the first the query returns, so its order decides which they are.
        if (recent.size() >= kRecentLines) continue;
        BookRecentLine item;
        item.match_id = i64_or(row, "match_id");
        item.party_id = i64_or(row, "party_id");
        item.match_no = i32_or(row, "match_no");
        if (game.has_map) item.map = str_or(row, "map");
        item.created_at = str_or(row, "ts");
        item.team = team;
        item.won = won;
        for (const auto stat : game.stats) item.stats.push_back(i32_or(row, stat));
        item.score = score;
        recent.push_back(std::move(item));
    }
    // The user is filled in even without rows, giving totals of 0 and an empty list.
    out.totals.user_id = user_id;
    out.totals.matches = clamp_i32(matches);
    out.totals.wins = clamp_i32(wins);
    for (const auto stat : stats) out.totals.stats.push_back(clamp_i32(stat));
    out.totals.total_score = clamp_i32(total_score);
    return out;
}

}  // namespace qzn
