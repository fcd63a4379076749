#include "competition/game_logs.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>

#include "competition/mm_match_stats.hpp"
#include "core/binding.hpp"
#include "core/ctx.hpp"
#include "core/errors.hpp"
#include "core/text.hpp"
#include "platform/file_read.hpp"
#include "platform/file_scope.hpp"

namespace qzn {

namespace fs = std::filesystem;

namespace {

constexpr const char* kPathNotPicked = "Chemin non autorisé : choisis le fichier depuis l'application.";
constexpr std::size_t kReadBlock = 64 * 1024;
// Far above any game's log; a file past it (a sparse one, say) would only
// keep the reader busy.
constexpr std::uintmax_t kMaxLogBytes = std::uintmax_t{1} << 30;

constexpr std::array<std::string_view, 26> kMinecraftDeaths = {
    "was slain by",
    "was shot by",
    "was blown up by",
    "was killed by",
    "was fireballed by",
    "was pummeled by",
    "drowned",
    "suffocated",
    "fell from",
    "fell off",
    "fell out of",
    "fell into",
    "fell to",
    "burned to death",
    "was burnt to a crisp",
    "tried to swim in lava",
    "starved to death",
    "withered away",
    "died",
    "hit the ground too hard",
    "went up in flames",
    "was struck by lightning",
    "was squashed",
    "was impaled",
    "froze to death",
    "was skewered",
};

bool has(std::string_view line, std::string_view marker) {
    return line.find(marker) != std::string_view::npos;
}

// Counts stay at their largest value instead of wrapping.
void bump(std::uint32_t& count) {
    if (count < std::numeric_limits<std::uint32_t>::max()) ++count;
}

// Checks UTF-8 as bytes arrive, across block boundaries.
class Utf8Stream {
public:
    void feed(std::string_view bytes) {
        for (const char ch : bytes) {
            if (bad_) return;
            const auto c = static_cast<unsigned char>(ch);
            if (need_ > 0) {
                if (c < low_ || c > high_) bad_ = true;
                --need_;
                low_ = 0x80;
                high_ = 0xBF;
            } else if (c >= 0x80) {
                lead(c);
            }
        }
    }
    bool valid() const { return !bad_ && need_ == 0; }
    bool broken() const { return bad_; }

private:
    // The continuation count and the range of the next byte, which rules out
    // overlong forms, surrogates and code points past U+10FFFF.
    void lead(unsigned char c) {
        if (c >= 0xC2 && c <= 0xDF) {
            need_ = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            need_ = 2;
            if (c == 0xE0) low_ = 0xA0;
            if (c == 0xED) high_ = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            need_ = 3;
            if (c == 0xF0) low_ = 0x90;
            if (c == 0xF4) high_ = 0x8F;
        } else {
            bad_ = true;
        }
    }

    int need_ = 0;
    unsigned char low_ = 0x80;
    unsigned char high_ = 0xBF;
    bool bad_ = false;
};

// Cuts a stream of bytes into lines, keeping at most kMaxLogLineBytes of each.
class LineSplitter {
public:
    explicit LineSplitter(const LogLineFn& on_line) : on_line_(on_line) {}

    void feed(std::string_view bytes) {
        while (!bytes.empty()) {
            const auto end = bytes.find('\n');
            const auto piece = bytes.substr(0, end);
            keep(piece);
            if (end == std::string_view::npos) return;
            emit(true);
            bytes.remove_prefix(end + 1);
        }
    }
    void finish() {
        if (seen_ > 0) emit(false);
    }

private:
    void keep(std::string_view piece) {
        seen_ += piece.size();
        const auto room = kMaxLogLineBytes - std::min(line_.size(), kMaxLogLineBytes);
        line_.append(piece.substr(0, room));
        // The carriage return before a line feed is dropped only when it is
        // the line's own last byte, which a cut line no longer holds.
        ends_in_cr_ = !piece.empty() ? piece.back() == '\r' : ends_in_cr_;
    }
    void emit(bool at_line_feed) {
        const bool cut = seen_ > line_.size();
        if (at_line_feed && !cut && ends_in_cr_ && !line_.empty()) line_.pop_back();
        // A cut may split a character: drop its first bytes.
        if (cut) {
            while (!line_.empty() && !is_valid_utf8(line_)) line_.pop_back();
        }
        on_line_(line_);
        line_.clear();
        seen_ = 0;
        ends_in_cr_ = false;
    }

