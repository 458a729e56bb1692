// The records that change a virtual machine or describe one: device changes and the machine's
// reconfiguration (VirtualDeviceConfigSpec, VirtualMachineConfigSpec), boot options and the
// boot-order records, storage profiles and encryption, the virtual-disk specifications of the
// disk manager, changed-block areas, and the specifications of clones, relocations and guest
// customisation. Polymorphic members are held through their Base... family and written with
// their kind attribute. Plain values.
//
// VirtualMachineConfigSpec carries the members the wrappers and their callers set; every member
// is left out of the request when empty.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/reflect/interface.h"
#include "base/reflect/text_enum.h"
#include "base/reflect/type_of.h"
#include "torvane/dal25/types/extern.h"
#include "torvane/dal25/types/managed_object_reference.h"
#include "torvane/dal25/types/option_value.h"
#include "torvane/dal25/types/virtual_device.h"

namespace peldor::torvane::dal25::types {

// Boot-order entries: a generic one, the CD-ROM and floppy drives (any of them), and a disk or
// network card by its device key. Held through BaseVirtualMachineBootOptionsBootableDevice.
struct VirtualMachineBootOptionsBootableDevice {};
// The descriptor is built from the entries given to this macro, not from the struct, because C++
// does not list a struct's members by itself. A member added to a record without a matching
// PELDOR_FIELD stays unknown to the descriptor. The text in the tag, not the member's name, is the
// element name in the request.
PELDOR_RECORD(VirtualMachineBootOptionsBootableDevice, "types")

struct BaseVirtualMachineBootOptionsBootableDevice : base::reflect::Interface {};
// Lets one list mix the entry kinds. A vector of the plain base struct would slice a disk entry
// down to its empty base part and lose the DeviceKey.
PELDOR_INTERFACE(BaseVirtualMachineBootOptionsBootableDevice, "types")

struct VirtualMachineBootOptionsBootableCdromDevice : VirtualMachineBootOptionsBootableDevice {};
PELDOR_RECORD(VirtualMachineBootOptionsBootableCdromDevice, "types",
              PELDOR_BASE(VirtualMachineBootOptionsBootableDevice, ""))

struct VirtualMachineBootOptionsBootableFloppyDevice : VirtualMachineBootOptionsBootableDevice {};
// Has no members of its own, like the CD-ROM entry, so the two differ in their type alone. The
// kind attribute on bootOrder is what tells them apart.
PELDOR_RECORD(VirtualMachineBootOptionsBootableFloppyDevice, "types",
              PELDOR_BASE(VirtualMachineBootOptionsBootableDevice, ""))

struct VirtualMachineBootOptionsBootableDiskDevice : VirtualMachineBootOptionsBootableDevice {
  // The tag has no omitempty, so a key left at its default goes out as 0 instead of being dropped.
  // Set it before the entry is used.
  std::int32_t DeviceKey = 0;
};
PELDOR_RECORD(VirtualMachineBootOptionsBootableDiskDevice, "types",
              PELDOR_BASE(VirtualMachineBootOptionsBootableDevice, ""),
              PELDOR_FIELD(DeviceKey, R"(xml:"deviceKey")"))

struct VirtualMachineBootOptionsBootableEthernetDevice : VirtualMachineBootOptionsBootableDevice {
  std::int32_t DeviceKey = 0;
};
// Has the same shape as the disk entry but stays a separate type: for two entries with equal keys,
// only the kind says whether a disk or a network card is meant.
PELDOR_RECORD(VirtualMachineBootOptionsBootableEthernetDevice, "types",
              PELDOR_BASE(VirtualMachineBootOptionsBootableDevice, ""),
              PELDOR_FIELD(DeviceKey, R"(xml:"deviceKey")"))

struct VirtualMachineBootOptions {
  // Zero counts as empty and is left out, so a delay of 0 and a delay that was not given look the
  // same in the request. The same holds for BootRetryDelay.
  std::int64_t BootDelay = 0;
  // This flag and the next two have three states: no value, false and true. A plain bool would
  // merge "not given" with false, and omitempty would then drop a false the caller meant to send.
  std::optional<bool> EnterBIOSSetup;
  std::optional<bool> EfiSecureBootEnabled;
  std::optional<bool> BootRetryEnabled;
  std::int64_t BootRetryDelay = 0;
  // The position in the vector is the boot order: with a disk entry at index 0 and a network card
  // at index 1, the disk comes first. Code that copies or filters the list has to keep the
  // sequence.
  std::vector<BaseVirtualMachineBootOptionsBootableDevice> BootOrder;
  std::string NetworkBootProtocol;
};
// Only bootOrder carries typeattr, because its entries are held through a Base... type. The other
// members have one fixed type, so their element name is enough to read them.
PELDOR_RECORD(VirtualMachineBootOptions, "types",
              PELDOR_FIELD(BootDelay, R"(xml:"bootDelay,omitempty")"),
              PELDOR_FIELD(EnterBIOSSetup, R"(xml:"enterBIOSSetup,omitempty")"),
              PELDOR_FIELD(EfiSecureBootEnabled, R"(xml:"efiSecureBootEnabled,omitempty")"),
              PELDOR_FIELD(BootRetryEnabled, R"(xml:"bootRetryEnabled,omitempty")"),
              PELDOR_FIELD(BootRetryDelay, R"(xml:"bootRetryDelay,omitempty")"),
              PELDOR_FIELD(BootOrder, R"(xml:"bootOrder,omitempty,typeattr")"),
              PELDOR_FIELD(NetworkBootProtocol, R"(xml:"networkBootProtocol,omitempty")"))

// Storage profiles of a device or disk, held through BaseVirtualMachineProfileSpec.
struct VirtualMachineProfileSpec {};
PELDOR_RECORD(VirtualMachineProfileSpec, "types")

struct BaseVirtualMachineProfileSpec : base::reflect::Interface {};
// Profile members are vectors of this holder, so an empty and a defined profile can stand in one
// list without the defined one losing its ProfileId.
PELDOR_INTERFACE(BaseVirtualMachineProfileSpec, "types")

struct VirtualMachineEmptyProfileSpec : VirtualMachineProfileSpec {};
// Adds no data to its base. Choosing this type is itself the message, which differs from leaving
// the profile list empty: an empty list writes no profile element.
PELDOR_RECORD(VirtualMachineEmptyProfileSpec, "types", PELDOR_BASE(VirtualMachineProfileSpec, ""))

struct VirtualMachineDefinedProfileSpec : VirtualMachineProfileSpec {
  // Written even when empty, since the tag has no omitempty. Use the empty profile kind, not this
  // one with a blank id, to say that there is no profile.
  std::string ProfileId;
};
PELDOR_RECORD(VirtualMachineDefinedProfileSpec, "types", PELDOR_BASE(VirtualMachineProfileSpec, ""),
              PELDOR_FIELD(ProfileId, R"(xml:"profileId")"))

// Encryption of a disk, held through BaseCryptoSpec.
struct CryptoSpec {};
PELDOR_RECORD(CryptoSpec, "types")

struct BaseCryptoSpec : base::reflect::Interface {};
// An empty holder is left out wherever the tag has omitempty, so "no encryption member" and an
// explicit CryptoSpecNoOp are two different requests.
PELDOR_INTERFACE(BaseCryptoSpec, "types")

struct CryptoSpecNoOp : CryptoSpec {};
PELDOR_RECORD(CryptoSpecNoOp, "types", PELDOR_BASE(CryptoSpec, ""))

struct CryptoSpecDecrypt : CryptoSpec {};
// Carries no members, just as CryptoSpecNoOp carries none. Without typeattr on the crypto fields
// the two would be written alike, so that tag option must stay.
PELDOR_RECORD(CryptoSpecDecrypt, "types", PELDOR_BASE(CryptoSpec, ""))

struct KeyProviderId {
  // A record around a single string, not a bare string, so the id is written as a child element
  // inside providerId.
  std::string Id;
};
PELDOR_RECORD(KeyProviderId, "types", PELDOR_FIELD(Id, R"(xml:"id")"))

struct CryptoKeyId {
  std::string KeyId;
  // Without a value the providerId element is left out altogether. An engaged optional with a
  // blank Id is not the same, as it writes providerId with an id element in it.
  std::optional<types::KeyProviderId> ProviderId;
};
PELDOR_RECORD(CryptoKeyId, "types", PELDOR_FIELD(KeyId, R"(xml:"keyId")"),
              PELDOR_FIELD(ProviderId, R"(xml:"providerId,omitempty")"))

struct CryptoSpecEncrypt : CryptoSpec {
  // The member has the same name as its type, so the types:: prefix is needed: inside the struct
  // the plain name means the member. The key is always written, as encryption is the one crypto
  // kind here that carries data.
  types::CryptoKeyId CryptoKeyId;
};
PELDOR_RECORD(CryptoSpecEncrypt, "types", PELDOR_BASE(CryptoSpec, ""),
              PELDOR_FIELD(CryptoKeyId, R"(xml:"cryptoKeyId")"))

struct VirtualDeviceConfigSpecBackingSpec {
  // The pointer makes the recursion possible: a struct cannot hold itself by value or in an
  // optional, because its size is not known yet. A null pointer ends the chain. Copies of the
  // record share the same Parent, so a change made through one copy shows in the other, and a
  // cycle would never end or be freed.
  std::shared_ptr<VirtualDeviceConfigSpecBackingSpec> Parent;
  // Each level of the Parent chain has its own Crypto, so a disk and the backings above it can be
  // given different encryption changes.
  BaseCryptoSpec Crypto;
};
PELDOR_RECORD(VirtualDeviceConfigSpecBackingSpec, "types",
              PELDOR_FIELD(Parent, R"(xml:"parent,omitempty")"),
              PELDOR_FIELD(Crypto, R"(xml:"crypto,omitempty,typeattr")"))

// One change of a machine's devices. Operation is "add", "remove" or "edit"; FileOperation (for
// disks) "create", "destroy" or "replace"; both are left out when empty. Device is written with
// its kind attribute.
struct VirtualDeviceConfigSpec {
  std::string Operation;
  std::string FileOperation;
  // The one member here without omitempty, as a change has to say which device it is about. The
  // holder keeps the concrete device type, so the members of a disk or network card are kept and
  // not cut down to the common base.
  BaseVirtualDevice Device;
  std::vector<BaseVirtualMachineProfileSpec> Profile;
  // Separate from the device's own backing information: this record carries only the encryption of
  // the disk's backing chain, and no value leaves it out.
  std::optional<types::VirtualDeviceConfigSpecBackingSpec> Backing;
};
PELDOR_RECORD(VirtualDeviceConfigSpec, "types",
              PELDOR_FIELD(Operation, R"(xml:"operation,omitempty")"),
              PELDOR_FIELD(FileOperation, R"(xml:"fileOperation,omitempty")"),
              PELDOR_FIELD(Device, R"(xml:"device,typeattr")"),
              PELDOR_FIELD(Profile, R"(xml:"profile,omitempty,typeattr")"),
              PELDOR_FIELD(Backing, R"(xml:"backing,omitempty")"))

// Where a machine's files live.
struct VirtualMachineFileInfo {
  std::string VmPathName;
  std::string SnapshotDirectory;
  std::string SuspendDirectory;
  std::string LogDirectory;
};
// All four paths are optional strings. A caller who fills VmPathName alone writes just that
// element, and the three directories are left out.
PELDOR_RECORD(VirtualMachineFileInfo, "types",
              PELDOR_FIELD(VmPathName, R"(xml:"vmPathName,omitempty")"),
              PELDOR_FIELD(SnapshotDirectory, R"(xml:"snapshotDirectory,omitempty")"),
              PELDOR_FIELD(SuspendDirectory, R"(xml:"suspendDirectory,omitempty")"),
              PELDOR_FIELD(LogDirectory, R"(xml:"logDirectory,omitempty")"))

struct VirtualMachineConfigSpec {
  // For the strings in this record, empty means "not given". A caller cannot send an empty Name or
  // Annotation as a value, because the element is dropped.
  std::string ChangeVersion;
  std::string Name;
  std::string Version;
  std::string Uuid;
  std::string InstanceUuid;
  std::string GuestId;
  std::string Annotation;
  std::optional<types::VirtualMachineFileInfo> Files;
  // Zero stands for "not given" in this and the next two numbers. A request that changes memory
  // alone leaves NumCPUs and NumCoresPerSocket at 0, and neither appears in it.
  std::int32_t NumCPUs = 0;
  // Counts cores in each socket, not sockets. With NumCPUs 8 and NumCoresPerSocket 4 the machine
  // has 8 / 4 = 2 sockets.
  std::int32_t NumCoresPerSocket = 0;
  // Is 64 bits wide here, while VirtualHardware::MemoryMB, which describes an existing machine,
  // has 32 bits. Copying from this field to that one narrows the value. For 16 GB set 16 * 1024 =
  // 16384.
  std::int64_t MemoryMB = 0;
  // The three hot-plug flags are optionals so that a caller can switch one off with false and
  // leave the others out of the request.
  std::optional<bool> MemoryHotAddEnabled;
  std::optional<bool> CpuHotAddEnabled;
  std::optional<bool> CpuHotRemoveEnabled;
  // Held by value, so the tag needs no typeattr: the entries are all of one type, and the kind
  // attribute is written one level deeper, on each entry's Device.
  std::vector<types::VirtualDeviceConfigSpec> DeviceChange;
  // Options are held through their Base... type and so need typeattr in the tag, unlike
  // DeviceChange above.
  std::vector<BaseOptionValue> ExtraConfig;
  std::optional<types::VirtualMachineBootOptions> BootOptions;
  std::string Firmware;
  // Profiles of the machine as a whole. Those of a single disk or device go into the Profile
  // member of its own entry in DeviceChange.
  std::vector<BaseVirtualMachineProfileSpec> VmProfile;
};
PELDOR_RECORD(VirtualMachineConfigSpec, "types",
              PELDOR_FIELD(ChangeVersion, R"(xml:"changeVersion,omitempty")"),
              PELDOR_FIELD(Name, R"(xml:"name,omitempty")"),
              PELDOR_FIELD(Version, R"(xml:"version,omitempty")"),
              PELDOR_FIELD(Uuid, R"(xml:"uuid,omitempty")"),
              PELDOR_FIELD(InstanceUuid, R"(xml:"instanceUuid,omitempty")"),
              PELDOR_FIELD(GuestId, R"(xml:"guestId,omitempty")"),
              PELDOR_FIELD(Annotation, R"(xml:"annotation,omitempty")"),
              PELDOR_FIELD(Files, R"(xml:"files,omitempty")"),
              PELDOR_FIELD(NumCPUs, R"(xml:"numCPUs,omitempty")"),
              PELDOR_FIELD(NumCoresPerSocket, R"(xml:"numCoresPerSocket,omitempty")"),
              PELDOR_FIELD(MemoryMB, R"(xml:"memoryMB,omitempty")"),
              PELDOR_FIELD(MemoryHotAddEnabled, R"(xml:"memoryHotAddEnabled,omitempty")"),
              PELDOR_FIELD(CpuHotAddEnabled, R"(xml:"cpuHotAddEnabled,omitempty")"),
              PELDOR_FIELD(CpuHotRemoveEnabled, R"(xml:"cpuHotRemoveEnabled,omitempty")"),
              PELDOR_FIELD(DeviceChange, R"(xml:"deviceChange,omitempty")"),
              PELDOR_FIELD(ExtraConfig, R"(xml:"extraConfig,omitempty,typeattr")"),
              PELDOR_FIELD(BootOptions, R"(xml:"bootOptions,omitempty")"),
              PELDOR_FIELD(Firmware, R"(xml:"firmware,omitempty")"),
              PELDOR_FIELD(VmProfile, R"(xml:"vmProfile,omitempty,typeattr")"))

// The virtual-disk specifications of the disk manager, held through BaseVirtualDiskSpec.
// DiskType and AdapterType are always written.
struct VirtualDiskSpec {
  // An empty string is still written, so both this and AdapterType have to be filled before the
  // record is sent.
  std::string DiskType;
  std::string AdapterType;
};
PELDOR_RECORD(VirtualDiskSpec, "types", PELDOR_FIELD(DiskType, R"(xml:"diskType")"),
              PELDOR_FIELD(AdapterType, R"(xml:"adapterType")"))

struct BaseVirtualDiskSpec : base::reflect::Interface {};
// Covers the whole family below, so one parameter can take a file-backed, a sparse or a
// device-backed disk with its own members intact.
PELDOR_INTERFACE(BaseVirtualDiskSpec, "types")

struct FileBackedVirtualDiskSpec : VirtualDiskSpec {
  // Counted in kilobytes, not bytes: a 10 GB disk is 10 * 1024 * 1024 = 10485760. It is always
  // written, even when left at 0.
  std::int64_t CapacityKb = 0;
  std::vector<BaseVirtualMachineProfileSpec> Profile;
  BaseCryptoSpec Crypto;
};
PELDOR_RECORD(FileBackedVirtualDiskSpec, "types", PELDOR_BASE(VirtualDiskSpec, ""),
              PELDOR_FIELD(CapacityKb, R"(xml:"capacityKb")"),
              PELDOR_FIELD(Profile, R"(xml:"profile,omitempty,typeattr")"),
              PELDOR_FIELD(Crypto, R"(xml:"crypto,omitempty,typeattr")"))

struct SeSparseVirtualDiskSpec : FileBackedVirtualDiskSpec {
  // Zero is left out, so a caller who has no wish for a certain grain size can leave the default
  // alone.
  std::int32_t GrainSizeKb = 0;
};
// PELDOR_BASE names the direct parent only. DiskType and AdapterType are reached through the
// parent's own descriptor, which names VirtualDiskSpec in turn.
PELDOR_RECORD(SeSparseVirtualDiskSpec, "types", PELDOR_BASE(FileBackedVirtualDiskSpec, ""),
              PELDOR_FIELD(GrainSizeKb, R"(xml:"grainSizeKb,omitempty")"))

struct DeviceBackedVirtualDiskSpec : VirtualDiskSpec {
  // A string that names the device, not a device record like VirtualDeviceConfigSpec::Device,
  // which is why the tag has no typeattr.
  std::string Device;
};
PELDOR_RECORD(DeviceBackedVirtualDiskSpec, "types", PELDOR_BASE(VirtualDiskSpec, ""),
              PELDOR_FIELD(Device, R"(xml:"device")"))

// Byte ranges of a disk: the changed areas between two snapshots.
struct DiskChangeExtent {
  // Offset and length together form a half-open range: Start 1048576 with Length 65536 covers
  // bytes 1048576 to 1114111, and the next extent can start at 1114112. Both are 64 bits wide,
  // since 32 signed bits end just below 2 GB.
  std::int64_t Start = 0;
  std::int64_t Length = 0;
};
PELDOR_RECORD(DiskChangeExtent, "types", PELDOR_FIELD(Start, R"(xml:"start")"),
              PELDOR_FIELD(Length, R"(xml:"length")"))

struct DiskChangeInfo {
  // StartOffset and Length are written even when zero, so the record still states its range when
  // no area changed and ChangedArea is left out.
  std::int64_t StartOffset = 0;
  std::int64_t Length = 0;
  std::vector<types::DiskChangeExtent> ChangedArea;
};
PELDOR_RECORD(DiskChangeInfo, "types", PELDOR_FIELD(StartOffset, R"(xml:"startOffset")"),
              PELDOR_FIELD(Length, R"(xml:"length")"),
              PELDOR_FIELD(ChangedArea, R"(xml:"changedArea,omitempty")"))

// "lowPriority", "highPriority" or "defaultPriority".
struct VirtualMachineMovePriority : base::reflect::TextEnum {
  using TextEnum::TextEnum;
};
// Text held in a type of its own. The inherited constructors are all it adds, so the struct itself
// keeps no list of permitted values, and a misspelt priority compiles.
PELDOR_ENUM(VirtualMachineMovePriority, "types")

struct VirtualMachineRelocateSpecDiskLocator {
  std::int32_t DiskId = 0;
  // Required here, and so a plain reference, while the relocation's own Datastore is optional. A
  // locator that leaves it untouched still writes a datastore element.
  types::ManagedObjectReference Datastore;
  std::string DiskMoveType;
  // Held through its Base... type, since backings differ by kind. An empty holder leaves the
  // element out.
  BaseVirtualDeviceBackingInfo DiskBackingInfo;
  std::vector<BaseVirtualMachineProfileSpec> Profile;
};
PELDOR_RECORD(VirtualMachineRelocateSpecDiskLocator, "types",
              PELDOR_FIELD(DiskId, R"(xml:"diskId")"),
              PELDOR_FIELD(Datastore, R"(xml:"datastore")"),
              PELDOR_FIELD(DiskMoveType, R"(xml:"diskMoveType,omitempty")"),
              PELDOR_FIELD(DiskBackingInfo, R"(xml:"diskBackingInfo,omitempty,typeattr")"),
              PELDOR_FIELD(Profile, R"(xml:"profile,omitempty,typeattr")"))

struct VirtualMachineRelocateSpec {
  // The four references are optionals because a plain ManagedObjectReference has no "not given"
  // state. Set the ones the move should name and leave the others without a value.
  std::optional<types::ManagedObjectReference> Folder;
  std::optional<types::ManagedObjectReference> Datastore;
  std::string DiskMoveType;
  std::optional<types::ManagedObjectReference> Pool;
  std::optional<types::ManagedObjectReference> Host;
  // Holds settings for single disks, matched by DiskId, next to the Datastore and DiskMoveType
  // given above for the relocation as a whole.
  std::vector<types::VirtualMachineRelocateSpecDiskLocator> Disk;
  std::vector<types::VirtualDeviceConfigSpec> DeviceChange;
  std::vector<BaseVirtualMachineProfileSpec> Profile;
};
PELDOR_RECORD(VirtualMachineRelocateSpec, "types",
              PELDOR_FIELD(Folder, R"(xml:"folder,omitempty")"),
              PELDOR_FIELD(Datastore, R"(xml:"datastore,omitempty")"),
              PELDOR_FIELD(DiskMoveType, R"(xml:"diskMoveType,omitempty")"),
              PELDOR_FIELD(Pool, R"(xml:"pool,omitempty")"),
              PELDOR_FIELD(Host, R"(xml:"host,omitempty")"),
              PELDOR_FIELD(Disk, R"(xml:"disk,omitempty")"),
              PELDOR_FIELD(DeviceChange, R"(xml:"deviceChange,omitempty")"),
              PELDOR_FIELD(Profile, R"(xml:"profile,omitempty,typeattr")"))

// Guest customisation: the network settings every guest gets.
struct CustomizationGlobalIPSettings {
  // Both lists may be empty, and then neither is written. CustomizationSpec still writes the
  // globalIPSettings element around them, because its tag has no omitempty.
  std::vector<std::string> DnsSuffixList;
  std::vector<std::string> DnsServerList;
};
PELDOR_RECORD(CustomizationGlobalIPSettings, "types",
              PELDOR_FIELD(DnsSuffixList, R"(xml:"dnsSuffixList,omitempty")"),
              PELDOR_FIELD(DnsServerList, R"(xml:"dnsServerList,omitempty")"))

struct CustomizationSpec {
  types::CustomizationGlobalIPSettings GlobalIPSettings;
  // Raw bytes, not text, so the key may hold zero bytes, and its length is the vector's size. An
  // empty vector leaves the element out.
  std::vector<std::uint8_t> EncryptionKey;
};
PELDOR_RECORD(CustomizationSpec, "types",
              PELDOR_FIELD(GlobalIPSettings, R"(xml:"globalIPSettings")"),
              PELDOR_FIELD(EncryptionKey, R"(xml:"encryptionKey,omitempty")"))

struct VirtualMachineCloneSpec {
  // Always written, though every member of the relocation can be absent. A clone that names no
  // target still sends a location element.
  types::VirtualMachineRelocateSpec Location;
  // Template and PowerOn are plain bools without omitempty, so false is sent outright. Memory
  // below is an optional and can be left out.
  bool Template = false;
  // Changes to make to the clone, in the same record that reconfigures a machine. No value differs
  // from an empty spec: the first writes no config element.
  std::optional<types::VirtualMachineConfigSpec> Config;
  std::optional<types::CustomizationSpec> Customization;
  bool PowerOn = false;
  std::optional<types::ManagedObjectReference> Snapshot;
  std::optional<bool> Memory;
};
PELDOR_RECORD(VirtualMachineCloneSpec, "types", PELDOR_FIELD(Location, R"(xml:"location")"),
              PELDOR_FIELD(Template, R"(xml:"template")"),
              PELDOR_FIELD(Config, R"(xml:"config,omitempty")"),
              PELDOR_FIELD(Customization, R"(xml:"customization,omitempty")"),
              PELDOR_FIELD(PowerOn, R"(xml:"powerOn")"),
              PELDOR_FIELD(Snapshot, R"(xml:"snapshot,omitempty")"),
              PELDOR_FIELD(Memory, R"(xml:"memory,omitempty")"))

struct VirtualMachineInstantCloneSpec {
  std::string Name;
  types::VirtualMachineRelocateSpec Location;
  // A list of options, unlike VirtualMachineCloneSpec::Config, which is a full configuration
  // record. Device changes for an instant clone go through Location.DeviceChange.
  std::vector<BaseOptionValue> Config;
  std::string BiosUuid;
};
PELDOR_RECORD(VirtualMachineInstantCloneSpec, "types", PELDOR_FIELD(Name, R"(xml:"name")"),
              PELDOR_FIELD(Location, R"(xml:"location")"),
              PELDOR_FIELD(Config, R"(xml:"config,omitempty,typeattr")"),
              PELDOR_FIELD(BiosUuid, R"(xml:"biosUuid,omitempty")"))

// The ticket of a console or device connection to a machine.
struct VirtualMachineTicket {
  std::string Ticket;
  std::string CfgFile;
  std::string Host;
  // Port 0 is treated as absent and not written, as are the blank strings around it. Ticket and
  // CfgFile are written in any case.
  std::int32_t Port = 0;
  std::string SslThumbprint;
  std::string Url;
};
PELDOR_RECORD(VirtualMachineTicket, "types", PELDOR_FIELD(Ticket, R"(xml:"ticket")"),
              PELDOR_FIELD(CfgFile, R"(xml:"cfgFile")"),
              PELDOR_FIELD(Host, R"(xml:"host,omitempty")"),
              PELDOR_FIELD(Port, R"(xml:"port,omitempty")"),
              PELDOR_FIELD(SslThumbprint, R"(xml:"sslThumbprint,omitempty")"),
              PELDOR_FIELD(Url, R"(xml:"url,omitempty")"))

// Key presses sent to a machine's keyboard.
struct UsbScanCodeSpecKeyEvent {
  std::int32_t UsbHidCode = 0;
};
PELDOR_RECORD(UsbScanCodeSpecKeyEvent, "types", PELDOR_FIELD(UsbHidCode, R"(xml:"usbHidCode")"))

struct UsbScanCodeSpec {
  // The events keep the order of the vector, so typing "ab" takes two entries, the one for "a"
  // first.
  std::vector<types::UsbScanCodeSpecKeyEvent> KeyEvents;
};
PELDOR_RECORD(UsbScanCodeSpec, "types", PELDOR_FIELD(KeyEvents, R"(xml:"keyEvents")"))

// What a host offers a machine's configuration.
struct ConfigTarget {
  std::int32_t NumCpus = 0;
  std::int32_t NumCpuCores = 0;
  std::int32_t NumNumaNodes = 0;
  // No value means that the host did not report it, which is not the same as a reported false.
  // Check for a value before reading it.
  std::optional<bool> SmcPresent;
};
PELDOR_RECORD(ConfigTarget, "types", PELDOR_FIELD(NumCpus, R"(xml:"numCpus")"),
              PELDOR_FIELD(NumCpuCores, R"(xml:"numCpuCores")"),
              PELDOR_FIELD(NumNumaNodes, R"(xml:"numNumaNodes")"),
              PELDOR_FIELD(SmcPresent, R"(xml:"smcPresent,omitempty")"))

}  // namespace peldor::torvane::dal25::types

