/*
 * Carries out file and disk requests on a real directory and turns each outcome into a task's
 * steps. Serve finds the method in the Actions table, wraps the request and root in Arguments and
 * runs the action, whose script then goes to MgmtTasks. An action reports through Failure, where
 * an empty value means done, so a failed one still answers with a task, and the error shows in
 * that task's last step. Directory work runs without a lock; mu_ guards just the disk identifiers
 * and the chosen namespace.
 */
#include "testing/mgmt_file_managers.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "testing/mgmt_datastores.h"
#include "testing/mgmt_replies.h"
#include "testing/mgmt_xml.h"

namespace peldor::testing {
namespace {

namespace fs = std::filesystem;

// What an action on the directory came to: nothing when it was done, else the task's last step.
using Failure = std::optional<MgmtTaskStep>;

// An ending step with progress 0 and no result, so the fault type and message are its sole
// content. MakeDirectory borrows the same two fields for a direct fault reply.
MgmtTaskStep Fault(std::string type, std::string message) {
  return {"error", 0, "", "", std::move(type), std::move(message)};
}

MgmtTaskStep AlreadyExists(const std::string& name) {
  return Fault("FileAlreadyExists", "Cannot complete the operation because the file or folder " +
                                        name + " already exists");
}

// The arguments of one request, read from its method element.
class Arguments {
 public:
  // The method element points into the parsed document, so both are kept in one pair for as long
  // as the arguments are read.
  Arguments(const SoapRequest& req, std::string root)
      : parsed_(mgmt_xml::Method(req.body, req.operation)), root_(std::move(root)) {}

  std::string Text(std::string_view name) const {
    return mgmt_xml::Content(mgmt_xml::Child(parsed_.second, name));
  }
  bool Flag(std::string_view name) const {
    return mgmt_xml::IsTrue(mgmt_xml::Child(parsed_.second, name));
  }
  // The node belongs to this object's document and must not be used after the Arguments is gone.
  xmlNode* Element(std::string_view name) const { return mgmt_xml::Child(parsed_.second, name); }
  // The file the datastore path in the argument `name` names.
  std::optional<fs::path> File(std::string_view name) const { return FileOf(Text(name)); }
  // The file of the datastore path `path`.
  std::optional<fs::path> FileOf(std::string_view path) const {
    return MgmtDatastoreFile(root_, path);
  }

 private:
  std::pair<mgmt_xml::Doc, xmlNode*> parsed_;
  std::string root_;
};

// A path that names no file counts as absent, and so does one the file system cannot examine: the
// error_code overload returns false there instead of throwing.
bool Exists(const std::optional<fs::path>& p) {
  std::error_code ec;
  return p && fs::exists(*p, ec);
}

// Copies or moves the file of the argument `from` to that of `to`.
Failure Transfer(const Arguments& args, std::string_view from, std::string_view to, bool move) {
  // Checks run in a fixed order: source, then destination folder, then destination. With "[ds1]
  // a.txt" present, a copy to "[ds1] new/b.txt" while the folder "new" is absent ends in
  // file-not-found naming the destination, since missing folders are not created.
  const std::optional<fs::path> src = args.File(from);
  const std::optional<fs::path> dst = args.File(to);
  if (!Exists(src)) return MgmtFileNotFound(args.Text(from));
  std::error_code ec;
  if (!dst || !fs::is_directory(dst->parent_path(), ec)) return MgmtFileNotFound(args.Text(to));
  // The force flag matters just when something is already at the destination; past this line an
  // existing target may be replaced.
  if (fs::exists(*dst, ec) && !args.Flag("force")) return AlreadyExists(args.Text(to));
  if (move) {
    fs::rename(*src, *dst, ec);
  } else {
    // Without overwrite_existing a forced copy onto an existing file would fail, and without
    // recursive a folder would arrive without its subfolders.
    fs::copy(*src, *dst, fs::copy_options::overwrite_existing | fs::copy_options::recursive, ec);
  }
  // The rename or copy sets or clears ec afresh, so what the checks above left in it does not
  // count here.
  if (ec) return Fault("FileFault", ec.message());
  return std::nullopt;
}

Failure Remove(const Arguments& args) {
  const std::optional<fs::path> file = args.File("name");
  // The existence check has to come first, because remove_all treats a missing path as success and
  // the task would then end well.
  if (!Exists(file)) return MgmtFileNotFound(args.Text("name"));
  std::error_code ec;
  // A folder goes with everything in it, and a disk is removed the same way, as its descriptor
  // file.
  fs::remove_all(*file, ec);
  if (ec) return Fault("FileFault", ec.message());
  return std::nullopt;
}

// Inflating and shrinking a disk come down to this: the file must exist, and its content stays as
// it was.
Failure Present(const Arguments& args) {
  if (!Exists(args.File("name"))) return MgmtFileNotFound(args.Text("name"));
  return std::nullopt;
}

// Writes a new descriptor into the file of the argument `name`.
Failure Describe(const Arguments& args, std::string_view name, const std::string& lines) {
  const std::optional<fs::path> file = args.File(name);
  std::error_code ec;
  if (!file || !fs::is_directory(file->parent_path(), ec)) return MgmtFileNotFound(args.Text(name));
  // Opening the stream below truncates the file, so an existing one must be turned away first.
  // Unlike Transfer, there is no force argument to override this.
  if (fs::exists(*file, ec)) return AlreadyExists(args.Text(name));
  std::ofstream(*file, std::ios::binary) << "# Disk DescriptorFile\n" << lines;
  return std::nullopt;
}

// The parent's name goes into the hint as the datastore path that was sent, not as a file path,
// because DiskInfo later resolves the hint through FileOf. The parent must exist when the child is
// made.
Failure CreateChild(const Arguments& args) {
  if (!Exists(args.File("parentName"))) return MgmtFileNotFound(args.Text("parentName"));
  return Describe(
      args, "childName",
      "createType=\"seSparse\"\nparentFileNameHint=\"" + args.Text("parentName") + "\"\n");
}

// The value of the descriptor line `key`="value".
std::string DescriptorValue(const std::string& descriptor, std::string_view key) {
  // The first line that starts with the key wins. For createType="thin" the prefix is 12
  // characters long and the closing quote is at 16, so 4 characters are taken. Without a closing
  // quote the rest of the line is the value. A missing key gives an empty string, which DiskInfo
  // reads as "no parent".
  std::istringstream lines(descriptor);
  const std::string prefix = std::string(key) + "=\"";
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with(prefix)) continue;
    const std::size_t end = line.find('"', prefix.size());
    return line.substr(prefix.size(), end == std::string::npos ? end : end - prefix.size());
  }
  return "";
}

