#pragma once
// The application context: identity, the main window and the web view's
// security policy. Deployment hosts are settings with their defaults here.
#include <string>
#include <string_view>

namespace qzn::config {

inline constexpr std::string_view kProductName = "Qu3nzo";
inline constexpr std::string_view kIdentifier = "com.quenzo.app";
inline constexpr std::string_view kDescription = "Qu3nzo - Plateforme sociale gaming tout-en-un";

// The content-security policy of the page, without the script hashes that
// the asset table adds when the page is served.
std::string content_security_policy();

}  // namespace qzn::config