    const LogLineFn& on_line_;
    std::string line_;
    std::size_t seen_ = 0;
    bool ends_in_cr_ = false;
};

// Fast path for the usual all-ASCII line.
std::string lowered(std::string_view line) {
    const bool ascii =
        std::all_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return ascii ? to_lower_ascii(line) : to_lower_unicode(line);
}

// The first timestamp stays; every later one replaces the last.
template <typename Stats>
void note_line(Stats& stats, std::string_view line) {
    bump(stats.log_lines);
    if (const auto stamp = log_line_timestamp(line)) {
        if (!stats.first_timestamp) stats.first_timestamp = std::string(*stamp);
        stats.last_timestamp = std::string(*stamp);
    }
}

void count_cs2(GameLogStats& s, std::string_view raw) {
    const auto line = lowered(raw);
    if (has(line, " killed ") && has(line, " with ")) {
        // The log names both sides of a kill, so the line is a death too.
        bump(s.kills);
        bump(s.deaths);
        if (has(line, "headshot")) bump(s.headshots);
    } else if (has(line, " assisted killing ")) {
        bump(s.assists);
    }
    if (has(line, "matchstatus: score:")) bump(s.matches_detected);
}

void count_apex(GameLogStats& s, std::string_view raw) {
    const auto line = lowered(raw);
    // "player_killed" holds "player_kill": the death test comes first.
    if (has(line, "player_killed") || has(line, "player_death")) {
        bump(s.deaths);
    } else if (has(line, "kill_count") || has(line, "player_kill")) {
        bump(s.kills);
        if (has(line, "headshot")) bump(s.headshots);
    }
    if (has(line, "assist")) bump(s.assists);
    if (has(line, "match_end") || has(line, "match_complete")) bump(s.matches_detected);
}

void count_valorant(GameLogStats& s, std::string_view line) {
    if (has(line, "LogAresInventory") && has(line, "Kill")) {
        bump(s.kills);
        if (has(line, "Headshot=true") || has(line, "Headshot=True")) bump(s.headshots);
    }
    if (has(line, "LogAres: PlayerDeath")) bump(s.deaths);
    if (has(line, "LogAres") && has(line, "Assist")) bump(s.assists);
    if (has(line, "LogAresMatchEnd") || has(line, "Match End")) bump(s.matches_detected);
}

void count_fortnite(GameLogStats& s, std::string_view line) {
    if (has(line, "Eliminated")) {
        bump(s.kills);
        if (has(line, "Headshot")) bump(s.headshots);
    }
    if (has(line, "Killed by")) bump(s.deaths);
    if (has(line, "Assist") && has(line, "LogAthena")) bump(s.assists);
    if (has(line, "Match end") || has(line, "LogAthena: VictoryRoyale")) bump(s.matches_detected);
}

class ShooterCounter {
public:
    explicit ShooterCounter(ShooterGame game) : game_(game) {
        static constexpr std::string_view kNames[] = {"cs2", "apex", "valorant", "fortnite"};
        stats_.game = std::string(kNames[static_cast<int>(game)]);
    }
    void add(std::string_view line) {
        note_line(stats_, line);
        switch (game_) {
            case ShooterGame::Cs2: count_cs2(stats_, line); break;
            case ShooterGame::Apex: count_apex(stats_, line); break;
            case ShooterGame::Valorant: count_valorant(stats_, line); break;
            case ShooterGame::Fortnite: count_fortnite(stats_, line); break;
        }
    }
    const GameLogStats& stats() const { return stats_; }

private:
    ShooterGame game_;
    GameLogStats stats_;
};

class MinecraftCounter {
public:
    void add(std::string_view raw) {
        note_line(stats_, raw);
        const auto line = lowered(raw);
        // Only the first matching kind counts: a chat line saying "died" is chat.
        if (has(line, "has made the advancement") || has(line, "has completed the challenge") ||
            has(line, "has reached the goal")) {
            bump(stats_.advancements);
        } else if (has(line, "[chat]")) {
            bump(stats_.chat_messages);
        } else if (std::any_of(kMinecraftDeaths.begin(), kMinecraftDeaths.end(),
                               [&](std::string_view phrase) { return has(line, phrase); })) {
            bump(stats_.deaths);
        } else if ((has(line, "[server thread/info]") || has(line, "[client thread/info]")) &&
                   (has(line, "killed") || has(line, "slew") || has(line, "eliminated"))) {
            bump(stats_.mob_kills);
        }
    }
    MinecraftLogStats finish() {
        stats_.session_minutes = session_minutes();
        return stats_;
    }

private:
    // Minutes between the first and the last clock time; 0 when either is
    // missing, they are the same text, or the session crossed midnight.
    std::uint32_t session_minutes() const {
        if (!stats_.first_timestamp || !stats_.last_timestamp) return 0;
        if (*stats_.first_timestamp == *stats_.last_timestamp) return 0;
        const auto last = clock_minutes(*stats_.last_timestamp);
        if (!last) return 0;
        const auto first = clock_minutes(*stats_.first_timestamp).value_or(0);
        if (*last < first) return 0;
        return static_cast<std::uint32_t>(
            std::min<std::uint64_t>(*last - first, std::numeric_limits<std::uint32_t>::max()));
    }

