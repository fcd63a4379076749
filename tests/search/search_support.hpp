#pragma once
// What the search's tests share: a database the search never indexed, and
// a client of a given layout on it.
#include <cstdint>
#include <memory>
#include <random>
#include <string>

#include "core/db.hpp"
#include "groups_support.hpp"

namespace qzn::test {

// A post's body of three marine words, one of 36 (`i` modulo 36).
std::string marine_body(int i);
// One change of a writer racing the posts' walk or their fold: an edit, a
// move in time (`moves`), a deletion or a new post of `author`, indexed in
// its transaction, drawn by `random`; false once no post is left.
enum class Moves : std::int8_t { InTime, Never };
bool racing_post_write(Ctx& ctx, std::mt19937& random, std::int32_t author, Moves moves = Moves::InTime);

class SearchTest : public GroupsTest {
protected:
    // The posts' tables made, every table and trigger of the search gone.
    void SetUp() override;

    // A client of the posts' `layout` on the test's database, beating every
    // second, with `window` as the releases' window; it stops when its
    // back end goes.
    std::unique_ptr<Backend> client(int layout, std::chrono::seconds window);
};

}  // namespace qzn::test
