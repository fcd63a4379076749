#pragma once
// The WireGuard key pair of whoever uses this machine: a Curve25519 private
// key drawn here and kept in the credential store (account
// "quenzo.vpn.private_key" of the installation's service), never in the
// database, and its public key given back on demand. Commands
// `vpn_generate_keypair` and `vpn_get_public_key` take no argument and no
// session. Keys travel as padded standard Base64 (44 characters).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/module.hpp"

namespace qzn {

class Ctx;

inline constexpr std::string_view kVpnKeyAccount = "quenzo.vpn.private_key";

// 32 raw key bytes, overwritten with zeros when the value goes away, on
// every path.
class VpnKeyBytes {
public:
    VpnKeyBytes() = default;
    ~VpnKeyBytes();
    VpnKeyBytes(const VpnKeyBytes&) = delete;
    VpnKeyBytes& operator=(const VpnKeyBytes&) = delete;

    std::uint8_t* data() { return bytes_.data(); }
    const std::uint8_t* data() const { return bytes_.data(); }
    static constexpr std::size_t size() { return 32; }

private:
    std::array<std::uint8_t, 32> bytes_{};
};

// The X25519 public key (RFC 7748, base point 9) of `private_key`; the
// scalar is clamped on a copy, so an unclamped key gives the same answer as
// its clamped form.
std::array<std::uint8_t, 32> x25519_public_key(const VpnKeyBytes& private_key);

// The stored private key's text exactly as stored, or nothing when none is.
// Fails with "Keychain VPN init : {e}" when the entry cannot be opened and
// "{read_label} : {e}" when it cannot be read; a store that does not answer
// fails with its own "Trousseau du système indisponible : ..." sentence.
std::optional<std::string> read_vpn_private_key_text(Ctx& ctx, std::string_view read_label);

const ModuleDescriptor& vpn_keys_module();

}  // namespace qzn
