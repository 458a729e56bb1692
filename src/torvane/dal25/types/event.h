// The server's events: the common part Event, one record per event type the trackers follow
// (each a kind of its own, named by its type attribute on the wire), the event arguments that
// name the objects an event concerns, and the filter of an event history collector. Events are
// held through BaseEvent, which only references to these records satisfy. Plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/reflect/interface.h"
#include "base/reflect/type_of.h"
#include "torvane/dal25/types/arrays.h"
#include "torvane/dal25/types/extern.h"
#include "torvane/dal25/types/managed_object_reference.h"
#include "torvane/dal25/xml/date_time.h"

namespace peldor::torvane::dal25::types {

// Pairs the name of an object with its reference, so a reader can show the name without looking
// the object up. The other argument records have the same shape and differ in the name of the
// reference element.
struct DatacenterEventArgument {
  std::string Name;
  ManagedObjectReference Datacenter;
};
// Neither tag has omitempty: an argument that is present writes both elements. Leaving out is
// decided one level up, where Event holds the whole argument as an optional.
PELDOR_RECORD(DatacenterEventArgument, "types", PELDOR_FIELD(Name, R"(xml:"name")"),
              PELDOR_FIELD(Datacenter, R"(xml:"datacenter")"))

struct ComputeResourceEventArgument {
  std::string Name;
  ManagedObjectReference ComputeResource;
};
PELDOR_RECORD(ComputeResourceEventArgument, "types", PELDOR_FIELD(Name, R"(xml:"name")"),
              PELDOR_FIELD(ComputeResource, R"(xml:"computeResource")"))

struct HostEventArgument {
  std::string Name;
  // This record also serves as the source host of a migration and as the host that joins or leaves
  // a switch, so a change to it reaches those events too.
  ManagedObjectReference Host;
};
PELDOR_RECORD(HostEventArgument, "types", PELDOR_FIELD(Name, R"(xml:"name")"),
              PELDOR_FIELD(Host, R"(xml:"host")"))

struct VmEventArgument {
  std::string Name;
  ManagedObjectReference Vm;
};
PELDOR_RECORD(VmEventArgument, "types", PELDOR_FIELD(Name, R"(xml:"name")"),
              PELDOR_FIELD(Vm, R"(xml:"vm")"))

struct DatastoreEventArgument {
  std::string Name;
  ManagedObjectReference Datastore;
};
// The inner element is datastore, while Event names the argument itself ds. Both names are fixed
// by the wire format and must not be made equal.
PELDOR_RECORD(DatastoreEventArgument, "types", PELDOR_FIELD(Name, R"(xml:"name")"),
              PELDOR_FIELD(Datastore, R"(xml:"datastore")"))

struct NetworkEventArgument {
  std::string Name;
  ManagedObjectReference Network;
};
// As with datastores, the names differ by level: net outside, network inside.
PELDOR_RECORD(NetworkEventArgument, "types", PELDOR_FIELD(Name, R"(xml:"name")"),
              PELDOR_FIELD(Network, R"(xml:"network")"))

struct DvsEventArgument {
  std::string Name;
  ManagedObjectReference Dvs;
};
// Here both levels share one name, so the reference sits in a dvs element inside the dvs element
// of the event.
PELDOR_RECORD(DvsEventArgument, "types", PELDOR_FIELD(Name, R"(xml:"name")"),
              PELDOR_FIELD(Dvs, R"(xml:"dvs")"))

struct Event {
  // Key and ChainId have no omitempty, so a zero is written as a value.
  std::int32_t Key = 0;
  std::int32_t ChainId = 0;
  xml::DateTime CreatedTime;
  std::string UserName;
  // The seven arguments from here to Dvs are independent of one another. An unset one means that
  // the event did not name such an object, so test it before reading the name or the reference.
  std::optional<DatacenterEventArgument> Datacenter;
  std::optional<ComputeResourceEventArgument> ComputeResource;
  std::optional<HostEventArgument> Host;
  std::optional<VmEventArgument> Vm;
  std::optional<DatastoreEventArgument> Ds;
  std::optional<NetworkEventArgument> Net;
  std::optional<DvsEventArgument> Dvs;
  // An absent element and an empty message both read as an empty string, and an empty string is
  // left out on writing. The same holds for ChangeTag.
  std::string FullFormattedMessage;
  std::string ChangeTag;
};
// The order of the fields here is the order of the elements on the wire, so keep it when adding
// one. Records derived from Event put these elements ahead of their own.
PELDOR_RECORD(Event, "types", PELDOR_FIELD(Key, R"(xml:"key")"),
              PELDOR_FIELD(ChainId, R"(xml:"chainId")"),
              PELDOR_FIELD(CreatedTime, R"(xml:"createdTime")"),
              PELDOR_FIELD(UserName, R"(xml:"userName")"),
              PELDOR_FIELD(Datacenter, R"(xml:"datacenter,omitempty")"),
              PELDOR_FIELD(ComputeResource, R"(xml:"computeResource,omitempty")"),
              PELDOR_FIELD(Host, R"(xml:"host,omitempty")"),
              PELDOR_FIELD(Vm, R"(xml:"vm,omitempty")"), PELDOR_FIELD(Ds, R"(xml:"ds,omitempty")"),
              PELDOR_FIELD(Net, R"(xml:"net,omitempty")"),
              PELDOR_FIELD(Dvs, R"(xml:"dvs,omitempty")"),
              PELDOR_FIELD(FullFormattedMessage, R"(xml:"fullFormattedMessage,omitempty")"),
              PELDOR_FIELD(ChangeTag, R"(xml:"changeTag,omitempty")"))

// Any event record, held by reference.
struct BaseEvent : base::reflect::Interface {};
// Not a C++ base class of Event but a separate holder with a type and a pointer to the value. A
// cast from one to the other does not apply; look at the held type or ask for the Event part.
PELDOR_INTERFACE(BaseEvent, "types")

// The event records that add nothing to the common part, as one list (the registry walks it).
#define PELDOR_DAL25_PLAIN_EVENTS(X) \
  X(HostConnectedEvent)              \
  X(ExitMaintenanceModeEvent)        \
  X(ExitedStandbyModeEvent)          \
  X(QuorvExitedStandbyModeEvent)     \
  X(HostDisconnectedEvent)           \
  X(HostConnectionLostEvent)         \
  X(HostReconnectionFailedEvent)     \
  X(HostCnxFailedNoConnectionEvent)  \
  X(HostCnxFailedEvent)              \
  X(HostShutdownEvent)               \
  X(EnteredMaintenanceModeEvent)     \
  X(EnteredStandbyModeEvent)         \
  X(QuorvEnteredStandbyModeEvent)    \
  X(ExitStandbyModeFailedEvent)      \
  X(QuorvExitStandbyModeFailedEvent) \
  X(HostRemovedEvent)                \
  X(HostIpChangedEvent)              \
  X(VmRemovedEvent)

#define PELDOR_DAL25_PLAIN_EVENT(Name) \
  struct Name : Event {};              \
  PELDOR_RECORD(Name, "types", PELDOR_BASE(Event, ""))
PELDOR_DAL25_PLAIN_EVENTS(PELDOR_DAL25_PLAIN_EVENT)
#undef PELDOR_DAL25_PLAIN_EVENT

struct VmMigratedEvent : Event {
  // Required, unlike the two fields below: the element is written even when the name and the
  // reference are empty. It comes in addition to the optional Host of the common part.
  HostEventArgument SourceHost;
  // May be missing, as may the datastore, so a tracker cannot rely on either to find where the
  // machine came from.
  std::optional<DatacenterEventArgument> SourceDatacenter;
  std::optional<DatastoreEventArgument> SourceDatastore;
};
// The base is listed first, so a migration starts with the common event fields and ends with its
// sources.
PELDOR_RECORD(VmMigratedEvent, "types", PELDOR_BASE(Event, ""),
              PELDOR_FIELD(SourceHost, R"(xml:"sourceHost")"),
              PELDOR_FIELD(SourceDatacenter, R"(xml:"sourceDatacenter,omitempty")"),
              PELDOR_FIELD(SourceDatastore, R"(xml:"sourceDatastore,omitempty")"))

struct QuorvVmMigratedEvent : VmMigratedEvent {};
// Adds no fields, but it derives from VmMigratedEvent and not from Event directly, so it cannot
// join the list of plain events. Code that handles the migration part also covers this kind, while
// a comparison of exact types does not.
PELDOR_RECORD(QuorvVmMigratedEvent, "types", PELDOR_BASE(VmMigratedEvent, ""))

struct DvsHostJoinedEvent : Event {
  // A field of its own beside the inherited Host, which is optional and may be unset in the same
  // event.
  HostEventArgument HostJoined;
};
PELDOR_RECORD(DvsHostJoinedEvent, "types", PELDOR_BASE(Event, ""),
              PELDOR_FIELD(HostJoined, R"(xml:"hostJoined")"))

struct DvsHostLeftEvent : Event {
  // Mirrors the joined event under a different element name, so the two cannot be decoded into one
  // another.
  HostEventArgument HostLeft;
};
PELDOR_RECORD(DvsHostLeftEvent, "types", PELDOR_BASE(Event, ""),
              PELDOR_FIELD(HostLeft, R"(xml:"hostLeft")"))

struct EventFilterSpecByTime {
  // Either end may be unset, and its element is then left out. With BeginTime alone, for example,
  // the filter sends a start and no end.
  std::optional<xml::DateTime> BeginTime;
  std::optional<xml::DateTime> EndTime;
};
PELDOR_RECORD(EventFilterSpecByTime, "types",
              PELDOR_FIELD(BeginTime, R"(xml:"beginTime,omitempty")"),
              PELDOR_FIELD(EndTime, R"(xml:"endTime,omitempty")"))

struct EventFilterSpecByEntity {
  // Has no omitempty, so a filter by entity should be created with a reference already at hand;
  // without an entity to filter by, leave the whole optional in EventFilterSpec unset.
  ManagedObjectReference Entity;
  // A plain string with no check on this side, and it is sent even when empty. The caller has to
  // supply a word that the server knows.
  std::string Recursion;
};
PELDOR_RECORD(EventFilterSpecByEntity, "types", PELDOR_FIELD(Entity, R"(xml:"entity")"),
              PELDOR_FIELD(Recursion, R"(xml:"recursion")"))

struct EventFilterSpec {
  // An unset part sends no element. A filter with both parts unset and no type ids is therefore an
  // empty element.
  std::optional<EventFilterSpecByEntity> Entity;
  std::optional<EventFilterSpecByTime> Time;
  // Holds names and not C++ types, so a misspelled name still compiles. Each entry becomes an
  // eventTypeId element of its own, and an empty list writes none.
  std::vector<std::string> EventTypeId;
};
PELDOR_RECORD(EventFilterSpec, "types", PELDOR_FIELD(Entity, R"(xml:"entity,omitempty")"),
              PELDOR_FIELD(Time, R"(xml:"time,omitempty")"),
              PELDOR_FIELD(EventTypeId, R"(xml:"eventTypeId,omitempty")"))

PELDOR_DAL25_ARRAY_OF(Event, types::BaseEvent, R"(xml:"Event,omitempty,typeattr")")

}  // namespace peldor::torvane::dal25::types

