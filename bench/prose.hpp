/*
 * Builds repeatable text for the search benches and measures what storing it costs. Text grows
 * from single random words into posts, and from joined posts into a text of an exact character
 * count; both steps advance the caller's engine, so the order of calls decides what each one
 * yields. The database half takes such a text, writes it repeatedly with its search index to get a
 * time, and reads a table's size from the server's statistics.
 */
#pragma once
// Ordinary prose for the search's benches: words drawn with a seeded random
// from a list of common French and English words, with names, numbers and
// punctuation, about 170 characters a post.
#include <random>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "search/post_writes.hpp"
#include "core/utf8.hpp"

namespace qzn::bench {

// Each entry has the same chance of being drawn, so a word listed twice, such as "on" (French and
// English), comes up twice as often. Adding, removing or moving an entry changes the text a given
// seed produces.
constexpr const char* kWords[] = {
    "le",       "la",         "les",       "un",      "une",       "des",        "de",        "du",
    "et",       "ou",         "mais",      "donc",    "car",       "ni",         "que",       "qui",
    "quoi",     "dans",       "sur",       "sous",    "avec",      "sans",       "pour",      "par",
    "chez",     "vers",       "entre",     "contre",  "depuis",    "pendant",    "je",        "tu",
    "il",       "elle",       "on",        "nous",    "vous",      "ils",        "elles",     "ce",
    "cette",    "ces",        "mon",       "ton",     "son",       "notre",      "votre",     "leur",
    "est",      "sont",       "était",     "sera",    "fait",      "faire",      "avoir",     "être",
    "aller",    "venir",      "jouer",     "joue",    "jouons",    "gagner",     "perdre",    "gagné",
    "perdu",    "partie",     "parties",   "soir",    "matin",     "demain",     "hier",      "aujourd'hui",
    "toujours", "jamais",     "encore",    "déjà",    "très",      "trop",       "peu",       "beaucoup",
    "vraiment", "équipe",     "joueur",    "joueurs", "serveur",   "classement", "tournoi",   "manche",
    "niveau",   "personnage", "arme",      "carte",   "mission",   "quête",      "boss",      "donjon",
    "raid",     "stream",     "vidéo",     "clip",    "match",     "victoire",   "défaite",   "nouveau",
    "nouvelle", "ancien",     "premier",   "dernier", "meilleur",  "pire",       "grand",     "petit",
    "bon",      "mauvais",    "beau",      "rapide",  "lent",      "facile",     "difficile", "incroyable",
    "génial",   "nul",        "sympa",     "merci",   "salut",     "bonjour",    "bonsoir",   "bravo",
    "enfin",    "ensemble",   "amis",      "ami",     "groupe",    "communauté", "cherche",   "recherche",
    "besoin",   "envie",      "temps",     "heure",   "minutes",   "semaine",    "week-end",  "mois",
    "année",    "the",        "a",         "an",      "and",       "or",         "but",       "so",
    "of",       "to",         "in",        "on",      "at",        "for",        "with",      "from",
    "by",       "about",      "i",         "you",     "he",        "she",        "we",        "they",
    "it",       "this",       "that",      "my",      "your",      "our",        "their",     "is",
    "are",      "was",        "were",      "be",      "have",      "has",        "had",       "do",
    "does",     "did",        "play",      "played",  "playing",   "win",        "won",       "lose",
    "lost",     "game",       "games",     "team",    "player",    "players",    "server",    "ranked",
    "season",   "level",      "map",       "quest",   "tonight",   "today",      "tomorrow",  "yesterday",
    "always",   "never",      "again",     "already", "very",      "really",     "great",     "good",
    "bad",      "new",        "old",       "first",   "last",      "best",       "worst",     "fast",
    "slow",     "easy",       "hard",      "awesome", "thanks",    "hello",      "friends",   "friend",
    "looking",  "need",       "want",      "time",    "hour",      "week",       "weekend",   "year",
    "Paris",    "Lyon",       "Marseille", "Lucas",   "Emma",      "Hugo",       "Chloé",     "Nathan",
    "Léa",      "Jade",       "Louis",     "Zoé",     "Minecraft", "Fortnite",   "Valorant",  "Zelda",
    "Tetris",   "Mario",      "Overwatch", "Rocket",  "League",    "Elden",
};

// A post of ordinary prose, about 170 characters on average.
inline std::string prose(std::mt19937_64& random) {
    constexpr std::size_t kWordCount = std::size(kWords);
    // Both bounds are inclusive, hence the - 1 on the word index. The length averages (60 + 280) /
    // 2 = 170. The standard fixes the engine's output but not the distributions', so one seed may
    // give different text under another standard library.
    std::uniform_int_distribution<std::size_t> word(0, kWordCount - 1), length(60, 280), roll(0, 99);
    const auto target = length(random);
    std::string out;
    bool sentence_start = true;
    // Size counts bytes, so accented letters weigh two and a French-heavy post has fewer
    // characters than its target. The last word is never cut, so a post can run a little past the
    // target.
    while (out.size() < target) {
        // About 4 in 100 tokens are numbers. The second roll spreads them over 0 to 2099: 50 gives
        // 1850, while 57 gives 2109 % 2100 = 9.
        std::string w = roll(random) < 4 ? std::to_string(roll(random) * 37 % 2100) : kWords[word(random)];
        // Only ASCII letters are raised. A word such as "équipe" starts with a multi-byte
        // character and stays lowercase, since changing its first byte alone would corrupt the
        // UTF-8.
        if (sentence_start && !w.empty() && w[0] >= 'a' && w[0] <= 'z') w[0] = static_cast<char>(w[0] - 'a' + 'A');
        if (!out.empty()) out += ' ';
        out += w;
        sentence_start = false;
        const auto r = roll(random);
        if (r < 7) {
            // This space and the one put before the next word leave two after a full stop. If the
            // post ends here, the final trim removes it.
            out += ". ";
            sentence_start = true;
        } else if (r < 11) {
            out += ",";
        } else if (r < 12) {
            out += " !";
        } else if (r < 13) {
            out += " ?";
        }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// A text of `length` characters of prose.
inline std::string text_of_length(std::mt19937_64& random, std::size_t length) {
    std::string out;
    while (utf8_characters(out).size() < length) out += (out.empty() ? "" : " ") + prose(random);
    std::string cut;
    // Cutting by decoded characters rather than bytes keeps a multi-byte letter whole at the end.
    // The loop above guarantees at least `length` of them, so the indexing stays in range.
    const auto characters = utf8_characters(out);
    for (std::size_t i = 0; i < length; ++i) cut += utf8_of(characters[i]);
    return cut;
}

// Bytes of a table (rows and keys), as the server counts them.
inline std::int64_t table_bytes(db::Connection& conn, const std::string& table) {
    db::LongStatements long_statements;
    // Refreshes the statistics that the query below reads, which could otherwise be stale. In
    // MySQL this statement commits implicitly, so don't call this with a transaction open on
    // `conn`.
    conn.exec_text("ANALYZE TABLE `" + table + "`");
    return conn
        .query_one(
            "SELECT DATA_LENGTH + INDEX_LENGTH FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND "
            "TABLE_NAME = ?",
            table)
        ->i64(0);
}

// The median time of writing one post of `text` with its index, in one
// transaction, as the client writes it.
inline double write_ms(Ctx& ctx, std::int64_t author, const std::string& text, int times) {
    std::vector<double> out;
    for (int i = 0; i < times; ++i) {
        // The clock covers opening the transaction through to the commit, so the cost of making
        // the write durable is included.
        const auto start = bench::Clock::now();
        auto tx = ctx.db().begin();
        const auto id = static_cast<std::int64_t>(
            tx->exec("INSERT INTO posts (user_id, username, content, visibility) VALUES (?, 'prose0', ?, 'public')",
                     author, text)
                .last_insert_id);
        // Needs the id of the row just inserted, and runs before the commit so that the post and
        // its index entries land together. Each pass leaves its post behind, so the tables grow by
        // `times` posts.
        index_post_for_search(ctx, *tx, id);
        tx.commit();
        out.push_back(bench::micros_since(start) / 1000);
    }
    // The median keeps one slow write from skewing the result: 2, 2 and 30 ms give 2. `times` must
    // be at least 1 for there to be a sample.
    return bench::percentile(out, 0.5);
}

}  // namespace qzn::bench
