/*
 * Turns the text form of a datastore path into its two fields and back, and builds the two lookup
 * errors. Parsing works on views into the caller's text and copies into the fields only after both
 * brackets are found, so a rejected text changes nothing.
 */
#include "torvane/object/datastore_path.h"

#include "base/gofmt/path.h"

namespace peldor::torvane::object {
namespace {

bool IsSpace(char ch) {
  return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\v' || ch == '\f';
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

bool DatastorePath::FromString(std::string_view s) {
  if (s.empty()) return false;
  s = Trim(s);
  if (!s.starts_with('[')) return false;
  s.remove_prefix(1);
  // The first "]" ends the name, so "[a]b] c" gives the name "a" and the path "b] c".
  const std::size_t close = s.find(']');
  if (close == std::string_view::npos) return false;
  Datastore = std::string(s.substr(0, close));
  Path = std::string(Trim(s.substr(close + 1)));
  return true;
}

std::string DatastorePath::String() const {
  std::string s = "[" + Datastore + "]";
  if (!Path.empty()) s += " " + Path;
  return s;
}

bool DatastorePath::IsQDSK() const { return base::gofmt::path::Ext(Path) == ".qdsk"; }

base::Error NewDatastoreNoSuchDirectoryError(std::string verb, std::string subject) {
  // Built before the return statement, which moves verb and subject into the payload.
  std::string text = "cannot " + verb + " '" + subject + "': No such directory";
  return base::Error::WithPayload(
      std::move(text), DatastoreNoSuchDirectoryError{std::move(verb), std::move(subject)});
}

base::Error NewDatastoreNoSuchFileError(std::string verb, std::string subject) {
  std::string text = "cannot " + verb + " '" + subject + "': No such file";
  return base::Error::WithPayload(std::move(text),
                                  DatastoreNoSuchFileError{std::move(verb), std::move(subject)});
}

}  // namespace peldor::torvane::object
