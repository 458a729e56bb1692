// The request and response records of the API methods that only the managed-object wrappers call
// (and of Refresh, which they place in a request body of their own). A request record holds This
// (the element "_this", the object the method is invoked on) and then the method's arguments in
// the API's order, under their API element names; a response record holds Returnval (the element
// "returnval") when the method returns something, and nothing otherwise. A method ending in
// "_Task" answers with the reference of the server's task.
//
// Presence on the wire: std::optional members and members tagged ",omitempty" are left out when
// absent or empty (empty lists, texts, 0 and false); the others are always written, so a yes/no
// argument that must reach the server also when false is a plain bool or a set std::optional.
// Polymorphic members (the Base... holders, AnyType) are written with their kind attribute.
// Requests are aggregates whose every member has a default: types::Rename_Task{ref, "new name"}
// fills This and then the arguments in order, and leaves the rest empty. Plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/reflect/type_of.h"
#include "torvane/dal25/types/any_type.h"
#include "torvane/dal25/types/datastore_browser.h"
#include "torvane/dal25/types/extern.h"
#include "torvane/dal25/types/fault.h"
#include "torvane/dal25/types/host_network.h"
#include "torvane/dal25/types/host_services.h"
#include "torvane/dal25/types/host_storage.h"
#include "torvane/dal25/types/inventory_specs.h"
#include "torvane/dal25/types/lease.h"
#include "torvane/dal25/types/managed_object_reference.h"
#include "torvane/dal25/types/option_value.h"
#include "torvane/dal25/types/task_info.h"
#include "torvane/dal25/types/vm_config.h"
#include "torvane/dal25/types/vm_data.h"
#include "torvane/dal25/xml/date_time.h"

namespace peldor::torvane::dal25::types {

// A request that names only its target object.
#define PELDOR_DAL25_THIS_ONLY_REQUEST(M) \
  struct M {                              \
    types::ManagedObjectReference This;   \
  };                                      \
  PELDOR_RECORD(M, "types", PELDOR_FIELD(This, R"(xml:"_this")"))
// The response of a method that starts a server task: the task's reference.
#define PELDOR_DAL25_TASK_RESPONSE(M)        \
  struct M##Response {                       \
    types::ManagedObjectReference Returnval; \
  };                                         \
  PELDOR_RECORD(M##Response, "types", PELDOR_FIELD(Returnval, R"(xml:"returnval")"))
// The response of a method without result.
#define PELDOR_DAL25_EMPTY_RESPONSE(M) \
  struct M##Response {};               \
  PELDOR_RECORD(M##Response, "types")

// The ticket kind travels as free text, so nothing in this record rejects an unknown or misspelt
// value. An empty TicketType is still written as an empty element, because its tag carries no
// omitempty.
struct AcquireTicket {
  // This stands first in the request records so that an aggregate initialiser takes the target
  // object before the arguments. Putting a new member ahead of it, or between existing arguments,
  // would silently shift positional initialisers wherever the neighbouring types convert to each
  // other.
  types::ManagedObjectReference This;
  std::string TicketType{};
};
// The descriptor lists the members a second time, in the struct's order, and pairs each with its
// element name. A member added to a struct needs its own entry here too, since the wire name and
// the omission rule live in the tag and not in the struct. The tags are raw string literals
// because they contain double quotes themselves.
PELDOR_RECORD(AcquireTicket, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(TicketType, R"(xml:"ticketType")"))
struct AcquireTicketResponse {
  // The ticket is part of the answer itself, held by value; there is no task to wait for, in line
  // with the method name having no "_Task" ending.
  types::VirtualMachineTicket Returnval;
};
PELDOR_RECORD(AcquireTicketResponse, "types", PELDOR_FIELD(Returnval, R"(xml:"returnval")"))

struct AddDVPortgroup_Task {
  types::ManagedObjectReference This;
  // One call carries a list of port group specs, whereas ReconfigureDVPortgroup_Task below takes a
  // single one under the same element name "spec". A caller with one port group still has to wrap
  // it in a list of one.
  std::vector<types::DVPortgroupConfigSpec> Spec{};
};
PELDOR_RECORD(AddDVPortgroup_Task, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Spec, R"(xml:"spec")"))
PELDOR_DAL25_TASK_RESPONSE(AddDVPortgroup_Task)

struct AddHost_Task {
  // The target of the call and the optional ResourcePool have the same underlying reference type,
  // so only the position in the initialiser tells them apart. The pool is the last argument, after
  // the flag.
  types::ManagedObjectReference This;
  types::HostConnectSpec Spec{};
  // A plain bool without omitempty: false goes out as an explicit asConnected element and is not
  // confused with an argument that was never given. AddHost_Task{ref, spec} therefore sends false
  // here and leaves resourcePool out.
  bool AsConnected = false;
  std::optional<types::ManagedObjectReference> ResourcePool{};
};
// The element is "asConnected" here but "addConnected" in AddStandaloneHost_Task, although both
// follow a HostConnectSpec. The two tags must not be unified when one record is copied from the
// other.
PELDOR_RECORD(AddHost_Task, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Spec, R"(xml:"spec")"),
              PELDOR_FIELD(AsConnected, R"(xml:"asConnected")"),
              PELDOR_FIELD(ResourcePool, R"(xml:"resourcePool,omitempty")"))
PELDOR_DAL25_TASK_RESPONSE(AddHost_Task)

struct AddPortGroup {
  // The new port group is described by the spec alone. UpdatePortGroup, which changes an existing
  // one, needs a name argument next to the same kind of spec.
  types::ManagedObjectReference This;
  types::HostPortGroupSpec Portgrp{};
};
PELDOR_RECORD(AddPortGroup, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Portgrp, R"(xml:"portgrp")"))
PELDOR_DAL25_EMPTY_RESPONSE(AddPortGroup)

struct AddServiceConsoleVirtualNic {
  // Has the same shape as AddVirtualNic further down, with the same argument names and types. They
  // remain two records because each one stands for a different API method, so a change to the
  // arguments of one must not be carried over to the other unasked.
  types::ManagedObjectReference This;
  // Written even when empty, so a caller cannot leave the port group out of the request by passing
  // an empty text; the server then receives an empty portgroup element.
  std::string Portgroup{};
  types::HostVirtualNicSpec Nic{};
};
PELDOR_RECORD(AddServiceConsoleVirtualNic, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Portgroup, R"(xml:"portgroup")"), PELDOR_FIELD(Nic, R"(xml:"nic")"))
struct AddServiceConsoleVirtualNicResponse {
  // The call answers with a text, while the matching update, remove and restart records have empty
  // responses and take a text argument named Device.
  std::string Returnval;
};
PELDOR_RECORD(AddServiceConsoleVirtualNicResponse, "types",
              PELDOR_FIELD(Returnval, R"(xml:"returnval")"))

struct AddStandaloneHost_Task {
  // Adds a compute resource spec between the host spec and the flag, so the flag is the fourth
  // member here and the third in AddHost_Task. An initialiser copied from one to the other does
  // not line up.
  types::ManagedObjectReference This;
  types::HostConnectSpec Spec{};
  // A holder of a polymorphic spec. Left empty it produces no element at all; when filled, the
  // typeattr part of the tag adds the kind attribute, without which a reader could not tell which
  // derived spec the element contains.
  types::BaseComputeResourceConfigSpec CompResSpec{};
  // The flag is written in both states. With AddStandaloneHost_Task{ref, spec} the request holds
  // spec and addConnected false, and compResSpec is missing.
  bool AddConnected = false;
};
PELDOR_RECORD(AddStandaloneHost_Task, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Spec, R"(xml:"spec")"),
              PELDOR_FIELD(CompResSpec, R"(xml:"compResSpec,omitempty,typeattr")"),
              PELDOR_FIELD(AddConnected, R"(xml:"addConnected")"))
PELDOR_DAL25_TASK_RESPONSE(AddStandaloneHost_Task)

struct AddVirtualNic {
  // The arguments are a port group text and a full NIC spec. UpdateVirtualNic takes the same spec
  // type but puts a device text in the first place, so the two string arguments mean different
  // things at the same position.
  types::ManagedObjectReference This;
  std::string Portgroup{};
  types::HostVirtualNicSpec Nic{};
};
PELDOR_RECORD(AddVirtualNic, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Portgroup, R"(xml:"portgroup")"), PELDOR_FIELD(Nic, R"(xml:"nic")"))
struct AddVirtualNicResponse {
  // The result is a bare text, not a NIC record. A caller wanting the settings of the new NIC does
  // not find them in this answer.
  std::string Returnval;
};
PELDOR_RECORD(AddVirtualNicResponse, "types", PELDOR_FIELD(Returnval, R"(xml:"returnval")"))

struct AddVirtualSwitch {
  // The switch name is a separate argument and not taken from the spec, which makes it possible to
  // send a request without any spec.
  types::ManagedObjectReference This;
  std::string VswitchName{};
  // Optional here, but a required plain member in UpdateVirtualSwitch. An unset value drops the
  // element, whereas a set but default-filled spec still writes a spec element, so the two are
  // different requests.
  std::optional<types::HostVirtualSwitchSpec> Spec{};
};
PELDOR_RECORD(AddVirtualSwitch, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(VswitchName, R"(xml:"vswitchName")"),
              PELDOR_FIELD(Spec, R"(xml:"spec,omitempty")"))
PELDOR_DAL25_EMPTY_RESPONSE(AddVirtualSwitch)

struct AnswerVM {
  // QuestionId and AnswerChoice are both strings standing side by side. Swapping them compiles
  // without complaint and sends the choice as the question, so the order needs care in positional
  // initialisers.
  types::ManagedObjectReference This;
  std::string QuestionId{};
  // The choice is sent as text even if it looks like a number, and an empty one is written too.
  // Nothing here checks that it belongs to the question named before it.
  std::string AnswerChoice{};
};
PELDOR_RECORD(AnswerVM, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(QuestionId, R"(xml:"questionId")"),
              PELDOR_FIELD(AnswerChoice, R"(xml:"answerChoice")"))
PELDOR_DAL25_EMPTY_RESPONSE(AnswerVM)

struct AttachDisk_Task {
  // Identifies the disk by an ID and a datastore together, and then gives its place on the machine
  // with a controller key and an optional unit number. DetachDisk_Task needs the ID alone.
  types::ManagedObjectReference This;
  // A types::ID and not a plain string, unlike the uuid arguments of other records in this header,
  // so the id is wrapped in that record on the wire.
  types::ID DiskId{};
  types::ManagedObjectReference Datastore{};
  // Has no absent state: leaving it out of the initialiser sends controllerKey 0, which the server
  // receives as a stated key and not as a missing one.
  std::int32_t ControllerKey = 0;
  // Optional because 0 has to be distinguishable from no choice. AttachDisk_Task{ref, id, ds,
  // 1000} sends controllerKey 1000 and no unitNumber, while adding a fifth argument of 0 sends
  // unitNumber 0 as well. A plain integer with omitempty would make those two requests the same.
  std::optional<std::int32_t> UnitNumber{};
};
PELDOR_RECORD(AttachDisk_Task, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(DiskId, R"(xml:"diskId")"),
              PELDOR_FIELD(Datastore, R"(xml:"datastore")"),
              PELDOR_FIELD(ControllerKey, R"(xml:"controllerKey")"),
              PELDOR_FIELD(UnitNumber, R"(xml:"unitNumber,omitempty")"))
PELDOR_DAL25_TASK_RESPONSE(AttachDisk_Task)

struct AttachScsiLun {
  // The LUN is named by a uuid text. The record only carries it and does not check its form, so a
  // wrong text first shows up in the server's answer.
  types::ManagedObjectReference This;
  std::string LunUuid{};
};
PELDOR_RECORD(AttachScsiLun, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(LunUuid, R"(xml:"lunUuid")"))
PELDOR_DAL25_EMPTY_RESPONSE(AttachScsiLun)

PELDOR_DAL25_THIS_ONLY_REQUEST(CancelTask)
PELDOR_DAL25_EMPTY_RESPONSE(CancelTask)

struct CloneVApp_Task {
  // The argument order is name, target, spec, which differs from CloneVM_Task directly below,
  // where the reference comes before the name.
  types::ManagedObjectReference This;
  std::string Name{};
  // A required reference: it is written even when left at its default, so an initialiser that
  // stops after the name still produces a target element, without a usable object in it.
  types::ManagedObjectReference Target{};
  types::VAppCloneSpec Spec{};
};
PELDOR_RECORD(CloneVApp_Task, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Name, R"(xml:"name")"), PELDOR_FIELD(Target, R"(xml:"target")"),
              PELDOR_FIELD(Spec, R"(xml:"spec")"))
PELDOR_DAL25_TASK_RESPONSE(CloneVApp_Task)

struct CloneVM_Task {
  // This is the object being cloned and Folder a second reference right after it. Both have the
  // same type, so exchanging them compiles and asks for the clone on the wrong object.
  types::ManagedObjectReference This;
  types::ManagedObjectReference Folder{};
  std::string Name{};
  // Unlike the optional specs of some other methods, this one is always part of the request; a
  // default-built spec writes the element with whatever its own members produce.
  types::VirtualMachineCloneSpec Spec{};
};
PELDOR_RECORD(CloneVM_Task, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Folder, R"(xml:"folder")"), PELDOR_FIELD(Name, R"(xml:"name")"),
              PELDOR_FIELD(Spec, R"(xml:"spec")"))
PELDOR_DAL25_TASK_RESPONSE(CloneVM_Task)

struct ComputeDiskPartitionInfo {
  // Asks for a computed partition table and gets it in the answer. The layout goes in as one type
  // and comes back as HostDiskPartitionInfo, the same type that RetrieveDiskPartitionInfo returns
  // in a list.
  types::ManagedObjectReference This;
  std::string DevicePath{};
  types::HostDiskPartitionLayout Layout{};
  // A plain string with omitempty, so the empty text is the way to say that no format was chosen.
  // ComputeDiskPartitionInfo{ref, path, layout} sends no partitionFormat, and there is no way to
  // send an empty one.
  std::string PartitionFormat{};
};
PELDOR_RECORD(ComputeDiskPartitionInfo, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(DevicePath, R"(xml:"devicePath")"),
              PELDOR_FIELD(Layout, R"(xml:"layout")"),
              PELDOR_FIELD(PartitionFormat, R"(xml:"partitionFormat,omitempty")"))
struct ComputeDiskPartitionInfoResponse {
  // Exactly one result is expected, for the one DevicePath given, so this is a value and not a
  // list.
  types::HostDiskPartitionInfo Returnval;
};
PELDOR_RECORD(ComputeDiskPartitionInfoResponse, "types",
              PELDOR_FIELD(Returnval, R"(xml:"returnval")"))

struct CopyDatastoreFile_Task {
  // Source and destination each consist of a path text followed by its own optional datacenter.
  // The pairs must stay together in an initialiser: name, datacenter, name, datacenter, and then
  // the force flag.
  types::ManagedObjectReference This;
  std::string SourceName{};
  // When unset, the element is left out and the request says nothing about the source's
  // datacenter. Whether SourceName alone is enough to find the file is decided by the server.
  std::optional<types::ManagedObjectReference> SourceDatacenter{};
  std::string DestinationName{};
  // Independent of SourceDatacenter. Setting only the source side does not copy the value over to
  // this member; the destination element is simply missing.
  std::optional<types::ManagedObjectReference> DestinationDatacenter{};
  // Three states reach the server in different ways: unset writes nothing, false writes force
  // false and true writes force true. Turning this into a plain bool would remove the first of
  // them.
  std::optional<bool> Force{};
};
// The destination elements are spelled out as "destinationName" and "destinationDatacenter", while
// the virtual disk methods use "destName" and "destDatacenter". The tags follow the individual
// method and cannot be shared between them.
PELDOR_RECORD(CopyDatastoreFile_Task, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(SourceName, R"(xml:"sourceName")"),
              PELDOR_FIELD(SourceDatacenter, R"(xml:"sourceDatacenter,omitempty")"),
              PELDOR_FIELD(DestinationName, R"(xml:"destinationName")"),
              PELDOR_FIELD(DestinationDatacenter, R"(xml:"destinationDatacenter,omitempty")"),
              PELDOR_FIELD(Force, R"(xml:"force,omitempty")"))
