#pragma once
// A shooter match from its start to its prize: the host's start builds the
// match in this process and stores its first snapshot; the host's input and
// purchases change it at once, the other members' go through their input
// rows; the host's state polls take those rows over, advance the match and
// store its snapshot, which the members read; the winners are paid 5 gems
// once.
#include "games/tac2d_store.hpp"
