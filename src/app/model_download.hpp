#pragma once
// The download of one model file into its folder, shared by the speech
// models and the local translation model: the body goes chunk by chunk into
// a ".part" file that takes the model's name only once complete, with a
// progress event each time the whole percent changes.
#include <filesystem>
#include <string>
#include <string_view>

#include "core/ctx.hpp"

namespace qzn {

// The path as text, bytes that are not UTF-8 replaced by U+FFFD.
std::string model_path_text(const std::filesystem::path& path);

// Answers the path of `target`. When something already has its name, one
// finished event goes out and nothing is fetched. Fails with the user's
// texts ("Téléchargement impossible : ...", "Modèle '...' introuvable sur le
// serveur (HTTP ...).", "Écriture fichier : ...", "Flux interrompu : ...",
// "Finalisation : ..."); the ".part" file stays after a failure.
std::string download_model_file(Ctx& ctx, std::string_view event, const std::string& model, const std::string& url,
                                const std::filesystem::path& target, std::chrono::seconds timeout);

}  // namespace qzn
