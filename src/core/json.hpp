#pragma once
#include <nlohmann/json.hpp>

namespace qzn {
using json = nlohmann::json;
}
