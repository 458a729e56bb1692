/*
 * Turns the authentication sections of metadata files into the merged maps that the filter looks
 * schemes up in. LoadAuthenticationMetadata is run once for each file and adds to the same maps;
 * SchemeKeys and Merge turn each reference into full scheme keys. CheckSchemeReferences must run
 * after the last file, as loading does not check that a named scheme exists.
 */
#include "dwixruntime/security/authentication_metadata.h"

#include <optional>

#include "base/json/decode.h"
#include "base/json/parse.h"
#include "dwixruntime/log/logger.h"
#include "util/read_file.h"

namespace peldor::dwixruntime::security {
namespace {

// The scheme keys a reference names: one for a string, one per element for an array of strings;
// nothing for anything else, which is logged.
std::optional<std::vector<std::string>> SchemeKeys(const std::string& component,
                                                   const base::json::RawMessage& reference) {
  auto [value, err] = base::json::Parse(reference.value);
  const auto refuse = [&](const base::json::Value& found) {
    log::Errorf("Expected string or json array but found %s", base::json::KindWord(found.kind()));
    return std::nullopt;
  };
  if (err) return refuse(base::json::Value());
  // With component "c", the reference "sess" becomes "c:sess", so a name refers to a scheme of its
  // own component.
  if (value.IsString()) return std::vector<std::string>{component + ":" + value.text()};
  if (!value.IsArray()) return refuse(value);
  std::vector<std::string> keys;
  for (const base::json::Value& element : value.items()) {
    // One wrong element refuses the whole array. An empty array is accepted and gives an entry
    // without keys.
    if (!element.IsString()) return refuse(element);
    keys.push_back(component + ":" + element.text());
  }
  return keys;
}

void Merge(const std::string& component,
           const std::map<std::string, base::json::RawMessage>& references,
           std::map<std::string, std::vector<std::string>, std::less<>>& into) {
  for (const auto& [key, reference] : references) {
    // A refused reference leaves the map as it was, so an entry of the same key from an earlier
    // file stays in force.
    if (auto keys = SchemeKeys(component, reference)) into.insert_or_assign(key, std::move(*keys));
  }
}

}  // namespace

base::Error LoadAuthenticationMetadata(const std::string& path, AuthenticationMaps& maps) {
  auto [bytes, err] = util::ReadWholeFile(path);
  if (err) {
    log::Errorf("Error reading authentication metadata file %s", path);
    return err;
  }
  AuthenticationMetadata metadata;
  // Decoding goes into a local record, so a file that fails to read or decode leaves `maps`
  // unchanged.
  if (base::Error decodeErr = base::json::Unmarshal(bytes, metadata)) {
    log::Error(decodeErr.Text());
    return decodeErr;
  }
  const Component& component = metadata.Authentication.Component;
  for (const auto& [name, scheme] : component.Schemes) {
    // The component prefix keeps schemes of the same name in different components apart.
    maps.schemes.insert_or_assign(component.Name + ":" + name, scheme);
  }
  Merge(component.Name, component.Operations, maps.operations);
  Merge(component.Name, component.Packages, maps.packages);
  Merge(component.Name, component.Services, maps.services);
  return {};
}

base::Error CheckSchemeReferences(const AuthenticationMaps& maps) {
  // Operations come first, then services, then packages, each in key order, which fixes the entry
  // reported when several are wrong.
  for (const auto* level : {&maps.operations, &maps.services, &maps.packages}) {
    for (const auto& [entry, keys] : *level) {
      for (const std::string& key : keys) {
        if (!maps.schemes.contains(key)) {
          // The message drops the key's text up to the first colon, so "c:nope" is reported as
          // "nope".
          return base::Error::New("authentication metadata entry " + entry +
                                  " names the unknown scheme " + key.substr(key.find(':') + 1));
        }
      }
    }
  }
  return {};
}

}  // namespace peldor::dwixruntime::security
