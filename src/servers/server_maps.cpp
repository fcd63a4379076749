#include "servers/server_maps.hpp"

#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <system_error>

#include "core/binding.hpp"
#include "core/errors.hpp"
#include "core/text.hpp"
#include "social/page_meta.hpp"

namespace qzn {

namespace {

using Path = std::filesystem::path;

// A settings file read whole; none when it is missing, unreadable or not UTF-8.
std::optional<std::string> read_settings(const Path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    auto content = text.str();
    if (!is_valid_utf8(content)) return std::nullopt;
    return content;
}

template <typename LinePort>
std::optional<std::uint16_t> first_port_in(const std::string& text, LinePort line_port) {
    std::size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (auto port = line_port(std::string_view(text).substr(start, end - start))) return port;
        start = end + 1;
    }
    return std::nullopt;
}

// "webserver-port:8124", with blanks around the line or the value only.
std::optional<std::uint16_t> dynmap_line_port(std::string_view line) {
    constexpr std::string_view kKey = "webserver-port:";
    line = trim_ws(line);
    if (line.substr(0, kKey.size()) != kKey) return std::nullopt;
    return parse_port_decimal(trim_ws(line.substr(kKey.size())));
}

// "port: 8100", "port = 8100" or "port=8100"; a commented-out setting
// counts like an active one.
std::optional<std::uint16_t> bluemap_line_port(std::string_view line) {
    line = trim_ws(line);
    while (!line.empty() && line.front() == '#') line.remove_prefix(1);
    line = trim_ws(line);
    if (line.size() < 5) return std::nullopt;
    for (std::string_view key : {"port:", "port =", "port="}) {
        if (line.substr(0, key.size()) == key) return parse_port_decimal(trim_ws(line.substr(key.size())));
    }
    return std::nullopt;
}

template <typename LinePort>
std::uint16_t port_from_files(const Path& minecraft, std::initializer_list<Path> files, LinePort line_port,
                              std::uint16_t fallback) {
    for (const auto& relative : files) {
        const auto text = read_settings(minecraft / relative);
        if (!text) continue;
        if (auto port = first_port_in(*text, line_port)) return *port;
    }
    return fallback;
}

// The map found, as the screens read it: served on this machine.
struct WebMapFound {
    std::string kind;
    std::string host;
    std::uint16_t port = 0;
    std::optional<std::string> source_jar;
};
constexpr std::string_view record_name(const WebMapFound*) {
    return "WebMapFound";
}
template <typename V, typename R>
requires same_record<R, WebMapFound>
void visit(V& v, R& r) {
    v.field("kind", r.kind);
    v.field("host", r.host);
    v.field("port", r.port);
    v.field("sourceJar", r.source_jar);
}

WebMapFound server_map_detect_local(Ctx&, const Caller&, const NoArgs&) {
    const auto found = detect_web_map(minecraft_dir());
    return {found.kind, "localhost", found.port, found.source_jar};
}

}  // namespace

std::optional<std::uint16_t> parse_port_decimal(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : text) {
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        if (value > 65535) return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

Path minecraft_dir() {
    const char* home = std::getenv("HOME");
    if (!home || !*home || !is_valid_utf8(home)) fail("APPDATA introuvable.");
    return Path(home) / ".minecraft";
}

std::optional<Path> find_jar_with_prefix(const Path& folder, std::string_view prefix) {
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) return std::nullopt;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) return std::nullopt;
        const auto raw = it->path().filename().string();
        const auto name = is_valid_utf8(raw) ? to_lower_unicode(raw) : std::string();
        if (name.starts_with(prefix) && name.ends_with(".jar")) return it->path();
    }
    return std::nullopt;
}

std::uint16_t read_dynmap_port(const Path& minecraft) {
    return port_from_files(
        minecraft, {Path("plugins") / "dynmap" / "configuration.txt", Path("config") / "dynmap" / "configuration.txt"},
        dynmap_line_port, kDynmapDefaultPort);
}

std::uint16_t read_bluemap_port(const Path& minecraft) {
    return port_from_files(minecraft,
                           {Path("config") / "bluemap" / "core.conf", Path("plugins") / "BlueMap" / "core.conf",
                            Path("config") / "bluemap" / "webserver.conf"},
                           bluemap_line_port, kBluemapDefaultPort);
}

WebMapDetection detect_web_map(const Path& minecraft) {
    enum class Reader { Dynmap, Bluemap };
    struct Search {
        const char* folder;
        const char* prefix;
        const char* kind;
        Reader reader;
    };
    static constexpr Search kSearches[] = {
        {"mods", "dynmap-", "dynmap", Reader::Dynmap},
        {"mods", "bluemap-", "bluemap-mod", Reader::Bluemap},
        {"plugins", "bluemap-", "bluemap-plugin", Reader::Bluemap},
        {"plugins", "dynmap-", "dynmap", Reader::Dynmap},
    };
    for (const auto& search : kSearches) {
        const auto jar = find_jar_with_prefix(minecraft / search.folder, search.prefix);
        if (!jar) continue;
        const auto port = search.reader == Reader::Dynmap ? read_dynmap_port(minecraft) : read_bluemap_port(minecraft);
        return WebMapDetection{search.kind, port, decode_utf8_lossy(jar->string())};
    }
    return WebMapDetection{};
}

const ModuleDescriptor& server_maps_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "server_map_detect_local", .fn = bind<server_map_detect_local>()}};
    static constexpr ModuleDescriptor kModule{"server_maps", kCommands};
    return kModule;
}

}  // namespace qzn