PELDOR_DAL25_TASK_RESPONSE(CopyDatastoreFile_Task)

struct CopyVirtualDisk_Task {
  // Compared with CopyDatastoreFile_Task, a disk spec stands between the destination datacenter
  // and the flag. Force is thus the seventh member here and the sixth there, counting This.
  types::ManagedObjectReference This;
  std::string SourceName{};
  std::optional<types::ManagedObjectReference> SourceDatacenter{};
  std::string DestName{};
  std::optional<types::ManagedObjectReference> DestDatacenter{};
  // Left empty, the element is dropped, in contrast to CreateVirtualDisk_Task, where the same
  // holder type is required. When filled, the kind attribute records which derived disk spec is
  // meant.
  types::BaseVirtualDiskSpec DestSpec{};
  // Comes after DestSpec, so a caller who wants to set the flag without a spec must pass an empty
  // holder in between or assign the member by name.
  std::optional<bool> Force{};
};
PELDOR_RECORD(CopyVirtualDisk_Task, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(SourceName, R"(xml:"sourceName")"),
              PELDOR_FIELD(SourceDatacenter, R"(xml:"sourceDatacenter,omitempty")"),
              PELDOR_FIELD(DestName, R"(xml:"destName")"),
              PELDOR_FIELD(DestDatacenter, R"(xml:"destDatacenter,omitempty")"),
              PELDOR_FIELD(DestSpec, R"(xml:"destSpec,omitempty,typeattr")"),
              PELDOR_FIELD(Force, R"(xml:"force,omitempty")"))
PELDOR_DAL25_TASK_RESPONSE(CopyVirtualDisk_Task)

struct CreateChildVM_Task {
  // Takes no resource pool, unlike CreateVM_Task, where Pool sits between the config and the host.
  // Copying an initialiser from there puts the pool reference into Host, which has a compatible
  // type and therefore compiles.
  types::ManagedObjectReference This;
  types::VirtualMachineConfigSpec Config{};
  // An unset host leaves the element out; a reference that is set but empty would still be
  // written, because presence is decided by the std::optional and not by its content.
  std::optional<types::ManagedObjectReference> Host{};
};
PELDOR_RECORD(CreateChildVM_Task, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Config, R"(xml:"config")"),
              PELDOR_FIELD(Host, R"(xml:"host,omitempty")"))
PELDOR_DAL25_TASK_RESPONSE(CreateChildVM_Task)

struct CreateClusterEx {
  // Returns the new cluster's reference straight away. The name has no "_Task" ending, so the
  // reference in the response must not be handed to code that waits for a task.
  types::ManagedObjectReference This;
  std::string Name{};
  // Written in full even when default-built, so a request that gives only the name still contains
  // a spec element.
  types::ClusterConfigSpecEx Spec{};
};
PELDOR_RECORD(CreateClusterEx, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Name, R"(xml:"name")"), PELDOR_FIELD(Spec, R"(xml:"spec")"))
struct CreateClusterExResponse {
  // Has the same type as a task reference in the "_Task" responses; only the method tells whether
  // it points at a task or, as here, at the created object.
  types::ManagedObjectReference Returnval;
};
PELDOR_RECORD(CreateClusterExResponse, "types", PELDOR_FIELD(Returnval, R"(xml:"returnval")"))

struct CreateDatacenter {
  // The name is the whole input, and CreateFolder and CreateStoragePod have the same pair of
  // members. Each needs its own record even so, since the record type identifies the method.
  types::ManagedObjectReference This;
  // An empty name is not filtered out: the element is written empty and any refusal comes from the
  // server.
  std::string Name{};
};
PELDOR_RECORD(CreateDatacenter, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Name, R"(xml:"name")"))
struct CreateDatacenterResponse {
  types::ManagedObjectReference Returnval;
};
PELDOR_RECORD(CreateDatacenterResponse, "types", PELDOR_FIELD(Returnval, R"(xml:"returnval")"))

struct CreateDVS_Task {
  // The create spec is a concrete type and needs no kind attribute itself. ReconfigureDvs_Task
  // instead takes a polymorphic holder, so the two Spec members are not interchangeable.
  types::ManagedObjectReference This;
  types::DVSCreateSpec Spec{};
};
PELDOR_RECORD(CreateDVS_Task, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Spec, R"(xml:"spec")"))
PELDOR_DAL25_TASK_RESPONSE(CreateDVS_Task)

struct CreateFolder {
  // This is the object under which the folder is created; no further argument names a parent, so
  // the place in the inventory depends on the target reference alone.
  types::ManagedObjectReference This;
  std::string Name{};
};
PELDOR_RECORD(CreateFolder, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Name, R"(xml:"name")"))
struct CreateFolderResponse {
  // The folder's reference is available as soon as the call returns and can be used as the target
  // of a following request.
  types::ManagedObjectReference Returnval;
};
PELDOR_RECORD(CreateFolderResponse, "types", PELDOR_FIELD(Returnval, R"(xml:"returnval")"))

struct CreateKelfsDatastore {
  // All details are inside the one spec. QueryKelfsDatastoreCreateOptions returns a list of
  // KelfsDatastoreOption records for a device path, which a caller can look at before filling in
  // this request.
  types::ManagedObjectReference This;
  types::KelfsDatastoreCreateSpec Spec{};
};
PELDOR_RECORD(CreateKelfsDatastore, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Spec, R"(xml:"spec")"))
struct CreateKelfsDatastoreResponse {
  types::ManagedObjectReference Returnval;
};
PELDOR_RECORD(CreateKelfsDatastoreResponse, "types", PELDOR_FIELD(Returnval, R"(xml:"returnval")"))

struct CreateLocalDatastore {
  // Name comes before Path, whereas RegisterVM_Task has them the other way round. As both are
  // strings, mixing up the order is not caught by the compiler.
  types::ManagedObjectReference This;
  std::string Name{};
  // Carried as given and written even when empty; no check of its form takes place in this record.
  std::string Path{};
};
PELDOR_RECORD(CreateLocalDatastore, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Name, R"(xml:"name")"), PELDOR_FIELD(Path, R"(xml:"path")"))
struct CreateLocalDatastoreResponse {
  types::ManagedObjectReference Returnval;
};
PELDOR_RECORD(CreateLocalDatastoreResponse, "types", PELDOR_FIELD(Returnval, R"(xml:"returnval")"))

struct CreateNasDatastore {
  // The volume is described by one spec and the name is not a separate argument, unlike in
  // CreateLocalDatastore, so it cannot be passed as a second initialiser.
  types::ManagedObjectReference This;
  types::HostNasVolumeSpec Spec{};
};
PELDOR_RECORD(CreateNasDatastore, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Spec, R"(xml:"spec")"))
struct CreateNasDatastoreResponse {
  types::ManagedObjectReference Returnval;
};
PELDOR_RECORD(CreateNasDatastoreResponse, "types", PELDOR_FIELD(Returnval, R"(xml:"returnval")"))

struct CreateResourcePool {
  // The new pool is created under This. The ResourceConfigSpec used here is the same type that
  // CreateVApp takes as ResSpec and UpdateConfig as an optional Config.
  types::ManagedObjectReference This;
  std::string Name{};
  // Required in this request, though UpdateConfig may leave the same kind of spec out. A
  // default-built value therefore still sends a spec element.
  types::ResourceConfigSpec Spec{};
};
PELDOR_RECORD(CreateResourcePool, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Name, R"(xml:"name")"), PELDOR_FIELD(Spec, R"(xml:"spec")"))
struct CreateResourcePoolResponse {
  types::ManagedObjectReference Returnval;
};
PELDOR_RECORD(CreateResourcePoolResponse, "types", PELDOR_FIELD(Returnval, R"(xml:"returnval")"))

struct CreateSnapshot_Task {
  // CreateSnapshot_Task{ref, "s1", "", true, false} writes the name, drops the empty description
  // and writes memory true and quiesce false. The empty text has to be passed to reach the flags
  // by position.
  types::ManagedObjectReference This;
  std::string Name{};
  // The only argument of this request that can be missing on the wire: its tag has omitempty, so
  // an empty text means no description element and not an empty description.
  std::string Description{};
  // Memory and Quiesce are neighbouring plain bools, so swapping them compiles. Both are written
  // in either state, which means a caller who sets neither sends two explicit false values.
  bool Memory = false;
  bool Quiesce = false;
};
PELDOR_RECORD(CreateSnapshot_Task, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Name, R"(xml:"name")"),
              PELDOR_FIELD(Description, R"(xml:"description,omitempty")"),
              PELDOR_FIELD(Memory, R"(xml:"memory")"), PELDOR_FIELD(Quiesce, R"(xml:"quiesce")"))
PELDOR_DAL25_TASK_RESPONSE(CreateSnapshot_Task)

struct CreateStoragePod {
  // Uses the same members as CreateDatacenter and CreateFolder. The result is an object reference
  // and no task, so there is nothing to wait for after the answer.
  types::ManagedObjectReference This;
  std::string Name{};
};
PELDOR_RECORD(CreateStoragePod, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Name, R"(xml:"name")"))
struct CreateStoragePodResponse {
  types::ManagedObjectReference Returnval;
};
PELDOR_RECORD(CreateStoragePodResponse, "types", PELDOR_FIELD(Returnval, R"(xml:"returnval")"))

struct CreateUser {
  types::ManagedObjectReference This;
  // Polymorphic but without omitempty, so the element belongs to every request. The holder needs
  // to be filled, since it is the filled value that supplies both the account data and the kind
  // attribute. UpdateUser carries the same type.
  types::BaseHostAccountSpec User{};
};
PELDOR_RECORD(CreateUser, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(User, R"(xml:"user,typeattr")"))
PELDOR_DAL25_EMPTY_RESPONSE(CreateUser)

struct CreateVApp {
  // Takes two specs of different types, one for resources and one for the configuration, and an
  // optional folder after them. ImportVApp, which also returns a reference, packs its input into
  // one polymorphic spec.
  types::ManagedObjectReference This;
  std::string Name{};
  // The element is "resSpec" here; the same type goes under "spec" in CreateResourcePool and under
  // "config" in UpdateConfig.
  types::ResourceConfigSpec ResSpec{};
  types::VAppConfigSpec ConfigSpec{};
  // Left out when unset. When set it is sent as "vmFolder", not as "folder", the element name used
  // by CloneVM_Task and ImportVApp.
  std::optional<types::ManagedObjectReference> VmFolder{};
};
PELDOR_RECORD(CreateVApp, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Name, R"(xml:"name")"), PELDOR_FIELD(ResSpec, R"(xml:"resSpec")"),
              PELDOR_FIELD(ConfigSpec, R"(xml:"configSpec")"),
              PELDOR_FIELD(VmFolder, R"(xml:"vmFolder,omitempty")"))
struct CreateVAppResponse {
  // The reference of the new object and not of a task, although the neighbouring CloneVApp_Task
  // answers with a task reference of the same type.
  types::ManagedObjectReference Returnval;
};
PELDOR_RECORD(CreateVAppResponse, "types", PELDOR_FIELD(Returnval, R"(xml:"returnval")"))

struct CreateVirtualDisk_Task {
  // The disk is addressed by a path text plus an optional datacenter, a pair that the other
  // virtual disk records repeat. Here a required spec follows it.
  types::ManagedObjectReference This;
  std::string Name{};
  std::optional<types::ManagedObjectReference> Datacenter{};
  // Required, so the tag is "spec,typeattr" without omitempty. The kind attribute is what lets the
  // receiver pick the derived spec; sending the base type's fields alone would lose that
  // information.
  types::BaseVirtualDiskSpec Spec{};
};
PELDOR_RECORD(CreateVirtualDisk_Task, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Name, R"(xml:"name")"),
              PELDOR_FIELD(Datacenter, R"(xml:"datacenter,omitempty")"),
              PELDOR_FIELD(Spec, R"(xml:"spec,typeattr")"))
PELDOR_DAL25_TASK_RESPONSE(CreateVirtualDisk_Task)

struct CreateVM_Task {
  // Pool is required and Host optional, both references. CreateVM_Task{ref, config, pool} is thus
  // complete and leaves the choice of host out of the request.
  types::ManagedObjectReference This;
  types::VirtualMachineConfigSpec Config{};
  // A plain reference, in contrast to the optional Pool of MigrateVM_Task and RegisterVM_Task, so
  // the element is written even if nobody filled it in.
  types::ManagedObjectReference Pool{};
  std::optional<types::ManagedObjectReference> Host{};
};
PELDOR_RECORD(CreateVM_Task, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Config, R"(xml:"config")"), PELDOR_FIELD(Pool, R"(xml:"pool")"),
              PELDOR_FIELD(Host, R"(xml:"host,omitempty")"))
PELDOR_DAL25_TASK_RESPONSE(CreateVM_Task)

struct CustomizeVM_Task {
  // The answer refers to a server task, so a successful call only means that the task was created.
  // The outcome of the customization has to be taken from the task.
  types::ManagedObjectReference This;
  types::CustomizationSpec Spec{};
};
PELDOR_RECORD(CustomizeVM_Task, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Spec, R"(xml:"spec")"))
PELDOR_DAL25_TASK_RESPONSE(CustomizeVM_Task)

struct DeleteDatastoreFile_Task {
  // Addresses the file like CopyDatastoreFile_Task addresses its source, by a path text and an
  // optional datacenter. There is no force flag here.
  types::ManagedObjectReference This;
  std::string Name{};
  // Unset means that the request does not state a datacenter; it does not fall back to any value
  // on the client side within this record.
  std::optional<types::ManagedObjectReference> Datacenter{};
};
PELDOR_RECORD(DeleteDatastoreFile_Task, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Name, R"(xml:"name")"),
              PELDOR_FIELD(Datacenter, R"(xml:"datacenter,omitempty")"))
PELDOR_DAL25_TASK_RESPONSE(DeleteDatastoreFile_Task)

struct DeleteDurvObjects {
  // Works directly and not through a task: the response lists results for the objects, so the
  // caller has to look at the entries and not just at the success of the call.
  types::ManagedObjectReference This;
  // Not tagged with omitempty, unlike the Uuids list of QueryDurvObjectUuidsByFilter, where the
  // list is a filter that may be missing. Here it names the objects to delete.
  std::vector<std::string> Uuids{};
  // Unset and false are separate requests: the first has no force element and the second says
  // force false explicitly.
  std::optional<bool> Force{};
};
PELDOR_RECORD(DeleteDurvObjects, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Uuids, R"(xml:"uuids")"),
              PELDOR_FIELD(Force, R"(xml:"force,omitempty")"))
struct DeleteDurvObjectsResponse {
  // The list tag has omitempty, so an answer without results contains no returnval element.
  // Readers of this record have to accept an empty list and must not take the first entry
  // unchecked.
  std::vector<types::HostDurvInternalSystemDeleteDurvObjectsResult> Returnval;
};
PELDOR_RECORD(DeleteDurvObjectsResponse, "types",
              PELDOR_FIELD(Returnval, R"(xml:"returnval,omitempty")"))

struct DeleteVirtualDisk_Task {
  // Same members as DeleteDatastoreFile_Task but another method, meant for virtual disks. Picking
  // the wrong record compiles equally well because the initialisers are identical.
  types::ManagedObjectReference This;
  std::string Name{};
  // Belongs to Name: it says in which datacenter the path is to be looked up. Leaving it unset
  // omits the element.
  std::optional<types::ManagedObjectReference> Datacenter{};
};
PELDOR_RECORD(DeleteVirtualDisk_Task, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Name, R"(xml:"name")"),
              PELDOR_FIELD(Datacenter, R"(xml:"datacenter,omitempty")"))
PELDOR_DAL25_TASK_RESPONSE(DeleteVirtualDisk_Task)

struct DeselectVnicForNicType {
  // The counterpart of SelectVnicForNicType with the same two texts in the same order, so a caller
  // can undo a selection by passing the same arguments to this record.
  types::ManagedObjectReference This;
  // NicType precedes Device, and both are plain strings. Reversing them is invisible to the
  // compiler and sends the device name as the type.
  std::string NicType{};
  std::string Device{};
};
PELDOR_RECORD(DeselectVnicForNicType, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(NicType, R"(xml:"nicType")"), PELDOR_FIELD(Device, R"(xml:"device")"))
PELDOR_DAL25_EMPTY_RESPONSE(DeselectVnicForNicType)

