// For tests against the stand-in management server: a dal25 client logged in to it, and a
// bounded wait for what another thread does.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "testing/mgmt_inventory.h"
#include "testing/mgmt_server.h"
#include "torvane/dal25/client.h"
#include "torvane/dal25/methods/methods.h"
#include "torvane/dal25/types/method_records.h"

namespace peldor::torvane::property {

// A client of `url` (the server's "/sdk" when empty).
inline std::shared_ptr<dal25::Client> LoggedInClient(const testing::MgmtServer& server,
                                                     const std::string& url = "") {
  const base::Context ctx = base::Context::Background();
  auto soap_client =
      dal25::soap::NewClient(boost::urls::url(url.empty() ? server.Url() : url), false);
  EXPECT_FALSE(soap_client->SetRootCAs(server.CaFile()));
  auto [client, err] = dal25::NewClient(ctx, soap_client);
  EXPECT_FALSE(err) << err.Text();
  dal25::types::Login login;
  login.This =
      client->ServiceContent.SessionManager.value_or(dal25::types::ManagedObjectReference{});
  login.UserName = "user";
  login.Password = "pass";
  base::Error login_err = dal25::methods::Login(ctx, *client, login).err;
  EXPECT_FALSE(login_err) << login_err.Text();
  return client;
}

// Polls `done` until it holds; fails the test when it never does.
template <class F>
void Eventually(F done) {
  for (int i = 0; i < 6000; ++i) {
    if (done()) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ADD_FAILURE() << "the condition never held";
}

}  // namespace peldor::torvane::property
