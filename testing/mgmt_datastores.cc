#include "testing/mgmt_datastores.h"

#include <fnmatch.h>

#include <filesystem>
#include <set>

#include "testing/mgmt_xml.h"

namespace peldor::testing {
namespace {

namespace fs = std::filesystem;

std::string Escaped(std::string_view text) {
  std::string out;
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

bool Matches(const std::vector<std::string>& patterns, const std::string& name) {
  if (patterns.empty()) return true;
  for (const std::string& p : patterns) {
    if (fnmatch(p.c_str(), name.c_str(), 0) == 0) return true;
  }
  return false;
}

MgmtTaskStep NotFound(const std::string& folder) {
  return {"error", 0, "", "", "FileNotFound", "File " + folder + " was not found"};
}

}  // namespace

std::vector<MgmtTaskStep> MgmtDatastoreSearch(const SoapRequest& req, const std::string& root) {
  auto [doc, op] = mgmt_xml::Method(req.body, req.operation);
  const std::string folder = mgmt_xml::Content(mgmt_xml::Child(op, "datastorePath"));
  std::vector<std::string> patterns;
  xmlNode* spec = mgmt_xml::Child(op, "searchSpec");
  for (xmlNode* p : mgmt_xml::Children(spec, "matchPattern")) {
    patterns.push_back(mgmt_xml::Content(p));
  }
  // "[ds1] a/b": the datastore's folder, then the path inside it.
  const std::size_t close = folder.find(']');
  if (!folder.starts_with('[') || close == std::string::npos) return {{"queued"}, NotFound(folder)};
  std::string inside = folder.substr(close + 1);
  while (!inside.empty() && inside.front() == ' ') inside.erase(0, 1);
  const fs::path relative = fs::path(folder.substr(1, close - 1)) / inside;
  for (const fs::path& part : relative) {
    if (part == "..") return {{"queued"}, NotFound(folder)};
  }
  const fs::path dir = fs::path(root) / relative;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return {{"queued"}, NotFound(folder)};

  std::set<std::string> names;  // in name order, as the server lists them
  for (const fs::directory_entry& entry : fs::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (Matches(patterns, name)) names.insert(name);
  }
  std::string xml = "<folderPath>" + Escaped(folder) + "</folderPath>";
  for (const std::string& name : names) {
    const fs::path p = dir / name;
    const bool is_dir = fs::is_directory(p, ec);
    xml += "<file xsi:type=\"" + std::string(is_dir ? "FolderFileInfo" : "FileInfo") + "\"><path>" +
           Escaped(name) + "</path>";
    if (!is_dir) xml += "<fileSize>" + std::to_string(fs::file_size(p, ec)) + "</fileSize>";
    xml += "</file>";
  }
  return {{"queued"}, {"success", 100, "HostDatastoreBrowserSearchResults", xml}};
}

}  // namespace peldor::testing
