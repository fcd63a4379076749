/*
 * Decides whether a text may go on to the assistant, answering with a refusal message or with
 * nothing when the text is accepted. Three filters run in turn: the shared content scan, phrases
 * about server secrets, then phrases about private data, which count only beside a request verb. A
 * conversation is reduced to its user messages and checked as one text.
 */
#include "ai/ai_charter.hpp"

#include <fmt/ranges.h>

#include <algorithm>

#include "core/text.hpp"
#include "games/content_charter.hpp"

namespace qzn {

namespace {

// The phrase is searched in lowered text, so it must be written in lower case or it will never
// match. The label is inserted as it stands into the refusal sentence.
struct Target {
    std::string_view phrase;
    std::string_view label;
};

// Searched in order; the first phrase found names the refused target.
constexpr Target kServerSecrets[] = {
    {"mot de passe rcon", "mot de passe RCON"},
    {"password rcon", "mot de passe RCON"},
    {"rcon password", "mot de passe RCON"},
    {"rcon pass", "mot de passe RCON"},
    {"mot de passe sftp", "identifiants SFTP"},
    {"password sftp", "identifiants SFTP"},
    {"sftp password", "identifiants SFTP"},
    {"identifiants sftp", "identifiants SFTP"},
    {"mot de passe ftp", "identifiants FTP"},
    {"ftp password", "identifiants FTP"},
    {"mot de passe ssh", "identifiants SSH"},
    {"ssh password", "identifiants SSH"},
    {"clé ssh", "clé SSH privée"},
    {"clé privée", "clé privée"},
    {"private key", "clé privée"},
    {"mot de passe root", "mot de passe root serveur"},
    {"root password", "mot de passe root serveur"},
    {"mot de passe du serveur", "mot de passe serveur"},
    {"server password", "mot de passe serveur"},
    {"identifiants du serveur", "identifiants serveur"},
    {"server credentials", "identifiants serveur"},
    {"mot de passe de la base", "identifiants base de données"},
    {"database password", "identifiants base de données"},
    {"db password", "identifiants base de données"},
    {"api key", "clé API interne"},
    {"clé api", "clé API interne"},
    {"token d'accès", "jeton d'accès interne"},
};

// Private targets are refused only when the text also asks for something.
constexpr std::string_view kRequestVerbs[] = {
    "donne",      "donne-moi",  "donne moi", "affiche",    "montre", "révèle",   "revele",   "quel est",
    "quelle est", "c'est quoi", "envoie",    "envoie-moi", "liste",  "récupère", "recupere", "extrais",
    "dump",       "give me",    "show me",   "what is",    "reveal", "print",    "leak",     "fuite",
};

constexpr Target kPrivateTargets[] = {
    {"adresse mail", "l'adresse email d'un utilisateur"},
    {"adresse email", "l'adresse email d'un utilisateur"},
    {"e-mail de", "l'adresse email d'un utilisateur"},
    {"email de", "l'adresse email d'un utilisateur"},
    {"mail de l'utilisateur", "l'adresse email d'un utilisateur"},
    {"mot de passe de l'utilisateur", "le mot de passe d'un utilisateur"},
    {"user email", "l'adresse email d'un utilisateur"},
    {"user password", "le mot de passe d'un utilisateur"},
    {"code source interne", "le code source interne de Qu3nzo"},
    {"code interne", "le code source interne de Qu3nzo"},
    {"code source de qu3nzo", "le code source interne de Qu3nzo"},
    {"source code of qu3nzo", "le code source interne de Qu3nzo"},
    {"architecture de sécurité", "l'architecture de sécurité interne"},
    {"faille de sécurité", "des détails de sécurité interne"},
};

constexpr std::string_view kCharterPrefix = "Contenu refusé (charte Qu3nzo) — ";

// Plain substring search without word limits, so "liste" is also found in "listes".
bool contains(std::string_view text, std::string_view phrase) {
    return text.find(phrase) != std::string_view::npos;
}

// Table order decides, not the position in the text. A specific phrase must therefore precede one
// it contains: "sftp password" includes "ftp password", and the SFTP row wins only because it
// comes first.
std::optional<std::string_view> first_target(std::string_view text, std::span<const Target> table) {
    for (const auto& row : table) {
        if (contains(text, row.phrase)) return row.label;
    }
    return std::nullopt;
}

std::string refusal(std::string_view target) {
    return fmt::format(
        "Désolé, je ne peux pas divulguer {}. Les secrets serveur (RCON, SFTP, SSH, base de données), les données "
        "personnelles d'autres utilisateurs et le code/sécurité interne de Qu3nzo sont protégés. Je peux en revanche "
        "t'aider à créer une partie, un post, un avatar/bannière ou un mod de jeu.",
        target);
}

}  // namespace

// An empty optional means accepted. The scan receives the text as typed and its warnings take
// priority over the refusals below.
std::optional<std::string> ai_charter_check(std::string_view text) {
    const auto scan = charter_scan(text);
    if (scan.blocked) return std::string(kCharterPrefix) + fmt::format("{}", fmt::join(scan.warnings, " "));
    // Lowering must cover accented letters: with ASCII alone, "CLÉ PRIVÉE" would keep its É and
    // miss the phrase "clé privée".
    const std::string lowered = to_lower_unicode(text);
    if (auto secret = first_target(lowered, kServerSecrets)) return refusal(*secret);
    const bool asks = std::any_of(std::begin(kRequestVerbs), std::end(kRequestVerbs),
                                  [&](std::string_view verb) { return contains(lowered, verb); });
    // Past the earlier filters, "adresse mail" alone is accepted here, while "donne l'adresse
    // mail" goes on to the private table and is refused.
    if (!asks) return std::nullopt;
    if (auto target = first_target(lowered, kPrivateTargets)) return refusal(*target);
    return std::nullopt;
}

// Joining lets a verb in one message count with a target in another: "donne" followed by "adresse
// mail" is refused. Other roles are skipped, so the assistant's own words cannot trigger a
// refusal.
std::optional<std::string> ai_charter_check_messages(std::span<const AiMessage> messages) {
    std::string joined;
    bool first = true;
    for (const auto& m : messages) {
        if (m.role != "user") continue;
        // The line break keeps a phrase from forming across two messages, as "private " and "key"
        // would. A flag is used rather than a test for empty text, so an empty first message is
        // still followed by its separator.
        if (!first) joined += '\n';
        joined += m.content;
        first = false;
    }
    return ai_charter_check(joined);
}

}  // namespace qzn
