#pragma once
// The quiz lobby's commands: creating a lobby with its questions, joining it
// by code, listing the open ones, leaving, the host's start, answering the
// current question and reading the lobby's state. They resolve the caller's
// token as sent and refuse with "Session invalide."; the listing needs no
// session.
//
// No timer drives a lobby: a question moves on when the call that stores its
// last missing answer, or any answer after its deadline, advances it. Each
// command's writes are one transaction, under the lobby row's lock where they
// depend on what the row says (joins count places, answers move the lobby on
// from the question they answered, and never back).
#include "core/module.hpp"

namespace qzn {

const ModuleDescriptor& quiz_lobby_module();

}  // namespace qzn
