// The Structure operations of a generated record, from its binding type alone:
//
//   struct NotFound : bindings::StructureOf<NotFound> {
//     std::vector<LocalizableMessage> Messages;
//     ...
//     bindings::BindingTypePtr GetType_() const override { return NotFoundBindingType(); }
//   };
//   PELDOR_RECORD(NotFound, "std", PELDOR_FIELD(Messages, ""), ...)
#pragma once

#include "dwixruntime/bindings/binding_type.h"
#include "dwixruntime/bindings/native.h"
#include "dwixruntime/bindings/type_converter.h"

namespace peldor::dwixruntime::bindings {

template <class Self>
class StructureOf : public Structure {
 public:
  Converted<data::DataValuePtr> GetDataValue_() const override {
    return TypeConverter().ConvertToDwix(BorrowNative(static_cast<const Self&>(*this)), GetType_());
  }
};

}  // namespace peldor::dwixruntime::bindings
