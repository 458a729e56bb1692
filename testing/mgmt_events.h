// The event manager of the stand-in management server (mgmt_server.h): a scripted history of
// typed events, event history collectors made by CreateCollectorForEvents (keeping the filter's
// event type ids, which select the events they read, and its begin time), their read positions
// for ReadNextEvents and ReadPreviousEvents, their "latestPage" property (the last ten events,
// kept in the inventory so that reads and waits see it change), and DestroyCollector.
//
// Safe to use from any thread.
#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "testing/mgmt_inventory.h"
#include "testing/soap_endpoint.h"

namespace peldor::testing {

class MgmtEvents {
 public:
  explicit MgmtEvents(MgmtInventory& inventory) : inventory_(inventory) {}

  // Appends `count` events of the record type `type`, then changes the collectors' latest pages
  // once: the stand-in writes each one's key, chain id, time and user, then `fields_xml` (the
  // elements of its other members, in the record's order).
  void Add(std::string type, std::string fields_xml, int count = 1);
  // The answer to an event manager's or collector's method; none for another method.
  std::optional<SoapReply> Serve(const SoapRequest& req);
  // The begin time the collector's filter named, or empty.
  std::string BeginTime(const std::string& collector) const;

  // What a collector keeps of its filter.
  struct Filter {
    std::vector<std::string> type_ids;
    std::string begin_time;
  };

 private:
  struct Event {
    std::string type;
    std::string xml;  // the members' elements
  };
  struct Collector : Filter {
    std::size_t position = 0;
  };
  std::vector<const Event*> Selected(const Collector& c) const;
  void UpdateLatestPage(const std::string& id, const Collector& c);

  MgmtInventory& inventory_;
  mutable std::mutex mu_;
  std::vector<Event> history_;
  std::map<std::string, Collector, std::less<>> collectors_;
  int next_ = 1;
};

}  // namespace peldor::testing
