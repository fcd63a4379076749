/*
 * Draws a zone's daily quests from a constant catalogue, with no random source and no stored
 * state. expand_quest_templates keeps the templates that suit the scope, then hashes scope,
 * lower-cased zone and day into a seed. Each kept template gets a sort key hashed from that seed
 * and its place in the pool, and the templates with the smallest keys form the draw. The scope
 * words, the hash, the two hashed text formats and the catalogue order all decide the outcome, so
 * two programs that differ in one of them can draw different quests for the same zone and day.
 */
#include "competition/quest_templates.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "core/text.hpp"

namespace qzn {

namespace {

// Each pool is larger than this: City draws from 36 templates, Country from 32 and Both from all
// 50, so a draw is full in every scope. A pool that shrank below twenty would give a shorter list,
// not an error.
constexpr std::size_t kTemplatesPerDay = 20;

// The position of a template in this list decides the day's choice: append
// new templates at the end only, never reorder.
constexpr QuestTemplate kCatalogue[] = {
    {"meetup", "social", "Trouve un duo IRL", "Lance un meetup à {zone} cette semaine — 2+ joueurs présents.",
     "+150 💎 · Badge \"Connecteur\"", 168, TemplateScope::City},
    {"mentor", "social", "Aide un nouveau joueur", "Réponds à 3 questions d'un débutant inscrit à {zone}.",
     "+90 💎 · Badge \"Mentor\"", 168, TemplateScope::Both},
    {"voicelead", "social", "Anime un vocal", "Ouvre un salon vocal « {zone} Lounge » et accueille 3 visiteurs.",
     "+130 💎 · Badge \"Hôte\"", 48, TemplateScope::City},
    {"translate", "social", "Aide à traduire", "Traduis un post étranger pour la communauté {zone}.",
     "+70 💎 · Sticker \"Polyglotte\"", 168, TemplateScope::Both},
    {"welcome", "social", "Comité d'accueil", "Souhaite la bienvenue à 5 nouveaux membres de {zone}.",
     "+60 💎 · Sticker \"Sourire\"", 72, TemplateScope::Both},
    {"matchmake", "social", "Matchmaker du jour", "Mets en relation 2 joueurs de {zone} pour qu'ils jouent ensemble.",
     "+110 💎 · Badge \"Entremetteur\"", 48, TemplateScope::City},
    {"feedback", "social", "Donne un retour utile", "Commente 3 posts récents de {zone} avec un retour constructif.",
     "+50 💎 · Sticker \"Voix\"", 24, TemplateScope::Both},
    {"icebreaker", "social", "Brise-glace du soir", "Lance une discussion ouverte dans le salon principal de {zone}.",
     "+45 💎 · Sticker \"Étincelle\"", 24, TemplateScope::City},
    {"ambassador", "social", "Ambassadeur du jour", "Représente la communauté {zone} dans un échange inter-pays.",
     "+180 💎 · Badge \"Ambassadeur\"", 168, TemplateScope::Country},
    {"callout", "social", "Cri de ralliement", "Mobilise 5 joueurs de {zone} sur un même créneau ce soir.",
     "+95 💎 · Patch \"Meneur\"", 24, TemplateScope::City},
    {"interview", "social", "Interview communautaire", "Interroge un membre actif de {zone} et publie un résumé.",
     "+160 💎 · Badge \"Journaliste\"", 168, TemplateScope::Country},
    {"groupchat", "social", "Crée un groupe local", "Lance un groupe Qu3nzo « {zone} » et invite 4 membres.",
     "+120 💎 · Badge \"Fondateur\"", 96, TemplateScope::City},
    {"raidcall", "social", "Appel à raid", "Réunis 8 joueurs de {zone} pour une activité commune.",
     "+200 💎 · Patch \"Stratège\"", 96, TemplateScope::Country},
    {"supportcall", "social", "Soutien d'un membre", "Identifie un membre isolé de {zone} et engage la conversation.",
     "+75 💎 · Sticker \"Veilleur\"", 72, TemplateScope::Both},
    {"townhall", "social", "Town-hall communautaire", "Organise un AMA ouvert pour les membres de {zone}.",
     "+220 💎 · Badge \"Maire\"", 168, TemplateScope::Country},
    {"partyup", "gaming", "Forme un squad ce soir", "Recrute 3+ joueurs de {zone} pour une session ce soir.",
     "+100 💎 · Badge \"Capitaine\"", 12, TemplateScope::City},
    {"rivals", "gaming", "Défi inter-villes",
     "Lance un challenge 1v1 contre un joueur d'une autre ville (depuis {zone}).", "+140 💎 · Patch \"Rival\"", 72,
     TemplateScope::Both},
    {"coopwin", "gaming", "Victoire en coop", "Gagne 3 parties en équipe avec un joueur de {zone}.",
     "+115 💎 · Patch \"Coéquipier\"", 48, TemplateScope::City},
    {"newgame", "gaming", "Découvre un nouveau jeu",
     "Joue à un titre que tu n'avais jamais lancé, recommandé par {zone}.", "+85 💎 · Sticker \"Explorateur\"", 96,
     TemplateScope::Both},
    {"trainup", "gaming", "Session d'entraînement",
     "Anime 1h d'entraînement sur un jeu compétitif avec 2+ joueurs de {zone}.", "+125 💎 · Patch \"Coach\"", 48,
     TemplateScope::City},
    {"ladder", "gaming", "Grimpe le ladder", "Monte d'un rang ranked en représentant {zone}.",
     "+170 💎 · Patch \"Grimpeur\"", 168, TemplateScope::Country},
    {"scrim", "gaming", "Scrim inter-équipes", "Organise un match d'entraînement 5v5 entre deux squads de {zone}.",
     "+210 💎 · Badge \"Manager\"", 168, TemplateScope::Country},
    {"highscore", "gaming", "Bats ton record",
     "Améliore ton high-score perso sur un minijeu Qu3nzo et partage-le à {zone}.", "+65 💎 · Sticker \"PB\"", 48,
     TemplateScope::Both},
    {"achievement", "gaming", "Débloque un succès rare",
     "Décroche un achievement <10% rareté et fais-le valider par {zone}.", "+155 💎 · Badge \"Chasseur\"", 168,
     TemplateScope::Both},
    {"speedrun", "gaming", "Speedrun communautaire",
     "Termine un jeu choisi par {zone} en temps record et soumets ton run.", "+190 💎 · Patch \"Sprinter\"", 168,
     TemplateScope::Country},
    {"noobcoach", "gaming", "Coache un débutant", "Accompagne un nouveau joueur de {zone} sur 2 parties.",
     "+105 💎 · Badge \"Sensei\"", 96, TemplateScope::City},
    {"comeback", "gaming", "Comeback légendaire",
     "Renverse un match perdu (1v3 minimum) en stream visible depuis {zone}.", "+175 💎 · Patch \"Phénix\"", 72,
     TemplateScope::Both},
    {"modhunt", "gaming", "Test d'un mod", "Essaye un mod recommandé par la communauté {zone} et publie ton avis.",
     "+80 💎 · Sticker \"Bidouilleur\"", 96, TemplateScope::Both},
    {"lanfest", "gaming", "Mini-LAN locale", "Organise un événement LAN 4+ joueurs IRL à {zone}.",
     "+250 💎 · Badge \"LAN Master\"", 168, TemplateScope::City},
    {"challenger", "gaming", "Défi {zone}",
     "Lance un challenge ouvert à toute la communauté {zone} avec règles claires.", "+165 💎 · Patch \"Challenger\"", 96,
     TemplateScope::Country},
    {"localstream", "event", "Stream local 1h", "Diffuse 60 min depuis {zone}, visible à l'échelle « Ville ».",
     "+200 💎 · Boost Riror 24h", 48, TemplateScope::City},
    {"tournament", "event", "Inscris-toi à un tournoi", "Rejoins un tournoi visible depuis {zone} (local ou global).",
     "+120 💎 · Patch \"Compétiteur\"", 96, TemplateScope::Country},
    {"discoverlocal", "event", "Recommande un lieu", "Tag un lieu IRL gaming-friendly à {zone} (bar, café, salle).",
     "+85 💎 · Étincelle Locale", 168, TemplateScope::City},
    {"watchparty", "event", "Watch-party communautaire",
     "Organise une watch-party d'un esport event avec 5+ membres de {zone}.", "+135 💎 · Sticker \"Tribune\"", 72,
     TemplateScope::City},
    {"expoday", "event", "Couverture salon", "Couvre un salon gaming en {zone} (photos, résumé, ressenti).",
     "+230 💎 · Badge \"Reporter\"", 168, TemplateScope::Country},
    {"speedevent", "event", "Event éclair 30min", "Anime un mini-event de 30 min sur Qu3nzo visible par {zone}.",
     "+70 💎 · Sticker \"Flash\"", 24, TemplateScope::City},
    {"charityrun", "event", "Marathon caritatif", "Lance un stream caritatif au profit d'une cause choisie par {zone}.",
     "+260 💎 · Badge \"Cœur\"", 168, TemplateScope::Country},
    {"openmic", "event", "Open-mic Qu3nzo", "Anime une session open-mic vocal pour les membres de {zone}.",
     "+95 💎 · Patch \"DJ\"", 48, TemplateScope::City},
    {"questmaster", "event", "Quest-master du jour",
     "Propose une mini-quête originale et fais-la valider par 3 membres de {zone}.", "+180 💎 · Badge \"Game-master\"",
     96, TemplateScope::Country},
    {"afterparty", "event", "Afterparty post-event", "Organise un vocal détente après un event communautaire à {zone}.",
     "+80 💎 · Sticker \"Confettis\"", 24, TemplateScope::City},
    {"cityphoto", "creative", "Snap urbain", "Publie une photo gaming culture de {zone} (setup, café, salle).",
     "+80 💎 · Sticker City", 72, TemplateScope::City},
    {"firstpost", "creative", "Première story du jour", "Poste une story portée « {zone} ».", "+50 💎 · Étincelle Riror",
     24, TemplateScope::Both},
    {"clipshare", "creative", "Partage ton meilleur clip",
     "Upload un clip ≤ 60s — préciser scène à {zone} si possible.", "+110 💎 · Boost Discover", 96, TemplateScope::Both},
    {"fanart", "creative", "Fan-art communautaire", "Crée un fan-art dédié à la communauté {zone} et publie-le.",
     "+145 💎 · Sticker \"Pinceau\"", 168, TemplateScope::Both},
    {"memeoftheday", "creative", "Mème du jour", "Publie un mème original tagué {zone} — récolte 10 réactions.",
     "+55 💎 · Sticker \"Mème\"", 24, TemplateScope::Both},
    {"guideauthor", "creative", "Guide communautaire",
     "Écris un guide court (3 paragraphes) utile pour les joueurs de {zone}.", "+185 💎 · Badge \"Auteur\"", 168,
     TemplateScope::Country},
    {"playlist", "creative", "Playlist gaming", "Partage une playlist d'ambiance gaming dédiée à {zone}.",
     "+75 💎 · Sticker \"Casque\"", 96, TemplateScope::Both},
    {"shortvideo", "creative", "Vidéo courte", "Réalise une vidéo ≤ 90s mettant en avant un aspect de {zone}.",
     "+160 💎 · Boost Riror 12h", 96, TemplateScope::Both},
    {"skinconcept", "creative", "Concept de skin",
     "Designe un concept de skin inspiré de {zone} (image ou description).", "+195 💎 · Badge \"Designer\"", 168,
     TemplateScope::Country},
    {"soundbite", "creative", "Sound-bite original",
     "Crée un court extrait audio (≤15s) lié à un moment marquant de {zone}.", "+90 💎 · Sticker \"Vague\"", 72,
     TemplateScope::Both},
};

}  // namespace

// These words are part of the text hashed into the seed, so changing one changes the whole draw of
// that scope. The views point at string literals and stay valid for the life of the program.
std::string_view template_scope_name(TemplateScope scope) {
    switch (scope) {
        case TemplateScope::City: return "city";
        case TemplateScope::Country: return "country";
        case TemplateScope::Both: return "both";
    }
    // Reached only by a value outside the three enumerators, for instance one cast from a number;
    // it gets the same text as Both.
    return "both";
}

// The span covers a constant with static storage, so neither it nor a pointer taken from it can
// dangle, and the caller has nothing to free.
std::span<const QuestTemplate> quest_templates() {
    return kCatalogue;
}

// Xors each byte in before multiplying, the order that tells FNV-1a from FNV-1. An empty text
// skips the loop and yields the starting value. The result depends on the bytes alone, whereas
// std::hash may differ between standard libraries and would break the common draw.
std::uint64_t fnv1a_64(std::string_view text) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : text) {
        // Plain char may be signed. Without the cast, a byte above 127, such as the first UTF-8
        // byte of "é", would be sign-extended and flip the upper 56 bits too, giving another hash
        // on those platforms.
        hash ^= static_cast<unsigned char>(c);
        // The product wraps modulo 2^64, which is well defined for unsigned integers and is part
        // of the hash.
        hash *= 1099511628211ULL;
    }
    return hash;
}

