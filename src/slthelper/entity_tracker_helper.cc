/*
 * Turns server events about hosts, virtual machines and switches into tracker events. A helper
 * looks up the event's record type name in its kind's map, which gives the change it means, and
 * passes both to that kind's conversion. The conversion reads the objects named in the event's
 * arguments and fails on the first one missing, so no tracker event is made with an empty id. The
 * three factories at the end each tie a resource type, a map and a conversion together; a name
 * added to a map must also be one its conversion can handle.
 */
#include "slthelper/entity_tracker_helper.h"

#include "base/json/encode.h"
#include "base/reflect/value.h"
#include "plogger/field.h"
#include "slthelper/logger.h"
#include "torvane/dal25/types/held.h"

namespace peldor::slthelper {
namespace {

namespace types = torvane::dal25::types;
using pcommon::TrackerEventType;

const trackerConfig kTrackerConfig{100, 1000};

// The object an event argument names; an error when the argument is absent or names none.
base::Result<pcommon::RsrcId> idOf(const pcommon::RsrcType& type, const types::BaseEvent& event,
                                   const types::ManagedObjectReference* ref,
                                   std::string_view argument) {
  // An absent argument and a reference with an empty value are treated alike. A HostConnectedEvent
  // without a host gives "HostConnectedEvent has no Host argument".
  if (ref == nullptr || ref->Value.empty()) {
    return {
        {},
        base::Error::New(eventTypeName(event) + " has no " + std::string(argument) + " argument")};
  }
  return {{type, ref->Value, "moid"}, {}};
}

// This and the next two return a pointer into the event, or null when the optional argument is
// absent. The pointer is good only as long as the event is, and idOf turns null into an error.
const types::ManagedObjectReference* hostOf(const types::Event& e) {
  return e.Host ? &e.Host->Host : nullptr;
}
const types::ManagedObjectReference* vmOf(const types::Event& e) {
  return e.Vm ? &e.Vm->Vm : nullptr;
}
const types::ManagedObjectReference* dvsOf(const types::Event& e) {
  return e.Dvs ? &e.Dvs->Dvs : nullptr;
}

// An event without the common part yields a shared empty record in place of null. Callers can then
// read its arguments without a check, and the lookup ends in the ordinary "has no ... argument"
// error. The record is static because a reference to it is returned.
const types::Event& common(const types::BaseEvent& event) {
  static const types::Event none;
  const types::Event* e = types::PartOf<types::Event>(event);
  return e != nullptr ? *e : none;
}

// The event as JSON, for the log.
std::string jsonOf(const types::BaseEvent& event) {
  // Logging must not fail, so both an empty holder and an event that cannot be encoded become the
  // text "null". The holder is tested before its type and value are used.
  if (event.IsNil()) return "null";
  auto [text, err] = base::json::Marshal(base::reflect::Value(event.type(), event.value()));
  return err ? "null" : text;
}

// The switch event's object and the host its member argument names.
base::Result<pcommon::TrackerEvent> dvsMember(const types::BaseEvent& event, TrackerEventType type,
                                              const types::ManagedObjectReference& member,
                                              std::string_view argument) {
  // The switch is resolved before the host, so an event lacking both is reported as missing Dvs.
  // The member is a reference and never null; for it, only an empty value counts as missing.
  auto [dvs, dvs_err] = idOf(pcommon::RsrcTypeDVS, event, dvsOf(common(event)), "Dvs");
  if (dvs_err) return {{}, dvs_err};
  auto [host, host_err] = idOf(pcommon::RsrcTypeHost, event, &member, argument);
  if (host_err) return {{}, host_err};
  return {pcommon::NewTrackerEvent(type, std::move(dvs), true, std::move(host), std::nullopt), {}};
}

}  // namespace

// Lookup is by exact name, so related record types, such as the Quorv variants, need entries of
// their own. A failed exit from standby counts as temporarily unavailable, like entering it, and
// only removal makes a host unavailable for good. The map is built on first use and lasts until
// the program ends, which the helpers rely on because they keep a reference to it.
const trackerEventsMap& hostEventsMap() {
  static const trackerEventsMap map = {
      {"HostConnectedEvent", pcommon::TEventAvailable},
      {"ExitMaintenanceModeEvent", pcommon::TEventAvailable},
      {"ExitedStandbyModeEvent", pcommon::TEventAvailable},
      {"QuorvExitedStandbyModeEvent", pcommon::TEventAvailable},
      {"HostDisconnectedEvent", pcommon::TEventTempUnavailable},
      {"HostConnectionLostEvent", pcommon::TEventTempUnavailable},
      {"HostReconnectionFailedEvent", pcommon::TEventTempUnavailable},
      {"HostCnxFailedNoConnectionEvent", pcommon::TEventTempUnavailable},
      {"HostCnxFailedEvent", pcommon::TEventTempUnavailable},
      {"HostShutdownEvent", pcommon::TEventTempUnavailable},
      {"EnteredMaintenanceModeEvent", pcommon::TEventTempUnavailable},
      {"EnteredStandbyModeEvent", pcommon::TEventTempUnavailable},
      {"QuorvEnteredStandbyModeEvent", pcommon::TEventTempUnavailable},
      {"ExitStandbyModeFailedEvent", pcommon::TEventTempUnavailable},
      {"QuorvExitStandbyModeFailedEvent", pcommon::TEventTempUnavailable},
      {"HostRemovedEvent", pcommon::TEventUnavailable},
      {"HostIpChangedEvent", pcommon::TEventAttributeUpdate},
  };
  return map;
}

const trackerEventsMap& vmEventsMap() {
  static const trackerEventsMap map = {
      {"VmRemovedEvent", pcommon::TEventUnavailable},
      {"VmMigratedEvent", pcommon::TEventAttributeUpdate},
      {"QuorvVmMigratedEvent", pcommon::TEventAttributeUpdate},
  };
  return map;
}

const trackerEventsMap& dvsEventsMap() {
  static const trackerEventsMap map = {
      {"DvsHostJoinedEvent", pcommon::TEventAvailable},
      {"DvsHostLeftEvent", pcommon::TEventUnavailable},
  };
  return map;
}

std::string eventTypeName(const types::BaseEvent& event) {
  // The holder's type may be a pointer to the record, and a pointer type is not the name the maps
  // use. The loop follows pointers down to the record itself.
  const base::reflect::Type* t = event.type();
  while (t != nullptr && t->kind == base::reflect::Kind::kPtr) t = t->elem;
  return t == nullptr ? "" : t->name;
}

base::Result<pcommon::TrackerEvent> entityTrackerHelper::convertToTrackerEvent(
    const types::BaseEvent& event) const {
  std::string name = eventTypeName(event);
  auto it = eventsMap_.find(name);
  // An empty holder has the name "", which is in none of the maps, so it is refused here and never
  // reaches a conversion.
  if (it == eventsMap_.end()) return {{}, base::Error::New("Invalid SLT event received: " + name)};
  return constructTrackerEvent_(event, it->second);
}

std::vector<std::string> entityTrackerHelper::getEventsList() const {
  std::vector<std::string> names;
  names.reserve(eventsMap_.size());
  // The names come out in the map's sorted order; for virtual machines that is
  // QuorvVmMigratedEvent, VmMigratedEvent, VmRemovedEvent.
  for (const auto& [name, type] : eventsMap_) names.push_back(name);
  return names;
}

base::Result<pcommon::TrackerEvent> constructHostTrackerEvent(const types::BaseEvent& event,
                                                              TrackerEventType type) {
  auto [host, err] = idOf(pcommon::RsrcTypeHost, event, hostOf(common(event)), "Host");
  if (err) return {{}, err};
  return {pcommon::NewTrackerEvent(type, std::move(host), true, std::nullopt, std::nullopt), {}};
}

base::Result<pcommon::TrackerEvent> constructVmTrackerEvent(const types::BaseEvent& event,
                                                            TrackerEventType type) {
  // A move concerns two hosts and is converted separately. What remains is removal, where the Host
  // argument gives the one host the machine belonged to.
  if (type == pcommon::TEventAttributeUpdate) return handleAttributeUpdateTrackerEvent(event, type);
  const types::Event& e = common(event);
  auto [vm, vm_err] = idOf(pcommon::RsrcTypeVM, event, vmOf(e), "Vm");
  if (vm_err) return {{}, vm_err};
  auto [host, host_err] = idOf(pcommon::RsrcTypeHost, event, hostOf(e), "Host");
  if (host_err) return {{}, host_err};
  return {pcommon::NewTrackerEvent(type, std::move(vm), false, std::move(host), std::nullopt), {}};
}

base::Result<pcommon::TrackerEvent> handleAttributeUpdateTrackerEvent(const types::BaseEvent& event,
                                                                      TrackerEventType type) {
  // Asks for the VmMigratedEvent part and does not compare names, because the map sends two record
  // types here. Any event without that part is refused.
  const types::VmMigratedEvent* moved = types::PartOf<types::VmMigratedEvent>(event);
  if (moved == nullptr) {
    return {{}, base::Error::New(eventTypeName(event) + " is not a virtual machine's move")};
  }
  auto [vm, vm_err] = idOf(pcommon::RsrcTypeVM, event, vmOf(*moved), "Vm");
  if (vm_err) return {{}, vm_err};
  // The source is an argument of the move itself, while the destination is the common Host
  // argument. The source is passed on first and the destination second; swapped, the machine would
  // seem to move back.
  auto [source, source_err] =
      idOf(pcommon::RsrcTypeHost, event, &moved->SourceHost.Host, "SourceHost");
  if (source_err) return {{}, source_err};
  auto [destination, destination_err] = idOf(pcommon::RsrcTypeHost, event, hostOf(*moved), "Host");
  if (destination_err) return {{}, destination_err};
  return {pcommon::NewTrackerEvent(type, std::move(vm), false, std::move(source),
                                   std::move(destination)),
          {}};
}

base::Result<pcommon::TrackerEvent> constructDvsTrackerEvent(const types::BaseEvent& event,
                                                             TrackerEventType type) {
  // The record type, not the given change, decides which member argument is read. The change from
  // the map is passed through unchanged, so joining gives available and leaving gives unavailable.
  if (const auto* joined = types::PartOf<types::DvsHostJoinedEvent>(event)) {
    return dvsMember(event, type, joined->HostJoined.Host, "HostJoined");
  }
  if (const auto* left = types::PartOf<types::DvsHostLeftEvent>(event)) {
    return dvsMember(event, type, left->HostLeft.Host, "HostLeft");
  }
  // The returned error does not name the event, so the whole event goes to the log as JSON.
  Loggers().Logger().Error("Unsupported TrackerEvent received: ",
                           plogger::Any("tEvent", jsonOf(event)));
  return {{}, base::Error::New("Unsupported TrackerEvent received")};
}

std::shared_ptr<trackerHelper> newHostTrackerHelper() {
  return std::make_shared<entityTrackerHelper>(pcommon::RsrcTypeHost, kTrackerConfig,
                                               hostEventsMap(), constructHostTrackerEvent);
}

std::shared_ptr<trackerHelper> newVmTrackerHelper() {
  return std::make_shared<entityTrackerHelper>(pcommon::RsrcTypeVM, kTrackerConfig, vmEventsMap(),
                                               constructVmTrackerEvent);
}

std::shared_ptr<trackerHelper> newDvsTrackerHelper() {
  return std::make_shared<entityTrackerHelper>(pcommon::RsrcTypeDVS, kTrackerConfig, dvsEventsMap(),
                                               constructDvsTrackerEvent);
}

}  // namespace peldor::slthelper
