// Bindings of the configuration service "com.tuvora.peldor.configuration": a client reads and
// changes the service's log level while it runs. The operations, in definition order:
//
//   "update" ("update_spec": ConfigurationUpdateSpec) -> void; error, invalid_argument,
//            unauthenticated, unauthorized
//   "get"    (no parameters: its input is never read) -> ConfigurationInfo; error,
//            unauthenticated, unauthorized
//
// The skeleton (api_skeleton.h) checks kinds, not values: refusing a level outside the list is
// the provider's task.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "base/errors/error.h"
#include "base/reflect/text_enum.h"
#include "base/reflect/type_of.h"
#include "dwixruntime/bindings/binding_type.h"
#include "dwixruntime/bindings/record_binding.h"
#include "dwixruntime/bindings/structure.h"
#include "dwixruntime/core/execution_context.h"
#include "dwixruntime/core/provider.h"

namespace peldor::dwixgen::peldor {

// A log level. Other texts pass through both ways.
struct ConfigurationLogLevelEnum : base::reflect::TextEnum {
  using TextEnum::TextEnum;
  static constexpr std::string_view kId = "com.tuvora.peldor.configuration.log_level";
  static constexpr std::string_view kValues[] = {"NONE", "ERROR",   "WARNING",
                                                 "INFO", "VERBOSE", "TRIVIA"};
  static bool ConfigurationLogLevelEnum_(std::string_view text) {
    return dwixruntime::bindings::IsEnumValue<ConfigurationLogLevelEnum>(text);
  }
};
PELDOR_ENUM(ConfigurationLogLevelEnum, "peldor")

// The request of "update": the level to set; null leaves the level alone.
struct ConfigurationUpdateSpec : dwixruntime::bindings::LoggedStructureOf<ConfigurationUpdateSpec> {
  std::optional<ConfigurationLogLevelEnum> LogLevel;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(ConfigurationUpdateSpec, "peldor", PELDOR_FIELD(LogLevel, ""))

// The answer of "get": the current log level.
struct ConfigurationInfo : dwixruntime::bindings::LoggedStructureOf<ConfigurationInfo> {
  ConfigurationLogLevelEnum LogLevel;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(ConfigurationInfo, "peldor", PELDOR_FIELD(LogLevel, ""))

dwixruntime::bindings::BindingTypePtr ConfigurationUpdateSpecBindingType();
dwixruntime::bindings::BindingTypePtr ConfigurationInfoBindingType();

// The configuration implementation. Errors as for every provider (provider_call.h).
class ConfigurationProvider {
 public:
  virtual ~ConfigurationProvider() = default;
  virtual base::Result<ConfigurationInfo> Get(
      const dwixruntime::core::ExecutionContextPtr& ctx) = 0;
  virtual base::Error Update(const ConfigurationUpdateSpec& updateSpec,
                             const dwixruntime::core::ExecutionContextPtr& ctx) = 0;
};

std::shared_ptr<dwixruntime::core::ApiInterface> NewConfigurationApiInterface(
    std::shared_ptr<ConfigurationProvider> impl);

}  // namespace peldor::dwixgen::peldor
