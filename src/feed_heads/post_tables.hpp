#pragma once
// The post-side tables (the posts' late columns, the likes, the privacy,
// friendship and follow tables) belong to the posts' area
// (social/post_records.cpp), above this one, and the heads' tables and
// triggers are made beside them. That area registers their making here when
// the client starts (its module's state); the heads' bring-up in a runtime
// without it fails, as a missing state does.
#include "core/ctx.hpp"

namespace qzn {

struct FeedHeadsPostTables {
    // Makes the post-side tables, once per process and database.
    void (*ensure)(Ctx& ctx) = nullptr;
};

}  // namespace qzn
