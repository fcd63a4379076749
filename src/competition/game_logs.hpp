#pragma once
// Game logs on the player's machine turned into a few counts: kills, deaths,
// assists, headshots and match ends for four shooters, and deaths, mob
// kills, advancements, chat messages and the session's length for
// Minecraft. No player name is matched: every marked line counts. Files are
// read in one streaming pass, holding one line at a time, so a log of any
// size reads in bounded memory. Commands: `parse_game_log` (`game`,
// `logPath`), `mc_parse_log` (`logPath`), and `stats_save_match`, which
// acknowledges a capture's rows and stores nothing.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/module.hpp"
#include "core/records.hpp"
#include "core/lifetime.hpp"

namespace qzn {

enum class ShooterGame { Cs2, Apex, Valorant, Fortnite };

// The shooter a lower-cased game name selects: "cs2", "csgo", "cs:go";
// "apex", "apexlegends", "apex-legends"; "valorant"; "fortnite".
std::optional<ShooterGame> shooter_game(std::string_view lowered_name);

struct GameLogStats {
    std::string game;  // "cs2", "apex", "valorant" or "fortnite"
    std::uint32_t kills = 0;
    std::uint32_t deaths = 0;
    std::uint32_t assists = 0;
    std::uint32_t headshots = 0;
    std::uint32_t matches_detected = 0;
    std::uint32_t log_lines = 0;
    std::optional<std::string> first_timestamp;
    std::optional<std::string> last_timestamp;
};
constexpr std::string_view record_name(const GameLogStats*) {
    return "GameLogStats";
}
template <typename V, typename R>
requires same_record<R, GameLogStats>
void visit(V& v, R& r) {
    v.field("game", r.game);
    v.field("kills", r.kills);
    v.field("deaths", r.deaths);
    v.field("assists", r.assists);
    v.field("headshots", r.headshots);
    v.field("matches_detected", r.matches_detected);
    v.field("log_lines", r.log_lines);
    v.field("first_timestamp", r.first_timestamp);
    v.field("last_timestamp", r.last_timestamp);
}

struct MinecraftLogStats {
    std::uint32_t deaths = 0;
    std::uint32_t mob_kills = 0;
    std::uint32_t advancements = 0;
    std::uint32_t chat_messages = 0;
    std::uint32_t session_minutes = 0;
    std::optional<std::string> first_timestamp;
    std::optional<std::string> last_timestamp;
    std::uint32_t log_lines = 0;
};
constexpr std::string_view record_name(const MinecraftLogStats*) {
    return "MinecraftLogStats";
}
template <typename V, typename R>
requires same_record<R, MinecraftLogStats>
void visit(V& v, R& r) {
    v.field("deaths", r.deaths);
    v.field("mob_kills", r.mob_kills);
    v.field("advancements", r.advancements);
    v.field("chat_messages", r.chat_messages);
    v.field("session_minutes", r.session_minutes);
    v.field("first_timestamp", r.first_timestamp);
    v.field("last_timestamp", r.last_timestamp);
    v.field("log_lines", r.log_lines);
}

// The text between a leading "[" (after white space) and the first "]".
std::optional<std::string_view> log_line_timestamp(std::string_view line QZN_LIFETIMEBOUND);
template <TemporaryString Text>
std::optional<std::string_view> log_line_timestamp(Text&& line QZN_LIFETIMEBOUND) {
    return log_line_timestamp(std::string_view(line));
}
// Hours × 60 + minutes of "HH:MM[:...]".
std::optional<std::uint64_t> clock_minutes(std::string_view timestamp);

// Lines as the readers see them: cut at each line feed, one carriage
// return before it dropped, a last line without a line feed kept. A line
// longer than `kMaxLogLineBytes` is searched by its start only.
inline constexpr std::size_t kMaxLogLineBytes = 1 << 20;
using LogLineFn = std::function<void(std::string_view)>;
void for_each_log_line(std::string_view text, const LogLineFn& on_line);
// The same over a file, read block by block; answers "read_failed:{e}" when
// the file cannot be read (no regular file of a disk, more than 1 GiB) or is
// not UTF-8 (after the lines read so far).
std::optional<std::string> stream_log_file(const std::filesystem::path& path, const LogLineFn& on_line);

// The readers over a whole text.
GameLogStats parse_shooter_log(ShooterGame game, std::string_view text);
MinecraftLogStats parse_minecraft_text(std::string_view text);
// The same over a file; fail with "read_failed:{e}".
GameLogStats read_shooter_log_file(ShooterGame game, const std::filesystem::path& path);
MinecraftLogStats read_minecraft_log_file(const std::filesystem::path& path);

const ModuleDescriptor& game_logs_module();

}  // namespace qzn
