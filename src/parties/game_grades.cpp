/*
 * Serves and stores each group's ladder of thresholds through three commands. Both reading
 * commands end in the same loader, which falls back to the default scale when no row exists. The
 * storing command parses the sent scale strictly, checks that the caller administers the group,
 * repairs the scale and writes it over the old row. The same repair runs on saving and on loading,
 * so a row that breaks the rules still comes out as a usable scale. Loading and storing both make
 * sure of the table before their own query.
 */
#include "parties/game_grades.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "core/args.hpp"
#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"
#include "parties/party_access.hpp"

namespace qzn {

namespace {

constexpr const char* kGroupMissing = "Groupe manquant";
constexpr const char* kGroupAdminsOnly = "Réservé aux admins du groupe.";

// The group id alone is the primary key: a group has at most one scale, and the upsert relies on
// that key to find the row it replaces.
constexpr std::string_view kCreateTable =
    "CREATE TABLE IF NOT EXISTS `group_game_grades` ("
    "`group_id` VARCHAR(100) COLLATE utf8mb4_unicode_ci NOT NULL, "
    "`basis` VARCHAR(16) NOT NULL DEFAULT 'points', "
    "`thresholds_json` TEXT NOT NULL, "
    "`updated_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP, "
    "PRIMARY KEY (`group_id`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci";

// The comparison ignores case under this collation, so ids differing only in case find the same
// row.
constexpr std::string_view kSelectGrades =
    "SELECT basis, thresholds_json FROM group_game_grades WHERE group_id COLLATE utf8mb4_unicode_ci = ? LIMIT 1";
// Basis and thresholds are replaced in one statement, so a reader never sees new thresholds paired
// with the old basis.
constexpr std::string_view kUpsertGrades =
    "INSERT INTO group_game_grades (group_id, basis, thresholds_json) VALUES (?, ?, ?) ON DUPLICATE KEY UPDATE "
    "basis = VALUES(basis), thresholds_json = VALUES(thresholds_json)";
constexpr std::string_view kSelectPartyGroup = "SELECT group_id FROM group_parties WHERE id = ? LIMIT 1";

// Both tables start at 0 and never go down, so normalising leaves them unchanged. An edit has to
// keep all 28 entries: a shorter list still compiles and its tail reads as 0, below the steps
// before it.
constexpr std::array<double, kGradeSteps> kPointsDefaults = {
    0,    25,   60,   110,  175,  255,  350,  470,  610,  780,   980,   1210,  1480,  1800,
    2170, 2600, 3100, 3700, 4400, 5200, 6200, 7400, 8800, 10400, 12200, 14200, 16800, 20000};
constexpr std::array<double, kGradeSteps> kRatioDefaults = {0,   0.3,  0.45, 0.6,  0.75, 0.9,  1.0, 1.1, 1.2, 1.3,
                                                            1.4, 1.5,  1.6,  1.75, 1.9,  2.05, 2.2, 2.4, 2.6, 2.85,
                                                            3.1, 3.35, 3.6,  3.9,  4.2,  4.6,  5.2, 6.0};

// The thresholds of a stored row: a JSON array of numbers, or nothing.
std::optional<std::vector<double>> parse_thresholds(std::string_view text) {
    const auto parsed = parse_json(text);
    // Text that is not valid JSON, the empty text included, gives nothing instead of an error; the
    // loader then takes the defaults.
    if (!parsed.ok() || !parsed.value.is_array()) return std::nullopt;
    std::vector<double> out;
    out.reserve(parsed.value.size());
    for (const auto& item : parsed.value) {
        // One entry that is not a number discards the whole list, since skipping it would shift
        // the later steps down by one. The length is not checked here but in the normalisation.
        if (!item.is_number()) return std::nullopt;
        out.push_back(item.get<double>());
    }
    return out;
}

// The `config` argument: an object with `basis` (a string) and `thresholds`
// (an array of numbers), other keys ignored, or the same two values as a
// two-element array. Anything else is an argument error.
GameGradesConfig read_config(const Args& a, std::string_view key) {
    const auto& value = a.value(key);
    // Both accepted shapes are reduced to these two pointers into the argument, so the type checks
    // further down are written once.
    const json* basis = nullptr;
    const json* thresholds = nullptr;
    if (value.is_array()) {
        if (value.size() != 2)
            a.invalid(key,
                      fmt::format("invalid length {}, expected struct GameGradesConfig with 2 elements", value.size()));
        basis = &value[0];
        thresholds = &value[1];
    } else if (value.is_object()) {
        const auto b = value.find("basis");
        if (b == value.end()) a.invalid(key, "missing field `basis`");
        const auto t = value.find("thresholds");
        if (t == value.end()) a.invalid(key, "missing field `thresholds`");
        basis = &*b;
        thresholds = &*t;
    } else {
        a.invalid(key, fmt::format("invalid type: {}, expected struct GameGradesConfig", describe_json(value)));
    }
    if (!basis->is_string()) a.invalid(key, fmt::format("invalid type: {}, expected a string", describe_json(*basis)));
    if (!thresholds->is_array())
        a.invalid(key, fmt::format("invalid type: {}, expected a sequence", describe_json(*thresholds)));
    // Neither the count nor the range of the numbers is an argument error: a list of 27 passes
    // here, and normalising later swaps it for the defaults.
    GameGradesConfig config{basis->get<std::string>(), {}};
    config.thresholds.reserve(thresholds->size());
    for (const auto& item : *thresholds) {
        if (!item.is_number()) a.invalid(key, fmt::format("invalid type: {}, expected f64", describe_json(item)));
        config.thresholds.push_back(item.get<double>());
    }
    return config;
}

// The scale as the caller sends it (the reply's numbers may be null, the
// sent ones may not).
struct GameGradesInput {
    std::string basis;
    std::vector<double> thresholds;
};
constexpr std::string_view record_name(const GameGradesInput*) {
    return "GameGradesInput";
}
template <typename V, typename R>
requires same_record<R, GameGradesInput>
void visit(V& v, R& r) {
    v.field("basis", r.basis);
    v.field("thresholds", r.thresholds);
}

// The `config` argument, read with the errors of its own reader.
struct SentGradesConfig {
    GameGradesConfig config;

