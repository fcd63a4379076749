#pragma once
// The signalling of a screen-share session (see share_sessions): the host
// posts his SDP offer, the guest his answer, each side appends its ICE
// candidates to its own list, and the host allows or forbids the guest's
// keyboard and mouse. Each write is one statement on the session's row; a
// session that has ended takes no more offers, answers or candidates.
#include "core/module.hpp"

namespace qzn {

// `share_session_post_offer`, `share_session_post_answer`,
// `share_session_post_ice`, `share_session_set_permissions`.
const ModuleDescriptor& share_signalling_module();

}  // namespace qzn
