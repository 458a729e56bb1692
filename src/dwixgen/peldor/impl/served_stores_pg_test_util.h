// For the pg tests of the services that read the stores: the stores of the test PostgreSQL in
// the mode the service runs them in (core reads from the cache, state and time series from
// PostgreSQL), every service of ServedImpls over them, and the state store's catalogue emptied
// before and after each test so no later test of the shared databases finds its rows. The rig
// empties the time-series tables when the next test takes the databases.
//
// A fixture that seeds more calls ServedStoresPgTest::SetUp first and stops when it skipped or
// failed.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "dataaccessmgr/mixedmode/mixed_mode_test_util.h"
#include "dwixgen/peldor/impl/served_impls_test_util.h"
#include "testing/pg.h"

namespace peldor::dwixgen::peldor::impl {

class ServedStoresPgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PELDOR_REQUIRE_PG();
    rig_.emplace();
    EmptyCatalogue();
    stores_ = rig_->StartMode();
    served_.emplace(dwix::common::Repository{stores_.core, stores_.state, stores_.ts});
  }

  void TearDown() override {
    if (rig_) EmptyCatalogue();
  }

  static void EmptyCatalogue() {
    dbs::storestest::ExecState(
        "DELETE FROM provider; DELETE FROM counter; DELETE FROM rsrc_id_schema; "
        "DELETE FROM rsrc_id_def");
  }

  dwixruntime::provider::ProviderOverLoopback::Reply Call(std::string_view service,
                                                          std::string_view op,
                                                          std::string_view members = "") {
    return served_->Call(service, op, members);
  }

  std::optional<dataaccessmgr::mixedmode::mixedtest::Rig> rig_;
  dataaccessmgr::mixedmode::Stores stores_;
  std::optional<ServedImpls> served_;
};

}  // namespace peldor::dwixgen::peldor::impl
