/*
 * Reads properties and looks up hosts over the connection's SOAP client. The list read builds a
 * filter and the prepared read takes one from its caller; both send it through one helper and load
 * the returned contents into the caller's destination. The single-host and ancestry reads use the
 * library's own helpers instead. The two searches differ only in request type and stub, and share
 * the rest.
 */
#include "slthelper/mo_reads.h"

#include "plogger/field.h"
#include "slthelper/logger.h"
#include "torvane/dal25/methods/methods.h"
#include "torvane/dal25/mo/ancestors.h"
#include "torvane/dal25/mo/loader.h"
#include "torvane/property/collector.h"

namespace peldor::slthelper {
namespace {

namespace types = torvane::dal25::types;
namespace methods = torvane::dal25::methods;
namespace mo = torvane::dal25::mo;

// The contents `req` answers, from the service content's property collector.
base::Result<std::vector<types::ObjectContent>> retrieve(const base::Context& ctx, dalClient& c,
                                                         types::RetrieveProperties req) {
  auto [res, err] = torvane::property::DefaultCollector(c.Client->Client_)
                        .RetrieveProperties(ctx, std::move(req));
  if (err) return {{}, err};
  // A missing response without an error counts as an empty list, so callers go on to load zero
  // contents.
  if (!res) return {{}, {}};
  return {std::move(res->Returnval), {}};
}

// The search index's answer to `req` (a FindByIp or FindByDnsName request) among hosts only,
// without a datacenter: the found host's id, or "".
template <class Req, class Stub>
base::Result<std::string> searchHost(const base::Context& ctx, dalClient& c, Req req, Stub stub) {
  torvane::dal25::Client& dal = *c.Client->Client_;
  // The three assignments here overwrite whatever the caller set, so the callers fill in only the
  // address or the name. An absent search index becomes an empty reference.
  req.This = dal.ServiceContent.SearchIndex.value_or(types::ManagedObjectReference{});
  req.Datacenter = std::nullopt;
  req.VmSearch = false;
  auto [res, err] = stub(ctx, dal, req);
  if (err) return {"", err};
  // No match is a success with an empty id, so callers must test the string as well as the error.
  if (!res || !res->Returnval) return {"", {}};
  return {res->Returnval->Value, {}};
}

}  // namespace

base::Error getMoByFilterSpec(const base::Context& ctx, dalClient& c, types::RetrieveProperties req,
                              base::reflect::Value dst) {
  auto [contents, err] = retrieve(ctx, c, std::move(req));
  if (err) {
    Loggers().Logger().Error("Could not retrieve properties", plogger::Err(err));
    return err;
  }
  // Loading starts only after a successful retrieval, so `dst` is untouched when the request
  // itself fails.
  if (base::Error load_err = mo::LoadObjectContent(contents, dst)) {
    Loggers().Logger().Error("Could not load properties response", plogger::Err(load_err));
    return load_err;
  }
  return {};
}

base::Error getManagedObjectsProperties(const base::Context& ctx, dalClient& c,
                                        const std::vector<types::ManagedObjectReference>& refs,
                                        const std::optional<std::vector<std::string>>& paths,
                                        base::reflect::Value dst) {
  // Must come before front(), which is undefined on an empty vector.
  if (refs.empty()) return base::Error::New("Object references is empty");
  const std::string& kind = refs.front().Type;
  // The single PropertySpec below names one type, so a mixed list cannot be expressed. With
  // HostSystem, HostSystem, VirtualMachine the loop stops at the third and names VirtualMachine,
  // then HostSystem.
  for (const types::ManagedObjectReference& ref : refs) {
    if (ref.Type != kind) {
      return base::Error::New("Multiple object types: " + ref.Type + ", " + kind +
                              "... are unsupported for inventory calls");
    }
  }
  types::PropertySpec props;
  props.Type = kind;
  // No list and an empty list differ: without a list All is set, while an empty one names no path
  // and leaves All alone.
  if (paths) {
    props.PathSet = *paths;
  } else {
    props.All = true;
  }
  types::PropertyFilterSpec filter;
  filter.PropSet.push_back(std::move(props));
  filter.ObjectSet.reserve(refs.size());
  // One entry per reference, duplicates included. The false keeps the object itself in the answer,
  // and the empty selection adds no traversal to other objects.
  for (const types::ManagedObjectReference& ref : refs)
    filter.ObjectSet.push_back({ref, false, {}});
  filter.ReportMissingObjectsInResults = true;
  types::RetrieveProperties req;
  req.SpecSet.push_back(std::move(filter));

  auto [contents, err] = retrieve(ctx, c, std::move(req));
  if (err) return err;
  return mo::LoadObjectContent(contents, dst);
}

base::Result<mo::HostSystem> getHostProperties(const base::Context& ctx, dalClient& c,
                                               std::string_view hostId,
                                               const std::vector<std::string>& paths) {
  mo::HostSystem out;
  // Loads into a local, so a failure returns a blank host and not a partly filled one.
  if (base::Error err = torvane::property::DefaultCollector(c.Client->Client_)
                            .RetrieveOne(ctx, {"HostSystem", std::string(hostId)}, paths, &out)) {
    return {{}, err};
  }
  return {std::move(out), {}};
}

base::Result<std::string> getHostDatacenterID(const base::Context& ctx, dalClient& c,
                                              const mo::HostSystem& host) {
  torvane::dal25::Client& dal = *c.Client->Client_;
  auto [chain, err] =
      mo::Ancestors(ctx, dal, dal.ServiceContent.PropertyCollector, host.Reference());
  if (err) return {"", err};
  // Tests each entity's parent reference, not the entity itself: one whose Parent is
  // {"Datacenter", "datacenter-2"} yields "datacenter-2". Entities without a parent are passed
  // over.
  for (const mo::ManagedEntity& entity : chain) {
    if (entity.Parent && entity.Parent->Type == "Datacenter") return {entity.Parent->Value, {}};
  }
  return {"", {}};
}

base::Result<std::string> searchHostByIP(const base::Context& ctx, dalClient& c,
                                         std::string_view ip) {
  types::FindByIp req;
  req.Ip = std::string(ip);
  // Forwarding keeps the client and the request as references, so the stub works on searchHost's
  // own objects and not on copies.
  return searchHost(ctx, c, std::move(req), [](auto&&... args) {
    return methods::FindByIp(std::forward<decltype(args)>(args)...);
  });
}

base::Result<std::string> searchHostByDNS(const base::Context& ctx, dalClient& c,
                                          std::string_view dnsName) {
  types::FindByDnsName req;
  req.DnsName = std::string(dnsName);
  // The name goes to the server exactly as given, with no trimming or change of case here.
  return searchHost(ctx, c, std::move(req), [](auto&&... args) {
    return methods::FindByDnsName(std::forward<decltype(args)>(args)...);
  });
}

}  // namespace peldor::slthelper
