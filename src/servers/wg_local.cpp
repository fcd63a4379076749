#include "servers/wg_local.hpp"

#include <fmt/format.h>

#include "core/binding.hpp"
#include "core/text.hpp"
#include "platform/child_process.hpp"
#include "platform/net_links.hpp"
#include "social/page_meta.hpp"

namespace qzn {

namespace {

// A listing tool answers at once; one that hangs gives nothing.
constexpr auto kToolTimeLimit = std::chrono::seconds(10);

// A program run by its bare name to its end (within the time limit); its
// output, as UTF-8 with invalid sequences replaced, when it could start and
// ended with exit code 0. Every other outcome reads alike: it gave nothing.
std::optional<std::string> run_capture(const std::vector<std::string>& argv) {
    try {
        const RunResult r = run_program(argv, kToolTimeLimit);
        if (r.timed_out || r.signal || r.exit_code != 0) return std::nullopt;
        return decode_utf8_lossy(r.output);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// One or more decimal digits after one optional plus sign, worth 0 to 255
// (leading zeros allowed).
bool reads_as_octet(std::string_view part) {
    if (!part.empty() && part.front() == '+') part.remove_prefix(1);
    if (part.empty()) return false;
    unsigned value = 0;
    for (const char c : part) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > 255) return false;
    }
    return true;
}

bool is_dotted_ipv4(std::string_view text) {
    int parts = 0;
    while (true) {
        const auto dot = text.find('.');
        if (!reads_as_octet(text.substr(0, dot))) return false;
        ++parts;
        if (dot == std::string_view::npos) break;
        text.remove_prefix(dot + 1);
    }
    return parts == 4;
}

// A name that WireGuard interfaces usually carry ("wg0", "WireGuard-1").
bool named_like_wireguard(const std::string& name) {
    const std::string lowered = to_lower_unicode(name);
    return lowered.find("wg") != std::string::npos || lowered.find("wireguard") != std::string::npos;
}

WgLocalStatus wg_local_status(Ctx&, const Caller&, const NoArgs&) {
    return discover_wg_interfaces();
}

}  // namespace

std::optional<std::string> wg_local_hint(bool installed, bool active) {
    if (!installed) {
        return fmt::format(
            "WireGuard ne semble pas installé. Installe-le depuis {} puis active un tunnel (Add Tunnel → Add empty "
            "tunnel). Qu3nzo lira l'IP de ton interface dès qu'elle sera UP.",
            kWireGuardSiteHost);
    }
    if (!active) {
        return std::string(
            "WireGuard est installé mais aucune interface n'est active. Active un tunnel dans l'app WireGuard et "
            "reviens ici.");
    }
    return std::nullopt;
}

std::optional<std::string> find_ipv4_in_text(std::string_view text) {
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        line = trim_ws(line);
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        if (to_lower_unicode(line.substr(0, colon)).find("ip") == std::string::npos) continue;
        const std::string_view candidate = trim_ws(line.substr(colon + 1));
        if (is_dotted_ipv4(candidate)) return std::string(candidate);
    }
    return std::nullopt;
}

WgLocalStatus discover_wg_interfaces() {
    WgLocalStatus status;
    if (const auto listing = run_capture({"wg", "show", "interfaces"})) {
        status.installed = true;
        for (const auto name : split_white_space(*listing)) {
            std::string interface(name);
            std::string ip = interface_ipv4(interface).value_or("");
            status.interfaces.push_back({std::move(interface), std::move(ip)});
        }
    } else {
        // Without the tool (or the right to ask it), the links of this
        // network namespace that are named like WireGuard interfaces; those
        // without an address are not listed, but they show that WireGuard is
        // there.
        for (auto& name : link_names()) {
            if (!named_like_wireguard(name)) continue;
            status.installed = true;
            if (auto ip = interface_ipv4(name)) status.interfaces.push_back({std::move(name), std::move(*ip)});
        }
    }
    for (const auto& interface : status.interfaces) status.active = status.active || !interface.ip.empty();
    status.hint = wg_local_hint(status.installed, status.active);
    return status;
}

const ModuleDescriptor& wg_local_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "wg_local_status", .fn = bind<wg_local_status>()},
    };
    static constexpr ModuleDescriptor kModule{"wg_local", kCommands};
    return kModule;
}

}  // namespace qzn
