// Handles: std::shared_ptr<C> for a class hierarchy C that codecs never look into (the dwix data
// values, which have a form of their own). Declare one beside the class, in its namespace:
//
//   class DataValue { ... };
//   PELDOR_HANDLE(DataValue, "data")
//
// C may be abstract. std::shared_ptr<C> is then described as a named interface ("data.DataValue")
// that is nil when empty and holds nothing a codec can enter: the JSON codec writes null for it
// and refuses to read anything but null into it. Code that knows the class reads and writes the
// pointer itself.
#pragma once

// The declaration a PELDOR_HANDLE makes for TypeOf.
namespace peldor::base::reflect {
struct HandleDecl {
  const char* pkg;
  const char* name;
};
}  // namespace peldor::base::reflect

#define PELDOR_HANDLE(Class, Pkg)                                                            \
  [[maybe_unused]] inline ::peldor::base::reflect::HandleDecl PeldorDescribe(const Class*) { \
    return {Pkg, #Class};                                                                    \
  }
