#pragma once
// While the tests run, every text a call fails with is written down, so
// that a check after the runs can hold what the users of the tests read
// against the front end's table of refusals (scripts/refusal-texts --seen).
// Outside the tests nothing is written.
#include <string_view>

namespace qzn {

// Appends `json_text`, the failure as its reply serialises it (a JSON
// string, on one line), to the file QZN_TEST_REFUSAL_RECORD names; does
// nothing when that variable is unset, nor for a text longer than any
// refusal. Several processes append to the same file: each line is written
// at once.
void record_refusal(std::string_view json_text);

}  // namespace qzn