// The pointers lead into the static catalogue and come in ascending key order, not catalogue
// order. The day is hashed as plain text, so its spelling counts: a month written "5" instead of
// "05" gives another draw.
std::vector<const QuestTemplate*> expand_quest_templates(TemplateScope scope, std::string_view zone,
                                                         std::string_view day) {
    // The pool keeps the catalogue's order, and a template's index here goes into its key.
    // Changing a template's scope can therefore act like an insertion or a removal: it shifts the
    // index of every later template in the affected pool.
    std::vector<const QuestTemplate*> pool;
    // A template marked Both suits every request, and a request for Both takes the whole
    // catalogue. For City, meetup gets index 0, mentor 1 and voicelead 2; for Country meetup is
    // left out, so mentor gets index 0.
    for (const auto& entry : kCatalogue)
        if (scope == TemplateScope::Both || entry.scope == scope || entry.scope == TemplateScope::Both)
            pool.push_back(&entry);

    // For City and "Lyon" the hashed text is "city|lyon|" followed by the day, so "LYON" gives the
    // same seed. The scope word in front gives a city and a country of the same name separate
    // seeds.
    const auto seed = fnv1a_64(fmt::format("{}|{}|{}", template_scope_name(scope), to_lower_unicode(zone), day));
    // Holds each key beside its template, so that sorting by key carries the template along.
    std::vector<std::pair<std::uint64_t, const QuestTemplate*>> keyed;
    keyed.reserve(pool.size());
    // The key hashes the seed in decimal, a bar and the pool index, for example the seed followed
    // by "|3" for the fourth template. A template appended to the catalogue leaves the existing
    // keys as they are: it enters a draw only if its own key is among the twenty smallest, and
    // then pushes out just one other.
    for (std::size_t i = 0; i < pool.size(); ++i) keyed.emplace_back(fnv1a_64(fmt::format("{}|{}", seed, i)), pool[i]);
    // Stable: equal keys keep the pool's order on every client.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    // Taking the front of the sorted list gives distinct templates, since each one is in the pool
    // once.
    std::vector<const QuestTemplate*> chosen;
    for (const auto& [key, entry] : keyed) {
        // Checked before the push, so the list stops at exactly twenty; with fewer keys the loop
        // simply runs out.
        if (chosen.size() == kTemplatesPerDay) break;
        chosen.push_back(entry);
    }
    return chosen;
}

}  // namespace qzn
