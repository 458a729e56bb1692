/*
 * Looks up inventory objects on the server by IP address or DNS name and wraps what comes back.
 * Both lookups take the same path: a request is built from the index's own reference and the
 * optional datacenter, the remote call is made, and Found turns the returned reference into a
 * wrapper. A failed call returns before Found is reached.
 */
#include "torvane/object/search_index.h"

#include "torvane/dal25/methods/methods.h"
#include "torvane/dal25/types/method_records.h"

namespace peldor::torvane::object {
namespace {

// The wrapper of what a search found, or none.
base::Result<std::optional<Reference>> Found(
    const std::shared_ptr<dal25::Client>& c,
    const std::optional<types::ManagedObjectReference>& e) {
  if (!e) return {std::nullopt, {}};
  auto [ref, err] = NewReference(c, *e);
  if (err) return {std::nullopt, err};
  return {std::move(ref), {}};
}

std::optional<types::ManagedObjectReference> DatacenterOf(const Datacenter* datacenter) {
  if (datacenter == nullptr) return std::nullopt;
  return datacenter->Reference();
}

}  // namespace

SearchIndex NewSearchIndex(std::shared_ptr<dal25::Client> c) {
  // Read before `c` is moved away in the return below. A client whose service content names no
  // search index gets an empty reference, and no error is raised here.
  types::ManagedObjectReference ref =
      c->ServiceContent.SearchIndex.value_or(types::ManagedObjectReference{});
  return SearchIndex(std::move(c), std::move(ref));
}

base::Result<std::optional<Reference>> SearchIndex::FindByIp(const base::Context& ctx,
                                                             const Datacenter* datacenter,
                                                             const std::string& ip,
                                                             bool vmSearch) const {
  types::FindByIp req{r, DatacenterOf(datacenter), ip, vmSearch};
  auto [res, err] = dal25::methods::FindByIp(ctx, *c, req);
  if (err) return {std::nullopt, err};
  // A call that succeeded without a response record counts as no match instead of being
  // dereferenced.
  return Found(c, res ? res->Returnval : std::nullopt);
}

base::Result<std::optional<Reference>> SearchIndex::FindByDnsName(const base::Context& ctx,
                                                                  const Datacenter* datacenter,
                                                                  const std::string& dnsName,
                                                                  bool vmSearch) const {
  types::FindByDnsName req{r, DatacenterOf(datacenter), dnsName, vmSearch};
  auto [res, err] = dal25::methods::FindByDnsName(ctx, *c, req);
  if (err) return {std::nullopt, err};
  return Found(c, res ? res->Returnval : std::nullopt);
}

}  // namespace peldor::torvane::object