PELDOR_DAL25_THIS_ONLY_REQUEST(Destroy_Task)
PELDOR_DAL25_TASK_RESPONSE(Destroy_Task)

PELDOR_DAL25_THIS_ONLY_REQUEST(DestroyChildren)
PELDOR_DAL25_EMPTY_RESPONSE(DestroyChildren)

struct DetachDisk_Task {
  // Needs only the disk's ID, since datastore, controller key and unit number are arguments of
  // AttachDisk_Task alone. The same types::ID type is used in both, so the value can be passed on
  // unchanged.
  types::ManagedObjectReference This;
  types::ID DiskId{};
};
PELDOR_RECORD(DetachDisk_Task, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(DiskId, R"(xml:"diskId")"))
PELDOR_DAL25_TASK_RESPONSE(DetachDisk_Task)

struct DisableRuleset {
  // The rule set is chosen by a text id. The response is empty, so success is shown by the absence
  // of a fault and not by a returned value.
  types::ManagedObjectReference This;
  std::string Id{};
};
PELDOR_RECORD(DisableRuleset, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Id, R"(xml:"id")"))
PELDOR_DAL25_EMPTY_RESPONSE(DisableRuleset)

PELDOR_DAL25_THIS_ONLY_REQUEST(DisconnectHost_Task)
PELDOR_DAL25_TASK_RESPONSE(DisconnectHost_Task)

struct EnableRuleset {
  // Mirrors DisableRuleset member by member. The direction of the switch lies in the record type,
  // as there is no yes/no argument that could be set wrongly.
  types::ManagedObjectReference This;
  std::string Id{};
};
PELDOR_RECORD(EnableRuleset, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Id, R"(xml:"id")"))
PELDOR_DAL25_EMPTY_RESPONSE(EnableRuleset)

struct EnterMaintenanceMode_Task {
  // EnterMaintenanceMode_Task{ref, 0, true} sends timeout 0 and evacuatePoweredOffVms true and
  // leaves maintenanceSpec out. The later arguments can be reached by position only after giving a
  // value for the timeout.
  types::ManagedObjectReference This;
  // Always on the wire, including 0, so the default is a stated value and not a missing one. The
  // record fixes neither a unit nor a range; both come from the API's definition of the method.
  std::int32_t Timeout = 0;
  // An unset value is different from false: only a set one appears in the request. The caller can
  // thus leave the question open.
  std::optional<bool> EvacuatePoweredOffVms{};
  // Independent of the two arguments before it. When unset, no maintenanceSpec element is written,
  // and a default-built spec is not the same thing, because it would be.
  std::optional<types::HostMaintenanceSpec> MaintenanceSpec{};
};
PELDOR_RECORD(EnterMaintenanceMode_Task, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Timeout, R"(xml:"timeout")"),
              PELDOR_FIELD(EvacuatePoweredOffVms, R"(xml:"evacuatePoweredOffVms,omitempty")"),
              PELDOR_FIELD(MaintenanceSpec, R"(xml:"maintenanceSpec,omitempty")"))
PELDOR_DAL25_TASK_RESPONSE(EnterMaintenanceMode_Task)

struct ExitMaintenanceMode_Task {
  // Has just the timeout, without the evacuation flag and the spec of its entering counterpart, so
  // the initialisers of the two agree only up to the second member.
  types::ManagedObjectReference This;
  std::int32_t Timeout = 0;
};
PELDOR_RECORD(ExitMaintenanceMode_Task, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Timeout, R"(xml:"timeout")"))
PELDOR_DAL25_TASK_RESPONSE(ExitMaintenanceMode_Task)

PELDOR_DAL25_THIS_ONLY_REQUEST(ExportVm)
struct ExportVmResponse {
  // Has the type of a task reference but no "_Task" method behind it, so it must not be given to
  // code that waits for tasks.
  types::ManagedObjectReference Returnval;
};
PELDOR_RECORD(ExportVmResponse, "types", PELDOR_FIELD(Returnval, R"(xml:"returnval")"))

struct FetchDVPorts {
  // The filter is one optional record. FetchDVPorts{ref} sends nothing beyond the target object,
  // which is different from sending a default-built criteria element.
  types::ManagedObjectReference This;
  std::optional<types::DistributedVirtualSwitchPortCriteria> Criteria{};
};
PELDOR_RECORD(FetchDVPorts, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Criteria, R"(xml:"criteria,omitempty")"))
struct FetchDVPortsResponse {
  // Any number of ports may come back, and no match is shown by a missing element, which
  // corresponds to an empty vector here.
  std::vector<types::DistributedVirtualPort> Returnval;
};
PELDOR_RECORD(FetchDVPortsResponse, "types",
              PELDOR_FIELD(Returnval, R"(xml:"returnval,omitempty")"))

struct GenerateCertificateSigningRequest {
  // Offers two ways to a signing request: this one states with a flag whether the IP address
  // serves as the common name, while GenerateCertificateSigningRequestByDn takes the whole
  // distinguished name as text.
  types::ManagedObjectReference This;
  // Written in both states, so the default asks explicitly for a request that does not use the IP
  // address as common name.
  bool UseIpAddressAsCommonName = false;
};
PELDOR_RECORD(GenerateCertificateSigningRequest, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(UseIpAddressAsCommonName, R"(xml:"useIpAddressAsCommonName")"))
struct GenerateCertificateSigningRequestResponse {
  // The signing request comes back as text. InstallServerCertificate takes its certificate as text
  // too, which makes these two the first and last steps of a replacement, with the signing done
  // elsewhere in between.
  std::string Returnval;
};
PELDOR_RECORD(GenerateCertificateSigningRequestResponse, "types",
              PELDOR_FIELD(Returnval, R"(xml:"returnval")"))

struct GenerateCertificateSigningRequestByDn {
  types::ManagedObjectReference This;
  // Passed through as one string without being split or checked here, so the notation has to be
  // right when the caller builds it.
  std::string DistinguishedName{};
};
PELDOR_RECORD(GenerateCertificateSigningRequestByDn, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(DistinguishedName, R"(xml:"distinguishedName")"))
struct GenerateCertificateSigningRequestByDnResponse {
  // The same kind of result as for the flag-based variant, so code that handles the returned text
  // can serve both.
  std::string Returnval;
};
PELDOR_RECORD(GenerateCertificateSigningRequestByDnResponse, "types",
              PELDOR_FIELD(Returnval, R"(xml:"returnval")"))

struct GetDurvObjExtAttrs {
  // Many uuids go in, yet a single text comes back. The attributes of the separate objects are
  // therefore inside that one string, and splitting them is up to the reader.
  types::ManagedObjectReference This;
  // One element per entry is meant by a list member, so the uuids must not be joined into a single
  // string by the caller.
  std::vector<std::string> Uuids{};
};
PELDOR_RECORD(GetDurvObjExtAttrs, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Uuids, R"(xml:"uuids")"))
struct GetDurvObjExtAttrsResponse {
  // A std::string and not a list, unlike in the other methods here that take a list of uuids. The
  // element is written even when the text is empty.
  std::string Returnval;
};
PELDOR_RECORD(GetDurvObjExtAttrsResponse, "types", PELDOR_FIELD(Returnval, R"(xml:"returnval")"))

struct HttpTrelvLeaseAbort {
  // Ends a lease with an optional reason, whereas HttpTrelvLeaseComplete takes no argument at all.
  // Both have empty responses.
  types::ManagedObjectReference This;
  // When set, the fault travels as a LocalizedMethodFault, the same type that SetTaskState uses.
  // HttpTrelvLeaseAbort{ref} sends the abort without a reason.
  std::optional<types::LocalizedMethodFault> Fault{};
};
PELDOR_RECORD(HttpTrelvLeaseAbort, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Fault, R"(xml:"fault,omitempty")"))
PELDOR_DAL25_EMPTY_RESPONSE(HttpTrelvLeaseAbort)

PELDOR_DAL25_THIS_ONLY_REQUEST(HttpTrelvLeaseComplete)
PELDOR_DAL25_EMPTY_RESPONSE(HttpTrelvLeaseComplete)

PELDOR_DAL25_THIS_ONLY_REQUEST(HttpTrelvLeaseGetManifest)
struct HttpTrelvLeaseGetManifestResponse {
  // An empty manifest is represented by no returnval elements, so zero entries is a regular answer
  // and not a sign of a failed call.
  std::vector<types::HttpTrelvLeaseManifestEntry> Returnval;
};
PELDOR_RECORD(HttpTrelvLeaseGetManifestResponse, "types",
              PELDOR_FIELD(Returnval, R"(xml:"returnval,omitempty")"))

struct HttpTrelvLeaseProgress {
  // Reports progress on a lease. The similar UpdateProgress names its number PercentDone and sends
  // it as "percentDone", so the two records do not share an element name.
  types::ManagedObjectReference This;
  // A whole number, sent even when 0, so a report of no progress still reaches the server as a
  // value. The type would also accept numbers below 0 or above 100; keeping to the range is left
  // to the caller.
  std::int32_t Percent = 0;
};
PELDOR_RECORD(HttpTrelvLeaseProgress, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Percent, R"(xml:"percent")"))
PELDOR_DAL25_EMPTY_RESPONSE(HttpTrelvLeaseProgress)

struct ImportVApp {
  // Both optional references follow the spec and have the same type. To give a host without a
  // folder, the folder's place has to be filled with std::nullopt, as in ImportVApp{ref, spec,
  // std::nullopt, host}.
  types::ManagedObjectReference This;
  // Required and polymorphic: what is being imported depends on the derived spec inside the
  // holder, and the kind attribute is the part of the message that says so.
  types::BaseImportSpec Spec{};
  std::optional<types::ManagedObjectReference> Folder{};
  std::optional<types::ManagedObjectReference> Host{};
};
PELDOR_RECORD(ImportVApp, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Spec, R"(xml:"spec,typeattr")"),
              PELDOR_FIELD(Folder, R"(xml:"folder,omitempty")"),
              PELDOR_FIELD(Host, R"(xml:"host,omitempty")"))
struct ImportVAppResponse {
  // The answer is an object reference and not a task, in spite of the amount of work an import may
  // involve. The caller continues with that object and does not look for a task state.
  types::ManagedObjectReference Returnval;
};
PELDOR_RECORD(ImportVAppResponse, "types", PELDOR_FIELD(Returnval, R"(xml:"returnval")"))

struct InflateVirtualDisk_Task {
  // Takes the usual pair of disk path and optional datacenter and nothing more.
  // ShrinkVirtualDisk_Task has the same start and adds a copy flag.
  types::ManagedObjectReference This;
  std::string Name{};
  std::optional<types::ManagedObjectReference> Datacenter{};
};
PELDOR_RECORD(InflateVirtualDisk_Task, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Name, R"(xml:"name")"),
              PELDOR_FIELD(Datacenter, R"(xml:"datacenter,omitempty")"))
PELDOR_DAL25_TASK_RESPONSE(InflateVirtualDisk_Task)

struct InstallServerCertificate {
  // Takes the certificate as text and returns nothing. The record has no place for a private key,
  // so none is sent along with it.
  types::ManagedObjectReference This;
  std::string Cert{};
};
PELDOR_RECORD(InstallServerCertificate, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Cert, R"(xml:"cert")"))
PELDOR_DAL25_EMPTY_RESPONSE(InstallServerCertificate)

struct InstantClone_Task {
  // Needs no folder or name argument as CloneVM_Task does; apart from the target object, the
  // complete input is in the spec.
  types::ManagedObjectReference This;
  types::VirtualMachineInstantCloneSpec Spec{};
};
PELDOR_RECORD(InstantClone_Task, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Spec, R"(xml:"spec")"))
PELDOR_DAL25_TASK_RESPONSE(InstantClone_Task)

PELDOR_DAL25_THIS_ONLY_REQUEST(ListCACertificateRevocationLists)
struct ListCACertificateRevocationListsResponse {
  // Each entry is one revocation list as text. ReplaceCACertificatesAndCRLs takes the same kind of
  // list in CaCrl, so a changed copy of this result can be sent back through it.
  std::vector<std::string> Returnval;
};
PELDOR_RECORD(ListCACertificateRevocationListsResponse, "types",
              PELDOR_FIELD(Returnval, R"(xml:"returnval,omitempty")"))

PELDOR_DAL25_THIS_ONLY_REQUEST(ListCACertificates)
struct ListCACertificatesResponse {
  // The counterpart for the certificates themselves. As the replacing call takes whole lists, a
  // caller who wants to add one certificate reads this list first and sends it back with the
  // addition.
  std::vector<std::string> Returnval;
};
PELDOR_RECORD(ListCACertificatesResponse, "types",
              PELDOR_FIELD(Returnval, R"(xml:"returnval,omitempty")"))

struct MakeDirectory {
  // MakeDirectory{ref, path, std::nullopt, true} writes the name and createParentDirectories true
  // and omits the datacenter. Without the std::nullopt in between, the flag could not be reached
  // by position.
  types::ManagedObjectReference This;
  std::string Name{};
  std::optional<types::ManagedObjectReference> Datacenter{};
  // The optional keeps an unstated choice apart from false. If a caller needs missing parent
  // directories to be treated as an error, setting false states that explicitly.
  std::optional<bool> CreateParentDirectories{};
};
PELDOR_RECORD(MakeDirectory, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Name, R"(xml:"name")"),
              PELDOR_FIELD(Datacenter, R"(xml:"datacenter,omitempty")"),
              PELDOR_FIELD(CreateParentDirectories, R"(xml:"createParentDirectories,omitempty")"))
PELDOR_DAL25_EMPTY_RESPONSE(MakeDirectory)

struct MarkAsLocal_Task {
  // Four records in a row share this form: a target and the uuid of a SCSI disk. What is marked,
  // and in which direction, lies in the record type alone, so a mistaken type is the error to look
  // out for.
  types::ManagedObjectReference This;
  std::string ScsiDiskUuid{};
};
PELDOR_RECORD(MarkAsLocal_Task, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(ScsiDiskUuid, R"(xml:"scsiDiskUuid")"))
PELDOR_DAL25_TASK_RESPONSE(MarkAsLocal_Task)

struct MarkAsNonLocal_Task {
  // Reverses MarkAsLocal_Task with the same argument. The change runs as a server task, so a
  // second marking sent right after the first should wait for that task if the order matters.
  types::ManagedObjectReference This;
  std::string ScsiDiskUuid{};
};
PELDOR_RECORD(MarkAsNonLocal_Task, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(ScsiDiskUuid, R"(xml:"scsiDiskUuid")"))
PELDOR_DAL25_TASK_RESPONSE(MarkAsNonLocal_Task)

struct MarkAsNonSsd_Task {
  types::ManagedObjectReference This;
  // The uuid of the disk and not its device path. Other storage records such as
  // UpdateDiskPartitions take a DevicePath string, which this member would accept without any
  // complaint from the compiler.
  std::string ScsiDiskUuid{};
};
PELDOR_RECORD(MarkAsNonSsd_Task, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(ScsiDiskUuid, R"(xml:"scsiDiskUuid")"))
PELDOR_DAL25_TASK_RESPONSE(MarkAsNonSsd_Task)

struct MarkAsSsd_Task {
  // Works on a single disk per call, since ScsiDiskUuid is no list. Several disks need one request
  // each, and each answer brings its own task reference.
  types::ManagedObjectReference This;
  std::string ScsiDiskUuid{};
};
PELDOR_RECORD(MarkAsSsd_Task, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(ScsiDiskUuid, R"(xml:"scsiDiskUuid")"))
PELDOR_DAL25_TASK_RESPONSE(MarkAsSsd_Task)

PELDOR_DAL25_THIS_ONLY_REQUEST(MarkAsTemplate)
PELDOR_DAL25_EMPTY_RESPONSE(MarkAsTemplate)

