#include "servers/server_status.hpp"

#include <algorithm>
#include <limits>

#include "core/text.hpp"

namespace qzn {

namespace {

// The reply cut at every line feed, each line trimmed.
std::vector<std::string_view> reply_lines(std::string_view reply) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start <= reply.size()) {
        const auto end = reply.find('\n', start);
        const auto piece = reply.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        lines.push_back(trim_ws(piece));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return lines;
}

std::vector<std::string_view> split_commas(std::string_view text) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
        const auto end = text.find(',', start);
        fields.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return fields;
}

bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

// An unsigned decimal with an optional leading '+'; nothing else may appear.
std::optional<std::uint64_t> parse_u64(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (!is_ascii_digit(c)) return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

bool is_palworld_header(std::string_view line) {
    return to_lower_unicode(line).starts_with("name,playeruid");
}

std::optional<std::int32_t> json_i32(const json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end()) return std::nullopt;
    if (it->is_number_unsigned()) {
        const auto v = it->get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return low_32(static_cast<std::int64_t>(v));
    }
    if (it->is_number_integer()) return low_32(it->get<std::int64_t>());
    return std::nullopt;
}

std::optional<std::string> json_text(const json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

ParsedServerStatus parse_rust_status(std::string_view reply) {
    ParsedServerStatus out;
    const ParsedJson parsed = parse_json(trim_ws(reply));
    if (parsed.value.is_discarded() || !parsed.value.is_object()) return out;
    out.players = json_i32(parsed.value, "Players");
    out.max_players = json_i32(parsed.value, "MaxPlayers");
    out.map = json_text(parsed.value, "Map");
    out.hostname = json_text(parsed.value, "Hostname");
    return out;
}

ParsedServerStatus parse_minecraft_status(std::string_view reply) {
    ParsedServerStatus out;
    const std::string lowered = to_lower_unicode(reply);
    constexpr std::string_view kPhrase = "of a max of";
    const auto at = lowered.find(kPhrase);
    if (at == std::string::npos) return out;
    const auto before = digit_runs(std::string_view(lowered).substr(0, at));
    const auto after = digit_runs(std::string_view(lowered).substr(at + kPhrase.size()));
    if (!before.empty()) out.players = low_32(before.back());
    if (!after.empty()) out.max_players = low_32(after.front());
    return out;
}

ParsedServerStatus parse_palworld_status(std::string_view reply) {
    ParsedServerStatus out;
    std::int32_t count = 0;
    for (const auto line : reply_lines(reply)) {
        if (!line.empty() && !is_palworld_header(line)) ++count;
    }
    out.players = count;
    return out;
}

ParsedServerStatus parse_source_status(std::string_view reply) {
    ParsedServerStatus out;
    bool max_known = false;
    for (const auto line : reply_lines(reply)) {
        const std::string key = to_lower_unicode(line);
        if (key.starts_with("hostname")) {
            out.hostname = value_after_colon(line);
        } else if (key.starts_with("map")) {
            out.map.reset();
            if (const auto value = value_after_colon(line)) {
                const auto words = split_white_space(*value);
                if (!words.empty()) out.map = std::string(words.front());
            }
        } else if (key.starts_with("players")) {
            const auto numbers = digit_runs(line);
            out.players = numbers.empty() ? std::nullopt : std::optional<std::int32_t>(low_32(numbers.front()));
            const auto open = line.find('(');
            const auto close = line.find(')');
            if (open != std::string_view::npos && close != std::string_view::npos && close > open) {
                const auto inside = digit_runs(line.substr(open, close - open));
                if (!inside.empty()) {
                    out.max_players = low_32(inside.front());
                    max_known = true;
                } else {
                    max_known = false;
                }
            }
            if (!numbers.empty() && !max_known) {
                out.max_players = low_32(numbers.back());
                max_known = true;
            }
        }
    }
    return out;
}

std::optional<std::string> steam_id_of_word(std::string_view word) {
    if (word.size() >= 7 && word.starts_with("[U:1:") && word.ends_with("]")) {
        const auto account = parse_u64(word.substr(5, word.size() - 6));
        if (!account) return std::nullopt;
        return std::to_string(kSteamId64Base + *account);
    }
    if (word.starts_with("STEAM_")) {
        const auto parts = [&] {
            std::vector<std::string_view> out;
            std::string_view rest = word.substr(6);
            std::size_t start = 0;
            while (true) {
                const auto end = rest.find(':', start);
                out.push_back(rest.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
                if (end == std::string_view::npos) break;
                start = end + 1;
            }
            return out;
        }();
        if (parts.size() != 3) return std::nullopt;
        const auto y = parse_u64(parts[1]);
        const auto z = parse_u64(parts[2]);
        if (!y || !z) return std::nullopt;
        return std::to_string(kSteamId64Base + *y + 2 * *z);
    }
    return std::nullopt;
}

std::vector<RconPlayer> parse_source_players(std::string_view reply) {
    std::vector<RconPlayer> players;
    for (const auto line : reply_lines(reply)) {
        if (line.empty() || line.front() != '#') continue;
        const auto first = line.find('"');
        if (first == std::string_view::npos) continue;
        const auto second = line.find('"', first + 1);
        if (second == std::string_view::npos) continue;
        const auto name = trim_ws(line.substr(first + 1, second - first - 1));
        if (name.empty()) continue;
        RconPlayer player{std::string(name), std::nullopt};
        for (const auto word : split_white_space(line)) {
            if (auto id = steam_id_of_word(word)) {
                player.steam_id = std::move(id);
                break;
            }
        }
        players.push_back(std::move(player));
    }
    return players;
}

std::vector<RconPlayer> parse_palworld_players(std::string_view reply) {
    std::vector<RconPlayer> players;
    for (const auto line : reply_lines(reply)) {
        if (line.empty() || is_palworld_header(line)) continue;
        const auto fields = split_commas(line);
        RconPlayer player{std::string(trim_ws(fields.front())), std::nullopt};
        if (fields.size() >= 3) {
            const auto steam = trim_ws(fields[2]);
            if (!steam.empty() && std::all_of(steam.begin(), steam.end(), is_ascii_digit)) {
                player.steam_id = std::string(steam);
            }
        }
        if (!player.name.empty()) players.push_back(std::move(player));
    }
    return players;
}

std::vector<RconPlayer> parse_minecraft_players(std::string_view reply) {
    std::vector<RconPlayer> players;
    const std::string lowered = to_lower_ascii(reply);
    std::size_t start = lowered.find("online:");
    if (start != std::string::npos) {
        start += 7;
    } else {
        start = reply.find(':');
        if (start == std::string_view::npos) return players;
        ++start;
    }
    for (const auto piece : split_commas(reply.substr(start))) {
        const auto name = trim_ws(piece);
        if (!name.empty()) players.push_back(RconPlayer{std::string(name), std::nullopt});
    }
    return players;
}

}  // namespace

std::optional<std::string> value_after_colon(std::string_view line) {
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const auto rest = trim_ws(line.substr(colon + 1));
    if (rest.empty()) return std::nullopt;
    return std::string(rest);
}

std::vector<std::int64_t> digit_runs(std::string_view text) {
    std::vector<std::int64_t> runs;
    std::size_t i = 0;
    while (i < text.size()) {
        if (!is_ascii_digit(text[i])) {
            ++i;
            continue;
        }
        std::int64_t value = 0;
        bool overflow = false;
        for (; i < text.size() && is_ascii_digit(text[i]); ++i) {
            const auto digit = static_cast<std::int64_t>(text[i] - '0');
            if (!overflow && value > (std::numeric_limits<std::int64_t>::max() - digit) / 10) overflow = true;
            if (!overflow) value = value * 10 + digit;
        }
        runs.push_back(overflow ? 0 : value);
    }
    return runs;
}

ParsedServerStatus parse_rcon_status(std::string_view game, std::string_view reply) {
    if (game == "rust") return parse_rust_status(reply);
    if (game == "minecraft") return parse_minecraft_status(reply);
    if (game == "palworld") return parse_palworld_status(reply);
    return parse_source_status(reply);
}

std::vector<RconPlayer> parse_rcon_players(std::string_view game, std::string_view reply) {
    if (game == "rust") return {};
    if (game == "palworld") return parse_palworld_players(reply);
    if (game == "minecraft") return parse_minecraft_players(reply);
    return parse_source_players(reply);
}

std::string_view rcon_status_command(std::string_view game) {
    if (game == "palworld") return "ShowPlayers";
    if (game == "minecraft") return "list";
    if (game == "rust") return "serverinfo";
    return "status";
}

json server_live_status_json(const ServerLiveStatus& status) {
    return record_value(status);
}

}  // namespace qzn
