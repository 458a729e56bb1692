// For wrapper tests against the stand-in management server: the server, a client logged in to
// it, and the body of the last request for a method.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "testing/mgmt_server.h"
#include "torvane/property/stand_in_test_util.h"

namespace peldor::torvane::object {

class StandInTest : public ::testing::Test {
 protected:
  // Logs in; a fixture that fills the inventory first does so before calling this.
  void SetUp() override { client_ = property::LoggedInClient(server_); }

  // The body of the last request for `method`; empty when there was none.
  std::string LastBody(std::string_view method) const {
    auto requests = server_.Requests(method);
    return requests.empty() ? "" : requests.back().body;
  }

  testing::MgmtServer server_;
  std::shared_ptr<dal25::Client> client_;
};

}  // namespace peldor::torvane::object