// The records declared here, for the registry (their descriptors are built there).
#define PELDOR_DAL25_EVENT_RECORDS(X)                                 \
  X(::peldor::torvane::dal25::types::DatacenterEventArgument)         \
  X(::peldor::torvane::dal25::types::ComputeResourceEventArgument)    \
  X(::peldor::torvane::dal25::types::HostEventArgument)               \
  X(::peldor::torvane::dal25::types::VmEventArgument)                 \
  X(::peldor::torvane::dal25::types::DatastoreEventArgument)          \
  X(::peldor::torvane::dal25::types::NetworkEventArgument)            \
  X(::peldor::torvane::dal25::types::DvsEventArgument)                \
  X(::peldor::torvane::dal25::types::Event)                           \
  X(::peldor::torvane::dal25::types::VmMigratedEvent)                 \
  X(::peldor::torvane::dal25::types::QuorvVmMigratedEvent)            \
  X(::peldor::torvane::dal25::types::DvsHostJoinedEvent)              \
  X(::peldor::torvane::dal25::types::DvsHostLeftEvent)                \
  X(::peldor::torvane::dal25::types::EventFilterSpecByTime)           \
  X(::peldor::torvane::dal25::types::EventFilterSpecByEntity)         \
  X(::peldor::torvane::dal25::types::EventFilterSpec)                 \
  X(::peldor::torvane::dal25::types::ArrayOfEvent)                    \
  X(::peldor::torvane::dal25::types::HostConnectedEvent)              \
  X(::peldor::torvane::dal25::types::ExitMaintenanceModeEvent)        \
  X(::peldor::torvane::dal25::types::ExitedStandbyModeEvent)          \
  X(::peldor::torvane::dal25::types::QuorvExitedStandbyModeEvent)     \
  X(::peldor::torvane::dal25::types::HostDisconnectedEvent)           \
  X(::peldor::torvane::dal25::types::HostConnectionLostEvent)         \
  X(::peldor::torvane::dal25::types::HostReconnectionFailedEvent)     \
  X(::peldor::torvane::dal25::types::HostCnxFailedNoConnectionEvent)  \
  X(::peldor::torvane::dal25::types::HostCnxFailedEvent)              \
  X(::peldor::torvane::dal25::types::HostShutdownEvent)               \
  X(::peldor::torvane::dal25::types::EnteredMaintenanceModeEvent)     \
  X(::peldor::torvane::dal25::types::EnteredStandbyModeEvent)         \
  X(::peldor::torvane::dal25::types::QuorvEnteredStandbyModeEvent)    \
  X(::peldor::torvane::dal25::types::ExitStandbyModeFailedEvent)      \
  X(::peldor::torvane::dal25::types::QuorvExitStandbyModeFailedEvent) \
  X(::peldor::torvane::dal25::types::HostRemovedEvent)                \
  X(::peldor::torvane::dal25::types::HostIpChangedEvent)              \
  X(::peldor::torvane::dal25::types::VmRemovedEvent)
// The list names the plain events a second time, in full, because it must hold qualified names. A
// new plain event therefore goes into both lists: the first defines the record, this one declares
// its descriptor extern. BaseEvent is absent since it is an interface and not a record.
PELDOR_DAL25_EVENT_RECORDS(PELDOR_DAL25_EXTERN)