    using ts_form = GameGradesInput;
    static SentGradesConfig read_arg(const Args& a, std::string_view key) { return {read_config(a, key)}; }
};

struct GradesGetArgs {
    SessionToken token;
    std::string group_id;
};
constexpr std::string_view record_name(const GradesGetArgs*) {
    return "GradesGetArgs";
}
template <typename V, typename R>
requires same_record<R, GradesGetArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("groupId", r.group_id);
}

struct GradesForPartyArgs {
    SessionToken token;
    std::int64_t party_id = 0;
};
constexpr std::string_view record_name(const GradesForPartyArgs*) {
    return "GradesForPartyArgs";
}
template <typename V, typename R>
requires same_record<R, GradesForPartyArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("partyId", r.party_id);
}

struct GradesSetArgs {
    SessionToken token;
    std::string group_id;
    SentGradesConfig config;
};
constexpr std::string_view record_name(const GradesSetArgs*) {
    return "GradesSetArgs";
}
template <typename V, typename R>
requires same_record<R, GradesSetArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("groupId", r.group_id);
    v.field("config", r.config);
}

// Trimming makes " g1 " and "g1" the same group. A blank id is refused before the handlers ask for
// the database.
std::string require_group_id(std::string_view raw) {
    const auto group = trim_ws(raw);
    if (group.empty()) fail(kGroupMissing);
    return std::string(group);
}

GameGradesConfig game_grades_get(Ctx& ctx, const Caller&, const GradesGetArgs& r) {
    const auto group = require_group_id(r.group_id);
    ctx.require_db();
    return load_game_grades(ctx, group);
}

GameGradesConfig game_grades_for_party(Ctx& ctx, const Caller&, const GradesForPartyArgs& r) {
    const auto party_id = r.party_id;
    ctx.require_db();
    const auto row = db_step("resolve party group", [&] { return ctx.db().query_one(kSelectPartyGroup, party_id); });
    // An unknown party is no error: it gets the default scale, like a group that has stored none.
    if (!row) return default_game_grades_config();
    const auto group = row->str(0);
    // The loader uses the id as given, so it is trimmed here to match the trimmed form under which
    // scales are stored.
    return load_game_grades(ctx, trim_ws(group));
}

