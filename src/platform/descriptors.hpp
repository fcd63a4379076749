#pragma once
// The process's open-file descriptors: how many it may hold, and how many
// of them its own work keeps in reserve. A local process can open
// connections to the bridge at will; each one takes a descriptor here, and
// the keyring (whose library aborts the process when it cannot make a
// pipe), the database, the files and the child processes need some too.
#include <cstddef>
#include <string_view>

namespace qzn::platform {

// The reason a step could not take a descriptor: the process holds as many
// as it may.
inline constexpr std::string_view kNoDescriptorLeft = "trop de fichiers ouverts";

// Raises the soft limit to the hard one: a desktop session starts programs
// with 1,024, which a few hundred connections use up. Run once at start,
// before any thread.
void raise_descriptor_limit();

// The soft limit on open descriptors.
std::size_t descriptor_limit();

// The descriptors kept for the client's own work whatever the bridge
// holds: a quarter of `limit`, at least 16 and at most 512.
std::size_t descriptor_reserve(std::size_t limit);

// Whether `count` more descriptors can be opened now (each is opened and
// closed again): a step that would abort the process without them checks
// first.
bool descriptors_free(int count);

// Whether `error` (an errno) says the process or the system is out of
// descriptors.
bool out_of_descriptors(int error);

}  // namespace qzn::platform
