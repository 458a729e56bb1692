// The records of a datastore browser's search: the specification (which kinds of file, which
// details, which name patterns), the queries (held through BaseFileQuery), the file information
// of each kind (held through BaseFileInfo; the kind tells a folder, a disk, an ISO image, ...)
// and the results of one folder. Plain values.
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

// A kind of file to look for, held through BaseFileQuery.
struct FileQuery {};
// Models a datastore search from request to result as plain records. A search specification
// carries polymorphic queries, detail flags and patterns; the result for a folder carries
// polymorphic file entries. Many of the kinds add no fields to their base, so the record type
// itself is the information, and the typeattr tags keep it on the wire. The list at the end passes
// the records to the registry, through which a type name leads back to a record.
PELDOR_RECORD(FileQuery, "types")

struct BaseFileQuery : base::reflect::Interface {};
// Holds a reference to a FileQuery or to a record derived from it, so queries of different kinds
// can share one sequence.
PELDOR_INTERFACE(BaseFileQuery, "types")

struct FolderFileQuery : FileQuery {};
// The query has no fields, so its kind is told by its type name alone. Copying it into a plain
// FileQuery would lose that and leave a query for no particular kind.
PELDOR_RECORD(FolderFileQuery, "types", PELDOR_BASE(FileQuery, ""))

struct VmDiskFileQuery : FileQuery {};
PELDOR_RECORD(VmDiskFileQuery, "types", PELDOR_BASE(FileQuery, ""))

struct IsoImageFileQuery : FileQuery {};
PELDOR_RECORD(IsoImageFileQuery, "types", PELDOR_BASE(FileQuery, ""))

struct FloppyImageFileQuery : FileQuery {};
PELDOR_RECORD(FloppyImageFileQuery, "types", PELDOR_BASE(FileQuery, ""))

struct VmConfigFileQuery : FileQuery {};
// As with the other kinds, the base entry is what makes this record fit a BaseFileQuery holder.
PELDOR_RECORD(VmConfigFileQuery, "types", PELDOR_BASE(FileQuery, ""))

struct VmLogFileQuery : FileQuery {};
PELDOR_RECORD(VmLogFileQuery, "types", PELDOR_BASE(FileQuery, ""))

// The details to report of each file; the first three are always written.
struct FileQueryFlags {
  bool FileType = false;
  bool FileSize = false;
  bool Modification = false;
  // Unlike the three flags above, this one can be left unsaid: unset drops the element, while
  // false is a stated answer.
  std::optional<bool> FileOwner;
};
PELDOR_RECORD(FileQueryFlags, "types", PELDOR_FIELD(FileType, R"(xml:"fileType")"),
              PELDOR_FIELD(FileSize, R"(xml:"fileSize")"),
              PELDOR_FIELD(Modification, R"(xml:"modification")"),
              PELDOR_FIELD(FileOwner, R"(xml:"fileOwner,omitempty")"))

struct HostDatastoreBrowserSearchSpec {
  // Each element is a holder and may be nil, so fill it with a concrete query before adding it.
  std::vector<BaseFileQuery> Query;
  std::optional<types::FileQueryFlags> Details;
  std::optional<bool> SearchCaseInsensitive;
  std::vector<std::string> MatchPattern;
  std::optional<bool> SortFoldersFirst;
};
// typeattr on Query makes each element carry its xsi:type. Without it a folder query and a disk
// query would both be an empty query element and could not be told apart. The other fields are all
// omitempty, so a default specification writes no child elements.
PELDOR_RECORD(HostDatastoreBrowserSearchSpec, "types",
              PELDOR_FIELD(Query, R"(xml:"query,omitempty,typeattr")"),
              PELDOR_FIELD(Details, R"(xml:"details,omitempty")"),
              PELDOR_FIELD(SearchCaseInsensitive, R"(xml:"searchCaseInsensitive,omitempty")"),
              PELDOR_FIELD(MatchPattern, R"(xml:"matchPattern,omitempty")"),
              PELDOR_FIELD(SortFoldersFirst, R"(xml:"sortFoldersFirst,omitempty")"))

// One file found, held through BaseFileInfo.
struct FileInfo {
  std::string Path;
  std::string FriendlyName;
  // With omitempty a size of 0 is not written, so an empty file and a file whose size was not
  // reported look the same in this record.
  std::int64_t FileSize = 0;
  // An optional, so that a missing time does not turn into some default date.
  std::optional<xml::DateTime> Modification;
  std::string Owner;
};
// Path is the one field without omitempty, so an entry has a path element even when nothing else
// is known about the file.
PELDOR_RECORD(FileInfo, "types", PELDOR_FIELD(Path, R"(xml:"path")"),
              PELDOR_FIELD(FriendlyName, R"(xml:"friendlyName,omitempty")"),
              PELDOR_FIELD(FileSize, R"(xml:"fileSize,omitempty")"),
              PELDOR_FIELD(Modification, R"(xml:"modification,omitempty")"),
              PELDOR_FIELD(Owner, R"(xml:"owner,omitempty")"))

struct BaseFileInfo : base::reflect::Interface {};
PELDOR_INTERFACE(BaseFileInfo, "types")

struct FolderFileInfo : FileInfo {};
// Has exactly the fields of FileInfo; a caller recognises a folder by the type held in
// BaseFileInfo, not by a field.
PELDOR_RECORD(FolderFileInfo, "types", PELDOR_BASE(FileInfo, ""))

