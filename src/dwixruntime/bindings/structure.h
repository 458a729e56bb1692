// The Structure operations of a generated record, from its binding type alone:
//
//   struct NotFound : bindings::StructureOf<NotFound> {
//     std::vector<LocalizableMessage> Messages;
//     ...
//     bindings::BindingTypePtr GetType_() const override { return NotFoundBindingType(); }
//   };
//   PELDOR_RECORD(NotFound, "std", PELDOR_FIELD(Messages, ""), ...)
#pragma once

#include "base/reflect/type_of.h"
#include "dwixruntime/bindings/binding_type.h"
#include "dwixruntime/bindings/errors_to_error.h"
#include "dwixruntime/bindings/native.h"
#include "dwixruntime/bindings/type_converter.h"
#include "dwixruntime/log/logger.h"

namespace peldor::dwixruntime::bindings {

template <class Self>
class StructureOf : public Structure {
 public:
  Converted<data::DataValuePtr> GetDataValue_() const override {
    return TypeConverter().ConvertToDwix(NativeSelf(), GetType_());
  }
  NativeValue NativeSelf() const override { return BorrowNative(static_cast<const Self&>(*this)); }
};

// StructureOf for the records the dwix library and the generated bindings hand out: a failed
// conversion is also written to the framework log at error level, once, as
// "Error in ConvertToDwix for <record>._GetDataValue method - <errors>", and still returned.
template <class Self>
class LoggedStructureOf : public Structure {
 public:
  Converted<data::DataValuePtr> GetDataValue_() const override {
    Converted<data::DataValuePtr> converted =
        TypeConverter().ConvertToDwix(NativeSelf(), GetType_());
    if (!converted.errors.empty()) {
      log::Errorf("Error in ConvertToDwix for %s._GetDataValue method - %s",
                  base::reflect::TypeOf<Self>()->name, DWIXerrorsToError(converted.errors));
    }
    return converted;
  }
  NativeValue NativeSelf() const override { return BorrowNative(static_cast<const Self&>(*this)); }
};

}  // namespace peldor::dwixruntime::bindings
