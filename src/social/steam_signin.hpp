#pragma once
// Linking the user's Steam account through a Steam OpenID 2.0 sign-in in the
// browser: a loopback listener takes the browser's return, the answer is
// verified with Steam, and the SteamID64 lands in `user_social_links` and on
// the profile.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/module.hpp"

namespace qzn {

// How long one sign-in waits for the browser's return (tests shorten it).
struct SteamSigninTimings {
    std::chrono::milliseconds wait{std::chrono::seconds(180)};
};

// The text of the first `<tag>` element, trimmed, its CDATA wrapper removed;
// nothing when absent or empty. No entity is decoded.
std::optional<std::string> xml_tag_text(std::string_view document, std::string_view tag);

// An application/x-www-form-urlencoded query as (name, value) pairs, in
// order, percent escapes and plus signs decoded.
std::vector<std::pair<std::string, std::string>> decode_form_query(std::string_view query);

const ModuleDescriptor& steam_signin_module();

}  // namespace qzn
