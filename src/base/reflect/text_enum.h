// Enumerations are text-holding types, as in Go (`type PowerState string`): a value the code does
// not know passes through decoding and encoding unchanged. Declare one as
//
//   struct VirtualMachinePowerState : reflect::TextEnum { using TextEnum::TextEnum; };
//   PELDOR_ENUM(VirtualMachinePowerState, "types")
//
// and its constants as `inline const VirtualMachinePowerState kPoweredOn{"poweredOn"};`.
#pragma once

#include <compare>
#include <string>
#include <string_view>
#include <utility>

namespace peldor::base::reflect {

struct TextEnum {
  TextEnum() = default;
  explicit TextEnum(std::string v) : value(std::move(v)) {}
  explicit TextEnum(const char* v) : value(v) {}

  std::string value;

  friend bool operator==(const TextEnum&, const TextEnum&) = default;
  friend auto operator<=>(const TextEnum&, const TextEnum&) = default;
};

// The declaration a PELDOR_ENUM makes for TypeOf.
struct EnumDecl {
  const char* pkg;
  const char* name;
};

}  // namespace peldor::base::reflect

#define PELDOR_ENUM(Type, Pkg)                                                            \
  [[maybe_unused]] inline ::peldor::base::reflect::EnumDecl PeldorDescribe(const Type*) { \
    return {Pkg, #Type};                                                                  \
  }
