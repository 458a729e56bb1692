// A deterministic estate of simulated QBX hosts (qbx_host.h): everything in it follows from the
// numbers of hosts, counters and virtual machines and a seed, so a test, a benchmark or the
// management stand-in can rebuild any part of it, and any value a host answers.
//
//   hosts        "host-<i>", i from 1 to N, each at a loopback address and port
//   VMs          "vm-<i>-<j>", j from 1 to V on each host, with the instance uuid
//                QbxInstanceUuid(seed, i, j) (qbx_values.h)
//   counters     the same catalogue on every host: first the host counters, named after the
//                service's default host counter set ("disk.throughput.usage.HOST", ...) in its
//                order and then "estate.counter<k>.HOST", k counting the host counters from 1;
//                then the VM counters, named the same way after the default virtual-machine set
//                ("disk.throughput.usage.VM", ...) and "estate.counter<k>.VM". Each has one
//                edition, 1; its metric is its id without the level suffix; a host counter has
//                an empty schema (the host provider adds "@self"), a VM counter the one level
//                {"vm", "VM", parent "@self", "EQUAL"}. Counters are numbered for
//                QbxSampleValue from 1 in catalogue order, the VM counters after the host ones.
//   values       QbxSampleValue(seed, i, counter number, resource, second): resource 0 is the
//                host itself, j its VM j.
//   tokens       any non-empty token, or (with lifecycle tickets) only "lifecycle-ticket-<id>",
//                the host ticket the management stand-in hands out (mgmt_tickets.h).
//
// The estate file (Write, Read) is JSON:
//   {"seed":S,"host_counters":H,"vm_counters":C,"vms":V,"tokens":"any"|"lifecycle-tickets",
//    "ca_file":PATH,"hosts":[{"id":"host-1","address":"127.0.0.1","port":40001,
//    "vms":[{"id":"vm-1-1","instance_uuid":UUID},...]},...]}
// Reading checks that the hosts and VMs are the ones the numbers make.
//
// A plain value; not safe to change from several threads at once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/clock/clock.h"
#include "base/errors/error.h"
#include "testing/qbx_host.h"

namespace peldor::testing {

struct QbxEstateSize {
  int hosts = 1;
  int host_counters = 5;
  int vm_counters = 5;
  int vms = 4;  // per host
  std::uint64_t seed = 1;
};

struct QbxEstateHost {
  std::string id;
  std::string address = "127.0.0.1";
  int port = 0;  // 0 until served
  std::vector<QbxVm> vms;
};

// How an estate's hosts listen.
struct QbxListening {
  // False: every host on 127.0.0.1, each on a port of its own (from `base_port` up, or picked
  // by the system when it is 0). True: host i on the address 127.0.0.1 + i (127.0.0.2, ...,
  // 127.0.0.255, 127.0.1.0, ...), all on one port (`base_port`, or the one the system picks for
  // the first host).
  bool by_address = false;
  int base_port = 0;
};

class QbxEstate {
 public:
  explicit QbxEstate(QbxEstateSize size);

  static base::Result<QbxEstate> Read(const std::string& path);
  // Writes the file whole under a temporary name, then renames it into place.
  base::Error Write(const std::string& path) const;

  const QbxEstateSize& size() const { return size_; }
  const std::vector<QbxEstateHost>& hosts() const { return hosts_; }
  // The catalogue every host serves.
  const std::shared_ptr<const QbxCatalogue>& catalogue() const { return catalogue_; }

  // The authority whose leaves the hosts serve (a PEM file), written to the file for clients.
  std::string ca_file;
  bool lifecycle_tickets = false;
  // Slow hosts, which answer every execution of a query after `slow_delay`: host i is slow when
  // `slow_every` is above 0 and divides i (every host for 1, every tenth for 10). Not written to
  // the file: the fleet's builder sets it.
  int slow_every = 0;
  base::Duration slow_delay{};
  bool IsSlow(std::size_t index) const {
    return slow_every > 0 && index % static_cast<std::size_t>(slow_every) == 0;
  }

  // What QbxHosts needs to serve host `index` (from 0) where the estate places it.
  QbxHostSpec HostSpec(std::size_t index) const;
  // Serves every host on `hosts` and notes where each listens. Fails on the first host that
  // cannot listen (the hosts served until then keep serving).
  base::Error ServeOn(QbxHosts& hosts, const QbxListening& listening = {});

  // The default set names the counters are named after, in order.
  static const std::vector<std::string>& HostCounterSet();
  static const std::vector<std::string>& VmCounterSet();

 private:
  QbxEstateSize size_;
  std::vector<QbxEstateHost> hosts_;
  std::shared_ptr<const QbxCatalogue> catalogue_;
};

}  // namespace peldor::testing
