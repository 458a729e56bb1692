/*
 * Keeps the managed objects with their properties and writes them out as XML for property reads
 * and for waits. A writer changes an object under mu_, stamps the path with the next version
 * number, and calls the change callback once the lock is released. Updates compares those stamps
 * with the version a client last saw, while RetrieveProperties ignores them and walks the
 * references from the objects a request names. MgmtValue holds text that is already escaped, so
 * both writers can insert it unchanged.
 */
#include "testing/mgmt_inventory.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>

#include "testing/mgmt_xml.h"

namespace peldor::testing {
namespace {

using namespace mgmt_xml;

// Text that is already escaped would be escaped a second time, so each string should pass through
// once. Apostrophes stay as they are, which suits the double-quoted attributes written in this
// code.
std::string Escape(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

// The local part of the element's XML Schema instance type attribute.
std::string XsiType(xmlNode* n) {
  // The namespace is compared, not the prefix, so a plain "type" attribute like the one on a
  // managed object reference is passed over.
  for (xmlAttr* a = n->properties; a != nullptr; a = a->next) {
    if (Text(a->name) == "type" && a->ns != nullptr &&
        Text(a->ns->href) == "http://www.w3.org/2001/XMLSchema-instance") {
      // libxml2 allocates this string, so it is copied and then released with xmlFree.
      xmlChar* v = xmlNodeListGetString(n->doc, a->children, 1);
      std::string out = Text(v);
      xmlFree(v);
      // Drops the prefix: in "ns1:TraversalSpec" the colon is at 3 and the name starts at 4.
      if (auto colon = out.find(':'); colon != std::string::npos) out = out.substr(colon + 1);
      return out;
    }
  }
  return "";
}

// One step of a walk: from objects of `type`, follow the references in `path`, then apply `select`
// to what they lead to. The nodes in `select` belong to the request's document and are valid as
// long as it is.
struct Traversal {
  std::string name;
  std::string type;
  std::string path;
  bool skip = false;
  std::vector<xmlNode*> select;
};

Traversal ReadTraversal(xmlNode* n) {
  return {Content(Child(n, "name")), Content(Child(n, "type")), Content(Child(n, "path")),
          IsTrue(Child(n, "skip")), Children(n, "selectSet")};
}

// Every named traversal spec below `n`.
void CollectNamed(xmlNode* n, std::map<std::string, xmlNode*>& named) {
  // Only inline specs are entered; a selection that merely refers to a name has nothing below it
  // to collect. All names are gathered before the walk starts, so a spec can refer to itself or to
  // one that appears later in the request.
  for (xmlNode* sel : Children(n, "selectSet")) {
    if (XsiType(sel) == "TraversalSpec") {
      std::string name = Content(Child(sel, "name"));
      // With duplicate names emplace keeps the first one found.
      if (!name.empty()) named.emplace(name, sel);
      CollectNamed(sel, named);
    }
  }
}

// Maps each kind to its direct base. IsA climbs this table until a kind has no entry, so a cycle
// here would make it loop forever.
const std::map<std::string, std::string, std::less<>>& Bases() {
  static const std::map<std::string, std::string, std::less<>> bases = {
      {"ManagedEntity", "ExtensibleManagedObject"},
      {"ComputeResource", "ManagedEntity"},
      {"ClusterComputeResource", "ComputeResource"},
      {"Datacenter", "ManagedEntity"},
      {"Datastore", "ManagedEntity"},
      {"DistributedVirtualSwitch", "ManagedEntity"},
      {"TuvoraDistributedVirtualSwitch", "DistributedVirtualSwitch"},
      {"Folder", "ManagedEntity"},
      {"StoragePod", "Folder"},
      {"HostSystem", "ManagedEntity"},
      {"Network", "ManagedEntity"},
      {"DistributedVirtualPortgroup", "Network"},
      {"OpaqueNetwork", "Network"},
      {"ResourcePool", "ManagedEntity"},
      {"VirtualApp", "ResourcePool"},
      {"VirtualMachine", "ManagedEntity"},
  };
  return bases;
}

}  // namespace

MgmtValue MgmtValue::Text(std::string_view text) { return {"xsd:string", "", Escape(text), {}}; }

MgmtValue MgmtValue::Int(long long n) { return {"xsd:int", "", std::to_string(n), {}}; }

MgmtValue MgmtValue::Enum(std::string_view type, std::string_view text) {
  return {std::string(type), "", Escape(text), {}};
}

// The reference is stored twice: as XML for the answers and in refs for traversals, which do not
// parse the XML.
MgmtValue MgmtValue::Ref(const MgmtRef& ref) {
  return {"ManagedObjectReference", "type=\"" + Escape(ref.kind) + "\"", Escape(ref.id), {ref}};
}

MgmtValue MgmtValue::Refs(const std::vector<MgmtRef>& refs) {
  std::string inner;
  for (const MgmtRef& r : refs) {
    inner += "<ManagedObjectReference type=\"" + Escape(r.kind) +
             "\" xsi:type=\"ManagedObjectReference\">" + Escape(r.id) + "</ManagedObjectReference>";
  }
  return {"ArrayOfManagedObjectReference", "", inner, refs};
}

// The inner XML is taken as it is and must be well-formed. References inside it are not followed
// by traversals, because refs stays empty.
MgmtValue MgmtValue::Raw(std::string_view xsi_type, std::string_view inner) {
  return {std::string(xsi_type), "", std::string(inner), {}};
}

// The empty type marks the value as unset: the property is then listed by name without a val
// element, and Find passes over it.
MgmtValue MgmtValue::Unset() { return {}; }

MgmtValue MgmtValue::TaskInfo(const MgmtRef& task, std::string_view state, int progress,
                              std::string_view fault_type, std::string_view message) {
  MgmtTaskInfo info;
  info.task = task;
  info.state = state;
  info.progress = progress;
  info.fault_type = fault_type;
  info.message = message;
  return TaskInfo(info);
}

MgmtValue MgmtValue::TaskInfo(const MgmtTaskInfo& info) {
  const MgmtRef& task = info.task;
  // The name fills both the name and the descriptionId element, while description_xml and
  // result_xml go in unescaped and must already be XML.
  std::string inner = "<key>" + Escape(task.id) + "</key><task type=\"" + Escape(task.kind) +
                      "\">" + Escape(task.id) + "</task>";
  if (!info.description_xml.empty()) {
    inner += "<description>" + info.description_xml + "</description>";
  }
  inner += "<name>" + Escape(info.name) + "</name><descriptionId>" + Escape(info.name) +
           "</descriptionId>";
  if (info.entity) {
    inner += "<entity type=\"" + Escape(info.entity->kind) + "\">" + Escape(info.entity->id) +
             "</entity>";
  }
  inner += "<state>" + Escape(info.state) + "</state><cancelled>" +
           (info.cancelled ? "true" : "false") + "</cancelled><cancelable>" +
           (info.cancelable ? "true" : "false") + "</cancelable>";
  // The fault type decides whether there is an error element; a message without a type is left
  // out.
  if (!info.fault_type.empty()) {
    inner += "<error><fault xsi:type=\"" + Escape(info.fault_type) +
             "\"></fault><localizedMessage>" + Escape(info.message) + "</localizedMessage></error>";
  }
  if (!info.result_type.empty()) {
    inner +=
        "<result xsi:type=\"" + Escape(info.result_type) + "\">" + info.result_xml + "</result>";
  }
  // Progress 0 is written as no element at all, so a task that has just been queued shows none,
  // while 50 shows up as 50.
  if (info.progress != 0) inner += "<progress>" + std::to_string(info.progress) + "</progress>";
  inner += "<queueTime>2024-05-01T12:00:00Z</queueTime><eventChainId>1</eventChainId>";
  return {"TaskInfo", "", inner, {}};
}

// A kind counts as itself first, then as each of its bases: VirtualApp matches ResourcePool after
// one step and ManagedEntity after two. A kind missing from the table matches just its own name.
bool MgmtInventory::IsA(std::string_view kind, std::string_view base) {
  std::string k(kind);
  for (;;) {
    if (k == base) return true;
    auto it = Bases().find(k);
    if (it == Bases().end()) return false;
    k = it->second;
  }
}

void MgmtInventory::Set(const MgmtRef& obj, std::string path, MgmtValue value) {
  {
    std::lock_guard lock(mu_);
    // The first property set on a reference creates the object.
    Object& o = objects_[obj];
    // The stamp is taken even when the new value equals the old one, so a wait sees every Set as a
    // change. It has to precede the move of `path` below.
    o.changed[path] = ++version_;
    // Properties sit in a vector and are replaced in place, so answers list them in the order they
    // were first set.
    auto it = std::find_if(o.props.begin(), o.props.end(),
                           [&](const auto& prop) { return prop.first == path; });
    if (it != o.props.end()) {
      it->second = std::move(value);
    } else {
      o.props.emplace_back(std::move(path), std::move(value));
    }
  }
  // This has to stay outside the block above: Changed locks mu_ itself, and locking it twice from
  // one thread would hang.
  Changed();
}

void MgmtInventory::SetMissing(const MgmtRef& obj, std::string path, std::string fault_type) {
  {
    std::lock_guard lock(mu_);
    Object& o = objects_[obj];
    // Missing paths share the version stamps of ordinary properties, so Updates reports them by
    // the same rule.
    o.changed[path] = ++version_;
    o.missing.emplace_back(std::move(path), std::move(fault_type));
  }
  Changed();
}

bool MgmtInventory::Has(const MgmtRef& obj) const {
  std::lock_guard lock(mu_);
  return objects_.contains(obj);
}

// Returns a copy that stays valid after the lock is released. An unset property comes back as a
// value with an empty type; no result means the object or the property is unknown.
std::optional<MgmtValue> MgmtInventory::Get(const MgmtRef& obj, std::string_view path) const {
  std::lock_guard lock(mu_);
  auto o = objects_.find(obj);
  if (o == objects_.end()) return std::nullopt;
  for (const auto& [name, value] : o->second.props) {
    if (name == path) return value;
  }
  return std::nullopt;
}

void MgmtInventory::Remove(const MgmtRef& obj) {
  {
    std::lock_guard lock(mu_);
    // References to the object held by others stay in place. A traversal that follows one finds no
    // object and can report it as missing, while Updates skips it.
    objects_.erase(obj);
    ++version_;
  }
  Changed();
}

// The callback is copied under the lock and called without it, so it may read the inventory or
// even set a property. Callers must have released mu_ by now.
void MgmtInventory::Changed() {
  std::function<void()> fn;
  {
    std::lock_guard lock(mu_);
    fn = on_change_;
  }
  if (fn) fn();
}

// Replaces the earlier callback, but a thread that has already copied that one may still call it
// once afterwards, so whatever it captures has to live long enough.
void MgmtInventory::OnChange(std::function<void()> fn) {
  std::lock_guard lock(mu_);
  on_change_ = std::move(fn);
}

std::optional<MgmtRef> MgmtInventory::Find(std::string_view kind, std::string_view path,
                                           std::string_view text) const {
  std::lock_guard lock(mu_);
  // Stored text is escaped, so the search text is escaped too before the two are compared.
  const std::string inner = Escape(text);
  for (const auto& [ref, o] : objects_) {
    // Derived kinds count: a search for "Network" can return a DistributedVirtualPortgroup. With
    // several matches, the first in the map's order wins.
    if (!IsA(ref.kind, kind)) continue;
    for (const auto& [p, value] : o.props) {
      // An unset value has empty inner text and would match a search for an empty string without
      // the type check.
      if (p == path && !value.xsi_type.empty() && value.inner == inner) return ref;
    }
  }
  return std::nullopt;
}

std::uint64_t MgmtInventory::Version() const {
  std::lock_guard lock(mu_);
  return version_;
}

// With `since` at 0 every watched property is reported, whatever its stamp. Otherwise just paths
// stamped later count: after a change stamped 7, a client at 6 gets it and one at 7 does not. An
// empty result means there is nothing new to tell.
std::string MgmtInventory::Updates(const MgmtWatch& watch, std::uint64_t since) const {
  auto watched = [](const MgmtWatch::Props& spec, std::string_view path) {
    if (spec.all) return true;
    for (const std::string& p : spec.paths) {
      // A watched path covers what lies below it. "config" has 6 characters, so
      // "config.networkInfo.port" matches through the dot at position 6, while "configIssue" does
      // not. It does not work upwards: watching "config.networkInfo" misses a change to "config".
      if (path == p || (path.starts_with(p) && path.size() > p.size() && path[p.size()] == '.')) {
        return true;
      }
    }
    return false;
  };
  std::lock_guard lock(mu_);
  std::string out;
  for (const MgmtRef& ref : watch.objects) {
    auto it = objects_.find(ref);
    if (it == objects_.end()) continue;
    const Object& o = it->second;
    auto wanted = [&](std::string_view path) {
      auto at = o.changed.find(path);
      if (since != 0 && (at == o.changed.end() || at->second <= since)) return false;
      // One matching spec is enough, and a spec for a base kind also applies to the kinds derived
      // from it.
      for (const MgmtWatch::Props& spec : watch.props) {
        if (IsA(ref.kind, spec.kind) && watched(spec, path)) return true;
      }
      return false;
    };
    std::string changes;
    for (const auto& [path, value] : o.props) {
      if (!wanted(path)) continue;
      changes += "<changeSet><name>" + Escape(path) + "</name><op>assign</op>";
      // An unset property is still announced as assigned, but without a value.
      if (!value.xsi_type.empty()) {
        changes += "<val " + (value.attrs.empty() ? "" : value.attrs + " ") + "xsi:type=\"" +
                   value.xsi_type + "\">" + value.inner + "</val>";
      }
      changes += "</changeSet>";
    }
    std::string missing;
    for (const auto& [path, fault] : o.missing) {
      if (!wanted(path)) continue;
      missing += "<missingSet><path>" + Escape(path) + "</path><fault><fault xsi:type=\"" +
                 Escape(fault) + "\"></fault></fault></missingSet>";
    }
    // An object without news gets no objectSet, so the result can stay empty.
    if (changes.empty() && missing.empty()) continue;
    out += std::string("<objectSet><kind>") + (since == 0 ? "enter" : "modify") +
           "</kind><obj type=\"" + Escape(ref.kind) + "\">" + Escape(ref.id) + "</obj>" + changes +
           missing + "</objectSet>";
  }
  return out;
}

// Returns the XML of the results and an error text. An empty error text means success, even when
// there are no results.
std::pair<std::string, std::string> MgmtInventory::RetrieveProperties(
    std::string_view envelope) const {
  // The smart pointer frees the document on every return path. The options keep libxml2 from
  // fetching anything over the network and from printing parse errors.
  std::unique_ptr<xmlDoc, void (*)(xmlDoc*)> doc(
      xmlReadMemory(envelope.data(), static_cast<int>(envelope.size()), "request.xml", nullptr,
                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
      xmlFreeDoc);
  if (!doc) return {"", "the request is not well-formed"};
  xmlNode* body = Child(xmlDocGetRootElement(doc.get()), "Body");
  xmlNode* op = Child(body, "RetrieveProperties");
  if (op == nullptr) return {"", "no RetrieveProperties element"};

  // Held until the end, so the whole answer describes one state of the inventory and the
  // references into objects_ stay valid during the walk.
  std::lock_guard lock(mu_);
  std::string out;
  for (xmlNode* spec : Children(op, "specSet")) {
    std::map<std::string, xmlNode*> named;
    for (xmlNode* os : Children(spec, "objectSet")) CollectNamed(os, named);
    bool report_missing = IsTrue(Child(spec, "reportMissingObjectsInResults"));

    // `found` keeps the objects in the order they were first reached and `seen` keeps duplicates
    // out of it. `walked` pairs an object with a spec, because the same object may have to be
    // followed along different paths by different specs.
    std::vector<MgmtRef> found;
    std::set<MgmtRef> seen;
    std::set<std::pair<MgmtRef, const xmlNode*>> walked;
    std::function<void(const MgmtRef&, bool, const std::vector<xmlNode*>&)> visit =
        [&](const MgmtRef& obj, bool skip, const std::vector<xmlNode*>& select) {
          // A skipped object is still walked, just not reported. It does not enter `seen`, so a
          // later visit without skip can still add it.
          if (!skip && seen.insert(obj).second) found.push_back(obj);
          auto it = objects_.find(obj);
          // An object that is gone has already been noted in `found`, but there is nothing to
          // follow from it.
          if (it == objects_.end()) return;
          for (xmlNode* sel : select) {
            xmlNode* ts = sel;
            // A selection that is not a spec itself refers to one by name; an unknown name is
            // ignored.
            if (XsiType(sel) != "TraversalSpec") {
              auto n = named.find(Content(Child(sel, "name")));
              if (n == named.end()) continue;
              ts = n->second;
            }
            // Ends cycles. A folder spec that selects itself handles each folder once, even if two
            // folders refer to each other.
            if (!walked.insert({obj, ts}).second) continue;
            Traversal t = ReadTraversal(ts);
            if (!IsA(obj.kind, t.type)) continue;
            for (const auto& [path, value] : it->second.props) {
              // The path must match a stored property exactly, and the references come from that
              // value's refs.
              if (path != t.path) continue;
              for (const MgmtRef& next : value.refs) visit(next, t.skip, t.select);
            }
          }
        };
    for (xmlNode* os : Children(spec, "objectSet")) {
      xmlNode* obj = Child(os, "obj");
      MgmtRef ref{Attribute(obj, "type"), Content(obj)};
      // The server refuses a request that names an object it does not know; objects reached
      // through a traversal are reported as missing instead.
      if (!objects_.contains(ref)) {
        // The error replaces the whole answer, including results already gathered from earlier
        // specs.
        return {"", "A specified parameter was not correct: " + ref.kind + ":" + ref.id};
      }
      visit(ref, IsTrue(Child(os, "skip")), Children(os, "selectSet"));
    }

    std::vector<xmlNode*> prop_specs = Children(spec, "propSet");
    for (const MgmtRef& ref : found) {
      auto it = objects_.find(ref);
      std::string head =
          "<returnval><obj type=\"" + Escape(ref.kind) + "\">" + Escape(ref.id) + "</obj>";
      // Reached through a reference but no longer stored: it is reported when the request asked
      // for that, and left out silently otherwise.
      if (it == objects_.end()) {
        if (report_missing) {
          out += head +
                 "<missingSet><path></path><fault><fault xsi:type=\"ManagedObjectNotFound\">"
                 "</fault></fault></missingSet></returnval>";
        }
        continue;
      }
      bool matched = false;
      bool all = false;
      std::vector<std::string> paths;
      for (xmlNode* ps : prop_specs) {
        // A propSet for a base kind applies too, and several that match are combined: their paths
        // add up, and one with "all" set is enough to select everything.
        if (!IsA(ref.kind, Content(Child(ps, "type")))) continue;
        matched = true;
        if (IsTrue(Child(ps, "all"))) all = true;
        for (xmlNode* p : Children(ps, "pathSet")) paths.push_back(Content(p));
      }
      // No propSet covers this kind, so the object is left out. One that is covered but has none
      // of the requested properties still gets an entry with its reference alone.
      if (!matched) continue;
      std::string props;
      std::string missing;
      for (const auto& [path, value] : it->second.props) {
        bool wanted = all;
        // Paths are compared whole here, so asking for "config" does not bring
        // "config.networkInfo.port" as it does in Updates. A requested path that is neither stored
        // nor marked missing adds nothing.
        for (const std::string& p : paths) wanted = wanted || p == path;
        if (!wanted) continue;
        props += "<propSet><name>" + Escape(path) + "</name>";
        if (!value.xsi_type.empty()) {
          props += "<val " + (value.attrs.empty() ? "" : value.attrs + " ") + "xsi:type=\"" +
                   value.xsi_type + "\">" + value.inner + "</val>";
        }
        props += "</propSet>";
      }
      for (const auto& [path, fault] : it->second.missing) {
        bool wanted = all;
        for (const std::string& p : paths) wanted = wanted || p == path;
        if (!wanted) continue;
        missing += "<missingSet><path>" + Escape(path) + "</path><fault><fault xsi:type=\"" +
                   Escape(fault) +
                   "\"></fault><localizedMessage></localizedMessage></fault>"
                   "</missingSet>";
      }
      out += head + props + missing + "</returnval>";
    }
  }
  return {out, ""};
}

}  // namespace peldor::testing
