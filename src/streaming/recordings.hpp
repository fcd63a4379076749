#pragma once
// The recordings folder as the page sees it: `stream_get_output_path` and
// `stream_open_folder`, and the check that a path named by the page is one
// it may reach (the recordings folder is always among them).
#include <filesystem>

#include "core/module.hpp"

namespace qzn {

class Ctx;

// recordings_dir(), added to the page's file scope so that it can play and
// pick what is recorded there.
std::filesystem::path page_recordings_dir(Ctx& ctx);

// What the page names a path for: a file to read, or a file to write.
enum class PagePath { Input, Output };

// Fails with "Chemin non autorisé : choisis le fichier depuis
// l'application." unless the file scope permits `path` for that use; an
// output that already exists must be a file of the recordings folder.
void require_page_path(Ctx& ctx, const std::string& path, PagePath use);

const ModuleDescriptor& recordings_module();

}  // namespace qzn
