#pragma once
// Marks the parameters whose text a function's result points into, for
// clang's dangling checks (scripts/check-dangling): a view kept past the
// statement that made the temporary string it was taken of is then an
// error. GCC ignores the mark.
#include <concepts>
#include <string>

#if defined(__clang__)
#define QZN_LIFETIMEBOUND [[clang::lifetimebound]]
#else
#define QZN_LIFETIMEBOUND
#endif

namespace qzn {

// A temporary std::string, as a view-returning helper's overload takes it
// (an lvalue string deduces a reference and goes to the std::string_view
// overload). Clang 14 does not follow a mark on a std::string_view parameter
// back to the temporary string it was converted from; through this overload,
// whose reference parameter binds the temporary itself, it does.
template <class Text>
concept TemporaryString = std::same_as<Text, std::string>;

}  // namespace qzn
