#pragma once
// The installation's settings for the user's outside accounts: the hosts of
// the linked game platforms, the program that opens the user's browser, and
// the placeholder domain of deleted accounts. Read once from the environment
// (settings.cpp), held as a process-wide state; tests change their own
// instance's copy.
#include <string>

namespace qzn {

struct AccountSettings {
    // Steam's community host (OpenID sign-in and public profiles) and the
    // five OAuth providers' sign-in hosts, each as scheme and host.
    std::string steam_community_url;  // QZN_STEAM_COMMUNITY_URL, else Steam's community host
    std::string epic_auth_url;        // QZN_EPIC_AUTH_URL
    std::string battlenet_auth_url;   // QZN_BATTLENET_AUTH_URL
    std::string riot_auth_url;        // QZN_RIOT_AUTH_URL
    std::string xbox_auth_url;        // QZN_XBOX_AUTH_URL
    std::string ea_auth_url;          // QZN_EA_AUTH_URL
    // The program that opens an address in the user's browser: QZN_BROWSER,
    // else xdg-open (which honours BROWSER).
    std::string browser_command;
    // The domain of the placeholder e-mail a deleted account keeps; it must
    // never receive mail. QZN_DELETED_EMAIL_DOMAIN.
    std::string deleted_email_domain;
    // The clip-sharing service: its developer API root (ending in the version
    // path), the web domain named in the hint of a bad account id, and the
    // prefix every public key of the service begins with.
    std::string medal_api_root;    // QZN_MEDAL_API_ROOT, else "https://developers.medal.tv/v1"
    std::string medal_web_domain;  // QZN_MEDAL_WEB_DOMAIN, else "medal.tv"
    std::string medal_key_prefix;  // QZN_MEDAL_KEY_PREFIX, else "pub_"

    static AccountSettings from_environment();
};

}  // namespace qzn
