// The in-memory inventory of the stand-in management server (mgmt_server.h) and its property
// collector: objects with their properties, and RetrieveProperties evaluated over them (object
// specs with skip, traversal specs followed along reference properties, named selection specs,
// property specs by kind with all properties or a path set, missing properties with their
// faults, reportMissingObjectsInResults).
//
// Safe to change and to query from any thread.
#pragma once

#include <map>
#include <mutex>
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
};

class MgmtInventory {
 public:
  // Adds or replaces a property of an object (the object is made on first use).
  void Set(const MgmtRef& obj, std::string path, MgmtValue value);
  // Reports `path` of the object as missing, with a fault of the record `fault_type`.
  void SetMissing(const MgmtRef& obj, std::string path, std::string fault_type);
  void Remove(const MgmtRef& obj);

  // The content of RetrievePropertiesResponse for a RetrieveProperties request body (the whole
  // envelope); an error text when the request cannot be read.
  std::pair<std::string, std::string> RetrieveProperties(std::string_view envelope) const;

  // Whether `kind` is `base` or a kind derived from it ("ClusterComputeResource" is a
  // "ComputeResource" and a "ManagedEntity").
  static bool IsA(std::string_view kind, std::string_view base);

 private:
  struct Object {
    std::vector<std::pair<std::string, MgmtValue>> props;  // in the order set
    std::vector<std::pair<std::string, std::string>> missing;
  };
  mutable std::mutex mu_;
  std::map<MgmtRef, Object> objects_;
};

}  // namespace peldor::testing
