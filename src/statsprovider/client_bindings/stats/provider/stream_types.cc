/*
 * Describes the stream records to the binding layer. Each binding function names the dwix
 * structure and lists its fields as wire name, member name and type, and the record's GetType_
 * leads to that function. The member names must be those declared in stream_types.h, and Optional
 * belongs to the members that are std::optional there; a change to a record has to be made in both
 * places.
 */
#include "statsprovider/client_bindings/stats/provider/stream_types.h"

#include "dwixruntime/bindings/record_binding.h"

namespace peldor::statsprovider::client_bindings::stats::provider {

using dwixruntime::bindings::BindingTypePtr;
using dwixruntime::bindings::NewRecordType;
using namespace dwixruntime::bindings::make;

BindingTypePtr StreamCreateSpec::GetType_() const { return StreamCreateSpecBindingType(); }
BindingTypePtr StreamInfo::GetType_() const { return StreamInfoBindingType(); }
BindingTypePtr StreamUpdateSpec::GetType_() const { return StreamUpdateSpecBindingType(); }
BindingTypePtr StreamAttachSpec::GetType_() const { return StreamAttachSpecBindingType(); }

// Only the interval is required; a create without time-out or buffer size is valid.
BindingTypePtr StreamCreateSpecBindingType() {
  return NewRecordType<StreamCreateSpec>("com.tuvora.stats.provider.stream.create_spec",
                                         {{"interval", "Interval", Integer()},
                                          {"timeout", "Timeout", Optional(Integer())},
                                          {"buffer", "Buffer", Optional(Integer())}});
}

// The fields are those of the create spec, but none is optional: an answer has to carry all three.
BindingTypePtr StreamInfoBindingType() {
  return NewRecordType<StreamInfo>("com.tuvora.stats.provider.stream.info",
                                   {{"interval", "Interval", Integer()},
                                    {"timeout", "Timeout", Integer()},
                                    {"buffer", "Buffer", Integer()}});
}

// With all fields optional, a change to the buffer size alone can leave interval and timeout
// unset.
BindingTypePtr StreamUpdateSpecBindingType() {
  return NewRecordType<StreamUpdateSpec>("com.tuvora.stats.provider.stream.update_spec",
                                         {{"interval", "Interval", Optional(Integer())},
                                          {"timeout", "Timeout", Optional(Integer())},
                                          {"buffer", "Buffer", Optional(Integer())}});
}

// Here wire and member names differ by more than a capital: ClientId goes out as client_id,
// FromTimestamp as from_timestamp.
BindingTypePtr StreamAttachSpecBindingType() {
  return NewRecordType<StreamAttachSpec>(
      "com.tuvora.stats.provider.stream.attach_spec",
      {{"client_id", "ClientId", String()},
       {"from_timestamp", "FromTimestamp", Optional(DateTime())}});
}

}  // namespace peldor::statsprovider::client_bindings::stats::provider
