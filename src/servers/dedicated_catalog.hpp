#pragma once
// The built-in catalogue of dedicated game servers: one template per game,
// saying which image to run, which container ports it uses, where it keeps
// its data, which environment variables the user may fill in and how its
// remote console is reached. The front end lists and fetches the templates;
// the party spawn looks one up by slug.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/json.hpp"
#include "core/module.hpp"
#include "core/records.hpp"

namespace qzn {

enum class RconKind { Source, Minecraft, Rust, Factorio, None };

struct TemplatePort {
    std::uint16_t container = 0;
    std::string proto;    // "tcp" or "udp"
    std::string purpose;  // "game", "query", "rcon" or "rust+"
};

struct TemplateEnvField {
    std::string name;
    std::string label;
    std::optional<std::string> default_value;
    bool required = false;
};

struct DedicatedTemplate {
    std::string slug;
    std::string label;
    std::string image;
    std::vector<TemplatePort> ports;
    RconKind rcon = RconKind::None;
    std::optional<std::uint16_t> rcon_port;
    std::optional<std::string> volume_mount;
    std::vector<TemplateEnvField> env;
    std::optional<std::string> rcon_password_env;
    std::optional<std::string> notice;
};

// The nine templates, in catalogue order, as a fresh list.
std::vector<DedicatedTemplate> build_dedicated_catalog();

// The template whose slug equals `slug` trimmed of white space (exact,
// case-sensitive), or none.
std::optional<DedicatedTemplate> find_dedicated_template(std::string_view slug);

std::string_view rcon_kind_name(RconKind kind);

// The templates as the commands answer them (replies only: `rcon` is
// written from the kind).
constexpr std::string_view record_name(const TemplatePort*) {
    return "TemplatePort";
}
template <typename V, typename R>
requires same_record<R, TemplatePort>
void visit(V& v, R& r) {
    v.field("container", r.container);
    v.field("proto", r.proto);
    v.field("purpose", r.purpose);
}
constexpr std::string_view record_name(const TemplateEnvField*) {
    return "TemplateEnvField";
}
template <typename V, typename R>
requires same_record<R, TemplateEnvField>
void visit(V& v, R& r) {
    v.field("name", r.name);
    v.field("label", r.label);
    v.field("default", r.default_value);
    v.field("required", r.required);
}
constexpr std::string_view record_name(const DedicatedTemplate*) {
    return "DedicatedTemplate";
}
template <typename V, typename R>
requires same_record<R, DedicatedTemplate>
void visit(V& v, R& r) {
    static_assert(std::is_const_v<R>, "a reply record: it is never read");
    v.field("slug", r.slug);
    v.field("label", r.label);
    v.field("image", r.image);
    v.field("ports", r.ports);
    v.field("rcon", std::string(rcon_kind_name(r.rcon)));
    v.field("rcon_port", r.rcon_port);
    v.field("volume_mount", r.volume_mount);
    v.field("env", r.env);
    v.field("rcon_password_env", r.rcon_password_env);
    v.field("notice", r.notice);
}
json dedicated_template_json(const DedicatedTemplate& entry);

const ModuleDescriptor& dedicated_catalog_module();

}  // namespace qzn
