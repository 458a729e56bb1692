/*
 * Describes the package's records and identifiers to the bindings, so that the converter can turn
 * a record into its wire structure and back; each record's GetType_ hands out the type built here.
 */
#include "dwixgen/peldor/package_types.h"

namespace peldor::dwixgen::peldor {

using dwixruntime::bindings::BindingTypePtr;
using dwixruntime::bindings::NewRecordType;
using namespace dwixruntime::bindings::make;

BindingTypePtr CidMid::GetType_() const { return CidMidBindingType(); }
BindingTypePtr UserInfo::GetType_() const { return UserInfoBindingType(); }

BindingTypePtr CidMidBindingType() {
  // Each row pairs a wire name with the C++ member that holds it, such as "mid" with Mid.
  return NewRecordType<CidMid>("com.tuvora.peldor.cid_mid",
                               {{"cid", "Cid", Id()}, {"mid", "Mid", Optional(Id())}});
}

BindingTypePtr RsrcTypeIdBindingType() { return Id("com.tuvora.peldor.model.RsrcType"); }
BindingTypePtr MetricIdBindingType() { return Id("com.tuvora.peldor.model.Metric"); }

BindingTypePtr UserInfoBindingType() {
  using dwixlib::dwix::std_::LocalizableMessageBindingType;
  return NewRecordType<UserInfo>(
      "com.tuvora.peldor.user_info",
      {{"label", "Label", Ref(LocalizableMessageBindingType)},
       {"description", "Description", Ref(LocalizableMessageBindingType)}});
}

}  // namespace peldor::dwixgen::peldor
