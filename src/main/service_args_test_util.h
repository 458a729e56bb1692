// For the tests that run the peldor program over the management stand-in and the stores' test
// databases: the arguments every such run needs, before those of the test's own.
#pragma once

#include <string>
#include <vector>

#include "dbs/stores_test_db_util.h"
#include "main/peldor_process_test_util.h"

namespace peldor::startuptest {

// The management stand-in on `mgmtPort` with the account `user`/`password`, the core and state
// test databases, and the shipped messages and API metadata.
inline std::vector<std::string> ServiceArgs(int mgmtPort, const std::string& user,
                                            const std::string& password) {
  return {"--slthost",
          "127.0.0.1",
          "--sltport",
          std::to_string(mgmtPort),
          "--slt-user",
          user,
          "--slt-pwd",
          password,
          "--postgres-coredb",
          dbs::storestest::CoreConnStr(),
          "--postgres-sttdb",
          dbs::storestest::StateConnStr(),
          "--resource-bundles-dir",
          kMessagesDir,
          "--dwix-auth-json",
          kMetadataFile};
}

}  // namespace peldor::startuptest
