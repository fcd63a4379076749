#pragma once
// The JSON type of the back end. Objects keep the order their members were
// inserted in, so a reply reads field by field as its record is specified.
#include <nlohmann/json.hpp>

namespace qzn {
using json = nlohmann::ordered_json;
}
