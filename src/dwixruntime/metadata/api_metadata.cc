/*
 * Loads the component tree in two passes: metamodel files first, then privilege files, which fill
 * in components already filed. Both passes go through ReadComponentFile, which reads the bytes,
 * finds the component's name and picks the filed record or a new one. A parser then writes into
 * that shared record. The first error ends the load.
 */
#include "dwixruntime/metadata/api_metadata.h"

#include <iterator>

#include "dwixruntime/log/logger.h"
#include "dwixruntime/metadata/metamodel_parser.h"
#include "dwixruntime/metadata/parse_support.h"
#include "dwixruntime/metadata/privilege_parser.h"
#include "util/read_file.h"

namespace peldor::dwixruntime::metadata {
namespace {

// The file's bytes and the component it names; the component is the one filed under that name,
// or a new one.
struct ComponentFile {
  std::string bytes;
  std::string name;
  std::shared_ptr<info::ComponentInfo> component;
};

base::Result<ComponentFile> ReadComponentFile(const std::string& path,
                                              const info::InfoMap<info::ComponentInfo>& filed) {
  auto [bytes, err] = util::ReadWholeFile(path);
  if (err) {
    log::Errorf("Error reading authorization metadata file %s", path);
    return {{}, err};
  }
  // The name is read before the real parser runs, so broken JSON already fails here.
  auto [name, nerr] = getMetadataName(bytes);
  if (nerr) return {{}, nerr};
  // The lookup has to come before the next line, which moves name away.
  std::shared_ptr<info::ComponentInfo> component = info::Lookup(filed, name);
  ComponentFile file{std::move(bytes), std::move(name), std::move(component)};
  if (file.component == nullptr) file.component = std::make_shared<info::ComponentInfo>();
  return {std::move(file), {}};
}

}  // namespace

base::Error ApiMetadata::LoadAuthzMetadata() {
  for (const std::string& path : metamodelFilePaths_) {
    auto [file, err] = ReadComponentFile(path, compInfo_);
    if (err) return err;
    MetamodelParser parser(file.component);
    if (base::Error e = parser.Parse(file.bytes)) return e;
    // Filed after a successful parse. For a component that an earlier file named, this stores the
    // same pointer again.
    compInfo_[file.name] = file.component;
  }
  // A component that no metamodel file named is not filed: its privileges are dropped.
  for (const std::string& path : privilegeFilePaths_) {
    auto [file, err] = ReadComponentFile(path, compInfo_);
    if (err) return err;
    PrivilegeParser parser(file.component);
    if (base::Error e = parser.Parse(file.bytes)) return e;
  }
  return {};
}

base::Result<std::shared_ptr<const ApiMetadata>> NewApiMetadata(
    std::vector<std::string> metamodelFilePaths, std::vector<std::string> privilegeFilePaths) {
  auto metadata =
      std::make_shared<ApiMetadata>(std::move(metamodelFilePaths), std::move(privilegeFilePaths));
  // On failure the partly filled tree is discarded with metadata, so a caller sees a complete tree
  // or null.
  if (base::Error err = metadata->LoadAuthzMetadata()) return {nullptr, err};
  return {metadata, {}};
}

}  // namespace peldor::dwixruntime::metadata