struct MarkAsVirtualMachine {
  // Turns a template back into a machine and needs a pool for it, while the opposite method
  // MarkAsTemplate is a request without arguments.
  types::ManagedObjectReference This;
  types::ManagedObjectReference Pool{};
  // Follows the required pool and may be missing. The empty response means that the change is
  // complete, or has failed with a fault, by the time the call returns.
  std::optional<types::ManagedObjectReference> Host{};
};
PELDOR_RECORD(MarkAsVirtualMachine, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Pool, R"(xml:"pool")"), PELDOR_FIELD(Host, R"(xml:"host,omitempty")"))
PELDOR_DAL25_EMPTY_RESPONSE(MarkAsVirtualMachine)

struct MigrateVM_Task {
  // Pool and Host are neighbouring optional references, so exchanging them compiles. Both may be
  // unset, in which case only the priority, and the state if given, accompany the target.
  types::ManagedObjectReference This;
  std::optional<types::ManagedObjectReference> Pool{};
  std::optional<types::ManagedObjectReference> Host{};
  // Has no omitempty, so the priority is written even if it was left at its default.
  // RelocateVM_Task uses the same type but may leave it out, which makes it the one to compare
  // against when a request is refused for an empty value.
  types::VirtualMachineMovePriority Priority{};
  // May be missing: an empty value drops the element, so a caller who does not care about the
  // power state can leave this member untouched.
  types::VirtualMachinePowerState State{};
};
PELDOR_RECORD(MigrateVM_Task, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Pool, R"(xml:"pool,omitempty")"),
              PELDOR_FIELD(Host, R"(xml:"host,omitempty")"),
              PELDOR_FIELD(Priority, R"(xml:"priority")"),
              PELDOR_FIELD(State, R"(xml:"state,omitempty")"))
PELDOR_DAL25_TASK_RESPONSE(MigrateVM_Task)

PELDOR_DAL25_THIS_ONLY_REQUEST(MountToolsInstaller)
PELDOR_DAL25_EMPTY_RESPONSE(MountToolsInstaller)

struct MoveDatastoreFile_Task {
  // Identical in members to CopyDatastoreFile_Task. Only the record type separates a move, after
  // which the source is gone, from a copy, so take care when changing one call into the other.
  types::ManagedObjectReference This;
  std::string SourceName{};
  std::optional<types::ManagedObjectReference> SourceDatacenter{};
  std::string DestinationName{};
  std::optional<types::ManagedObjectReference> DestinationDatacenter{};
  // The sixth member, after two pairs of path and datacenter. To set it without naming
  // datacenters, both of their places need std::nullopt.
  std::optional<bool> Force{};
};
PELDOR_RECORD(MoveDatastoreFile_Task, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(SourceName, R"(xml:"sourceName")"),
              PELDOR_FIELD(SourceDatacenter, R"(xml:"sourceDatacenter,omitempty")"),
              PELDOR_FIELD(DestinationName, R"(xml:"destinationName")"),
              PELDOR_FIELD(DestinationDatacenter, R"(xml:"destinationDatacenter,omitempty")"),
              PELDOR_FIELD(Force, R"(xml:"force,omitempty")"))
PELDOR_DAL25_TASK_RESPONSE(MoveDatastoreFile_Task)

struct MoveInto_Task {
  types::ManagedObjectReference This;
  // Tagged with omitempty, so an empty list disappears from the request instead of being marked as
  // given. MoveIntoFolder_Task treats its own list as required.
  std::vector<types::ManagedObjectReference> Host{};
};
PELDOR_RECORD(MoveInto_Task, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Host, R"(xml:"host,omitempty")"))
PELDOR_DAL25_TASK_RESPONSE(MoveInto_Task)

struct MoveIntoFolder_Task {
  types::ManagedObjectReference This;
  // The element is called "list" and holds references of the objects to move; the folder they go
  // to is This. Confusing the two sides would try to move the folder into one of its intended
  // members.
  std::vector<types::ManagedObjectReference> List{};
};
PELDOR_RECORD(MoveIntoFolder_Task, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(List, R"(xml:"list")"))
PELDOR_DAL25_TASK_RESPONSE(MoveIntoFolder_Task)

struct MoveVirtualDisk_Task {
  // Shares the first five members with CopyVirtualDisk_Task but has no disk spec. Force is
  // therefore the sixth member here and a list of profiles comes last, so an initialiser for the
  // copy does not fit the move.
  types::ManagedObjectReference This;
  std::string SourceName{};
  std::optional<types::ManagedObjectReference> SourceDatacenter{};
  std::string DestName{};
  std::optional<types::ManagedObjectReference> DestDatacenter{};
  // MoveVirtualDisk_Task{ref, "a", dcA, "b", dcB, true} ends with the flag and leaves profile out.
  // In the copy request the same position is the disk spec.
  std::optional<bool> Force{};
  // A list of polymorphic holders: the kind attribute is needed for each entry, as the entries may
  // be of different derived types. An empty list is omitted as a whole.
  std::vector<types::BaseVirtualMachineProfileSpec> Profile{};
};
PELDOR_RECORD(MoveVirtualDisk_Task, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(SourceName, R"(xml:"sourceName")"),
              PELDOR_FIELD(SourceDatacenter, R"(xml:"sourceDatacenter,omitempty")"),
              PELDOR_FIELD(DestName, R"(xml:"destName")"),
              PELDOR_FIELD(DestDatacenter, R"(xml:"destDatacenter,omitempty")"),
              PELDOR_FIELD(Force, R"(xml:"force,omitempty")"),
              PELDOR_FIELD(Profile, R"(xml:"profile,omitempty,typeattr")"))
PELDOR_DAL25_TASK_RESPONSE(MoveVirtualDisk_Task)

struct PlaceVm {
  // Answers directly with a placement result and starts no task, so the call asks for a
  // recommendation and the result has to be acted on by further requests.
  types::ManagedObjectReference This;
  // The member has the same name as its type. The types:: prefix is needed for that: an
  // unqualified PlacementSpec would change its meaning inside the struct once the member is
  // declared, which the language does not allow.
  types::PlacementSpec PlacementSpec{};
};
PELDOR_RECORD(PlaceVm, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(PlacementSpec, R"(xml:"placementSpec")"))
struct PlaceVmResponse {
  types::PlacementResult Returnval;
};
PELDOR_RECORD(PlaceVmResponse, "types", PELDOR_FIELD(Returnval, R"(xml:"returnval")"))

struct PowerOffVApp_Task {
  types::ManagedObjectReference This;
  // A plain bool, unlike the optional Force of the file and disk methods. Leaving it untouched
  // sends force false, so there is no unstated form of this request.
  bool Force = false;
};
PELDOR_RECORD(PowerOffVApp_Task, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Force, R"(xml:"force")"))
PELDOR_DAL25_TASK_RESPONSE(PowerOffVApp_Task)

PELDOR_DAL25_THIS_ONLY_REQUEST(PowerOffVM_Task)
PELDOR_DAL25_TASK_RESPONSE(PowerOffVM_Task)

struct PowerOnMultiVM_Task {
  // Starts several machines in one call and gets one task for all of them. PowerOnVM_Task, for one
  // machine, names that machine in This instead and can add a host.
  types::ManagedObjectReference This;
  // The machines are in this list and not in This. The tag has no omitempty, which marks the list
  // as an expected part of the request.
  std::vector<types::ManagedObjectReference> Vm{};
  // Each option is a polymorphic holder with its kind attribute. Unlike the required list of the
  // same type in UpdateOptions, this one is dropped when empty.
  std::vector<types::BaseOptionValue> Option{};
};
PELDOR_RECORD(PowerOnMultiVM_Task, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Vm, R"(xml:"vm")"),
              PELDOR_FIELD(Option, R"(xml:"option,omitempty,typeattr")"))
PELDOR_DAL25_TASK_RESPONSE(PowerOnMultiVM_Task)

PELDOR_DAL25_THIS_ONLY_REQUEST(PowerOnVApp_Task)
PELDOR_DAL25_TASK_RESPONSE(PowerOnVApp_Task)

struct PowerOnVM_Task {
  types::ManagedObjectReference This;
  // Unset leaves the host out of the request. A default-built reference inside the optional is no
  // substitute, because it would be written as a host element.
  std::optional<types::ManagedObjectReference> Host{};
};
PELDOR_RECORD(PowerOnVM_Task, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Host, R"(xml:"host,omitempty")"))
PELDOR_DAL25_TASK_RESPONSE(PowerOnVM_Task)

struct PutUsbScanCodes {
  // Sends key input through a spec and answers with a number, so the response has to be read and
  // is not just an acknowledgement.
  types::ManagedObjectReference This;
  types::UsbScanCodeSpec Spec{};
};
PELDOR_RECORD(PutUsbScanCodes, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Spec, R"(xml:"spec")"))
struct PutUsbScanCodesResponse {
  // A signed 32-bit count or code returned by the server; the record itself gives it no range, and
  // 0 is a regular value that is written like the others.
  std::int32_t Returnval;
};
PELDOR_RECORD(PutUsbScanCodesResponse, "types", PELDOR_FIELD(Returnval, R"(xml:"returnval")"))

struct QueryAvailableDisksForKelfs {
  // The optional datastore narrows the question. Without it the request consists of the target
  // object alone.
  types::ManagedObjectReference This;
  std::optional<types::ManagedObjectReference> Datastore{};
};
PELDOR_RECORD(QueryAvailableDisksForKelfs, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Datastore, R"(xml:"datastore,omitempty")"))
struct QueryAvailableDisksForKelfsResponse {
  // No available disk is a normal result and appears as an empty list.
  std::vector<types::HostScsiDisk> Returnval;
};
PELDOR_RECORD(QueryAvailableDisksForKelfsResponse, "types",
              PELDOR_FIELD(Returnval, R"(xml:"returnval,omitempty")"))

struct QueryChangedDiskAreas {
  // StartOffset is the argument that a caller changes between calls when one answer does not cover
  // the whole disk; snapshot, device key and change id stay the same within such a series.
  types::ManagedObjectReference This;
  // The first argument in the API's order although it is optional, so skipping it by position
  // takes a std::nullopt before the device key.
  std::optional<types::ManagedObjectReference> Snapshot{};
  // Says which disk of the machine is meant. Its default of 0 is sent as a real key, so forgetting
  // it does not show up as a missing argument.
  std::int32_t DeviceKey = 0;
  // Holds 64 bits because positions on a disk outgrow 32: an offset of 3000000000 is already above
  // the int32 maximum of 2147483647. A caller must not pass the value through a 32-bit variable on
  // the way. The start of the disk, 0, is written explicitly.
  std::int64_t StartOffset = 0;
  // An opaque text for this record: it is handed over unchanged and is written even when empty.
  std::string ChangeId{};
};
PELDOR_RECORD(QueryChangedDiskAreas, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Snapshot, R"(xml:"snapshot,omitempty")"),
              PELDOR_FIELD(DeviceKey, R"(xml:"deviceKey")"),
              PELDOR_FIELD(StartOffset, R"(xml:"startOffset")"),
              PELDOR_FIELD(ChangeId, R"(xml:"changeId")"))
struct QueryChangedDiskAreasResponse {
  // A single record that covers the range answered by this call, so it is the place to look for
  // how far the answer reaches before asking for the next part.
  types::DiskChangeInfo Returnval;
};
PELDOR_RECORD(QueryChangedDiskAreasResponse, "types", PELDOR_FIELD(Returnval, R"(xml:"returnval")"))

struct QueryConfigTarget {
  types::ManagedObjectReference This;
  // With an unset host the question is put for the target as a whole; the host element is then
  // missing and not empty.
  std::optional<types::ManagedObjectReference> Host{};
};
PELDOR_RECORD(QueryConfigTarget, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Host, R"(xml:"host,omitempty")"))
struct QueryConfigTargetResponse {
  // The one response in this header whose single result is wrapped in std::optional. The server
  // may answer without a returnval, so callers have to test for a value before they use it.
  std::optional<types::ConfigTarget> Returnval;
};
PELDOR_RECORD(QueryConfigTargetResponse, "types",
              PELDOR_FIELD(Returnval, R"(xml:"returnval,omitempty")"))

PELDOR_DAL25_THIS_ONLY_REQUEST(QueryDateTime)
struct QueryDateTimeResponse {
  // The date type lives in the xml namespace next to types, because it deals with the wire form of
  // a time. UpdateDateTime takes the same type, so a value read here can be sent back without
  // conversion.
  xml::DateTime Returnval;
};
PELDOR_RECORD(QueryDateTimeResponse, "types", PELDOR_FIELD(Returnval, R"(xml:"returnval")"))

struct QueryDurvObjectUuidsByFilter {
  // QueryDurvObjectUuidsByFilter{ref, {}, 100} sends limit 100 only: the empty uuids list and the
  // version 0 are both omitted by their tags.
  types::ManagedObjectReference This;
  std::vector<std::string> Uuids{};
  // Has no omitempty although its neighbours do, so a limit of 0 reaches the server as a stated 0.
  // Callers have to choose the value deliberately instead of relying on it being left out.
  std::int32_t Limit = 0;
  // An omittable plain integer, so 0 stands for no version given and cannot be sent as a value.
  // This works as long as 0 is no version a caller would want to ask for.
  std::int32_t Version = 0;
};
PELDOR_RECORD(QueryDurvObjectUuidsByFilter, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Uuids, R"(xml:"uuids,omitempty")"),
              PELDOR_FIELD(Limit, R"(xml:"limit")"),
              PELDOR_FIELD(Version, R"(xml:"version,omitempty")"))
struct QueryDurvObjectUuidsByFilterResponse {
  // May be empty. Its length says nothing certain about the total when a limit was set, since a
  // full list can have been cut off at that limit.
  std::vector<std::string> Returnval;
};
PELDOR_RECORD(QueryDurvObjectUuidsByFilterResponse, "types",
              PELDOR_FIELD(Returnval, R"(xml:"returnval,omitempty")"))

struct QueryKelfsDatastoreCreateOptions {
  // Asks which datastores could be created on a device, before CreateKelfsDatastore is called. It
  // changes nothing about the arguments of that later call by itself.
  types::ManagedObjectReference This;
  std::string DevicePath{};
  // Uses the value 0 as the absent state: the default drops kelfsMajorVersion from the request,
  // while 6 for example would be written as 6.
  std::int32_t KelfsMajorVersion = 0;
};
PELDOR_RECORD(QueryKelfsDatastoreCreateOptions, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(DevicePath, R"(xml:"devicePath")"),
              PELDOR_FIELD(KelfsMajorVersion, R"(xml:"kelfsMajorVersion,omitempty")"))
struct QueryKelfsDatastoreCreateOptionsResponse {
  // Several options are possible for one device path, and none at all is shown by an empty list,
  // so a caller must check the size before choosing one.
  std::vector<types::KelfsDatastoreOption> Returnval;
};
PELDOR_RECORD(QueryKelfsDatastoreCreateOptionsResponse, "types",
              PELDOR_FIELD(Returnval, R"(xml:"returnval,omitempty")"))

struct QueryNetworkHint {
  types::ManagedObjectReference This;
  // An omittable list: leaving it empty asks without naming devices, and naming some restricts the
  // question to them. The singular element name "device" is repeated for every entry.
  std::vector<std::string> Device{};
};
PELDOR_RECORD(QueryNetworkHint, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Device, R"(xml:"device,omitempty")"))
struct QueryNetworkHintResponse {
  // The results stand in a list of their own records, so match them to devices by what each record
  // contains and not by the position in the request, which may have named no device at all.
  std::vector<types::PhysicalNicHintInfo> Returnval;
};
PELDOR_RECORD(QueryNetworkHintResponse, "types",
              PELDOR_FIELD(Returnval, R"(xml:"returnval,omitempty")"))

PELDOR_DAL25_THIS_ONLY_REQUEST(QueryUnresolvedKelfsVolume)
struct QueryUnresolvedKelfsVolumeResponse {
  // An empty list means that nothing is unresolved. The volumes found here are what
  // ResignatureUnresolvedKelfsVolume_Task deals with, though that request takes a spec type of its
  // own.
  std::vector<types::HostUnresolvedKelfsVolume> Returnval;
};
PELDOR_RECORD(QueryUnresolvedKelfsVolumeResponse, "types",
              PELDOR_FIELD(Returnval, R"(xml:"returnval,omitempty")"))

