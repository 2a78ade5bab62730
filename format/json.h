#pragma once
// One JSON type for everything that crosses the bridge: member order is part of the contract.
#include <nlohmann/json.hpp>

namespace tibbly {
using Json = nlohmann::ordered_json;
}
