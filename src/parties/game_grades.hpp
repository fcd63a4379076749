#pragma once
// A group's grade scale: the 28 steps of the grading ladder (Noob to
// Titanium), each with the minimum value a player needs to reach it, on a
// basis of points or of a kills-to-deaths ratio. Every party of the group
// ranks its players with the group's scale. The back end stores, normalises
// and serves the scale; the screens compute a player's step.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/ctx.hpp"
#include "core/json.hpp"
#include "core/module.hpp"
#include "core/records.hpp"

namespace qzn {

inline constexpr std::size_t kGradeSteps = 28;
inline constexpr double kMaxGradeThreshold = 1e9;

struct GameGradesConfig {
    std::string basis;               // "points" or "ratio" once normalised
    std::vector<double> thresholds;  // step i's minimum value; 28 once normalised
};
constexpr std::string_view record_name(const GameGradesConfig*) {
    return "GameGradesConfig";
}
// {"basis": ..., "thresholds": [...]}, in that order.
template <typename V, typename R>
requires same_record<R, GameGradesConfig>
void visit(V& v, R& r) {
    v.field("basis", r.basis);
    v.field("thresholds", r.thresholds);
}

// The 28 defaults of "ratio" when the basis is exactly "ratio" (byte for
// byte), those of "points" otherwise.
std::vector<double> default_game_grades(std::string_view basis);
// "points" with its defaults: what a group without a stored scale gets.
GameGradesConfig default_game_grades_config();

// The basis becomes exactly "points" or "ratio"; 28 finite thresholds are
// kept with step 0 at 0, each clamped to 0..1e9 and raised to the step
// before; any other list is replaced by the defaults of the basis.
GameGradesConfig normalize_game_grades(GameGradesConfig config);

// The stored form of the thresholds: a compact array, whole numbers written
// with ".0" (25.0), the others in their shortest exact form (0.45).
std::string thresholds_text(const std::vector<double>& thresholds);

// Creates `group_game_grades` once per process; fails with
// "group_game_grades create: {e}".
void ensure_game_grades_table(Ctx& ctx);
// The group's normalised scale (the defaults without a row); fails with
// "read game grades: {e}". The id is used as given.
GameGradesConfig load_game_grades(Ctx& ctx, std::string_view group_id);

// `game_grades_get`, `game_grades_for_party`, `game_grades_set`. The table
// is made on first use, not by the bring-up.
const ModuleDescriptor& game_grades_module();

}  // namespace qzn
