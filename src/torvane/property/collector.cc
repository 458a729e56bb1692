/*
 * Builds the property collector's requests and unpacks their replies. The methods put the
 * collector's own reference into the request and send it through the shared round-tripper.
 * Retrieve turns objects and paths into one filter specification and loads the reply into the
 * caller's destination; RetrieveWithFilter runs it twice, first to select objects and then to read
 * them.
 */
#include "torvane/property/collector.h"

#include "torvane/dal25/methods/methods.h"
#include "torvane/dal25/mo/loader.h"

namespace peldor::torvane::property {

namespace methods = dal25::methods;

Collector DefaultCollector(std::shared_ptr<dal25::Client> c) {
  // Copied out first, because the next line moves `c` away.
  types::ManagedObjectReference ref = c->ServiceContent.PropertyCollector;
  return Collector(std::move(c), std::move(ref));
}

base::Result<Collector> Collector::Create(const base::Context& ctx) const {
  auto [res, err] = methods::CreatePropertyCollector(ctx, *roundTripper_, {reference_});
  if (err) return {{}, err};
  // A reply without a response becomes an error here, since there would be no reference to build
  // the new collector from.
  if (res == nullptr) {
    return {{}, base::Error::New("CreatePropertyCollector: the reply holds no response")};
  }
  return {Collector(roundTripper_, res->Returnval), {}};
}

base::Error Collector::Destroy(const base::Context& ctx) {
  if (base::Error err = methods::DestroyPropertyCollector(ctx, *roundTripper_, {reference_}).err) {
    return err;
  }
  // Cleared only after success, so a failed Destroy leaves the reference usable for another
  // attempt.
  reference_ = {};
  return {};
}

base::Error Collector::CreateFilter(const base::Context& ctx, types::CreateFilter req) const {
  req.This = reference_;
  return methods::CreateFilter(ctx, *roundTripper_, req).err;
}

base::Result<std::optional<types::UpdateSet>> Collector::WaitForUpdates(
    const base::Context& ctx, const std::string& version) const {
  types::WaitForUpdatesEx req;
  req.This = reference_;
  req.Version = version;
  auto [res, err] = methods::WaitForUpdatesEx(ctx, *roundTripper_, req);
  if (err) return {std::nullopt, err};
  // No response is not a failure here: the caller gets an empty optional and must test it before
  // using the update set.
  if (res == nullptr) return {std::nullopt, {}};
  return {std::move(res->Returnval), {}};
}

base::Error Collector::CancelWaitForUpdates(const base::Context& ctx) const {
  return methods::CancelWaitForUpdates(ctx, *roundTripper_, {reference_}).err;
}

base::Result<std::shared_ptr<types::RetrievePropertiesResponse>> Collector::RetrieveProperties(
    const base::Context& ctx, types::RetrieveProperties req) const {
  req.This = reference_;
  return methods::RetrieveProperties(ctx, *roundTripper_, req);
}

base::Error Collector::Retrieve(const base::Context& ctx,
                                const std::vector<types::ManagedObjectReference>& objs,
                                const std::vector<std::string>& paths,
                                base::reflect::Value dst) const {
  if (objs.empty()) return base::Error::New("object references is empty");

  // Property specifications go by type and object specifications by object: host-1, vm-1, host-2
  // give two of the first, HostSystem and VirtualMachine, and three of the second. The same
  // `paths` apply to each type.
  types::PropertyFilterSpec spec;
  for (const types::ManagedObjectReference& obj : objs) {
    bool seen = false;
    for (const types::PropertySpec& p : spec.PropSet) seen = seen || p.Type == obj.Type;
    if (!seen) {
      types::PropertySpec p;
      p.Type = obj.Type;
      if (paths.empty()) {
        p.All = true;
      } else {
        p.PathSet = paths;
      }
      spec.PropSet.push_back(std::move(p));
    }
    // The false is the skip flag: the object itself is to be reported.
    spec.ObjectSet.push_back({obj, false, {}});
  }

  types::RetrieveProperties req;
  req.SpecSet.push_back(std::move(spec));
  auto [res, err] = RetrieveProperties(ctx, std::move(req));
  if (err) return err;
  std::vector<types::ObjectContent> contents;
  if (res != nullptr) contents = std::move(res->Returnval);

  // A destination of raw contents is recognised first and takes them over unconverted; any other
  // goes to the loader.
  if (auto* raw = dst.As<std::vector<types::ObjectContent>>()) {
    *raw = std::move(contents);
    return {};
  }
  return dal25::mo::LoadObjectContent(contents, dst);
}

base::Error Collector::RetrieveWithFilter(const base::Context& ctx,
                                          const std::vector<types::ManagedObjectReference>& objs,
                                          const std::vector<std::string>& paths,
                                          base::reflect::Value dst, const Filter& filter) const {
  if (filter.empty()) return Retrieve(ctx, objs, paths, dst);
  std::vector<types::ObjectContent> contents;
  // This first read asks for just the properties the filter names; `paths` are read afterwards,
  // for the matching objects alone.
  if (base::Error err = Retrieve(ctx, objs, filter.Keys(), &contents)) return err;
  std::vector<types::ManagedObjectReference> matched = filter.MatchObjectContent(contents);
  // Must return here, as Retrieve would reject an empty object list with an error.
  if (matched.empty()) return {};
  return Retrieve(ctx, matched, paths, dst);
}

}  // namespace peldor::torvane::property