struct QueryVirtualDiskUuid {
  // Reads what SetVirtualDiskUuid writes. Both address the disk by path and optional datacenter,
  // so the first three members of the two records can be filled alike.
  types::ManagedObjectReference This;
  std::string Name{};
  std::optional<types::ManagedObjectReference> Datacenter{};
};
PELDOR_RECORD(QueryVirtualDiskUuid, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Name, R"(xml:"name")"),
              PELDOR_FIELD(Datacenter, R"(xml:"datacenter,omitempty")"))
struct QueryVirtualDiskUuidResponse {
  // The uuid as text, which is also the type of the Uuid argument in SetVirtualDiskUuid, so no
  // conversion is needed between reading and writing.
  std::string Returnval;
};
PELDOR_RECORD(QueryVirtualDiskUuidResponse, "types", PELDOR_FIELD(Returnval, R"(xml:"returnval")"))

PELDOR_DAL25_THIS_ONLY_REQUEST(RebootGuest)
PELDOR_DAL25_EMPTY_RESPONSE(RebootGuest)

struct ReconfigureComputeResource_Task {
  // Changes a compute resource through the same polymorphic spec type that AddStandaloneHost_Task
  // can take when adding one.
  types::ManagedObjectReference This;
  // Required here, while AddStandaloneHost_Task may omit it, so the tag has typeattr alone. A
  // change request without a spec would have nothing to say.
  types::BaseComputeResourceConfigSpec Spec{};
  // Written in both states, so forgetting it sends modify false, a definite instruction on how the
  // spec is to be applied. Callers that mean an incremental change have to set true.
  bool Modify = false;
};
PELDOR_RECORD(ReconfigureComputeResource_Task, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Spec, R"(xml:"spec,typeattr")"), PELDOR_FIELD(Modify, R"(xml:"modify")"))
PELDOR_DAL25_TASK_RESPONSE(ReconfigureComputeResource_Task)

struct ReconfigureDVPort_Task {
  types::ManagedObjectReference This;
  // One request can change several ports, each with its own config spec. All of them share one
  // task, so a failure is reported on that task and not port by port in the response.
  std::vector<types::DVPortConfigSpec> Port{};
};
PELDOR_RECORD(ReconfigureDVPort_Task, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Port, R"(xml:"port")"))
PELDOR_DAL25_TASK_RESPONSE(ReconfigureDVPort_Task)

struct ReconfigureDVPortgroup_Task {
  types::ManagedObjectReference This;
  // A single spec, since This is already the port group to be changed. AddDVPortgroup_Task takes a
  // list because its target is the switch and the groups are yet to be created.
  types::DVPortgroupConfigSpec Spec{};
};
PELDOR_RECORD(ReconfigureDVPortgroup_Task, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Spec, R"(xml:"spec")"))
PELDOR_DAL25_TASK_RESPONSE(ReconfigureDVPortgroup_Task)

struct ReconfigureDvs_Task {
  types::ManagedObjectReference This;
  // Polymorphic, so the kind attribute must tell which derived switch config is sent. Replacing
  // the holder with the base type would drop the members that only a derived config has.
  types::BaseDVSConfigSpec Spec{};
};
PELDOR_RECORD(ReconfigureDvs_Task, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Spec, R"(xml:"spec,typeattr")"))
PELDOR_DAL25_TASK_RESPONSE(ReconfigureDvs_Task)

struct ReconfigVM_Task {
  // Uses VirtualMachineConfigSpec under the element "spec", whereas the creating methods
  // CreateVM_Task and CreateChildVM_Task send the same type as "config".
  types::ManagedObjectReference This;
  types::VirtualMachineConfigSpec Spec{};
};
PELDOR_RECORD(ReconfigVM_Task, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Spec, R"(xml:"spec")"))
PELDOR_DAL25_TASK_RESPONSE(ReconfigVM_Task)

struct ReconnectHost_Task {
  // Either spec may be missing, so ReconnectHost_Task{ref} is a complete request. Giving only the
  // second one takes a std::nullopt in the place of the first.
  types::ManagedObjectReference This;
  // The same connection type that the adding methods require. Unset, it leaves cnxSpec out, so no
  // connection data is repeated in the message.
  std::optional<types::HostConnectSpec> CnxSpec{};
  std::optional<types::HostSystemReconnectSpec> ReconnectSpec{};
};
PELDOR_RECORD(ReconnectHost_Task, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(CnxSpec, R"(xml:"cnxSpec,omitempty")"),
              PELDOR_FIELD(ReconnectSpec, R"(xml:"reconnectSpec,omitempty")"))
PELDOR_DAL25_TASK_RESPONSE(ReconnectHost_Task)

PELDOR_DAL25_THIS_ONLY_REQUEST(RefreshFirewall)
PELDOR_DAL25_EMPTY_RESPONSE(RefreshFirewall)

PELDOR_DAL25_THIS_ONLY_REQUEST(RefreshNetworkSystem)
PELDOR_DAL25_EMPTY_RESPONSE(RefreshNetworkSystem)

PELDOR_DAL25_THIS_ONLY_REQUEST(RefreshStorageInfo)
PELDOR_DAL25_EMPTY_RESPONSE(RefreshStorageInfo)

PELDOR_DAL25_THIS_ONLY_REQUEST(RefreshStorageSystem)
PELDOR_DAL25_EMPTY_RESPONSE(RefreshStorageSystem)

struct RegisterVM_Task {
  // RegisterVM_Task{ref, path, "", true, std::nullopt, host} sends the path, asTemplate true and
  // the host. The empty name and the unset pool disappear from the message.
  types::ManagedObjectReference This;
  std::string Path{};
  // Comes second, after Path, and is omitted when empty, so a caller can register a machine
  // without giving it a name. A path passed here by mistake would still compile.
  std::string Name{};
  // Decides between a template and a machine and is sent in both states. The same request type
  // serves both cases, with Pool and Host optional.
  bool AsTemplate = false;
  // The record does not tie this to AsTemplate: any combination of the flag, pool and host can be
  // built, and the server judges which ones are acceptable.
  std::optional<types::ManagedObjectReference> Pool{};
  std::optional<types::ManagedObjectReference> Host{};
};
PELDOR_RECORD(RegisterVM_Task, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Path, R"(xml:"path")"), PELDOR_FIELD(Name, R"(xml:"name,omitempty")"),
              PELDOR_FIELD(AsTemplate, R"(xml:"asTemplate")"),
              PELDOR_FIELD(Pool, R"(xml:"pool,omitempty")"),
              PELDOR_FIELD(Host, R"(xml:"host,omitempty")"))
PELDOR_DAL25_TASK_RESPONSE(RegisterVM_Task)

struct RelocateVM_Task {
  types::ManagedObjectReference This;
  types::VirtualMachineRelocateSpec Spec{};
  // Omitted when empty, unlike in MigrateVM_Task. RelocateVM_Task{ref, spec} is therefore valid as
  // it stands and says nothing about priority.
  types::VirtualMachineMovePriority Priority{};
};
PELDOR_RECORD(RelocateVM_Task, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Spec, R"(xml:"spec")"),
              PELDOR_FIELD(Priority, R"(xml:"priority,omitempty")"))
PELDOR_DAL25_TASK_RESPONSE(RelocateVM_Task)

struct RemoveAllSnapshots_Task {
  // Has no argument for removing children, as RemoveSnapshot_Task does, because no single snapshot
  // is singled out here.
  types::ManagedObjectReference This;
  // Unset omits the element, which leaves the question of consolidation unstated; false is an
  // explicit refusal that does go out.
  std::optional<bool> Consolidate{};
};
PELDOR_RECORD(RemoveAllSnapshots_Task, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Consolidate, R"(xml:"consolidate,omitempty")"))
PELDOR_DAL25_TASK_RESPONSE(RemoveAllSnapshots_Task)

struct RemoveDatastore {
  // This is the object that carries out the removal and Datastore the one that goes away. Both are
  // references, so a swapped initialiser compiles.
  types::ManagedObjectReference This;
  types::ManagedObjectReference Datastore{};
};
PELDOR_RECORD(RemoveDatastore, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Datastore, R"(xml:"datastore")"))
PELDOR_DAL25_EMPTY_RESPONSE(RemoveDatastore)

struct RemovePortGroup {
  types::ManagedObjectReference This;
  // Identifies the group by name, under the element "pgName" that UpdatePortGroup uses as well.
  std::string PgName{};
};
PELDOR_RECORD(RemovePortGroup, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(PgName, R"(xml:"pgName")"))
PELDOR_DAL25_EMPTY_RESPONSE(RemovePortGroup)

struct RemoveServiceConsoleVirtualNic {
  // The arguments and their names equal those of RemoveVirtualNic, so which NIC family is affected
  // depends solely on the record chosen.
  types::ManagedObjectReference This;
  std::string Device{};
};
PELDOR_RECORD(RemoveServiceConsoleVirtualNic, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Device, R"(xml:"device")"))
PELDOR_DAL25_EMPTY_RESPONSE(RemoveServiceConsoleVirtualNic)

struct RemoveSnapshot_Task {
  // RemoveSnapshot_Task{ref, true} sends removeChildren true and no consolidate.
  // RemoveSnapshot_Task{ref, false, false} sends both elements, each with false. The different
  // member types produce this difference.
  types::ManagedObjectReference This;
  // A plain bool because the server is to get a definite answer: the default false says explicitly
  // that the child snapshots are not to be removed.
  bool RemoveChildren = false;
  std::optional<bool> Consolidate{};
};
PELDOR_RECORD(RemoveSnapshot_Task, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(RemoveChildren, R"(xml:"removeChildren")"),
              PELDOR_FIELD(Consolidate, R"(xml:"consolidate,omitempty")"))
PELDOR_DAL25_TASK_RESPONSE(RemoveSnapshot_Task)

struct RemoveUser {
  types::ManagedObjectReference This;
  // Only the name is needed to remove an account, while CreateUser and UpdateUser carry a whole
  // account spec.
  std::string UserName{};
};
PELDOR_RECORD(RemoveUser, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(UserName, R"(xml:"userName")"))
PELDOR_DAL25_EMPTY_RESPONSE(RemoveUser)

struct RemoveVirtualNic {
  // Takes the device text as its only argument, without the port group that AddVirtualNic needs.
  types::ManagedObjectReference This;
  std::string Device{};
};
PELDOR_RECORD(RemoveVirtualNic, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Device, R"(xml:"device")"))
PELDOR_DAL25_EMPTY_RESPONSE(RemoveVirtualNic)

struct RemoveVirtualSwitch {
  types::ManagedObjectReference This;
  // The element name is "vswitchName" with a small s, the same spelling as in the add and update
  // records, so it must be kept when a tag is retyped.
  std::string VswitchName{};
};
PELDOR_RECORD(RemoveVirtualSwitch, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(VswitchName, R"(xml:"vswitchName")"))
PELDOR_DAL25_EMPTY_RESPONSE(RemoveVirtualSwitch)

struct Rename_Task {
  // Works for whichever object This refers to, since no argument depends on a particular kind of
  // object.
  types::ManagedObjectReference This;
  std::string NewName{};
};
PELDOR_RECORD(Rename_Task, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(NewName, R"(xml:"newName")"))
PELDOR_DAL25_TASK_RESPONSE(Rename_Task)

struct ReplaceCACertificatesAndCRLs {
  // Sends two lists in one request, so certificates and revocation lists are replaced together. To
  // keep the existing entries, a caller first reads them with the two List methods above and
  // includes them here.
  types::ManagedObjectReference This;
  std::vector<std::string> CaCert{};
  // Omitted when empty, unlike CaCert, whose tag marks it as a fixed part of the request.
  // ReplaceCACertificatesAndCRLs{ref, certs} thus mentions no revocation lists at all.
  std::vector<std::string> CaCrl{};
};
PELDOR_RECORD(ReplaceCACertificatesAndCRLs, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(CaCert, R"(xml:"caCert")"),
              PELDOR_FIELD(CaCrl, R"(xml:"caCrl,omitempty")"))
PELDOR_DAL25_EMPTY_RESPONSE(ReplaceCACertificatesAndCRLs)

PELDOR_DAL25_THIS_ONLY_REQUEST(RescanAllHba)
PELDOR_DAL25_EMPTY_RESPONSE(RescanAllHba)

PELDOR_DAL25_THIS_ONLY_REQUEST(RescanKelfs)
PELDOR_DAL25_EMPTY_RESPONSE(RescanKelfs)

PELDOR_DAL25_THIS_ONLY_REQUEST(ResetCollector)
PELDOR_DAL25_EMPTY_RESPONSE(ResetCollector)

PELDOR_DAL25_THIS_ONLY_REQUEST(ResetVM_Task)
PELDOR_DAL25_TASK_RESPONSE(ResetVM_Task)

struct ResignatureUnresolvedKelfsVolume_Task {
  types::ManagedObjectReference This;
  // The argument and element are named resolutionSpec, although the type is a resignature spec.
  // Keep the tag as it is when the member is renamed, because the server knows only the element
  // name.
  types::HostUnresolvedKelfsResignatureSpec ResolutionSpec{};
};
PELDOR_RECORD(ResignatureUnresolvedKelfsVolume_Task, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(ResolutionSpec, R"(xml:"resolutionSpec")"))
PELDOR_DAL25_TASK_RESPONSE(ResignatureUnresolvedKelfsVolume_Task)

struct RestartService {
  // Restart, start and stop are separate records with the same text id, so the action is fixed by
  // the type and cannot be passed as a value.
  types::ManagedObjectReference This;
  std::string Id{};
};
PELDOR_RECORD(RestartService, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Id, R"(xml:"id")"))
PELDOR_DAL25_EMPTY_RESPONSE(RestartService)

struct RestartServiceConsoleVirtualNic {
  types::ManagedObjectReference This;
  // Names the NIC to restart by the same kind of text that the update and remove records for
  // service console NICs take.
  std::string Device{};
};
PELDOR_RECORD(RestartServiceConsoleVirtualNic, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Device, R"(xml:"device")"))
PELDOR_DAL25_EMPTY_RESPONSE(RestartServiceConsoleVirtualNic)

struct RetrieveDiskPartitionInfo {
  types::ManagedObjectReference This;
  // A list under the singular element "devicePath", so several disks can be asked about in one
  // call. ComputeDiskPartitionInfo and UpdateDiskPartitions take one path each under the same
  // element name.
  std::vector<std::string> DevicePath{};
};
PELDOR_RECORD(RetrieveDiskPartitionInfo, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(DevicePath, R"(xml:"devicePath")"))
struct RetrieveDiskPartitionInfoResponse {
  // Holds one record type per disk result and may be empty. Check the size before indexing, even
  // if the request named only one path.
  std::vector<types::HostDiskPartitionInfo> Returnval;
};
PELDOR_RECORD(RetrieveDiskPartitionInfoResponse, "types",
              PELDOR_FIELD(Returnval, R"(xml:"returnval,omitempty")"))

struct RevertToCurrentSnapshot_Task {
  // No snapshot is named among the arguments, as the method itself refers to the current one.
  // Apart from the record name, the request equals RevertToSnapshot_Task.
  types::ManagedObjectReference This;
  std::optional<types::ManagedObjectReference> Host{};
  // Worded in the negative: true asks not to power on. An unset value omits the element, and false
  // states that powering on is not suppressed.
  std::optional<bool> SuppressPowerOn{};
};
PELDOR_RECORD(RevertToCurrentSnapshot_Task, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Host, R"(xml:"host,omitempty")"),
              PELDOR_FIELD(SuppressPowerOn, R"(xml:"suppressPowerOn,omitempty")"))
PELDOR_DAL25_TASK_RESPONSE(RevertToCurrentSnapshot_Task)

struct RevertToSnapshot_Task {
  types::ManagedObjectReference This;
  // Precedes the flag, so setting only the flag by position reads RevertToSnapshot_Task{ref,
  // std::nullopt, true}.
  std::optional<types::ManagedObjectReference> Host{};
  std::optional<bool> SuppressPowerOn{};
};
PELDOR_RECORD(RevertToSnapshot_Task, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Host, R"(xml:"host,omitempty")"),
              PELDOR_FIELD(SuppressPowerOn, R"(xml:"suppressPowerOn,omitempty")"))