// The disk of the argument "name" and, when asked, the disks it is based on.
std::vector<MgmtTaskStep> DiskInfo(const Arguments& args) {
  // Entries are added from the disk towards its base. If child.qdsk names base.qdsk as its parent
  // and parents are asked for, the result is two entries: the child with a parent element, then
  // the base without one, whose empty hint ends the loop. A chain is cut after 32 entries and the
  // task still succeeds.
  std::string xml;
  std::string name = args.Text("name");
  // A chain of parents is short; the bound keeps a descriptor naming itself from looping.
  for (int depth = 0; depth < 32 && !name.empty(); ++depth) {
    const std::optional<fs::path> file = args.FileOf(name);
    std::ifstream in;
    if (file) in.open(*file, std::ios::binary);
    // One file in the chain that cannot be opened fails the whole task under that file's name, and
    // the entries gathered so far are dropped.
    if (!in) return {{"queued"}, MgmtFileNotFound(name)};
    const std::string descriptor{std::istreambuf_iterator<char>(in), {}};
    const std::string parent = DescriptorValue(descriptor, "parentFileNameHint");
    xml += "<VirtualDiskInfo><unit><name>" + MgmtEscaped(name) + "</name></unit><diskType>" +
           MgmtEscaped(DescriptorValue(descriptor, "createType")) + "</diskType>";
    // The direct parent is named even when includeParents is off; the flag decides just whether
    // the parent gets an entry of its own.
    if (!parent.empty()) xml += "<parent>" + MgmtEscaped(parent) + "</parent>";
    xml += "</VirtualDiskInfo>";
    if (!args.Flag("includeParents")) break;
    name = parent;
  }
  return {{"queued"}, {"running", 50}, {"success", 100, "ArrayOfVirtualDiskInfo", xml}};
}

// The script of a task whose action is done at once.
std::vector<MgmtTaskStep> ScriptOf(const Failure& failure) {
  // A failed action goes from "queued" straight to "error", without a running step.
  if (failure) return {{"queued"}, *failure};
  return MgmtDefaultTaskScript();
}

using Action = std::vector<MgmtTaskStep> (*)(const Arguments&);

// Action is a plain function pointer and cannot capture anything, so the wrapped function is a
// template argument and each use becomes a function of its own.
template <Failure (*F)(const Arguments&)>
std::vector<MgmtTaskStep> Act(const Arguments& args) {
  return ScriptOf(F(args));
}

std::vector<MgmtTaskStep> Copy(const Arguments& args) {
  return ScriptOf(Transfer(args, "sourceName", "destinationName", false));
}
std::vector<MgmtTaskStep> Move(const Arguments& args) {
  return ScriptOf(Transfer(args, "sourceName", "destinationName", true));
}
// The disk methods call their target "destName" where the file methods say "destinationName";
// apart from that they share Transfer.
std::vector<MgmtTaskStep> CopyDisk(const Arguments& args) {
  return ScriptOf(Transfer(args, "sourceName", "destName", false));
}
std::vector<MgmtTaskStep> MoveDisk(const Arguments& args) {
  return ScriptOf(Transfer(args, "sourceName", "destName", true));
}
std::vector<MgmtTaskStep> CreateDisk(const Arguments& args) {
  // The disk type sits inside the spec element, one level deeper than the other arguments.
  const std::string type = mgmt_xml::Content(mgmt_xml::Child(args.Element("spec"), "diskType"));
  return ScriptOf(Describe(args, "name", "createType=\"" + type + "\"\n"));
}

