/*
 * Derives a fleet of simulated hosts from a few numbers and carries it through a JSON file. The
 * constructor makes one shared counter catalogue and the ids and instance uuids of hosts and VMs;
 * addresses and ports keep their defaults until ServeOn places each host or Read takes them from a
 * file. Write therefore belongs after ServeOn if clients are to find the ports. Read rebuilds the
 * estate from the file's numbers and refuses a file whose listed hosts or VMs disagree with them.
 */
#include "testing/qbx_estate.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/json/parse.h"
#include "base/json/write.h"
#include "cntrsetmgr/default_sets.h"
#include "testing/qbx_values.h"

namespace peldor::testing {
namespace {

using base::Error;
using base::json::Value;

constexpr std::string_view kAnyToken = "any";
constexpr std::string_view kLifecycleTickets = "lifecycle-tickets";

// A unit the stores accept that suits the counter's name.
std::string UnitOf(std::string_view id) {
  if (id.find("Pct") != std::string_view::npos) return "PERCENT";
  if (id.find("throughput") != std::string_view::npos) return "BYTESPERSECOND";
  if (id.find("corecount") != std::string_view::npos) return "NUMBER";
  if (id.starts_with("cpu.")) return "HERTZ";
  if (id.starts_with("mem.")) return "BYTE";
  if (id.starts_with("power.")) return "WATT";
  return "NUMBER";
}

// `count` counters of one level, named after `set` and then "estate.counter<k>.<suffix>".
void AddCounters(std::vector<QbxCounter>& out, int count, const std::vector<std::string>& set,
                 QbxLevel level, std::string_view suffix) {
  for (int k = 1; k <= count; ++k) {
    // A numbered counter keeps its own k rather than starting again at 1: after 23 names from the
    // set comes "estate.counter24".
    std::string id = static_cast<std::size_t>(k) <= set.size()
                         ? set[k - 1]
                         : "estate.counter" + std::to_string(k) + "." + std::string(suffix);
    QbxCounter counter;
    // Cuts the suffix and its dot: "disk.throughput.usage.HOST" has 26 characters, and 26 - 4 - 1
    // leaves the 21 of "disk.throughput.usage". A name from `set` must therefore end in the
    // suffix. Metric and unit are read before `id` is moved from.
    counter.metric = id.substr(0, id.size() - suffix.size() - 1);
    counter.unit = UnitOf(id);
    counter.id = std::move(id);
    counter.level = level;
    // Numbers run on across calls that share `out`: after 5 host counters the first VM counter
    // gets 6.
    counter.value_number = static_cast<std::int64_t>(out.size()) + 1;
    out.push_back(std::move(counter));
  }
}

// The address 127.0.0.1 + i.
std::string LoopbackAddress(std::size_t i) {
  // The addition carries into the next byte: i = 255 makes 0x7f000100, which is 127.0.1.0.
  const std::uint32_t n = 0x7f000001u + static_cast<std::uint32_t>(i);
  return std::to_string(n >> 24) + "." + std::to_string((n >> 16) & 0xff) + "." +
         std::to_string((n >> 8) & 0xff) + "." + std::to_string(n & 0xff);
}

Value Integer(std::int64_t n) { return Value::Number(std::to_string(n)); }

Error Bad(const std::string& path, const std::string& why) {
  return Error::New("estate file " + path + ": " + why);
}

// The integer member `key` of `object`, or an error.
base::Result<std::int64_t> IntegerAt(const Value& object, std::string_view key) {
  const Value* v = object.Find(key);
  if (v == nullptr || !v->IsNumber()) {
    return {0, Error::New("\"" + std::string(key) + "\" must be an integer")};
  }
  return v->Int64();
}

// The text member `key` of `object`, or an error.
base::Result<std::string> TextAt(const Value& object, std::string_view key) {
  const Value* v = object.Find(key);
  if (v == nullptr || !v->IsString()) {
    return {"", Error::New("\"" + std::string(key) + "\" must be a string")};
  }
  return {v->text(), {}};
}

std::vector<std::string> CIDsOf(const dbs::CounterSet& set) {
  std::vector<std::string> cids;
  for (const dbs::AcqSpecCidMid& counter : *set.Counters) cids.push_back(counter.CID);
  return cids;
}

}  // namespace

const std::vector<std::string>& QbxEstate::HostCounterSet() {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid.
  static const std::vector<std::string> names = CIDsOf(cntrsetmgr::hostCounterSet());
  return names;
}

const std::vector<std::string>& QbxEstate::VmCounterSet() {
  static const std::vector<std::string> names = CIDsOf(cntrsetmgr::vmCounterSet());
  return names;
}

QbxEstate::QbxEstate(QbxEstateSize size) : size_(size) {
  std::vector<QbxCounter> counters;
  AddCounters(counters, size.host_counters, HostCounterSet(), QbxLevel::kHost, "HOST");
  AddCounters(counters, size.vm_counters, VmCounterSet(), QbxLevel::kVm, "VM");
  catalogue_ = QbxCatalogue::Of(std::move(counters));
  // A negative count cast to size_t would ask for an enormous reserve; clamped, it gives an estate
  // with no hosts.
  hosts_.reserve(static_cast<std::size_t>(std::max(size.hosts, 0)));
  for (int i = 1; i <= size.hosts; ++i) {
    QbxEstateHost& host = hosts_.emplace_back();
    host.id = "host-" + std::to_string(i);
    for (int j = 1; j <= size.vms; ++j) {
      host.vms.push_back(
          {"vm-" + std::to_string(i) + "-" + std::to_string(j), QbxInstanceUuid(size.seed, i, j)});
    }
  }
}

// `index` counts from 0 while ids and numbers count from 1, so index 1 is "host-2" with number 2;
// an index past the end throws from at(). Address and port are copied as they stand, so they must
// be set before the call.
QbxHostSpec QbxEstate::HostSpec(std::size_t index) const {
  const QbxEstateHost& host = hosts_.at(index);
  QbxHostSpec spec;
  spec.id = host.id;
  spec.address = host.address;
  spec.port = host.port;
  spec.catalogue = catalogue_;
  spec.vms = host.vms;
  spec.seed = size_.seed;
  spec.number = static_cast<std::int64_t>(index) + 1;
  if (lifecycle_tickets) spec.token = "lifecycle-ticket-" + host.id;
  if (IsSlow(index)) spec.execute_delay = slow_delay;
  return spec;
}

Error QbxEstate::ServeOn(QbxHosts& hosts, const QbxListening& listening) {
  int shared_port = listening.base_port;
  for (std::size_t i = 0; i < hosts_.size(); ++i) {
    QbxEstateHost& host = hosts_[i];
    if (listening.by_address) {
      host.address = LoopbackAddress(i + 1);
      host.port = shared_port;
    } else {
      host.address = "127.0.0.1";
      // From a base of 40001, host-1 gets 40001 and host-2 gets 40002. A base of 0 must stay 0 for
      // each host, since 0 + i would ask for port 1, 2 and so on.
      host.port = listening.base_port == 0 ? 0 : listening.base_port + static_cast<int>(i);
    }
    auto [port, err] = hosts.Add(HostSpec(i));
    if (err) {
      return Error::New(host.id + " cannot listen on " + host.address + ":" +
                        std::to_string(host.port) + ": " + err.Text());
    }
    host.port = port;
    // When the base was 0, this carries the port picked for the first host to all later ones.
    if (listening.by_address) shared_port = port;
  }
  return {};
}

Error QbxEstate::Write(const std::string& path) const {
  Value hosts = Value::Array();
  for (const QbxEstateHost& host : hosts_) {
    Value vms = Value::Array();
    for (const QbxVm& vm : host.vms) {
      vms.Push(Value::Object(
          {{"id", Value::String(vm.id)}, {"instance_uuid", Value::String(vm.instance_uuid)}}));
    }
    hosts.Push(Value::Object({{"id", Value::String(host.id)},
                              {"address", Value::String(host.address)},
                              {"port", Integer(host.port)},
                              {"vms", std::move(vms)}}));
  }
  // The number of hosts has no member of its own: Read takes it from the length of "hosts". The
  // seed bypasses Integer, because an int64 cannot hold the upper half of its range.
  Value file = Value::Object(
      {{"seed", Value::Number(std::to_string(size_.seed))},
       {"host_counters", Integer(size_.host_counters)},
       {"vm_counters", Integer(size_.vm_counters)},
       {"vms", Integer(size_.vms)},
       {"tokens", Value::String(std::string(lifecycle_tickets ? kLifecycleTickets : kAnyToken))},
       {"ca_file", Value::String(ca_file)},
       {"hosts", std::move(hosts)}});
  const std::string partial = path + ".partial";
  {
    std::ofstream out(partial, std::ios::trunc);
    out << base::json::Write(file) << "\n";
    if (!out) return Bad(path, "cannot write " + partial);
  }
  // The stream's block has ended, so the file is closed before it takes its final name. The
  // error_code overload reports a failure as a value instead of throwing.
  std::error_code ec;
  std::filesystem::rename(partial, path, ec);
  if (ec) return Bad(path, "cannot rename " + partial + ": " + ec.message());
  return {};
}

base::Result<QbxEstate> QbxEstate::Read(const std::string& path) {
  auto fail = [&path](const std::string& why) {
    // A Result carries a value beside its error, and QbxEstate has no default constructor, so a
    // failure returns an estate without hosts.
    return base::Result<QbxEstate>{QbxEstate({.hosts = 0}), Bad(path, why)};
  };
  std::ifstream in(path);
  if (!in) return fail("cannot open it");
  std::stringstream text;
  text << in.rdbuf();
  auto [file, err] = base::json::Parse(text.str(), {.max_depth = 100, .max_size = 1u << 30});
  if (err) return fail(err.Text());

  QbxEstateSize size;
  const Value* seed = file.Find("seed");
  if (seed == nullptr || !seed->IsNumber() || seed->Uint64().err) {
    return fail("\"seed\" must be an unsigned integer");
  }
  size.seed = seed->Uint64().value;
  for (auto [key, field] :
       {std::pair{"host_counters", &size.host_counters},
        std::pair{"vm_counters", &size.vm_counters}, std::pair{"vms", &size.vms}}) {
    auto [n, n_err] = IntegerAt(file, key);
    if (n_err) return fail(n_err.Text());
    *field = static_cast<int>(n);
  }
  const Value* hosts = file.Find("hosts");
  if (hosts == nullptr || !hosts->IsArray()) return fail("\"hosts\" must be a list");
  size.hosts = static_cast<int>(hosts->items().size());
  // Makes the hosts and VMs the numbers call for; the loop below holds the file against them and
  // takes over only address and port.
  QbxEstate estate(size);

  auto [tokens, tokens_err] = TextAt(file, "tokens");
  auto [ca_file, ca_err] = TextAt(file, "ca_file");
  if (tokens_err || ca_err || (tokens != kAnyToken && tokens != kLifecycleTickets)) {
    return fail("\"tokens\" must be \"any\" or \"lifecycle-tickets\", and \"ca_file\" a string");
  }
  estate.lifecycle_tickets = tokens == kLifecycleTickets;
  estate.ca_file = ca_file;
  for (std::size_t i = 0; i < hosts->items().size(); ++i) {
    const Value& item = hosts->items()[i];
    QbxEstateHost& host = estate.hosts_[i];
    auto [id, id_err] = TextAt(item, "id");
    auto [address, address_err] = TextAt(item, "address");
    auto [port, port_err] = IntegerAt(item, "port");
    const Value* vms = item.Find("vms");
    if (id_err || address_err || port_err || vms == nullptr || !vms->IsArray()) {
      return fail("host " + std::to_string(i + 1) + " must have an id, an address, a port and VMs");
    }
    // The VM counts are compared before the loop below, which indexes the file's list by the
    // estate's count. Hosts must also be listed in order, as each entry is held against the host
    // at its own position.
    if (id != host.id || vms->items().size() != host.vms.size()) {
      return fail("host " + id + " is not the estate's " + host.id);
    }
    for (std::size_t j = 0; j < host.vms.size(); ++j) {
      auto [vm_id, vm_err] = TextAt(vms->items()[j], "id");
      auto [uuid, uuid_err] = TextAt(vms->items()[j], "instance_uuid");
      if (vm_err || uuid_err || vm_id != host.vms[j].id || uuid != host.vms[j].instance_uuid) {
        return fail("VM " + std::to_string(j + 1) + " of " + id + " is not the estate's " +
                    host.vms[j].id);
      }
    }
    host.address = address;
    host.port = static_cast<int>(port);
  }
  return {std::move(estate), {}};
}

}  // namespace peldor::testing