PELDOR_DAL25_TASK_RESPONSE(RevertToSnapshot_Task)

PELDOR_DAL25_THIS_ONLY_REQUEST(RewindCollector)
PELDOR_DAL25_EMPTY_RESPONSE(RewindCollector)

struct SearchDatastore_Task {
  // The files found are not in the response, which holds just a task reference. A caller waits for
  // the task and takes the result from there.
  types::ManagedObjectReference This;
  std::string DatastorePath{};
  // Left out when unset, so a search without a spec sends the path alone. A default-built spec
  // would add a searchSpec element.
  std::optional<types::HostDatastoreBrowserSearchSpec> SearchSpec{};
};
PELDOR_RECORD(SearchDatastore_Task, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(DatastorePath, R"(xml:"datastorePath")"),
              PELDOR_FIELD(SearchSpec, R"(xml:"searchSpec,omitempty")"))
PELDOR_DAL25_TASK_RESPONSE(SearchDatastore_Task)

struct SearchDatastoreSubFolders_Task {
  // Same members and types as SearchDatastore_Task; choosing this record is what extends the
  // search to the sub-folders. Code that fills one can fill the other, but the two types do not
  // convert into each other.
  types::ManagedObjectReference This;
  std::string DatastorePath{};
  std::optional<types::HostDatastoreBrowserSearchSpec> SearchSpec{};
};
PELDOR_RECORD(SearchDatastoreSubFolders_Task, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(DatastorePath, R"(xml:"datastorePath")"),
              PELDOR_FIELD(SearchSpec, R"(xml:"searchSpec,omitempty")"))
PELDOR_DAL25_TASK_RESPONSE(SearchDatastoreSubFolders_Task)

struct SelectVnicForNicType {
  types::ManagedObjectReference This;
  std::string NicType{};
  // The second of two neighbouring strings. The type comes first, as in DeselectVnicForNicType, so
  // the same argument pair fits both calls.
  std::string Device{};
};
PELDOR_RECORD(SelectVnicForNicType, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(NicType, R"(xml:"nicType")"), PELDOR_FIELD(Device, R"(xml:"device")"))
PELDOR_DAL25_EMPTY_RESPONSE(SelectVnicForNicType)

struct SetCollectorPageSize {
  types::ManagedObjectReference This;
  // Sent even when 0, so a default-built request asks for a page size of 0 instead of leaving the
  // size unstated. No bounds are checked here.
  std::int32_t MaxCount = 0;
};
PELDOR_RECORD(SetCollectorPageSize, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(MaxCount, R"(xml:"maxCount")"))
PELDOR_DAL25_EMPTY_RESPONSE(SetCollectorPageSize)

struct SetCustomValue {
  // Sets one key and value pair per call; several values need several requests. Both members are
  // strings, so their order is up to the caller's care.
  types::ManagedObjectReference This;
  std::string Key{};
  // Not omittable, so an empty value is sent as an empty element. That lets a caller store an
  // empty text, which an omitempty tag would have turned into a request without a value.
  std::string Value{};
};
PELDOR_RECORD(SetCustomValue, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Key, R"(xml:"key")"), PELDOR_FIELD(Value, R"(xml:"value")"))
PELDOR_DAL25_EMPTY_RESPONSE(SetCustomValue)

struct SetTaskDescription {
  types::ManagedObjectReference This;
  // A LocalizableMessage and not a plain text, so the description has to be wrapped in that record
  // before it can be sent.
  types::LocalizableMessage Description{};
};
PELDOR_RECORD(SetTaskDescription, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Description, R"(xml:"description")"))
PELDOR_DAL25_EMPTY_RESPONSE(SetTaskDescription)

struct SetTaskState {
  // Result and Fault belong to different outcomes, but the record accepts both, either or none of
  // them. Keeping them consistent with State is the job of the code that fills it in.
  types::ManagedObjectReference This;
  types::TaskInfoState State{};
  // Can hold a value of whatever kind a task produces, so the kind attribute has to go with it. An
  // empty holder omits the element; a failed task can thus be reported as a state and a fault,
  // with std::nullopt or an empty holder for the unused part.
  types::AnyType Result{};
  // The last member, after the result. Reporting a fault by position needs an empty AnyType before
  // it, as in SetTaskState{ref, state, {}, fault}.
  std::optional<types::LocalizedMethodFault> Fault{};
};
PELDOR_RECORD(SetTaskState, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(State, R"(xml:"state")"),
              PELDOR_FIELD(Result, R"(xml:"result,omitempty,typeattr")"),
              PELDOR_FIELD(Fault, R"(xml:"fault,omitempty")"))
PELDOR_DAL25_EMPTY_RESPONSE(SetTaskState)

struct SetVirtualDiskUuid {
  // The new uuid comes last, behind the optional datacenter. SetVirtualDiskUuid{ref, path,
  // std::nullopt, uuid} is the short form, and the std::nullopt cannot be dropped.
  types::ManagedObjectReference This;
  std::string Name{};
  std::optional<types::ManagedObjectReference> Datacenter{};
  std::string Uuid{};
};
PELDOR_RECORD(SetVirtualDiskUuid, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Name, R"(xml:"name")"),
              PELDOR_FIELD(Datacenter, R"(xml:"datacenter,omitempty")"),
              PELDOR_FIELD(Uuid, R"(xml:"uuid")"))
PELDOR_DAL25_EMPTY_RESPONSE(SetVirtualDiskUuid)

struct ShrinkVirtualDisk_Task {
  types::ManagedObjectReference This;
  std::string Name{};
  std::optional<types::ManagedObjectReference> Datacenter{};
  // Unset, false and true are three different requests, as with the Force flags of the copying
  // methods. ShrinkVirtualDisk_Task{ref, path} sends neither datacenter nor copy.
  std::optional<bool> Copy{};
};
PELDOR_RECORD(ShrinkVirtualDisk_Task, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Name, R"(xml:"name")"),
              PELDOR_FIELD(Datacenter, R"(xml:"datacenter,omitempty")"),
              PELDOR_FIELD(Copy, R"(xml:"copy,omitempty")"))
PELDOR_DAL25_TASK_RESPONSE(ShrinkVirtualDisk_Task)

PELDOR_DAL25_THIS_ONLY_REQUEST(ShutdownGuest)
PELDOR_DAL25_EMPTY_RESPONSE(ShutdownGuest)

struct StartService {
  // The empty response says nothing about the service's state beyond the call having succeeded, so
  // a caller that needs the state has to ask for it separately.
  types::ManagedObjectReference This;
  std::string Id{};
};
PELDOR_RECORD(StartService, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Id, R"(xml:"id")"))
PELDOR_DAL25_EMPTY_RESPONSE(StartService)

struct StopService {
  // Takes no force or timeout argument; the id is the complete input.
  types::ManagedObjectReference This;
  std::string Id{};
};
PELDOR_RECORD(StopService, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Id, R"(xml:"id")"))
PELDOR_DAL25_EMPTY_RESPONSE(StopService)

PELDOR_DAL25_THIS_ONLY_REQUEST(SuspendVApp_Task)
PELDOR_DAL25_TASK_RESPONSE(SuspendVApp_Task)

PELDOR_DAL25_THIS_ONLY_REQUEST(SuspendVM_Task)
PELDOR_DAL25_TASK_RESPONSE(SuspendVM_Task)

struct UnmountKelfsVolume {
  types::ManagedObjectReference This;
  // Addresses the volume by uuid and not by name or datastore reference, in contrast to
  // RemoveDatastore.
  std::string KelfsUuid{};
};
PELDOR_RECORD(UnmountKelfsVolume, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(KelfsUuid, R"(xml:"kelfsUuid")"))
PELDOR_DAL25_EMPTY_RESPONSE(UnmountKelfsVolume)

PELDOR_DAL25_THIS_ONLY_REQUEST(UnmountToolsInstaller)
PELDOR_DAL25_EMPTY_RESPONSE(UnmountToolsInstaller)

PELDOR_DAL25_THIS_ONLY_REQUEST(UnregisterVM)
PELDOR_DAL25_EMPTY_RESPONSE(UnregisterVM)

struct UpdateConfig {
  // Both arguments can be absent, so UpdateConfig{ref} is a request with no change in it. Each can
  // be changed without repeating the other.
  types::ManagedObjectReference This;
  // An empty text means that the name is not mentioned. It cannot be used to clear the name, since
  // the element is then missing altogether.
  std::string Name{};
  std::optional<types::ResourceConfigSpec> Config{};
};
PELDOR_RECORD(UpdateConfig, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Name, R"(xml:"name,omitempty")"),
              PELDOR_FIELD(Config, R"(xml:"config,omitempty")"))
PELDOR_DAL25_EMPTY_RESPONSE(UpdateConfig)

struct UpdateConsoleIpRouteConfig {
  types::ManagedObjectReference This;
  // The same holder type as in UpdateIpRouteConfig, with the kind attribute. The console variant
  // differs in the record type only, so the two are easy to confuse.
  types::BaseHostIpRouteConfig Config{};
};
PELDOR_RECORD(UpdateConsoleIpRouteConfig, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Config, R"(xml:"config,typeattr")"))
PELDOR_DAL25_EMPTY_RESPONSE(UpdateConsoleIpRouteConfig)

struct UpdateDateTime {
  types::ManagedObjectReference This;
  // The member shares its name with its type, which works because the type is written as
  // xml::DateTime. Dropping the prefix would not find the type from within this namespace.
  xml::DateTime DateTime{};
};
PELDOR_RECORD(UpdateDateTime, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(DateTime, R"(xml:"dateTime")"))
PELDOR_DAL25_EMPTY_RESPONSE(UpdateDateTime)

struct UpdateDateTimeConfig {
  types::ManagedObjectReference This;
  // The general time configuration, while UpdateDateTime above sets the clock to one given moment.
  // The similar record names hide two different kinds of argument.
  types::HostDateTimeConfig Config{};
};
PELDOR_RECORD(UpdateDateTimeConfig, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Config, R"(xml:"config")"))
PELDOR_DAL25_EMPTY_RESPONSE(UpdateDateTimeConfig)

struct UpdateDiskPartitions {
  // Writes partitions to one device. ComputeDiskPartitionInfo returns a HostDiskPartitionInfo,
  // whereas this takes a HostDiskPartitionSpec, so the computed result cannot be passed on as it
  // is.
  types::ManagedObjectReference This;
  std::string DevicePath{};
  types::HostDiskPartitionSpec Spec{};
};
PELDOR_RECORD(UpdateDiskPartitions, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(DevicePath, R"(xml:"devicePath")"), PELDOR_FIELD(Spec, R"(xml:"spec")"))
PELDOR_DAL25_EMPTY_RESPONSE(UpdateDiskPartitions)

struct UpdateDnsConfig {
  types::ManagedObjectReference This;
  // Polymorphic and required, so the holder has to be filled by the caller and the derived config
  // is recognised by its kind attribute.
  types::BaseHostDnsConfig Config{};
};
PELDOR_RECORD(UpdateDnsConfig, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Config, R"(xml:"config,typeattr")"))
PELDOR_DAL25_EMPTY_RESPONSE(UpdateDnsConfig)

struct UpdateDurv_Task {
  // The one host configuration update in this group that runs as a server task; the network, DNS
  // and route updates around it answer directly.
  types::ManagedObjectReference This;
  types::DurvHostConfigInfo Config{};
};
PELDOR_RECORD(UpdateDurv_Task, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Config, R"(xml:"config")"))
PELDOR_DAL25_TASK_RESPONSE(UpdateDurv_Task)

struct UpdateIpRouteConfig {
  types::ManagedObjectReference This;
  // Required and sent with its kind. UpdateIpRouteTableConfig below takes a concrete type instead,
  // so its tag has no typeattr.
  types::BaseHostIpRouteConfig Config{};
};
PELDOR_RECORD(UpdateIpRouteConfig, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Config, R"(xml:"config,typeattr")"))
PELDOR_DAL25_EMPTY_RESPONSE(UpdateIpRouteConfig)

struct UpdateIpRouteTableConfig {
  types::ManagedObjectReference This;
  // A concrete record, which is why no kind attribute is requested. Adding typeattr would change
  // the message compared with the other concrete specs.
  types::HostIpRouteTableConfig Config{};
};
PELDOR_RECORD(UpdateIpRouteTableConfig, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Config, R"(xml:"config")"))
PELDOR_DAL25_EMPTY_RESPONSE(UpdateIpRouteTableConfig)

struct UpdateNetworkConfig {
  // Sends a whole network configuration at once and returns a result record, unlike the
  // single-purpose update records around it, whose responses are empty.
  types::ManagedObjectReference This;
  types::HostNetworkConfig Config{};
  // A free text that is written even when empty, so the mode is expected to be stated. A mistyped
  // mode is not noticed before the server reads it.
  std::string ChangeMode{};
};
PELDOR_RECORD(UpdateNetworkConfig, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Config, R"(xml:"config")"),
              PELDOR_FIELD(ChangeMode, R"(xml:"changeMode")"))
struct UpdateNetworkConfigResponse {
  // Worth reading and not only checking for success: it is the place where the call reports what
  // came out of the change.
  types::HostNetworkConfigResult Returnval;
};
PELDOR_RECORD(UpdateNetworkConfigResponse, "types", PELDOR_FIELD(Returnval, R"(xml:"returnval")"))

struct UpdateOptions {
  types::ManagedObjectReference This;
  // A list of polymorphic options without omitempty, as the changed values are the point of the
  // call. It holds the options to change, not necessarily the full set.
  std::vector<types::BaseOptionValue> ChangedValue{};
};
PELDOR_RECORD(UpdateOptions, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(ChangedValue, R"(xml:"changedValue,typeattr")"))
PELDOR_DAL25_EMPTY_RESPONSE(UpdateOptions)

struct UpdatePhysicalNicLinkSpeed {
  types::ManagedObjectReference This;
  std::string Device{};
  // An unset value omits linkSpeed, so the request names the device but no speed. This is a
  // separate case from sending a default-built link record, which would state a speed.
  std::optional<types::PhysicalNicLinkInfo> LinkSpeed{};
};
PELDOR_RECORD(UpdatePhysicalNicLinkSpeed, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Device, R"(xml:"device")"),
              PELDOR_FIELD(LinkSpeed, R"(xml:"linkSpeed,omitempty")"))
PELDOR_DAL25_EMPTY_RESPONSE(UpdatePhysicalNicLinkSpeed)

struct UpdatePortGroup {
  types::ManagedObjectReference This;
  // Names the group to be changed, while the spec after it describes the wanted state. Keeping the
  // two apart makes it possible for the spec to differ from the name used to find the group.
  std::string PgName{};
  types::HostPortGroupSpec Portgrp{};
};
PELDOR_RECORD(UpdatePortGroup, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(PgName, R"(xml:"pgName")"), PELDOR_FIELD(Portgrp, R"(xml:"portgrp")"))
PELDOR_DAL25_EMPTY_RESPONSE(UpdatePortGroup)

struct UpdateProgress {
  types::ManagedObjectReference This;
  // Sent even when 0. The record accepts numbers outside 0 to 100 as well, so a caller computing a
  // percentage has to keep it in range, for example 3 of 4 steps as 75.
  std::int32_t PercentDone = 0;
};
PELDOR_RECORD(UpdateProgress, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(PercentDone, R"(xml:"percentDone")"))
PELDOR_DAL25_EMPTY_RESPONSE(UpdateProgress)

struct UpdateServiceConsoleVirtualNic {
  types::ManagedObjectReference This;
  std::string Device{};
  // A full NIC spec under the same element "nic" as in the adding record. The preceding text is
  // the device here and the port group there.
  types::HostVirtualNicSpec Nic{};
};
PELDOR_RECORD(UpdateServiceConsoleVirtualNic, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Device, R"(xml:"device")"), PELDOR_FIELD(Nic, R"(xml:"nic")"))
PELDOR_DAL25_EMPTY_RESPONSE(UpdateServiceConsoleVirtualNic)

