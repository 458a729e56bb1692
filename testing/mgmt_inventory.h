// The in-memory inventory of the stand-in management server (mgmt_server.h) and its property
// collector: objects with their properties, and RetrieveProperties evaluated over them (object
// specs with skip, traversal specs followed along reference properties, named selection specs,
// property specs by kind with all properties or a path set, missing properties with their
// faults, reportMissingObjectsInResults), and the changes a wait for updates reports: every
// change of a property counts one version up.
//
// Safe to change and to query from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace peldor::testing {

// An object named by its kind and identifier.
struct MgmtRef {
  std::string kind;
  std::string id;
  friend bool operator==(const MgmtRef&, const MgmtRef&) = default;
  friend auto operator<=>(const MgmtRef&, const MgmtRef&) = default;
};

// A task's information as the server writes it ("info" of a Task object).
struct MgmtTaskInfo {
  MgmtRef task;
  std::string state;  // "queued", "running", "success" or "error"
  int progress = 0;   // written when not 0
  // The error's fault record type and localized message; no error when the type is empty.
  std::string fault_type;
  std::string message;
  // The result as <result xsi:type="result_type">result_xml</result>; none when the type is
  // empty.
  std::string result_type;
  std::string result_xml;
  // The content of <description> (a LocalizableMessage); none when empty.
  std::string description_xml;
  std::string name = "Task";
  std::optional<MgmtRef> entity;
  bool cancelled = false;
  bool cancelable = false;
};

// A property's value as the server writes it: the <val> element's type attribute, its other
// attributes and its content; `refs` are the objects a traversal along the property reaches. A
// value without type attribute is a property without value (no <val> element).
struct MgmtValue {
  std::string xsi_type;
  std::string attrs;
  std::string inner;
  std::vector<MgmtRef> refs;

  static MgmtValue Text(std::string_view text);
  static MgmtValue Int(long long n);
  static MgmtValue Enum(std::string_view type, std::string_view text);
  static MgmtValue Ref(const MgmtRef& ref);
  static MgmtValue Refs(const std::vector<MgmtRef>& refs);
  static MgmtValue Raw(std::string_view xsi_type, std::string_view inner);
  static MgmtValue Unset();
  // A task's information ("TaskInfo") in `state`; with `fault_type`, its error with that fault
  // and `message` as the localized message.
  static MgmtValue TaskInfo(const MgmtRef& task, std::string_view state, int progress = 0,
                            std::string_view fault_type = {}, std::string_view message = {});
  static MgmtValue TaskInfo(const MgmtTaskInfo& info);
};

// What a property filter watches: objects (traversal specs are not followed) and, by kind, all
// properties or paths (a path also watches the paths below it: "info" watches "info.progress").
struct MgmtWatch {
  struct Props {
    std::string kind;
    bool all = false;
    std::vector<std::string> paths;
  };
  std::vector<MgmtRef> objects;
  std::vector<Props> props;
};

class MgmtInventory {
 public:
  // Adds or replaces a property of an object (the object is made on first use).
  void Set(const MgmtRef& obj, std::string path, MgmtValue value);
  // Reports `path` of the object as missing, with a fault of the record `fault_type`.
  void SetMissing(const MgmtRef& obj, std::string path, std::string fault_type);
  void Remove(const MgmtRef& obj);
  bool Has(const MgmtRef& obj) const;
  // The property `path` of the object as last set; none when it was never set.
  std::optional<MgmtValue> Get(const MgmtRef& obj, std::string_view path) const;

  // The content of RetrievePropertiesResponse for a RetrieveProperties request body (the whole
  // envelope); an error text when the request cannot be read or an object spec names an object
  // the inventory does not hold (the server answers it with the fault InvalidArgument).
  std::pair<std::string, std::string> RetrieveProperties(std::string_view envelope) const;

  // The first object of `kind` (or a kind derived from it) whose property `path` holds the text
  // `text`, in the order of the objects' kinds and identifiers.
  std::optional<MgmtRef> Find(std::string_view kind, std::string_view path,
                              std::string_view text) const;
  // The version of the latest change (1 before any).
  std::uint64_t Version() const;
  // The <objectSet> elements of an update set for `watch`: what changed after version `since`,
  // or every watched property for 0. Empty when nothing changed.
  std::string Updates(const MgmtWatch& watch, std::uint64_t since) const;
  // `fn` is called after every change, outside the inventory's lock.
  void OnChange(std::function<void()> fn);

  // Whether `kind` is `base` or a kind derived from it ("ClusterComputeResource" is a
  // "ComputeResource" and a "ManagedEntity").
  static bool IsA(std::string_view kind, std::string_view base);

 private:
  struct Object {
    std::vector<std::pair<std::string, MgmtValue>> props;  // in the order set
    std::vector<std::pair<std::string, std::string>> missing;
    std::map<std::string, std::uint64_t, std::less<>> changed;  // path to version
  };
  void Changed();

  mutable std::mutex mu_;
  std::map<MgmtRef, Object> objects_;
  std::uint64_t version_ = 1;
  std::function<void()> on_change_;
};

}  // namespace peldor::testing
