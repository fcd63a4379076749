/*
 * Builds a new club's starting squad in memory and stores it in kopa_players. generate_squad takes
 * the full list from draw_squad, then runs one insert per player, so every random draw is over
 * before the first write. With a seeded source the order of the draws decides the squad, so
 * reordering them changes it.
 */
#include "games/zarezavadiv_squads.hpp"

#include <array>
#include <string_view>

#include "core/db_steps.hpp"

namespace qzn::zarezavadiv {

namespace {

// The placeholders follow the argument order in generate_squad. Columns left out take the table's
// defaults, such as 3 contract seasons.
constexpr std::string_view kInsertPlayer =
    "INSERT INTO kopa_players (club_id, name, position, rating, age, wage_cents, morale) VALUES (?, ?, ?, ?, ?, ?, ?)";

struct SquadLine {
    std::string_view position;
    int players;
};
constexpr std::array<SquadLine, 4> kTemplate{{{"GK", 2}, {"DEF", 6}, {"MID", 6}, {"ATT", 4}}};

constexpr std::array<std::string_view, 20> kFirstNames{"Kael",  "Dario", "Nilo", "Tibo", "Soren", "Marek", "Eldo",
                                                       "Ravi",  "Yuki",  "Bram", "Cato", "Joska", "Niko",  "Dren",
                                                       "Fabbe", "Imre",  "Loïk", "Owen", "Sasha", "Tano"};
constexpr std::array<std::string_view, 24> kSurnames{
    "Varga",   "Mendez", "Okoro",   "Halvar",  "Bissette", "Crowe",   "Delacroix", "Eskil",
    "Fournel", "Grujic", "Halldor", "Ivankov", "Janko",    "Kovac",   "Lindqvist", "Мораис",
    "Norberg", "Olsson", "Petrov",  "Quillon", "Rask",     "Salomon", "Tordoff",   "Ulvang"};

// The wage a player of this rating is paid when his club is founded.
constexpr std::int64_t kWagePerRating = 500'000;

// Both ends are included: 45 to 72 gives a bound of 28, so below returns 0 to 27. Needs low <=
// high.
std::int32_t draw_between(KopaRandom& random, std::int32_t low, std::int32_t high) {
    return low + static_cast<std::int32_t>(random.below(static_cast<std::uint64_t>(high - low + 1)));
}

}  // namespace

std::vector<GeneratedPlayer> draw_squad(KopaRandom& random) {
    std::vector<GeneratedPlayer> squad;
    for (const auto& line : kTemplate) {
        for (int i = 0; i < line.players; ++i) {
            GeneratedPlayer player;
            // Named locals fix the order of the two draws; within one + expression either could be
            // evaluated first. Two players may get the same name.
            const auto first = kFirstNames[random.below(kFirstNames.size())];
            const auto last = kSurnames[random.below(kSurnames.size())];
            player.name = std::string(first) + " " + std::string(last);
            player.position = std::string(line.position);
            player.rating = draw_between(random, 45, 72);
            player.age = draw_between(random, 18, 33);
            player.morale = draw_between(random, 60, 85);
            // Derived, not drawn: rating 60 gives 30,000,000 cents.
            player.wage_cents = player.rating * kWagePerRating;
            squad.push_back(std::move(player));
        }
    }
    return squad;
}

void generate_squad(db::Connection& tx, std::int64_t club_id, KopaRandom& random) {
    for (const auto& player : draw_squad(random)) {
        db_step("INSERT player", [&] {
            tx.exec(kInsertPlayer, club_id, player.name, player.position, player.rating, player.age, player.wage_cents,
                    player.morale);
        });
    }
}

}  // namespace qzn::zarezavadiv
