#pragma once
// Where the checkout and its build folder are, for tests and benchmarks that
// read files of the checkout or start the built client. Only one source file
// is compiled with the two folders: every other compilation stays the same
// from one checkout to another, so checkouts share the compiler cache.
#include <string>

namespace qzn::test {

const std::string& source_dir();
const std::string& binary_dir();

}  // namespace qzn::test
