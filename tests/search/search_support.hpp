#pragma once
// What the search's tests share: a database the search never indexed, and
// a client of a given layout on it.
#include <memory>

#include "core/db.hpp"
#include "groups_support.hpp"

namespace qzn::test {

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