struct UpdateServicePolicy {
  types::ManagedObjectReference This;
  std::string Id{};
  // Free text next to another free text, the service id. The order is id and then policy, and
  // neither is checked in this record.
  std::string Policy{};
};
PELDOR_RECORD(UpdateServicePolicy, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Id, R"(xml:"id")"), PELDOR_FIELD(Policy, R"(xml:"policy")"))
PELDOR_DAL25_EMPTY_RESPONSE(UpdateServicePolicy)

struct UpdateUser {
  types::ManagedObjectReference This;
  // Required and polymorphic like in CreateUser. No separate user name argument exists, so the
  // account to be changed has to be identified by the spec itself.
  types::BaseHostAccountSpec User{};
};
PELDOR_RECORD(UpdateUser, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(User, R"(xml:"user,typeattr")"))
PELDOR_DAL25_EMPTY_RESPONSE(UpdateUser)

struct UpdateVAppConfig {
  types::ManagedObjectReference This;
  // The same type as ConfigSpec in CreateVApp, but sent as "spec" here. The answer is empty and
  // not a task.
  types::VAppConfigSpec Spec{};
};
PELDOR_RECORD(UpdateVAppConfig, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Spec, R"(xml:"spec")"))
PELDOR_DAL25_EMPTY_RESPONSE(UpdateVAppConfig)

struct UpdateVirtualNic {
  // Pairs the device to change with its new settings. An initialiser for AddVirtualNic fits in
  // type but would put a port group in the place of the device.
  types::ManagedObjectReference This;
  std::string Device{};
  types::HostVirtualNicSpec Nic{};
};
PELDOR_RECORD(UpdateVirtualNic, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Device, R"(xml:"device")"), PELDOR_FIELD(Nic, R"(xml:"nic")"))
PELDOR_DAL25_EMPTY_RESPONSE(UpdateVirtualNic)

struct UpdateVirtualSwitch {
  types::ManagedObjectReference This;
  std::string VswitchName{};
  // Required, in contrast to AddVirtualSwitch, so its tag has no omitempty and the member is no
  // std::optional. Code that shares a spec between both calls must unwrap it for this one.
  types::HostVirtualSwitchSpec Spec{};
};
PELDOR_RECORD(UpdateVirtualSwitch, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(VswitchName, R"(xml:"vswitchName")"),
              PELDOR_FIELD(Spec, R"(xml:"spec")"))
PELDOR_DAL25_EMPTY_RESPONSE(UpdateVirtualSwitch)

struct UpgradeTools_Task {
  types::ManagedObjectReference This;
  // Omitted when empty, so UpgradeTools_Task{ref} runs without any options being mentioned in the
  // message.
  std::string InstallerOptions{};
};
PELDOR_RECORD(UpgradeTools_Task, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(InstallerOptions, R"(xml:"installerOptions,omitempty")"))
PELDOR_DAL25_TASK_RESPONSE(UpgradeTools_Task)

struct UpgradeVM_Task {
  types::ManagedObjectReference This;
  // An empty text leaves the version out, so the request does not name one. A version is given as
  // text and not as a number, unlike KelfsMajorVersion.
  std::string Version{};
};
PELDOR_RECORD(UpgradeVM_Task, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Version, R"(xml:"version,omitempty")"))
PELDOR_DAL25_TASK_RESPONSE(UpgradeVM_Task)

PELDOR_DAL25_THIS_ONLY_REQUEST(Refresh)
PELDOR_DAL25_EMPTY_RESPONSE(Refresh)

#undef PELDOR_DAL25_THIS_ONLY_REQUEST
#undef PELDOR_DAL25_TASK_RESPONSE
#undef PELDOR_DAL25_EMPTY_RESPONSE

}  // namespace peldor::torvane::dal25::types