    MinecraftLogStats stats_;
};

std::optional<std::uint32_t> clock_part(std::string_view part) {
    if (!part.empty() && part.front() == '+') part.remove_prefix(1);
    if (part.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : part) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

// A log named by the page: only a file it may reach. A missing file in a
// reachable folder is let through, to be answered as unreadable.
fs::path permitted_log(Ctx& ctx, const std::string& given) {
    if (given.empty() || !ctx.state<FileScope>().permits(given, false)) fail(kPathNotPicked);
    return fs::path(given);
}

template <typename Counter>
void read_log_or_fail(const fs::path& path, Counter& counter) {
    if (auto failure = stream_log_file(path, [&](std::string_view line) { counter.add(line); })) fail(*failure);
}

struct ParseGameLogArgs {
    std::string game;
    std::string log_path;
};
constexpr std::string_view record_name(const ParseGameLogArgs*) {
    return "ParseGameLogArgs";
}
template <typename V, typename R>
requires same_record<R, ParseGameLogArgs>
void visit(V& v, R& r) {
    v.field("game", r.game);
    v.field("logPath", r.log_path);
}

struct MinecraftLogArgs {
    std::string log_path;
};
constexpr std::string_view record_name(const MinecraftLogArgs*) {
    return "MinecraftLogArgs";
}
template <typename V, typename R>
requires same_record<R, MinecraftLogArgs>
void visit(V& v, R& r) {
    v.field("logPath", r.log_path);
}

// The rows of a capture, read by their own reader (an object or an array of
// exactly five per row).
struct CapturedRows {
    std::vector<MatchRow> rows;

    using ts_form = std::vector<MatchRow>;
    static CapturedRows read_arg(const Args& a, std::string_view key) { return {read_match_rows(a, key)}; }
};

// The capture as sent: its token is read as a text but names no session.
struct SaveMatchArgs {
    std::string token;
    std::string game;
    std::uint64_t captured_at = 0;
    std::string image_path;
    CapturedRows rows;
};
constexpr std::string_view record_name(const SaveMatchArgs*) {
    return "SaveMatchArgs";
}
template <typename V, typename R>
requires same_record<R, SaveMatchArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("game", r.game);
    v.field("capturedAt", r.captured_at);
    v.field("imagePath", r.image_path);
    v.field("rows", r.rows);
}

GameLogStats parse_game_log(Ctx& ctx, const Caller&, const ParseGameLogArgs& r) {
    const auto path = permitted_log(ctx, r.log_path);
    const auto game_name = to_lower_unicode(r.game);
    const auto game = shooter_game(game_name);
    if (!game) {
        // An unreadable file is answered before an unknown game.
        if (auto failure = stream_log_file(path, [](std::string_view) {})) fail(*failure);
        fail("unknown_game:{}", game_name);
    }
    return read_shooter_log_file(*game, path);
}

MinecraftLogStats mc_parse_log(Ctx& ctx, const Caller&, const MinecraftLogArgs& r) {
    return read_minecraft_log_file(permitted_log(ctx, r.log_path));
}

// The capture's rows are checked (as they are read) and acknowledged;
// nothing is kept.
Nothing stats_save_match(Ctx&, const Caller&, const SaveMatchArgs&) {
    return nullptr;
}

}  // namespace

std::optional<ShooterGame> shooter_game(std::string_view name) {
    if (name == "cs2" || name == "csgo" || name == "cs:go") return ShooterGame::Cs2;
    if (name == "apex" || name == "apexlegends" || name == "apex-legends") return ShooterGame::Apex;
    if (name == "valorant") return ShooterGame::Valorant;
    if (name == "fortnite") return ShooterGame::Fortnite;
    return std::nullopt;
}

std::optional<std::string_view> log_line_timestamp(std::string_view line) {
    // Trimming the end too changes nothing: the "]" comes before it.
    line = trim_ws(line);
    if (line.empty() || line.front() != '[') return std::nullopt;
    const auto close = line.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return line.substr(1, close - 1);
}

std::optional<std::uint64_t> clock_minutes(std::string_view timestamp) {
    const auto first_colon = timestamp.find(':');
    if (first_colon == std::string_view::npos) return std::nullopt;
    const auto rest = timestamp.substr(first_colon + 1);
    const auto hours = clock_part(timestamp.substr(0, first_colon));
    const auto minutes = clock_part(rest.substr(0, rest.find(':')));
    if (!hours || !minutes) return std::nullopt;
    return std::uint64_t{*hours} * 60 + *minutes;
}

void for_each_log_line(std::string_view text, const LogLineFn& on_line) {
    LineSplitter lines(on_line);
    lines.feed(text);
    lines.finish();
}

std::optional<std::string> stream_log_file(const fs::path& path, const LogLineFn& on_line) {
    // Only a regular file of a disk is read: a pipe would hold the reader
    // and a device or a kernel view never ends.
    const auto file = platform::open_regular_file(path);
    switch (file.fault) {
        case platform::FileFault::None: break;
        case platform::FileFault::Folder: return fmt::format("read_failed:{}", std::strerror(EISDIR));
        case platform::FileFault::NotAFile: return fmt::format("read_failed:{}", platform::kNotAFile);
        default: return fmt::format("read_failed:{}", std::strerror(file.error));
    }
    const auto too_large = [](std::uintmax_t size) {
        return fmt::format("read_failed:Fichier trop volumineux ({} octets, max {})", size, kMaxLogBytes);
    };
    if (file.size > kMaxLogBytes) return too_large(file.size);
    LineSplitter lines(on_line);
    Utf8Stream utf8;
    std::string block(kReadBlock, '\0');
    std::uintmax_t total = 0;
    for (;;) {
        const ssize_t n = ::read(file.fd.get(), block.data(), block.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fmt::format("read_failed:{}", std::strerror(errno));
        if (n == 0) break;
        // A log still being written is read up to the same bound.
        total += static_cast<std::uintmax_t>(n);
        if (total > kMaxLogBytes) return too_large(total);
        const std::string_view bytes(block.data(), static_cast<std::size_t>(n));
        utf8.feed(bytes);
        if (utf8.broken()) return std::string("read_failed:stream did not contain valid UTF-8");
        lines.feed(bytes);
    }
    if (!utf8.valid()) return std::string("read_failed:stream did not contain valid UTF-8");
    lines.finish();
    return std::nullopt;
}

GameLogStats parse_shooter_log(ShooterGame game, std::string_view text) {
    ShooterCounter counter(game);
    for_each_log_line(text, [&](std::string_view line) { counter.add(line); });
    return counter.stats();
}

MinecraftLogStats parse_minecraft_text(std::string_view text) {
    MinecraftCounter counter;
    for_each_log_line(text, [&](std::string_view line) { counter.add(line); });
    return counter.finish();
}

GameLogStats read_shooter_log_file(ShooterGame game, const fs::path& path) {
    ShooterCounter counter(game);
    read_log_or_fail(path, counter);
    return counter.stats();
}

MinecraftLogStats read_minecraft_log_file(const fs::path& path) {
    MinecraftCounter counter;
    read_log_or_fail(path, counter);
    return counter.finish();
}

const ModuleDescriptor& game_logs_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "parse_game_log", .fn = bind<parse_game_log>()},
        {.name = "mc_parse_log", .fn = bind<mc_parse_log>()},
        {.name = "stats_save_match", .fn = bind<stats_save_match>()},
    };
    static constexpr ModuleDescriptor kModule{"game_logs", kCommands};
    return kModule;
}

}  // namespace qzn
