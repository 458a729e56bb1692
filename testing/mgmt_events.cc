/*
 * Keeps one growing event history and serves it through collectors, each with its own filter and
 * read position. Clients see events in two ways: by paging with ReadNextEvents and
 * ReadPreviousEvents, or by watching the "latestPage" property, which UpdateLatestPage writes to
 * the inventory. Add refreshes that property for the collectors it finds, and creating a collector
 * fills it for the first time. mu_ guards the history and the collectors; UpdateLatestPage locks
 * it itself, so it must be called without the lock held.
 */
#include "testing/mgmt_events.h"

#include <libxml/parser.h>

#include <algorithm>
#include <memory>

#include "testing/mgmt_replies.h"
#include "testing/mgmt_xml.h"

namespace peldor::testing {
namespace {

// The largest number of events "latestPage" holds; the read methods go by the request's maxCount
// instead.
constexpr std::size_t kPageSize = 10;

// The event type ids and the begin time of a CreateCollectorForEvents request's filter.
MgmtEvents::Filter ReadFilter(std::string_view body) {
  MgmtEvents::Filter f;
  std::unique_ptr<xmlDoc, void (*)(xmlDoc*)> doc(
      xmlReadMemory(body.data(), static_cast<int>(body.size()), "request.xml", nullptr,
                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
      xmlFreeDoc);
  // A body that cannot be parsed gives an empty filter, and a filter without type ids selects
  // every event.
  if (!doc) return f;
  xmlNode* filter =
      mgmt_xml::Child(mgmt_xml::Child(mgmt_xml::Child(xmlDocGetRootElement(doc.get()), "Body"),
                                      "CreateCollectorForEvents"),
                      "filter");
  for (xmlNode* id : mgmt_xml::Children(filter, "eventTypeId")) {
    f.type_ids.push_back(mgmt_xml::Content(id));
  }
  f.begin_time = mgmt_xml::Content(mgmt_xml::Child(mgmt_xml::Child(filter, "time"), "beginTime"));
  return f;
}

}  // namespace

void MgmtEvents::Add(std::string type, std::string fields_xml, int count) {
  std::vector<std::pair<std::string, Collector>> collectors;
  {
    std::lock_guard lock(mu_);
    for (int i = 0; i < count; ++i) {
      // Events are only appended, so the size gives unique, rising keys: with three events stored,
      // adding two yields keys 4 and 5.
      std::string key = std::to_string(history_.size() + 1);
      std::string common = "<key>" + key + "</key><chainId>" + key +
                           "</chainId><createdTime>2024-05-01T12:00:00Z</createdTime>"
                           "<userName>user</userName>";
      history_.push_back({type, common + fields_xml});
    }
    // Copied so that the pages can be refreshed after the lock is released.
    collectors.assign(collectors_.begin(), collectors_.end());
  }
  for (const auto& [id, c] : collectors) UpdateLatestPage(id, c);
}

// The caller must hold mu_ for as long as it uses the result, since the pointers lead into
// history_. Events come oldest first, and only their type is compared; the begin time plays no
// part here.
std::vector<const MgmtEvents::Event*> MgmtEvents::Selected(const Collector& c) const {
  std::vector<const Event*> out;
  for (const Event& e : history_) {
    if (c.type_ids.empty() ||
        std::find(c.type_ids.begin(), c.type_ids.end(), e.type) != c.type_ids.end()) {
      out.push_back(&e);
    }
  }
  return out;
}

void MgmtEvents::UpdateLatestPage(const std::string& id, const Collector& c) {
  std::string page;
  {
    std::lock_guard lock(mu_);
    std::vector<const Event*> events = Selected(c);
    // Skips all but the newest events: of 13 selected, it starts at index 3 and shows 3 to 12. The
    // test keeps the unsigned subtraction from wrapping when there are fewer.
    std::size_t first = events.size() > kPageSize ? events.size() - kPageSize : 0;
    for (std::size_t i = first; i < events.size(); ++i) {
      page += "<Event xsi:type=\"" + events[i]->type + "\">" + events[i]->xml + "</Event>";
    }
  }
  inventory_.Set({"EventHistoryCollector", id}, "latestPage", MgmtValue::Raw("ArrayOfEvent", page));
}

std::string MgmtEvents::BeginTime(const std::string& collector) const {
  std::lock_guard lock(mu_);
  auto it = collectors_.find(collector);
  // An unknown collector gives the same empty text as one whose filter names no begin time.
  return it == collectors_.end() ? "" : it->second.begin_time;
}

std::optional<SoapReply> MgmtEvents::Serve(const SoapRequest& req) {
  const std::string& method = req.operation;
  if (method == "CreateCollectorForEvents") {
    Collector c;
    // Assigns just the Filter part of the collector, so its read position keeps its initial value.
    static_cast<Filter&>(c) = ReadFilter(req.body);
    std::string id;
    {
      std::lock_guard lock(mu_);
      id = "session[events]" + std::to_string(next_++);
      collectors_[id] = c;
    }
    // Runs before the reply, so the property already exists when the client learns the id.
    UpdateLatestPage(id, c);
    return MgmtOk(
        "<CreateCollectorForEventsResponse xmlns=\"urn:dal25\"><returnval "
        "type=\"EventHistoryCollector\">" +
        id + "</returnval></CreateCollectorForEventsResponse>");
  }
  if (method != "ReadNextEvents" && method != "ReadPreviousEvents" &&
      method != "DestroyCollector") {
    return std::nullopt;
  }
  std::string id = MgmtArgument(req.body, "_this");
  std::lock_guard lock(mu_);
  auto it = collectors_.find(id);
  if (it == collectors_.end()) {
    return MgmtFault("The object has already been deleted or has not been completely created",
                     "ManagedObjectNotFound");
  }
  if (method == "DestroyCollector") {
    collectors_.erase(it);
    inventory_.Remove({"EventHistoryCollector", id});
    return MgmtEmpty(method);
  }
  Collector& c = it->second;
  std::vector<const Event*> events = Selected(c);
  // The leading "0" turns a missing maxCount into 0, where std::stoul would throw on an empty
  // text; "25" becomes "025", still 25 in decimal.
  std::size_t count = std::stoul("0" + MgmtArgument(req.body, "maxCount"));
  std::size_t from = c.position;
  std::size_t to = c.position;
  if (method == "ReadNextEvents") {
    // The position lies between events. From 5, reading 3 forward returns indexes 5 to 7 and
    // leaves it at 8, or at the end if fewer remain.
    to = std::min(events.size(), c.position + count);
    c.position = to;
  } else {
    // Reading 3 back from 8 returns 5 to 7 again, still oldest first, and leaves the position at
    // 5. Near the start it stops at 0 instead of wrapping.
    from = c.position > count ? c.position - count : 0;
    c.position = from;
  }
  std::string out = "<" + method + "Response xmlns=\"urn:dal25\">";
  for (std::size_t i = from; i < to; ++i) {
    out += "<returnval xsi:type=\"" + events[i]->type + "\">" + events[i]->xml + "</returnval>";
  }
  return MgmtOk(out + "</" + method + "Response>");
}

}  // namespace peldor::testing
