#pragma once
// Highlight clip files in the recordings folder: a fresh path for a new clip
// (`highlights_default_output_path`), a clip's size (`highlights_file_size`)
// and its deletion (`highlights_delete_file`, only clips of that folder).
#include <string>
#include <string_view>

#include "core/module.hpp"

namespace qzn {

// The label part of a clip's name: its ASCII letters, digits, "-" and "_",
// at most 40, "clip" when none is left.
std::string highlight_label(std::string_view label);

const ModuleDescriptor& highlights_module();

}  // namespace qzn