struct VmDiskFileInfo : FileInfo {
  std::string DiskType;
  // Separate from the inherited FileSize, and counted in KB in a 64-bit field: a 32-bit count
  // would end just below 2 TiB.
  std::int64_t CapacityKb = 0;
  std::int32_t HardwareVersion = 0;
  std::string ControllerType;
  std::vector<std::string> DiskExtents;
  // Unset means that the disk's provisioning was not stated, which is different from false.
  std::optional<bool> Thin;
};
// The base comes before the record's own fields, in line with XML schema extension, where
// inherited elements precede the added ones. Keep that order when adding a field.
PELDOR_RECORD(VmDiskFileInfo, "types", PELDOR_BASE(FileInfo, ""),
              PELDOR_FIELD(DiskType, R"(xml:"diskType,omitempty")"),
              PELDOR_FIELD(CapacityKb, R"(xml:"capacityKb,omitempty")"),
              PELDOR_FIELD(HardwareVersion, R"(xml:"hardwareVersion,omitempty")"),
              PELDOR_FIELD(ControllerType, R"(xml:"controllerType,omitempty")"),
              PELDOR_FIELD(DiskExtents, R"(xml:"diskExtents,omitempty")"),
              PELDOR_FIELD(Thin, R"(xml:"thin,omitempty")"))

struct IsoImageFileInfo : FileInfo {};
PELDOR_RECORD(IsoImageFileInfo, "types", PELDOR_BASE(FileInfo, ""))

struct FloppyImageFileInfo : FileInfo {};
PELDOR_RECORD(FloppyImageFileInfo, "types", PELDOR_BASE(FileInfo, ""))

struct VmConfigFileInfo : FileInfo {
  // 0 is the default and is left out when writing, so it cannot be told from a missing version.
  std::int32_t ConfigVersion = 0;
};
PELDOR_RECORD(VmConfigFileInfo, "types", PELDOR_BASE(FileInfo, ""),
              PELDOR_FIELD(ConfigVersion, R"(xml:"configVersion,omitempty")"))

struct VmLogFileInfo : FileInfo {};
PELDOR_RECORD(VmLogFileInfo, "types", PELDOR_BASE(FileInfo, ""))

// What one folder's search found: a SearchDatastore task's result, and each element of a
// SearchDatastoreSubFolders task's result.
struct HostDatastoreBrowserSearchResults {
  std::optional<types::ManagedObjectReference> Datastore;
  std::string FolderPath;
  // One folder can hold files of several kinds, so check the type held by each element before
  // casting to a concrete record such as VmDiskFileInfo.
  std::vector<BaseFileInfo> File;
};
// File needs typeattr for the same reason as Query above: a folder, an ISO image and a log file
// have the same fields and differ by type name alone.
PELDOR_RECORD(HostDatastoreBrowserSearchResults, "types",
              PELDOR_FIELD(Datastore, R"(xml:"datastore,omitempty")"),
              PELDOR_FIELD(FolderPath, R"(xml:"folderPath,omitempty")"),
              PELDOR_FIELD(File, R"(xml:"file,omitempty,typeattr")"))

PELDOR_DAL25_ARRAY_OF(HostDatastoreBrowserSearchResults, types::HostDatastoreBrowserSearchResults,
                      R"(xml:"HostDatastoreBrowserSearchResults,omitempty")")

}  // namespace peldor::torvane::dal25::types

// The records declared here, for the registry (their descriptors are built there).
#define PELDOR_DAL25_DATASTORE_BROWSER_RECORDS(X)                       \
  X(::peldor::torvane::dal25::types::FileQuery)                         \
  X(::peldor::torvane::dal25::types::FolderFileQuery)                   \
  X(::peldor::torvane::dal25::types::VmDiskFileQuery)                   \
  X(::peldor::torvane::dal25::types::IsoImageFileQuery)                 \
  X(::peldor::torvane::dal25::types::FloppyImageFileQuery)              \
  X(::peldor::torvane::dal25::types::VmConfigFileQuery)                 \
  X(::peldor::torvane::dal25::types::VmLogFileQuery)                    \
  X(::peldor::torvane::dal25::types::FileQueryFlags)                    \
  X(::peldor::torvane::dal25::types::HostDatastoreBrowserSearchSpec)    \
  X(::peldor::torvane::dal25::types::FileInfo)                          \
  X(::peldor::torvane::dal25::types::FolderFileInfo)                    \
  X(::peldor::torvane::dal25::types::VmDiskFileInfo)                    \
  X(::peldor::torvane::dal25::types::IsoImageFileInfo)                  \
  X(::peldor::torvane::dal25::types::FloppyImageFileInfo)               \
  X(::peldor::torvane::dal25::types::VmConfigFileInfo)                  \
  X(::peldor::torvane::dal25::types::VmLogFileInfo)                     \
  X(::peldor::torvane::dal25::types::HostDatastoreBrowserSearchResults) \
  X(::peldor::torvane::dal25::types::ArrayOfHostDatastoreBrowserSearchResults)
// Declares the listed descriptors extern for files that include this header. A record derived from
// FileInfo or FileQuery needs its own line; listing the base does not cover it.
PELDOR_DAL25_DATASTORE_BROWSER_RECORDS(PELDOR_DAL25_EXTERN)
