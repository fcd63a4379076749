#pragma once
// The installation's settings for the hosts the client reaches on the user's
// behalf: the media host (uploads over SFTP), the SSH trust store, and the
// name look-ups of link previews. Read once from the environment with the
// build defaults (settings.cpp), held as a process-wide state; tests change
// their own instance's copy.
#include <string>

namespace qzn {

struct NetworkSettings {
    // The media host that publishes uploaded files over HTTPS and takes them
    // over SFTP. The "host" entry of the "quenzo-sftp" credentials, when
    // present, replaces `media_host`; an empty host means no media server.
    std::string media_host;  // QZN_MEDIA_HOST, else the build default (none)
    int media_port = 22;     // QZN_MEDIA_PORT, else 22
    // Where the published folder lies on the host and its public address;
    // empty: "/var/www/{host}/qu3nzog4m1ng" and "https://{host}/qu3nzog4m1ng".
    std::string media_web_root;     // QZN_MEDIA_WEB_ROOT
    std::string media_public_base;  // QZN_MEDIA_PUBLIC_BASE
    // The SSH trust-on-first-use store: QZN_SSH_KNOWN_HOSTS, else empty for
    // "ssh_known_hosts.json" in the application's data folder.
    std::string ssh_known_hosts;
    // Name look-ups of the link previews replaced by fixed answers, for the
    // tests only (QZN_PREVIEW_HOST_MAP; empty in every installation).
    std::string preview_host_map;

    static NetworkSettings from_environment();
};

}  // namespace qzn