// The records declared here, for the registry (their descriptors are built there).
#define PELDOR_DAL25_VM_CONFIG_RECORDS(X)                                             \
  X(::peldor::torvane::dal25::types::VirtualMachineBootOptionsBootableDevice)         \
  X(::peldor::torvane::dal25::types::VirtualMachineBootOptionsBootableCdromDevice)    \
  X(::peldor::torvane::dal25::types::VirtualMachineBootOptionsBootableFloppyDevice)   \
  X(::peldor::torvane::dal25::types::VirtualMachineBootOptionsBootableDiskDevice)     \
  X(::peldor::torvane::dal25::types::VirtualMachineBootOptionsBootableEthernetDevice) \
  X(::peldor::torvane::dal25::types::VirtualMachineBootOptions)                       \
  X(::peldor::torvane::dal25::types::VirtualMachineProfileSpec)                       \
  X(::peldor::torvane::dal25::types::VirtualMachineEmptyProfileSpec)                  \
  X(::peldor::torvane::dal25::types::VirtualMachineDefinedProfileSpec)                \
  X(::peldor::torvane::dal25::types::CryptoSpec)                                      \
  X(::peldor::torvane::dal25::types::CryptoSpecNoOp)                                  \
  X(::peldor::torvane::dal25::types::CryptoSpecDecrypt)                               \
  X(::peldor::torvane::dal25::types::KeyProviderId)                                   \
  X(::peldor::torvane::dal25::types::CryptoKeyId)                                     \
  X(::peldor::torvane::dal25::types::CryptoSpecEncrypt)                               \
  X(::peldor::torvane::dal25::types::VirtualDeviceConfigSpecBackingSpec)              \
  X(::peldor::torvane::dal25::types::VirtualDeviceConfigSpec)                         \
  X(::peldor::torvane::dal25::types::VirtualMachineFileInfo)                          \
  X(::peldor::torvane::dal25::types::VirtualMachineConfigSpec)                        \
  X(::peldor::torvane::dal25::types::VirtualDiskSpec)                                 \
  X(::peldor::torvane::dal25::types::FileBackedVirtualDiskSpec)                       \
  X(::peldor::torvane::dal25::types::SeSparseVirtualDiskSpec)                         \
  X(::peldor::torvane::dal25::types::DeviceBackedVirtualDiskSpec)                     \
  X(::peldor::torvane::dal25::types::DiskChangeExtent)                                \
  X(::peldor::torvane::dal25::types::DiskChangeInfo)                                  \
  X(::peldor::torvane::dal25::types::VirtualMachineRelocateSpecDiskLocator)           \
  X(::peldor::torvane::dal25::types::VirtualMachineRelocateSpec)                      \
  X(::peldor::torvane::dal25::types::CustomizationGlobalIPSettings)                   \
  X(::peldor::torvane::dal25::types::CustomizationSpec)                               \
  X(::peldor::torvane::dal25::types::VirtualMachineCloneSpec)                         \
  X(::peldor::torvane::dal25::types::VirtualMachineInstantCloneSpec)                  \
  X(::peldor::torvane::dal25::types::VirtualMachineTicket)                            \
  X(::peldor::torvane::dal25::types::UsbScanCodeSpecKeyEvent)                         \
  X(::peldor::torvane::dal25::types::UsbScanCodeSpec)                                 \
  X(::peldor::torvane::dal25::types::ConfigTarget)
// Applies PELDOR_DAL25_EXTERN to each record in the list; another macro can be applied to the same
// list elsewhere. A new record needs its own X(...) line. Enums and Base... holders are not
// listed. The names start with :: because the list may be expanded in any namespace, and each line
// but the last must end in a backslash.
PELDOR_DAL25_VM_CONFIG_RECORDS(PELDOR_DAL25_EXTERN)
