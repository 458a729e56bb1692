/*
 * Turns a datastore search request into the script of a task. MgmtDatastoreSearch reads the folder
 * and patterns from the request, has MgmtDatastoreFile map the datastore path to a path on disk,
 * and lists that one folder without descending. The script has two steps, "queued" and then the
 * outcome, which is either the result XML or the fault from MgmtFileNotFound.
 */
#include "testing/mgmt_datastores.h"

#include <fnmatch.h>

#include <filesystem>
#include <set>

#include "testing/mgmt_xml.h"

namespace peldor::testing {
namespace {

namespace fs = std::filesystem;

bool Matches(const std::vector<std::string>& patterns, const std::string& name) {
  if (patterns.empty()) return true;
  for (const std::string& p : patterns) {
    // Shell-style matching of the whole name: "*.vmdk" takes "a.vmdk" but not "a.vmdk.bak". One
    // matching pattern is enough.
    if (fnmatch(p.c_str(), name.c_str(), 0) == 0) return true;
  }
  return false;
}

}  // namespace

MgmtTaskStep MgmtFileNotFound(const std::string& name) {
  return {"error", 0, "", "", "FileNotFound", "File " + name + " was not found"};
}

std::string MgmtEscaped(std::string_view text) {
  std::string out;
  // Each input character is handled once, so the ampersands that the escapes bring in are not
  // escaped again.
  for (char ch : text) {
    switch (ch) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      default:
        out += ch;
    }
  }
  return out;
}

std::optional<fs::path> MgmtDatastoreFile(const std::string& root, std::string_view name) {
  const std::size_t close = name.find(']');
  if (!name.starts_with('[') || close == std::string_view::npos) return std::nullopt;
  // Spaces after the bracket are optional and dropped, so "[ds1]a" and "[ds1]  a" name the same
  // file.
  std::string_view inside = name.substr(close + 1);
  while (!inside.empty() && inside.front() == ' ') inside.remove_prefix(1);
  const fs::path relative = fs::path(name.substr(1, close - 1)) / fs::path(inside);
  // Compares whole path elements, so a name such as "a..b" is still accepted.
  for (const fs::path& part : relative) {
    if (part == "..") return std::nullopt;
  }
  return fs::path(root) / relative;
}

std::vector<MgmtTaskStep> MgmtDatastoreSearch(const SoapRequest& req, const std::string& root) {
  auto [doc, op] = mgmt_xml::Method(req.body, req.operation);
  const std::string folder = mgmt_xml::Content(mgmt_xml::Child(op, "datastorePath"));
  std::vector<std::string> patterns;
  xmlNode* spec = mgmt_xml::Child(op, "searchSpec");
  for (xmlNode* p : mgmt_xml::Children(spec, "matchPattern")) {
    patterns.push_back(mgmt_xml::Content(p));
  }
  const std::optional<fs::path> found = MgmtDatastoreFile(root, folder);
  std::error_code ec;
  // A text that is no datastore path, a missing folder and a plain file all end in the same fault.
  // The error_code overload reports a missing path as false instead of throwing.
  if (!found || !fs::is_directory(*found, ec)) return {{"queued"}, MgmtFileNotFound(folder)};
  const fs::path& dir = *found;

  // Directory iteration has no specified order; the sorted set makes the answer repeatable.
  std::set<std::string> names;  // in name order, as the server lists them
  for (const fs::directory_entry& entry : fs::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (Matches(patterns, name)) names.insert(name);
  }
  std::string xml = "<folderPath>" + MgmtEscaped(folder) + "</folderPath>";
  for (const std::string& name : names) {
    const fs::path p = dir / name;
    const bool is_dir = fs::is_directory(p, ec);
    xml += "<file xsi:type=\"" + std::string(is_dir ? "FolderFileInfo" : "FileInfo") + "\"><path>" +
           MgmtEscaped(name) + "</path>";
    if (!is_dir) xml += "<fileSize>" + std::to_string(fs::file_size(p, ec)) + "</fileSize>";
    xml += "</file>";
  }
  return {{"queued"}, {"success", 100, "HostDatastoreBrowserSearchResults", xml}};
}

}  // namespace peldor::testing
