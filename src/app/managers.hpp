#pragma once
// The stream managers' process slots: each runs at most one encoder at a
// time. They live with the encoder core of the streaming area; the shell's
// synchronous handlers stop them.
#include "streaming/encoder.hpp"
