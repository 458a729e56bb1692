// The client side of the server's property collectors: reading chosen properties of a set of
// managed objects in one call and loading them into records, selecting objects by property
// values (Filter), and the calls a wait for property changes is made of (wait.h). Each call is
// one request through the collector's round-tripper with the collector's reference as "_this";
// a failure of the request is returned unchanged and nothing is retried.
//
// A Collector is only a reference and a transport, with no lock: any number of threads may call
// one at once. Destroy changes the value, so it belongs to the collector's owner.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/errors/error.h"
#include "base/reflect/value.h"
#include "base/sync/context.h"
#include "torvane/dal25/client.h"
#include "torvane/dal25/soap/client.h"
#include "torvane/dal25/types/method_records.h"
#include "torvane/property/filter.h"

namespace peldor::torvane::property {

class Collector {
 public:
  Collector() = default;
  Collector(std::shared_ptr<dal25::soap::RoundTripper> roundTripper,
            types::ManagedObjectReference reference)
      : roundTripper_(std::move(roundTripper)), reference_(std::move(reference)) {}

  const types::ManagedObjectReference& Reference() const { return reference_; }
  // What the requests are sent through.
  const std::shared_ptr<dal25::soap::RoundTripper>& RoundTripper() const { return roundTripper_; }

  // A new collector on the server, private to the caller, on the same transport.
  base::Result<Collector> Create(const base::Context& ctx) const;
  // Destroys the server's collector; on success the reference is cleared.
  base::Error Destroy(const base::Context& ctx);
  // Sends `req` with this collector as "_this"; the filter lives as long as the collector.
  base::Error CreateFilter(const base::Context& ctx, types::CreateFilter req) const;
  // One wait for changes since `version` (all watched properties for an empty one), without
  // wait options: the server answers when something changed. The answer may hold no update set.
  base::Result<std::optional<types::UpdateSet>> WaitForUpdates(const base::Context& ctx,
                                                               const std::string& version) const;
  base::Error CancelWaitForUpdates(const base::Context& ctx) const;
  // Sends `req` with this collector as "_this".
  base::Result<std::shared_ptr<types::RetrievePropertiesResponse>> RetrieveProperties(
      const base::Context& ctx, types::RetrieveProperties req) const;

  // Reads `paths` (every property when empty) of the objects into `dst`: a record or a list of
  // records of the managed-object kinds (loaded as mo::LoadObjectContent does), a list of dynamic
  // values, or a std::vector<types::ObjectContent>, which receives the contents as they came.
  // No object fails with "object references is empty" and sends nothing.
  base::Error Retrieve(const base::Context& ctx,
                       const std::vector<types::ManagedObjectReference>& objs,
                       const std::vector<std::string>& paths, base::reflect::Value dst) const;
  template <class T>
  base::Error Retrieve(const base::Context& ctx,
                       const std::vector<types::ManagedObjectReference>& objs,
                       const std::vector<std::string>& paths, T* dst) const {
    return Retrieve(ctx, objs, paths, ValueOf(dst));
  }
  template <class T>
  base::Error RetrieveOne(const base::Context& ctx, const types::ManagedObjectReference& obj,
                          const std::vector<std::string>& paths, T* dst) const {
    return Retrieve(ctx, {obj}, paths, ValueOf(dst));
  }
  // Retrieve of the objects whose properties match `filter` (all of them for an empty filter).
  // When none matches, nothing more is sent and `dst` is left as it was.
  base::Error RetrieveWithFilter(const base::Context& ctx,
                                 const std::vector<types::ManagedObjectReference>& objs,
                                 const std::vector<std::string>& paths, base::reflect::Value dst,
                                 const Filter& filter) const;
  template <class T>
  base::Error RetrieveWithFilter(const base::Context& ctx,
                                 const std::vector<types::ManagedObjectReference>& objs,
                                 const std::vector<std::string>& paths, T* dst,
                                 const Filter& filter) const {
    return RetrieveWithFilter(ctx, objs, paths, ValueOf(dst), filter);
  }

 private:
  template <class T>
  static base::reflect::Value ValueOf(T* dst) {
    return dst ? base::reflect::Value::Of(*dst) : base::reflect::Value();
  }

  std::shared_ptr<dal25::soap::RoundTripper> roundTripper_;
  types::ManagedObjectReference reference_;
};

// The collector of the client's service content, on the client itself. Sends nothing.
Collector DefaultCollector(std::shared_ptr<dal25::Client> c);

}  // namespace peldor::torvane::property
