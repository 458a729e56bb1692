/*
 * Describes the configuration records and operations to the runtime. Each record description ties
 * a wire field name to a C++ member and a value type, and GetType_ leads from an instance to that
 * description. The skeleton then joins each operation's parameters, output and declared errors to
 * one provider method.
 */
#include "dwixgen/peldor/configuration.h"

#include "dwixgen/peldor/api_skeleton.h"
#include "dwixlib/dwix/std/errors/errors.h"

namespace peldor::dwixgen::peldor {

using dwixruntime::bindings::BindingTypePtr;
using dwixruntime::bindings::NewRecordType;
using namespace dwixruntime::bindings::make;

BindingTypePtr ConfigurationUpdateSpec::GetType_() const {
  return ConfigurationUpdateSpecBindingType();
}
BindingTypePtr ConfigurationInfo::GetType_() const { return ConfigurationInfoBindingType(); }

BindingTypePtr ConfigurationUpdateSpecBindingType() {
  // Optional mirrors the std::optional member: an update without log_level is accepted and reaches
  // the provider as null. ConfigurationInfo below has the same field as required.
  return NewRecordType<ConfigurationUpdateSpec>(
      "com.tuvora.peldor.configuration.update_spec",
      {{"log_level", "LogLevel", Optional(Enum<ConfigurationLogLevelEnum>())}});
}

BindingTypePtr ConfigurationInfoBindingType() {
  return NewRecordType<ConfigurationInfo>(
      "com.tuvora.peldor.configuration.info",
      {{"log_level", "LogLevel", Enum<ConfigurationLogLevelEnum>()}});
}

std::shared_ptr<dwixruntime::core::ApiInterface> NewConfigurationApiInterface(
    std::shared_ptr<ConfigurationProvider> impl) {
  using namespace dwixlib::dwix::std_::errors;
  // The error lists differ: invalid_argument is declared for "update" alone, so a provider that
  // returns it from Get has it replaced by an internal server error.
  return NewApiSkeleton(
      {.id = "com.tuvora.peldor.configuration",
       .skeletonName = "ConfigurationApiInterface",
       .operations = {
           {.name = "update",
            .parameters = {{"update_spec", "UpdateSpec", Ref(ConfigurationUpdateSpecBindingType)}},
            .output = Void(),
            .errors = {kError, kInvalidArgument, kUnauthenticated, kUnauthorized},
            .call = Calls<&ConfigurationProvider::Update>(impl)},
           {.name = "get",
            .parameters = {},
            .output = Ref(ConfigurationInfoBindingType),
            .errors = {kError, kUnauthenticated, kUnauthorized},
            .call = Calls<&ConfigurationProvider::Get>(impl)},
       }});
}

}  // namespace peldor::dwixgen::peldor