// Serve declines a method that is not listed here. A new entry needs a function from Arguments to
// a script; one that just succeeds or fails can be wrapped in Act.
const std::map<std::string, Action, std::less<>>& Actions() {
  static const std::map<std::string, Action, std::less<>> actions = {
      {"CopyDatastoreFile_Task", Copy},          {"MoveDatastoreFile_Task", Move},
      {"DeleteDatastoreFile_Task", Act<Remove>}, {"CopyVirtualDisk_Task", CopyDisk},
      {"MoveVirtualDisk_Task", MoveDisk},        {"DeleteVirtualDisk_Task", Act<Remove>},
      {"CreateVirtualDisk_Task", CreateDisk},    {"InflateVirtualDisk_Task", Act<Present>},
      {"ShrinkVirtualDisk_Task", Act<Present>},  {"CreateChildDisk_Task", Act<CreateChild>},
      {"QueryVirtualDiskInfo_Task", DiskInfo},
  };
  return actions;
}

SoapReply MakeDirectory(const SoapRequest& req, const std::string& root) {
  // With no directory served the request succeeds without creating anything.
  if (root.empty()) return MgmtEmpty(req.operation);
  const Arguments args(req, root);
  const std::optional<fs::path> dir = args.File("name");
  std::error_code ec;
  if (!dir) return MgmtFault("Invalid datastore path " + args.Text("name"), "InvalidDatastorePath");
  // An existing folder has to be caught here, because the create calls below do not report it as
  // an error.
  if (fs::exists(*dir, ec)) {
    const MgmtTaskStep fault = AlreadyExists(args.Text("name"));
    return MgmtFault(fault.message, fault.fault_type);
  }
  if (args.Flag("createParentDirectories")) {
    fs::create_directories(*dir, ec);
  } else {
    // This creates the last folder alone. For "[ds1] a/b" with "a" missing it fails, and the
    // failure is answered as file-not-found.
    fs::create_directory(*dir, ec);
  }
  if (ec) {
    const MgmtTaskStep fault = MgmtFileNotFound(args.Text("name"));
    return MgmtFault(fault.message, fault.fault_type);
  }
  return MgmtEmpty(req.operation);
}

}  // namespace

void MgmtFileManagers::AnswerInternalIn(std::string ns) {
  std::lock_guard lock(mu_);
  internal_ns_ = std::move(ns);
}

// The identifier methods and MakeDirectory are not in the Actions table, so they are tested before
// the lookup.
std::optional<SoapReply> MgmtFileManagers::Serve(const SoapRequest& req, const std::string& root) {
  const std::string& method = req.operation;
  if (method == "QueryVirtualDiskUuid" || method == "SetVirtualDiskUuid") return Uuid(req);
  if (method == "MakeDirectory") return MakeDirectory(req, root);
  auto action = Actions().find(method);
  if (action == Actions().end()) return std::nullopt;
  // A script set by the test wins over the action, and the directory is then left alone. Otherwise
  // the action runs while the arguments of Start are evaluated, so the directory has already
  // changed when the task starts. The dereference relies on MgmtTasks answering every method in
  // the table.
  SoapReply reply = root.empty() || tasks_.HasScript(method)
                        ? *tasks_.Serve(req)
                        : tasks_.Start(req, action->second(Arguments(req, root)));
  if (method == "QueryVirtualDiskInfo_Task" || method == "CreateChildDisk_Task") {
    return Internal(std::move(reply));
  }
  return reply;
}

// Identifiers are filed under the disk name exactly as sent, without looking at the directory.
// Moving or deleting a disk therefore leaves its entry under the old name.
SoapReply MgmtFileManagers::Uuid(const SoapRequest& req) {
  auto [doc, op] = mgmt_xml::Method(req.body, req.operation);
  const std::string name = mgmt_xml::Content(mgmt_xml::Child(op, "name"));
  std::lock_guard lock(mu_);
  if (req.operation == "SetVirtualDiskUuid") {
    uuids_[name] = mgmt_xml::Content(mgmt_xml::Child(op, "uuid"));
    return MgmtEmpty(req.operation);
  }
  auto it = uuids_.find(name);
  if (it == uuids_.end()) return MgmtEmpty(req.operation);
  return MgmtOk("<QueryVirtualDiskUuidResponse xmlns=\"urn:dal25\"><returnval>" +
                MgmtEscaped(it->second) + "</returnval></QueryVirtualDiskUuidResponse>");
}

// Replaces the first match, for example in the opening tag CreateChildDisk_TaskResponse. Including
// the word "Response" in the search keeps other namespace declarations out of it, and a body
// without the text is returned unchanged.
SoapReply MgmtFileManagers::Internal(SoapReply reply) {
  constexpr std::string_view kAsServed = "Response xmlns=\"urn:dal25\"";
  std::lock_guard lock(mu_);
  if (std::size_t at = reply.body.find(kAsServed); at != std::string::npos) {
    reply.body.replace(at, kAsServed.size(), "Response xmlns=\"" + internal_ns_ + "\"");
  }
  return reply;
}

}  // namespace peldor::testing