// The records declared here (their descriptors are built by the files that define the stubs).
#define PELDOR_DAL25_WRAPPER_METHOD_RECORDS_RECORDS(X)                              \
  X(::peldor::torvane::dal25::types::AcquireTicket)                                 \
  X(::peldor::torvane::dal25::types::AcquireTicketResponse)                         \
  X(::peldor::torvane::dal25::types::AddDVPortgroup_Task)                           \
  X(::peldor::torvane::dal25::types::AddDVPortgroup_TaskResponse)                   \
  X(::peldor::torvane::dal25::types::AddHost_Task)                                  \
  X(::peldor::torvane::dal25::types::AddHost_TaskResponse)                          \
  X(::peldor::torvane::dal25::types::AddPortGroup)                                  \
  X(::peldor::torvane::dal25::types::AddPortGroupResponse)                          \
  X(::peldor::torvane::dal25::types::AddServiceConsoleVirtualNic)                   \
  X(::peldor::torvane::dal25::types::AddServiceConsoleVirtualNicResponse)           \
  X(::peldor::torvane::dal25::types::AddStandaloneHost_Task)                        \
  X(::peldor::torvane::dal25::types::AddStandaloneHost_TaskResponse)                \
  X(::peldor::torvane::dal25::types::AddVirtualNic)                                 \
  X(::peldor::torvane::dal25::types::AddVirtualNicResponse)                         \
  X(::peldor::torvane::dal25::types::AddVirtualSwitch)                              \
  X(::peldor::torvane::dal25::types::AddVirtualSwitchResponse)                      \
  X(::peldor::torvane::dal25::types::AnswerVM)                                      \
  X(::peldor::torvane::dal25::types::AnswerVMResponse)                              \
  X(::peldor::torvane::dal25::types::AttachDisk_Task)                               \
  X(::peldor::torvane::dal25::types::AttachDisk_TaskResponse)                       \
  X(::peldor::torvane::dal25::types::AttachScsiLun)                                 \
  X(::peldor::torvane::dal25::types::AttachScsiLunResponse)                         \
  X(::peldor::torvane::dal25::types::CancelTask)                                    \
  X(::peldor::torvane::dal25::types::CancelTaskResponse)                            \
  X(::peldor::torvane::dal25::types::CloneVApp_Task)                                \
  X(::peldor::torvane::dal25::types::CloneVApp_TaskResponse)                        \
  X(::peldor::torvane::dal25::types::CloneVM_Task)                                  \
  X(::peldor::torvane::dal25::types::CloneVM_TaskResponse)                          \
  X(::peldor::torvane::dal25::types::ComputeDiskPartitionInfo)                      \
  X(::peldor::torvane::dal25::types::ComputeDiskPartitionInfoResponse)              \
  X(::peldor::torvane::dal25::types::CopyDatastoreFile_Task)                        \
  X(::peldor::torvane::dal25::types::CopyDatastoreFile_TaskResponse)                \
  X(::peldor::torvane::dal25::types::CopyVirtualDisk_Task)                          \
  X(::peldor::torvane::dal25::types::CopyVirtualDisk_TaskResponse)                  \
  X(::peldor::torvane::dal25::types::CreateChildVM_Task)                            \
  X(::peldor::torvane::dal25::types::CreateChildVM_TaskResponse)                    \
  X(::peldor::torvane::dal25::types::CreateClusterEx)                               \
  X(::peldor::torvane::dal25::types::CreateClusterExResponse)                       \
  X(::peldor::torvane::dal25::types::CreateDatacenter)                              \
  X(::peldor::torvane::dal25::types::CreateDatacenterResponse)                      \
  X(::peldor::torvane::dal25::types::CreateDVS_Task)                                \
  X(::peldor::torvane::dal25::types::CreateDVS_TaskResponse)                        \
  X(::peldor::torvane::dal25::types::CreateFolder)                                  \
  X(::peldor::torvane::dal25::types::CreateFolderResponse)                          \
  X(::peldor::torvane::dal25::types::CreateKelfsDatastore)                          \
  X(::peldor::torvane::dal25::types::CreateKelfsDatastoreResponse)                  \
  X(::peldor::torvane::dal25::types::CreateLocalDatastore)                          \
  X(::peldor::torvane::dal25::types::CreateLocalDatastoreResponse)                  \
  X(::peldor::torvane::dal25::types::CreateNasDatastore)                            \
  X(::peldor::torvane::dal25::types::CreateNasDatastoreResponse)                    \
  X(::peldor::torvane::dal25::types::CreateResourcePool)                            \
  X(::peldor::torvane::dal25::types::CreateResourcePoolResponse)                    \
  X(::peldor::torvane::dal25::types::CreateSnapshot_Task)                           \
  X(::peldor::torvane::dal25::types::CreateSnapshot_TaskResponse)                   \
  X(::peldor::torvane::dal25::types::CreateStoragePod)                              \
  X(::peldor::torvane::dal25::types::CreateStoragePodResponse)                      \
  X(::peldor::torvane::dal25::types::CreateUser)                                    \
  X(::peldor::torvane::dal25::types::CreateUserResponse)                            \
  X(::peldor::torvane::dal25::types::CreateVApp)                                    \
  X(::peldor::torvane::dal25::types::CreateVAppResponse)                            \
  X(::peldor::torvane::dal25::types::CreateVirtualDisk_Task)                        \
  X(::peldor::torvane::dal25::types::CreateVirtualDisk_TaskResponse)                \
  X(::peldor::torvane::dal25::types::CreateVM_Task)                                 \
  X(::peldor::torvane::dal25::types::CreateVM_TaskResponse)                         \
  X(::peldor::torvane::dal25::types::CustomizeVM_Task)                              \
  X(::peldor::torvane::dal25::types::CustomizeVM_TaskResponse)                      \
  X(::peldor::torvane::dal25::types::DeleteDatastoreFile_Task)                      \
  X(::peldor::torvane::dal25::types::DeleteDatastoreFile_TaskResponse)              \
  X(::peldor::torvane::dal25::types::DeleteDurvObjects)                             \
  X(::peldor::torvane::dal25::types::DeleteDurvObjectsResponse)                     \
  X(::peldor::torvane::dal25::types::DeleteVirtualDisk_Task)                        \
  X(::peldor::torvane::dal25::types::DeleteVirtualDisk_TaskResponse)                \
  X(::peldor::torvane::dal25::types::DeselectVnicForNicType)                        \
  X(::peldor::torvane::dal25::types::DeselectVnicForNicTypeResponse)                \
  X(::peldor::torvane::dal25::types::Destroy_Task)                                  \
  X(::peldor::torvane::dal25::types::Destroy_TaskResponse)                          \
  X(::peldor::torvane::dal25::types::DestroyChildren)                               \
  X(::peldor::torvane::dal25::types::DestroyChildrenResponse)                       \
  X(::peldor::torvane::dal25::types::DetachDisk_Task)                               \
  X(::peldor::torvane::dal25::types::DetachDisk_TaskResponse)                       \
  X(::peldor::torvane::dal25::types::DisableRuleset)                                \
  X(::peldor::torvane::dal25::types::DisableRulesetResponse)                        \
  X(::peldor::torvane::dal25::types::DisconnectHost_Task)                           \
  X(::peldor::torvane::dal25::types::DisconnectHost_TaskResponse)                   \
  X(::peldor::torvane::dal25::types::EnableRuleset)                                 \
  X(::peldor::torvane::dal25::types::EnableRulesetResponse)                         \
  X(::peldor::torvane::dal25::types::EnterMaintenanceMode_Task)                     \
  X(::peldor::torvane::dal25::types::EnterMaintenanceMode_TaskResponse)             \
  X(::peldor::torvane::dal25::types::ExitMaintenanceMode_Task)                      \
  X(::peldor::torvane::dal25::types::ExitMaintenanceMode_TaskResponse)              \
  X(::peldor::torvane::dal25::types::ExportVm)                                      \
  X(::peldor::torvane::dal25::types::ExportVmResponse)                              \
  X(::peldor::torvane::dal25::types::FetchDVPorts)                                  \
  X(::peldor::torvane::dal25::types::FetchDVPortsResponse)                          \
  X(::peldor::torvane::dal25::types::GenerateCertificateSigningRequest)             \
  X(::peldor::torvane::dal25::types::GenerateCertificateSigningRequestResponse)     \
  X(::peldor::torvane::dal25::types::GenerateCertificateSigningRequestByDn)         \
  X(::peldor::torvane::dal25::types::GenerateCertificateSigningRequestByDnResponse) \
  X(::peldor::torvane::dal25::types::GetDurvObjExtAttrs)                            \
  X(::peldor::torvane::dal25::types::GetDurvObjExtAttrsResponse)                    \
  X(::peldor::torvane::dal25::types::HttpTrelvLeaseAbort)                           \
  X(::peldor::torvane::dal25::types::HttpTrelvLeaseAbortResponse)                   \
  X(::peldor::torvane::dal25::types::HttpTrelvLeaseComplete)                        \
  X(::peldor::torvane::dal25::types::HttpTrelvLeaseCompleteResponse)                \
  X(::peldor::torvane::dal25::types::HttpTrelvLeaseGetManifest)                     \
  X(::peldor::torvane::dal25::types::HttpTrelvLeaseGetManifestResponse)             \
  X(::peldor::torvane::dal25::types::HttpTrelvLeaseProgress)                        \
  X(::peldor::torvane::dal25::types::HttpTrelvLeaseProgressResponse)                \
  X(::peldor::torvane::dal25::types::ImportVApp)                                    \
  X(::peldor::torvane::dal25::types::ImportVAppResponse)                            \
  X(::peldor::torvane::dal25::types::InflateVirtualDisk_Task)                       \
  X(::peldor::torvane::dal25::types::InflateVirtualDisk_TaskResponse)               \
  X(::peldor::torvane::dal25::types::InstallServerCertificate)                      \
  X(::peldor::torvane::dal25::types::InstallServerCertificateResponse)              \
  X(::peldor::torvane::dal25::types::InstantClone_Task)                             \
  X(::peldor::torvane::dal25::types::InstantClone_TaskResponse)                     \
  X(::peldor::torvane::dal25::types::ListCACertificateRevocationLists)              \
  X(::peldor::torvane::dal25::types::ListCACertificateRevocationListsResponse)      \
  X(::peldor::torvane::dal25::types::ListCACertificates)                            \
  X(::peldor::torvane::dal25::types::ListCACertificatesResponse)                    \
  X(::peldor::torvane::dal25::types::MakeDirectory)                                 \
  X(::peldor::torvane::dal25::types::MakeDirectoryResponse)                         \
  X(::peldor::torvane::dal25::types::MarkAsLocal_Task)                              \
  X(::peldor::torvane::dal25::types::MarkAsLocal_TaskResponse)                      \
  X(::peldor::torvane::dal25::types::MarkAsNonLocal_Task)                           \
  X(::peldor::torvane::dal25::types::MarkAsNonLocal_TaskResponse)                   \
  X(::peldor::torvane::dal25::types::MarkAsNonSsd_Task)                             \
  X(::peldor::torvane::dal25::types::MarkAsNonSsd_TaskResponse)                     \
  X(::peldor::torvane::dal25::types::MarkAsSsd_Task)                                \
  X(::peldor::torvane::dal25::types::MarkAsSsd_TaskResponse)                        \
  X(::peldor::torvane::dal25::types::MarkAsTemplate)                                \
  X(::peldor::torvane::dal25::types::MarkAsTemplateResponse)                        \
  X(::peldor::torvane::dal25::types::MarkAsVirtualMachine)                          \
  X(::peldor::torvane::dal25::types::MarkAsVirtualMachineResponse)                  \
  X(::peldor::torvane::dal25::types::MigrateVM_Task)                                \
  X(::peldor::torvane::dal25::types::MigrateVM_TaskResponse)                        \
  X(::peldor::torvane::dal25::types::MountToolsInstaller)                           \
  X(::peldor::torvane::dal25::types::MountToolsInstallerResponse)                   \
  X(::peldor::torvane::dal25::types::MoveDatastoreFile_Task)                        \
  X(::peldor::torvane::dal25::types::MoveDatastoreFile_TaskResponse)                \
  X(::peldor::torvane::dal25::types::MoveInto_Task)                                 \
  X(::peldor::torvane::dal25::types::MoveInto_TaskResponse)                         \
  X(::peldor::torvane::dal25::types::MoveIntoFolder_Task)                           \
  X(::peldor::torvane::dal25::types::MoveIntoFolder_TaskResponse)                   \
  X(::peldor::torvane::dal25::types::MoveVirtualDisk_Task)                          \
  X(::peldor::torvane::dal25::types::MoveVirtualDisk_TaskResponse)                  \
  X(::peldor::torvane::dal25::types::PlaceVm)                                       \
  X(::peldor::torvane::dal25::types::PlaceVmResponse)                               \
  X(::peldor::torvane::dal25::types::PowerOffVApp_Task)                             \
  X(::peldor::torvane::dal25::types::PowerOffVApp_TaskResponse)                     \
  X(::peldor::torvane::dal25::types::PowerOffVM_Task)                               \
  X(::peldor::torvane::dal25::types::PowerOffVM_TaskResponse)                       \
  X(::peldor::torvane::dal25::types::PowerOnMultiVM_Task)                           \
  X(::peldor::torvane::dal25::types::PowerOnMultiVM_TaskResponse)                   \
  X(::peldor::torvane::dal25::types::PowerOnVApp_Task)                              \
  X(::peldor::torvane::dal25::types::PowerOnVApp_TaskResponse)                      \
  X(::peldor::torvane::dal25::types::PowerOnVM_Task)                                \
  X(::peldor::torvane::dal25::types::PowerOnVM_TaskResponse)                        \
  X(::peldor::torvane::dal25::types::PutUsbScanCodes)                               \
  X(::peldor::torvane::dal25::types::PutUsbScanCodesResponse)                       \
  X(::peldor::torvane::dal25::types::QueryAvailableDisksForKelfs)                   \
  X(::peldor::torvane::dal25::types::QueryAvailableDisksForKelfsResponse)           \
  X(::peldor::torvane::dal25::types::QueryChangedDiskAreas)                         \
  X(::peldor::torvane::dal25::types::QueryChangedDiskAreasResponse)                 \
  X(::peldor::torvane::dal25::types::QueryConfigTarget)                             \
  X(::peldor::torvane::dal25::types::QueryConfigTargetResponse)                     \
  X(::peldor::torvane::dal25::types::QueryDateTime)                                 \
  X(::peldor::torvane::dal25::types::QueryDateTimeResponse)                         \
  X(::peldor::torvane::dal25::types::QueryDurvObjectUuidsByFilter)                  \
  X(::peldor::torvane::dal25::types::QueryDurvObjectUuidsByFilterResponse)          \
  X(::peldor::torvane::dal25::types::QueryKelfsDatastoreCreateOptions)              \
  X(::peldor::torvane::dal25::types::QueryKelfsDatastoreCreateOptionsResponse)      \
  X(::peldor::torvane::dal25::types::QueryNetworkHint)                              \
  X(::peldor::torvane::dal25::types::QueryNetworkHintResponse)                      \
  X(::peldor::torvane::dal25::types::QueryUnresolvedKelfsVolume)                    \
  X(::peldor::torvane::dal25::types::QueryUnresolvedKelfsVolumeResponse)            \
  X(::peldor::torvane::dal25::types::QueryVirtualDiskUuid)                          \
  X(::peldor::torvane::dal25::types::QueryVirtualDiskUuidResponse)                  \
  X(::peldor::torvane::dal25::types::RebootGuest)                                   \
  X(::peldor::torvane::dal25::types::RebootGuestResponse)                           \
  X(::peldor::torvane::dal25::types::ReconfigureComputeResource_Task)               \
  X(::peldor::torvane::dal25::types::ReconfigureComputeResource_TaskResponse)       \
  X(::peldor::torvane::dal25::types::ReconfigureDVPort_Task)                        \
  X(::peldor::torvane::dal25::types::ReconfigureDVPort_TaskResponse)                \
  X(::peldor::torvane::dal25::types::ReconfigureDVPortgroup_Task)                   \
  X(::peldor::torvane::dal25::types::ReconfigureDVPortgroup_TaskResponse)           \
  X(::peldor::torvane::dal25::types::ReconfigureDvs_Task)                           \
  X(::peldor::torvane::dal25::types::ReconfigureDvs_TaskResponse)                   \
  X(::peldor::torvane::dal25::types::ReconfigVM_Task)                               \
  X(::peldor::torvane::dal25::types::ReconfigVM_TaskResponse)                       \
  X(::peldor::torvane::dal25::types::ReconnectHost_Task)                            \
  X(::peldor::torvane::dal25::types::ReconnectHost_TaskResponse)                    \
  X(::peldor::torvane::dal25::types::RefreshFirewall)                               \
  X(::peldor::torvane::dal25::types::RefreshFirewallResponse)                       \
  X(::peldor::torvane::dal25::types::RefreshNetworkSystem)                          \
  X(::peldor::torvane::dal25::types::RefreshNetworkSystemResponse)                  \
  X(::peldor::torvane::dal25::types::RefreshStorageInfo)                            \
  X(::peldor::torvane::dal25::types::RefreshStorageInfoResponse)                    \
  X(::peldor::torvane::dal25::types::RefreshStorageSystem)                          \
  X(::peldor::torvane::dal25::types::RefreshStorageSystemResponse)                  \
  X(::peldor::torvane::dal25::types::RegisterVM_Task)                               \
  X(::peldor::torvane::dal25::types::RegisterVM_TaskResponse)                       \
  X(::peldor::torvane::dal25::types::RelocateVM_Task)                               \
  X(::peldor::torvane::dal25::types::RelocateVM_TaskResponse)                       \
  X(::peldor::torvane::dal25::types::RemoveAllSnapshots_Task)                       \
  X(::peldor::torvane::dal25::types::RemoveAllSnapshots_TaskResponse)               \
  X(::peldor::torvane::dal25::types::RemoveDatastore)                               \
  X(::peldor::torvane::dal25::types::RemoveDatastoreResponse)                       \
  X(::peldor::torvane::dal25::types::RemovePortGroup)                               \
  X(::peldor::torvane::dal25::types::RemovePortGroupResponse)                       \
  X(::peldor::torvane::dal25::types::RemoveServiceConsoleVirtualNic)                \
  X(::peldor::torvane::dal25::types::RemoveServiceConsoleVirtualNicResponse)        \
  X(::peldor::torvane::dal25::types::RemoveSnapshot_Task)                           \
  X(::peldor::torvane::dal25::types::RemoveSnapshot_TaskResponse)                   \
  X(::peldor::torvane::dal25::types::RemoveUser)                                    \
  X(::peldor::torvane::dal25::types::RemoveUserResponse)                            \
  X(::peldor::torvane::dal25::types::RemoveVirtualNic)                              \
  X(::peldor::torvane::dal25::types::RemoveVirtualNicResponse)                      \
  X(::peldor::torvane::dal25::types::RemoveVirtualSwitch)                           \
  X(::peldor::torvane::dal25::types::RemoveVirtualSwitchResponse)                   \
  X(::peldor::torvane::dal25::types::Rename_Task)                                   \
  X(::peldor::torvane::dal25::types::Rename_TaskResponse)                           \
  X(::peldor::torvane::dal25::types::ReplaceCACertificatesAndCRLs)                  \
  X(::peldor::torvane::dal25::types::ReplaceCACertificatesAndCRLsResponse)          \
  X(::peldor::torvane::dal25::types::RescanAllHba)                                  \
  X(::peldor::torvane::dal25::types::RescanAllHbaResponse)                          \
  X(::peldor::torvane::dal25::types::RescanKelfs)                                   \
  X(::peldor::torvane::dal25::types::RescanKelfsResponse)                           \
  X(::peldor::torvane::dal25::types::ResetCollector)                                \
  X(::peldor::torvane::dal25::types::ResetCollectorResponse)                        \
  X(::peldor::torvane::dal25::types::ResetVM_Task)                                  \
  X(::peldor::torvane::dal25::types::ResetVM_TaskResponse)                          \
  X(::peldor::torvane::dal25::types::ResignatureUnresolvedKelfsVolume_Task)         \
  X(::peldor::torvane::dal25::types::ResignatureUnresolvedKelfsVolume_TaskResponse) \
  X(::peldor::torvane::dal25::types::RestartService)                                \
  X(::peldor::torvane::dal25::types::RestartServiceResponse)                        \
  X(::peldor::torvane::dal25::types::RestartServiceConsoleVirtualNic)               \
  X(::peldor::torvane::dal25::types::RestartServiceConsoleVirtualNicResponse)       \
  X(::peldor::torvane::dal25::types::RetrieveDiskPartitionInfo)                     \
  X(::peldor::torvane::dal25::types::RetrieveDiskPartitionInfoResponse)             \
  X(::peldor::torvane::dal25::types::RevertToCurrentSnapshot_Task)                  \
  X(::peldor::torvane::dal25::types::RevertToCurrentSnapshot_TaskResponse)          \
  X(::peldor::torvane::dal25::types::RevertToSnapshot_Task)                         \
  X(::peldor::torvane::dal25::types::RevertToSnapshot_TaskResponse)                 \
  X(::peldor::torvane::dal25::types::RewindCollector)                               \
  X(::peldor::torvane::dal25::types::RewindCollectorResponse)                       \
  X(::peldor::torvane::dal25::types::SearchDatastore_Task)                          \
  X(::peldor::torvane::dal25::types::SearchDatastore_TaskResponse)                  \
  X(::peldor::torvane::dal25::types::SearchDatastoreSubFolders_Task)                \
  X(::peldor::torvane::dal25::types::SearchDatastoreSubFolders_TaskResponse)        \
  X(::peldor::torvane::dal25::types::SelectVnicForNicType)                          \
  X(::peldor::torvane::dal25::types::SelectVnicForNicTypeResponse)                  \
  X(::peldor::torvane::dal25::types::SetCollectorPageSize)                          \
  X(::peldor::torvane::dal25::types::SetCollectorPageSizeResponse)                  \
  X(::peldor::torvane::dal25::types::SetCustomValue)                                \
  X(::peldor::torvane::dal25::types::SetCustomValueResponse)                        \
  X(::peldor::torvane::dal25::types::SetTaskDescription)                            \
  X(::peldor::torvane::dal25::types::SetTaskDescriptionResponse)                    \
  X(::peldor::torvane::dal25::types::SetTaskState)                                  \
  X(::peldor::torvane::dal25::types::SetTaskStateResponse)                          \
  X(::peldor::torvane::dal25::types::SetVirtualDiskUuid)                            \
  X(::peldor::torvane::dal25::types::SetVirtualDiskUuidResponse)                    \
  X(::peldor::torvane::dal25::types::ShrinkVirtualDisk_Task)                        \
  X(::peldor::torvane::dal25::types::ShrinkVirtualDisk_TaskResponse)                \
  X(::peldor::torvane::dal25::types::ShutdownGuest)                                 \
  X(::peldor::torvane::dal25::types::ShutdownGuestResponse)                         \
  X(::peldor::torvane::dal25::types::StartService)                                  \
  X(::peldor::torvane::dal25::types::StartServiceResponse)                          \
  X(::peldor::torvane::dal25::types::StopService)                                   \
  X(::peldor::torvane::dal25::types::StopServiceResponse)                           \
  X(::peldor::torvane::dal25::types::SuspendVApp_Task)                              \
  X(::peldor::torvane::dal25::types::SuspendVApp_TaskResponse)                      \
  X(::peldor::torvane::dal25::types::SuspendVM_Task)                                \
  X(::peldor::torvane::dal25::types::SuspendVM_TaskResponse)                        \
  X(::peldor::torvane::dal25::types::UnmountKelfsVolume)                            \
  X(::peldor::torvane::dal25::types::UnmountKelfsVolumeResponse)                    \
  X(::peldor::torvane::dal25::types::UnmountToolsInstaller)                         \
  X(::peldor::torvane::dal25::types::UnmountToolsInstallerResponse)                 \
  X(::peldor::torvane::dal25::types::UnregisterVM)                                  \
  X(::peldor::torvane::dal25::types::UnregisterVMResponse)                          \
  X(::peldor::torvane::dal25::types::UpdateConfig)                                  \
  X(::peldor::torvane::dal25::types::UpdateConfigResponse)                          \
  X(::peldor::torvane::dal25::types::UpdateConsoleIpRouteConfig)                    \
  X(::peldor::torvane::dal25::types::UpdateConsoleIpRouteConfigResponse)            \
  X(::peldor::torvane::dal25::types::UpdateDateTime)                                \
  X(::peldor::torvane::dal25::types::UpdateDateTimeResponse)                        \
  X(::peldor::torvane::dal25::types::UpdateDateTimeConfig)                          \
  X(::peldor::torvane::dal25::types::UpdateDateTimeConfigResponse)                  \
  X(::peldor::torvane::dal25::types::UpdateDiskPartitions)                          \
  X(::peldor::torvane::dal25::types::UpdateDiskPartitionsResponse)                  \
  X(::peldor::torvane::dal25::types::UpdateDnsConfig)                               \
  X(::peldor::torvane::dal25::types::UpdateDnsConfigResponse)                       \
  X(::peldor::torvane::dal25::types::UpdateDurv_Task)                               \
  X(::peldor::torvane::dal25::types::UpdateDurv_TaskResponse)                       \
  X(::peldor::torvane::dal25::types::UpdateIpRouteConfig)                           \
  X(::peldor::torvane::dal25::types::UpdateIpRouteConfigResponse)                   \
  X(::peldor::torvane::dal25::types::UpdateIpRouteTableConfig)                      \
  X(::peldor::torvane::dal25::types::UpdateIpRouteTableConfigResponse)              \
  X(::peldor::torvane::dal25::types::UpdateNetworkConfig)                           \
  X(::peldor::torvane::dal25::types::UpdateNetworkConfigResponse)                   \
  X(::peldor::torvane::dal25::types::UpdateOptions)                                 \
  X(::peldor::torvane::dal25::types::UpdateOptionsResponse)                         \
  X(::peldor::torvane::dal25::types::UpdatePhysicalNicLinkSpeed)                    \
  X(::peldor::torvane::dal25::types::UpdatePhysicalNicLinkSpeedResponse)            \
  X(::peldor::torvane::dal25::types::UpdatePortGroup)                               \
  X(::peldor::torvane::dal25::types::UpdatePortGroupResponse)                       \
  X(::peldor::torvane::dal25::types::UpdateProgress)                                \
  X(::peldor::torvane::dal25::types::UpdateProgressResponse)                        \
  X(::peldor::torvane::dal25::types::UpdateServiceConsoleVirtualNic)                \
  X(::peldor::torvane::dal25::types::UpdateServiceConsoleVirtualNicResponse)        \
  X(::peldor::torvane::dal25::types::UpdateServicePolicy)                           \
  X(::peldor::torvane::dal25::types::UpdateServicePolicyResponse)                   \
  X(::peldor::torvane::dal25::types::UpdateUser)                                    \
  X(::peldor::torvane::dal25::types::UpdateUserResponse)                            \
  X(::peldor::torvane::dal25::types::UpdateVAppConfig)                              \
  X(::peldor::torvane::dal25::types::UpdateVAppConfigResponse)                      \
  X(::peldor::torvane::dal25::types::UpdateVirtualNic)                              \
  X(::peldor::torvane::dal25::types::UpdateVirtualNicResponse)                      \
  X(::peldor::torvane::dal25::types::UpdateVirtualSwitch)                           \
  X(::peldor::torvane::dal25::types::UpdateVirtualSwitchResponse)                   \
  X(::peldor::torvane::dal25::types::UpgradeTools_Task)                             \
  X(::peldor::torvane::dal25::types::UpgradeTools_TaskResponse)                     \
  X(::peldor::torvane::dal25::types::UpgradeVM_Task)                                \
  X(::peldor::torvane::dal25::types::UpgradeVM_TaskResponse)                        \
  X(::peldor::torvane::dal25::types::Refresh)                                       \
  X(::peldor::torvane::dal25::types::RefreshResponse)
// Applies the extern macro to every entry of the list above. It stands after the namespace is
// closed, which is why the entries are written with their full names from the global scope. A new
// record needs an entry for the request and one for its response, and each line but the last ends
// in a backslash, so appending after the last entry means adding one there. Including files are
// then told of the descriptors without building them again.
PELDOR_DAL25_WRAPPER_METHOD_RECORDS_RECORDS(PELDOR_DAL25_EXTERN)
