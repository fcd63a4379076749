#pragma once
// Opening a league and entering it with a club: the creation with its join
// code, the join by code and the join of a league drawn at random.
#include <cstdint>
#include <optional>
#include <string>

#include "core/binding.hpp"
#include "core/ctx.hpp"
#include "games/zarezavadiv_store.hpp"

namespace qzn::zarezavadiv {

// The league's name and, optionally, how many clubs it takes (2 to 20, 20
// when not given).
struct CreateLeagueArgs {
    SessionToken token;
    std::string name;
    std::optional<std::int64_t> max_clubs;
};
constexpr std::string_view record_name(const CreateLeagueArgs*) {
    return "KopaCreateLeagueArgs";
}
template <typename V, typename R>
requires same_record<R, CreateLeagueArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("name", r.name);
    v.field("maxClubs", r.max_clubs);
}

struct JoinLeagueArgs {
    SessionToken token;
    std::string code;
    std::string club_name;
};
constexpr std::string_view record_name(const JoinLeagueArgs*) {
    return "KopaJoinLeagueArgs";
}
template <typename V, typename R>
requires same_record<R, JoinLeagueArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("code", r.code);
    v.field("clubName", r.club_name);
}

struct JoinRandomArgs {
    SessionToken token;
    std::string club_name;
};
constexpr std::string_view record_name(const JoinRandomArgs*) {
    return "KopaJoinRandomArgs";
}
template <typename V, typename R>
requires same_record<R, JoinRandomArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("clubName", r.club_name);
}

LeagueDTO kopa_create_league(Ctx& ctx, const Caller& me, const CreateLeagueArgs& r);
ClubDTO kopa_join_league(Ctx& ctx, const Caller& me, const JoinLeagueArgs& r);
ClubDTO kopa_join_random(Ctx& ctx, const Caller& me, const JoinRandomArgs& r);

}  // namespace qzn::zarezavadiv
