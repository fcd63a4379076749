#pragma once
// The input devices that the members of a "Partage écran" party offer to its
// host: each member's client announces its keyboard, its mouse and each of
// its gamepads; the host (or a party or group admin) allows or blocks them,
// gives them player slots 1 to 8 and may merge one with another member who
// plays on the same slot. Every change goes into the party's audit log in the
// same transaction as the change itself.
#include "core/ctx.hpp"
#include "core/module.hpp"

namespace qzn {

// Creates `party_share_devices` once per process; fails with
// "party_share_devices create: {e}".
void ensure_party_share_devices_table(Ctx& ctx);

// `party_share_device_announce`, `party_share_devices_list`,
// `party_share_my_devices`, `party_share_device_set_status`,
// `party_share_device_set_slot`.
const ModuleDescriptor& party_share_devices_module();

}  // namespace qzn
