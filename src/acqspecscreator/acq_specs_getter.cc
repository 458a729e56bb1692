/*
 * Reads a whole stream as JSON, decodes it into a list of specs and wraps that list in a shared
 * getter; problems go to the logger's Panic, since the return value carries no error.
 */
#include "acqspecscreator/acq_specs_getter.h"

#include <cerrno>
#include <iterator>
#include <string>

#include "acqspecscreator/logger.h"
#include "base/json/decode.h"
#include "plogger/field.h"
#include "util/syscall_error.h"

namespace peldor::acqspecscreator {

std::shared_ptr<AcqSpecGetterFromFile> NewAcqSpecsGetterFromFile(std::istream& in) {
  errno = 0;
  std::string content(std::istreambuf_iterator<char>(in), {});
  if (in.bad()) {
    Loggers().Logger().Panic("Failed to read acquisition specs data",
                             plogger::Err(util::SyscallError("read", errno)));
  }
  std::vector<dbs::AcqSpec> specs;
  if (base::Error err = base::json::Unmarshal(content, specs)) {
    Loggers().Logger().Panic("Could not marshal acqspecs data into []dbs.AcqSpec",
                             plogger::String("content", content), plogger::Err(err));
  }
  // Only the decoded specs go on, so later changes to the stream's source do not reach the getter.
  return std::make_shared<AcqSpecGetterFromFile>(std::move(specs));
}

}  // namespace peldor::acqspecscreator
