// Datastore paths, the text form "[<datastore>] <path>" the server uses for a file or folder
// of a datastore, and the two failures of a lookup of one (Datastore::Stat), which callers tell
// apart by type: err.As<DatastoreNoSuchDirectoryError>(), err.As<DatastoreNoSuchFileError>().
// Plain values.
#pragma once

#include <string>
#include <string_view>

#include "base/errors/error.h"

namespace peldor::torvane::object {

struct DatastorePath {
  // The datastore's name.
  std::string Datastore;
  // The path inside the datastore, without the datastore part.
  std::string Path;

  // Parses "[<datastore>]<path>" (blanks around it and around the path dropped; the name kept
  // as written). Fails for empty text, text not beginning with "[" or without "]", and then
  // leaves the record unchanged.
  bool FromString(std::string_view s);
  // "[<datastore>]", followed by a blank and the path when the path is not empty.
  std::string String() const;
  // Whether the path's last element has the extension ".qdsk".
  bool IsQDSK() const;
};

// The folder of a lookup does not exist: "cannot <verb> '<subject>': No such directory".
struct DatastoreNoSuchDirectoryError {
  std::string verb;
  std::string subject;
};

// The folder exists but holds no such file: "cannot <verb> '<subject>': No such file".
struct DatastoreNoSuchFileError {
  std::string verb;
  std::string subject;
};

base::Error NewDatastoreNoSuchDirectoryError(std::string verb, std::string subject);
base::Error NewDatastoreNoSuchFileError(std::string verb, std::string subject);

}  // namespace peldor::torvane::object
