/*
 * Describes the cache records to the bindings runtime and joins a CacheProvider to the skeleton
 * that serves it. Each record has a function that builds its type, and the record's GetType_
 * returns the result, so a value can be converted from either side with the same description. A
 * "get" request is read as a CacheQuerySpec by these descriptions, passed to the provider, and its
 * CacheSyncResult is written back by them. A row's wire name, member name and binding must
 * therefore change together with the struct in the header.
 */
#include "dwixgen/peldor/cache.h"

#include "dwixgen/peldor/api_skeleton.h"
#include "dwixlib/dwix/std/errors/errors.h"

namespace peldor::dwixgen::peldor {

using dwixruntime::bindings::BindingTypePtr;
using dwixruntime::bindings::NewRecordType;
using namespace dwixruntime::bindings::make;

BindingTypePtr CacheQuerySpec::GetType_() const { return CacheQuerySpecBindingType(); }
BindingTypePtr CacheSyncResult::GetType_() const { return CacheSyncResultBindingType(); }
BindingTypePtr CacheAcqSpec::GetType_() const { return CacheAcqSpecBindingType(); }
BindingTypePtr CacheCounterSpec::GetType_() const { return CacheCounterSpecBindingType(); }

// Both epochs are required and a request without one is refused before the provider is called;
// only the page may be left out.
BindingTypePtr CacheQuerySpecBindingType() {
  return NewRecordType<CacheQuerySpec>("com.tuvora.peldor.cache.query_spec",
                                       {{"start_epoch", "StartEpoch", Integer()},
                                        {"end_epoch", "EndEpoch", Integer()},
                                        {"page", "Page", Optional(String())}});
}

BindingTypePtr CacheSyncResultBindingType() {
  // Ref is given the function itself, not the type it returns. Created and updated specifications
  // travel whole, deleted ones as bare identifiers.
  return NewRecordType<CacheSyncResult>(
      "com.tuvora.peldor.cache.sync_result",
      {{"created_acq_specs", "CreatedAcqSpecs", List<CacheAcqSpec>(Ref(CacheAcqSpecBindingType))},
       {"updated_acq_specs", "UpdatedAcqSpecs", List<CacheAcqSpec>(Ref(CacheAcqSpecBindingType))},
       {"deleted_acq_specs", "DeletedAcqSpecs", List<std::string>(Id())},
       {"next", "Next", Optional(String())}});
}

BindingTypePtr CacheAcqSpecBindingType() {
  // Optional rows match the std::optional members. For the endpoints this keeps an unset list
  // apart from an empty one.
  return NewRecordType<CacheAcqSpec>(
      "com.tuvora.peldor.cache.acq_spec",
      {{"id", "Id", Id()},
       {"counters", "Counters", Ref(CacheCounterSpecBindingType)},
       {"resources", "Resources", List<RsrcId>(Ref(RsrcIdBindingType))},
       {"endpoints", "Endpoints", Optional(List<std::string>(Id()))},
       {"interval", "Interval", Optional(Integer())},
       {"expiration", "Expiration", Optional(Integer())},
       {"status", "Status", Enum<CacheStatusEnum>()},
       {"status_reason", "StatusReason", Optional(String())},
       {"memo_", "Memo_", Optional(String())}});
}

BindingTypePtr CacheCounterSpecBindingType() {
  return NewRecordType<CacheCounterSpec>("com.tuvora.peldor.cache.counter_spec",
                                         {{"cid_mid", "CidMid", Optional(Ref(CidMidBindingType))},
                                          {"set_id", "SetId", Optional(Id())}});
}

std::shared_ptr<dwixruntime::core::ApiInterface> NewCacheApiInterface(
    std::shared_ptr<CacheProvider> impl) {
  using namespace dwixlib::dwix::std_::errors;
  // The errors listed are the ones a caller may see from the provider. Another one, such as
  // not_found, is replaced by an internal server error, so a provider that starts to return a new
  // kind needs it added here.
  return NewApiSkeleton({.id = "com.tuvora.peldor.cache",
                         .skeletonName = "CacheApiInterface",
                         .operations = {
                             {.name = "get",
                              .parameters = {{"spec", "Spec", Ref(CacheQuerySpecBindingType)}},
                              .output = Ref(CacheSyncResultBindingType),
                              .errors = {kError, kInvalidArgument, kUnauthenticated, kUnauthorized},
                              .call = Calls<&CacheProvider::Get>(impl)},
                         }});
}

}  // namespace peldor::dwixgen::peldor
