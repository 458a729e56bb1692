/*
 * Loads the counters to stream from a JSON file and hands them out through an object that does not
 * change afterwards. The path is chosen and the file opened first, then its content is read whole
 * and decoded into a list the getter owns. A later edit of the file therefore shows only in a
 * getter built after it. A failure at any step gives a null getter together with the error.
 */
#include "collectionmgr/naxt_query_spec.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <utility>

#include "base/json/decode.h"
#include "collectionmgr/logger.h"
#include "plogger/field.h"

namespace peldor::collectionmgr {
namespace {

class naxtQuerySpecGetterFromFile final : public naxtQuerySpecGetterInterface {
 public:
  explicit naxtQuerySpecGetterFromFile(std::vector<statsprovider::CounterInstance> specs)
      : naxtQuerySpecs_(std::move(specs)) {}
  // The reference points into this object, so a caller that needs the list for longer than the
  // getter lives must copy it.
  const std::vector<statsprovider::CounterInstance>& getNaxtQuerySpec() const override {
    return naxtQuerySpecs_;
  }

 private:
  const std::vector<statsprovider::CounterInstance> naxtQuerySpecs_;
};

// Reads errno, which later library calls may overwrite, so call this directly after the failure
// and before logging.
base::Error systemError(const std::string& what) {
  return base::Error::New(what + ": " + std::strerror(errno));
}

base::Result<std::shared_ptr<const naxtQuerySpecGetterInterface>> NewNaxtQuerySpecGetterFromFile(
    std::ifstream& file) {
  const auto& logger = Loggers().Logger();
  std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) {
    base::Error err = systemError("read");
    logger.Error("Failed to read naxt query spec from file", plogger::Err(err));
    return {nullptr, err};
  }
  std::vector<statsprovider::CounterInstance> specs;
  if (base::Error err = base::json::Unmarshal(content, specs)) {
    logger.Error("Could not un-marshal naxt query spec data into NaxtQuerySpec",
                 plogger::String("content", content), plogger::Err(err));
    return {nullptr, err};
  }
  return {std::make_shared<naxtQuerySpecGetterFromFile>(std::move(specs)), {}};
}

}  // namespace

base::Result<std::shared_ptr<const naxtQuerySpecGetterInterface>> buildQuerySpecGetter(
    const std::string& filePath) {
  // The default is a relative path and so resolves against the working directory of the process.
  const std::string path = filePath.empty() ? defaultNaxtQuerySpecFilePath : filePath;
  std::ifstream file(path, std::ios::binary);
  if (!file.is_open()) {
    base::Error err = systemError("open " + path);
    Loggers().Logger().Error("Unable to read naxt query spec json file",
                             plogger::String("file_path", path), plogger::Err(err));
    return {nullptr, err};
  }
  return NewNaxtQuerySpecGetterFromFile(file);
}

}  // namespace peldor::collectionmgr