// Two stores for one group that overlap both succeed; the later one wins whole.
GameGradesConfig game_grades_set(Ctx& ctx, const Caller& me, const GradesSetArgs& r) {
    // The arguments are const, so the scale is copied once here and that copy is moved into the
    // normalisation.
    auto config = r.config.config;
    const auto caller = me.user_id;
    const auto group = require_group_id(r.group_id);
    ctx.require_db();
    // The refusal comes before the table is ensured and the row written, so a caller who is no
    // admin gets no further than this check.
    if (!is_group_admin(ctx, group, caller)) fail(kGroupAdminsOnly);
    const auto normalised = normalize_game_grades(std::move(config));
    const auto text = thresholds_text(normalised.thresholds);
    ensure_game_grades_table(ctx);
    db_step("save game grades", [&] { ctx.db().exec(kUpsertGrades, group, normalised.basis, text); });
    // The answer is the scale as stored, which can differ from the one sent; a screen that kept
    // its own values could show steps that are not in force.
    return normalised;
}

}  // namespace

std::vector<double> default_game_grades(std::string_view basis) {
    // Only the exact text "ratio" selects the ratio table; "Ratio" or an empty basis gets the
    // points table.
    const auto& values = basis == "ratio" ? kRatioDefaults : kPointsDefaults;
    return {values.begin(), values.end()};
}

GameGradesConfig default_game_grades_config() {
    return {"points", default_game_grades("points")};
}

// Normalising a scale twice gives the same result as once, which is what allows it to run both
// before a save and after a load.
GameGradesConfig normalize_game_grades(GameGradesConfig config) {
    config.basis = config.basis == "ratio" ? "ratio" : "points";
    // The finite test has to precede the clamping: a NaN compares false with both bounds and would
    // pass through std::clamp unchanged.
    const bool usable =
        config.thresholds.size() == kGradeSteps &&
        std::all_of(config.thresholds.begin(), config.thresholds.end(), [](double v) { return std::isfinite(v); });
    if (!usable) {
        config.thresholds = default_game_grades(config.basis);
        return config;
    }
    // An entry below the one before it takes that earlier value: nothing is
    // sorted, so a typo in one step never reorders the ladder.
    config.thresholds[0] = 0;
    // Highest value so far. Sent steps starting 5, 25, 10, 60 become 0, 25, 25, 60: the first is
    // forced to 0, and the 10 is raised to the 25 before it. One step that is far too high
    // likewise lifts every lower step after it.
    double running = 0;
    for (std::size_t i = 1; i < kGradeSteps; ++i) {
        const double clamped = std::clamp(config.thresholds[i], 0.0, kMaxGradeThreshold);
        running = std::max(running, clamped);
        config.thresholds[i] = running;
    }
    return config;
}

// Expects finite values: the JSON library writes NaN or infinity as null, and parse_thresholds
// would then reject the whole stored list.
std::string thresholds_text(const std::vector<double>& thresholds) {
    json array = json::array();
    for (const double v : thresholds) array.push_back(v);
    return array.dump();
}

void ensure_game_grades_table(Ctx& ctx) {
    ensure_once(ctx, "group_game_grades", [&] {
        db_step("group_game_grades create", [&] { exec_schema_change(*ctx.db().acquire(), kCreateTable); });
    });
}

GameGradesConfig load_game_grades(Ctx& ctx, std::string_view group_id) {
    ensure_game_grades_table(ctx);
    const auto row =
        db_step("read game grades", [&] { return ctx.db().query_one(kSelectGrades, std::string(group_id)); });
    if (!row) return default_game_grades_config();
    // A row that does not read as a scale is never reported: its basis reads
    // as "points" and its thresholds as the defaults of the basis.
    GameGradesConfig config{row->opt_str(0).value_or("points"), {}};
    auto thresholds = parse_thresholds(row->opt_str(1).value_or(std::string()));
    // The defaults are chosen by the stored basis. An unknown basis gets the points values here
    // and the name "points" just below, so the two agree.
    config.thresholds = thresholds ? std::move(*thresholds) : default_game_grades(config.basis);
    return normalize_game_grades(std::move(config));
}

const ModuleDescriptor& game_grades_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "game_grades_get", .fn = bind<game_grades_get>(), .needs = Needs::Session},
        {.name = "game_grades_for_party", .fn = bind<game_grades_for_party>(), .needs = Needs::Session},
        {.name = "game_grades_set", .fn = bind<game_grades_set>(), .needs = Needs::Session},
    };
    // The descriptor is built from these arrays and handed out by reference, so all three objects
    // are static and outlive the call.
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_game_grades_table", ensure_game_grades_table}};
    static constexpr ModuleDescriptor kModule{"game_grades", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
