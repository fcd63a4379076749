/*
 * Turns two build-time macros into strings built on first call and returned by reference.
 */
#include "support/source_paths.hpp"

namespace qzn::test {

const std::string& source_dir() {
    static const std::string dir = QZN_SOURCE_DIR;
    return dir;
}

const std::string& binary_dir() {
    static const std::string dir = QZN_BINARY_DIR;
    return dir;
}

}  // namespace qzn::test
