// The property loader: turns the property collector's object contents (an object's reference,
// its properties by path with typed values, its missing properties) into managed-object records,
// so callers read fields instead of walking property lists.
//
// A kind's property table (which field each property path fills) is built once from the record's
// description and cached for the life of the process under a reader-writer lock; loading works
// on new records and touches no other shared state. One destination must not be loaded by two
// threads at once.
//
// Failures are returned, never raised: "unknown type: <kind>" for a kind the registry lacks, the
// fault error (soap::dalFaultError) of a missing property, "expected %s type to have field %s",
// "type %s doesn't implement %s" and "cannot assign %q (%s) to %q (%s)" for a value that does not
// fit its field, "more than 1 result", "need pointer" and "unexpected type" for a destination
// that breaks the contract.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/errors/error.h"
#include "base/reflect/interface.h"
#include "base/reflect/type.h"
#include "base/reflect/value.h"
#include "base/sync/context.h"
#include "torvane/dal25/types/method_records.h"
#include "torvane/dal25/types/property_collector.h"

namespace peldor::torvane::dal25::soap {
class RoundTripper;
}  // namespace peldor::torvane::dal25::soap

namespace peldor::torvane::dal25::mo {

// The property table of one kind: the record, the field path of its own reference, and the field
// path of every addressable property path (a field path holds one field position per level,
// from the outermost record inward; a base part counts as a field).
struct typeInfo {
  const base::reflect::Type* typ = nullptr;
  std::vector<std::size_t> self;
  std::map<std::string, std::vector<std::size_t>, std::less<>> props;
};

// The table of a kind, built on first use; "unknown type: <kind>" for a kind the registry lacks.
base::Result<std::shared_ptr<const typeInfo>> typeInfoForType(std::string_view kind);

// Loads every object content into `dst`: one managed-object record (none leaves it unchanged,
// several fail; a record built on dst's kind stores its part of that kind), a list of records
// (each record, or its part of the list's kind, is appended; what was appended before a failure
// stays) or a list of dynamic values (std::vector<base::reflect::Any>, each a whole record).
base::Error LoadObjectContent(const std::vector<types::ObjectContent>& content,
                              base::reflect::Value dst);
template <class T>
base::Error LoadObjectContent(const std::vector<types::ObjectContent>& content, T* dst) {
  return LoadObjectContent(content, dst ? base::reflect::Value::Of(*dst) : base::reflect::Value());
}

// One object content as a new record of its kind, held by value, or by reference when
// `asReference` is set.
base::Result<base::reflect::Any> ObjectContentToType(const types::ObjectContent& o,
                                                     bool asReference = false);

// Sends `req` through the RetrieveProperties stub on `rt` and loads the answer into `dst` as
// LoadObjectContent does; a failure of the call is returned unchanged.
base::Error RetrievePropertiesForRequest(const base::Context& ctx, soap::RoundTripper& rt,
                                         const types::RetrieveProperties& req,
                                         base::reflect::Value dst);
template <class T>
base::Error RetrievePropertiesForRequest(const base::Context& ctx, soap::RoundTripper& rt,
                                         const types::RetrieveProperties& req, T* dst) {
  return RetrievePropertiesForRequest(
      ctx, rt, req, dst ? base::reflect::Value::Of(*dst) : base::reflect::Value());
}

}  // namespace peldor::torvane::dal25::mo
