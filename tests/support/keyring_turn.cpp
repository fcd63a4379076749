/*
 * Makes processes on one session bus take turns through an exclusive flock on a /tmp file named by
 * the bus address's hash.
 */
#include "support/keyring_turn.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace qzn::test {

KeyringTurn::KeyringTurn() {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const auto name = fmt::format("/tmp/qzn-ai-keys-{:x}.lock", std::hash<std::string>{}(bus ? bus : ""));
    fd_ = ::open(name.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    // Blocks until the holder lets go; each open locks separately, so nesting two turns in one
    // thread would hang.
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
}

KeyringTurn::~KeyringTurn() {
    if (fd_ < 0) return;
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
}

}  // namespace qzn::test
