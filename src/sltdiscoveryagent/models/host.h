// A hypervisor host that a registered management server knows, and the list of them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/reflect/type_of.h"
#include "sltdiscoveryagent/models/model.h"

namespace peldor::sltdiscoveryagent::models {

struct Host {
  std::optional<std::string> Name;
  std::optional<std::int64_t> Port;

  friend bool operator==(const Host&, const Host&) = default;
};
PELDOR_RECORD(Host, "models", PELDOR_FIELD(Name, R"(json:"name")"),
              PELDOR_FIELD(Port, R"(json:"port")"))

using Hosts = std::vector<std::optional<Host>>;

}  // namespace peldor::sltdiscoveryagent::models
