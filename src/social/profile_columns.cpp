/*
 * Adds the username_style column on demand, counts a user's profile rows behind a lock on the
 * account row, picks the name to display and turns a submitted name style into the JSON text to
 * store. The column step and the lock work on the database and differ in failure: the first keeps
 * its errors to the log, the second passes a failed lock on under the caller's label. The style
 * validator touches no database: it rebuilds the document from the members it knows and returns a
 * refusal as a value, so the caller decides how to report it.
 */
#include "social/profile_columns.hpp"

#include <nlohmann/json.hpp>

#include "core/db_steps.hpp"
#include "core/json.hpp"
#include "core/text.hpp"

namespace qzn {

namespace {

constexpr std::string_view kProbeStyleColumn =
    "SELECT 1 FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'user_profiles' "
    "AND COLUMN_NAME = 'username_style' LIMIT 1";
constexpr std::string_view kAddStyleColumn = "ALTER TABLE user_profiles ADD COLUMN username_style TEXT NULL";

constexpr std::string_view kLockUser = "SELECT id FROM users WHERE id = ? FOR UPDATE";
constexpr std::string_view kCountProfileRows = "SELECT COUNT(*) FROM user_profiles WHERE user_id = ?";

constexpr std::size_t kMaxRuns = 64;
// A style is an object of flat runs: three levels deep.
constexpr std::size_t kStyleDepth = 8;

constexpr Logger kLog{"profile"};

// ASCII ranges only, so the answer does not depend on the locale and any byte of an accented
// letter is refused.
bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// "#rgb" or "#rrggbb", lower-cased; nothing for any other value.
std::optional<std::string> style_colour(const json& value) {
    if (!value.is_string()) return std::nullopt;
    auto text = value.get<std::string>();
    // Sizes are in bytes and include the '#'. "#FA0" passes with 4 and leaves as "#fa0"; "#ffaa0"
    // has 6 and is dropped.
    if ((text.size() != 4 && text.size() != 7) || text[0] != '#') return std::nullopt;
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (!is_hex_digit(text[i])) return std::nullopt;
        if (text[i] >= 'A' && text[i] <= 'F') text[i] = static_cast<char>(text[i] - 'A' + 'a');
    }
    return text;
}

}  // namespace

void ensure_username_style_column(Ctx& ctx) {
    ensure_once(ctx, "username_style_column", [&] {
        // Whatever happens here, the step counts as done for this process:
        // a column that stays missing shows up as the caller's own error.
        best_effort(kLog, "username_style column", [&] {
            auto conn = ctx.db().acquire();
            bool present = false;
            try {
                present = conn->query_one(kProbeStyleColumn).has_value();
            } catch (const db::DbError&) {
                // A failed probe counts as a missing column, so the ALTER is still tried. If the
                // column is there after all, the server refuses the duplicate and best_effort
                // absorbs that error.
                present = false;
            }
            if (!present) exec_schema_change(*conn, kAddStyleColumn);
        });
    });
}

std::int64_t lock_profile_rows(db::Connection& tx, std::int32_t user_id, std::string_view label) {
    // The row lock lasts until the transaction ends, so this needs an open one. A second save of
    // the same user waits here and counts only after the first has committed or rolled back.
    db_step(label, [&] { return tx.query(kLockUser, user_id); });
    try {
        auto row = tx.query_one(kCountProfileRows, user_id);
        return row ? row->opt_i64(0).value_or(0) : 0;
    } catch (const db::DbError& e) {
        kLog.debug("profile row count: {}", e.what());
        return 0;
    }
}

std::string display_name(std::string_view nickname, std::string_view username) {
    const auto trimmed = trim_ws(nickname);
    return std::string(trimmed.empty() ? username : trimmed);
}

StyleCheck validate_username_style(std::string_view style, std::string_view display) {
    const auto parsed = parse_json(style, kStyleDepth);
    if (parsed.fault == JsonFault::Malformed) return StyleRefusal{"Style du pseudo invalide (JSON)"};
    const json& value = parsed.value;
    // A document nested deeper than a style ever is keeps its shallow members
    // (the deeper ones read as null and are dropped like any unknown member).
    if (!value.is_object() || !value.contains("runs") || !value["runs"].is_array()) {
        return StyleRefusal{"Style du pseudo invalide (segments manquants)"};
    }
    const auto& runs = value["runs"];
    // The limit applies to the submitted elements, before empty ones are dropped: 64 pass, 65 are
    // refused.
    if (runs.size() > kMaxRuns) return StyleRefusal{"Style du pseudo : trop de segments"};
    // The stored form sorts its keys, which the map-based JSON type does.
    nlohmann::json kept = nlohmann::json::array();
    std::string joined;
    for (const auto& element : runs) {
        if (!element.is_object() || !element.contains("t") || !element["t"].is_string()) continue;
        const auto text = element["t"].get<std::string>();
        if (text.empty()) continue;
        // Nothing is trimmed: "An" and "na " join to "Anna ", which does not match "Anna".
        joined += text;
        nlohmann::json run = nlohmann::json::object();
        run["t"] = text;
        if (element.contains("c")) {
            // A bad colour costs the run its colour, not its text, so the comparison with the
            // display name still holds.
            if (auto colour = style_colour(element["c"])) run["c"] = *colour;
        }
        // Only true is stored; false, absent and wrongly typed flags all give the same stored
        // text.
        if (element.contains("b") && element["b"].is_boolean() && element["b"].get<bool>()) run["b"] = true;
        if (element.contains("i") && element["i"].is_boolean() && element["i"].get<bool>()) run["i"] = true;
        kept.push_back(std::move(run));
    }
    // An exact comparison of bytes: a style may colour the name but never show another one.
    // Dropped runs add nothing to the joined text.
    if (joined != display) return StyleRefusal{"Style : le texte doit correspondre au nom affiché"};
    nlohmann::json stored = nlohmann::json::object();
    stored["runs"] = std::move(kept);
    stored["v"] = 1;
    try {
        // Written on one line with accented letters unescaped; strict makes invalid UTF-8 throw,
        // which becomes a refusal below.
        return stored.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    } catch (const nlohmann::json::exception& e) {
        return StyleRefusal{fmt::format("Erreur sérialisation style : {}", e.what())};
    }
}

}  // namespace qzn
