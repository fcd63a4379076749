#pragma once
// Links between an account and the user's accounts on outside game platforms
// (`user_social_links`): the listing and unlinking commands, and the start of
// an OAuth sign-in with its one-time state values. Steam links are written by
// the Steam sign-in, clip-service links by the video area.
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/module.hpp"
#include "core/records.hpp"

namespace qzn {

// The OAuth state values handed out and not yet consumed, each with its
// provider and issue instant. Lives in memory only, for the whole process.
struct OauthStates {
    struct Entry {
        std::string provider;
        std::chrono::steady_clock::time_point issued_at;
    };
    std::mutex mutex;
    std::unordered_map<std::string, Entry> pending;
    // The monotonic clock; tests move it.
    std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
};

// Creates `user_social_links` once per process and widens an older provider
// list to the eight names; fails "user_social_links create: {e}".
void ensure_social_links_table(Ctx& ctx);

// The lower-cased, trimmed provider name, or fails "Provider inconnu : {input}".
std::string normalize_provider(std::string_view input);

// One linked account of the user.
struct SocialLink {
    std::string provider;
    std::string external_id;
    std::optional<std::string> external_username;
    std::optional<std::string> avatar_url;
    std::optional<std::string> linked_at;
};
constexpr std::string_view record_name(const SocialLink*) {
    return "SocialLinkRow";
}
template <typename V, typename R>
requires same_record<R, SocialLink>
void visit(V& v, R& r) {
    v.field("provider", r.provider);
    v.field("external_id", r.external_id);
    v.field("external_username", r.external_username);
    v.field("avatar_url", r.avatar_url);
    v.field("linked_at", r.linked_at);
}

// One link from a row with the columns provider, external_id,
// external_username, avatar_url and linked_at (already formatted as text).
SocialLink social_link_of(const db::Row& row);

const ModuleDescriptor& social_links_module();

}  // namespace qzn
