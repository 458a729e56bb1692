/*
 * Checks the choice of proxy and the list for libcurl against environments made up in the test, so
 * the variables of the machine running it have no effect. Env turns a map into a lookup for
 * ProxyEnvironment::Read, and the first test walks a table of environment, URL and expected proxy
 * through ProxyFor.
 */
#include "base/http/proxy.h"

#include <gtest/gtest.h>

#include <map>

namespace peldor::base::http {
namespace {

ProxyEnvironment Env(std::map<std::string, std::string> vars) {
  return ProxyEnvironment::Read([vars](const char* name) {
    // A missing name reads as an empty string, which Read treats like an unset variable.
    auto it = vars.find(name);
    return it == vars.end() ? std::string() : it->second;
  });
}

TEST(ProxyEnvironmentTest, ChoosesTheProxyByTheRule) {
  // The two variables name different hosts, so that a result tells which of them was used.
  const std::map<std::string, std::string> both = {{"HTTP_PROXY", "http://hp:3128"},
                                                   {"HTTPS_PROXY", "http://sp:3128"}};
  struct Case {
    // The whole environment of the case; what is not listed is unset.
    std::map<std::string, std::string> vars;
    std::string url;
    // Empty when the request is to go direct.
    std::string want;
  } cases[] = {
      {both, "https://example.com/a", "http://sp:3128"},
      {both, "wss://example.com/ws", "http://sp:3128"},
      {both, "http://example.com/a", "http://hp:3128"},
      {both, "ws://example.com/ws", "http://hp:3128"},
      {{{"HTTPS_PROXY", "http://sp:3128"}}, "http://example.com", ""},
      // Upper case wins over lower case; lower case alone counts.
      {{{"HTTP_PROXY", "http://upper:1"}, {"http_proxy", "http://lower:1"}},
       "http://e.com",
       "http://upper:1"},
      {{{"http_proxy", "http://lower:1"}}, "http://e.com", "http://lower:1"},
      // A value without a scheme is an http proxy.
      {{{"HTTPS_PROXY", "sp:3128"}}, "https://e.com", "http://sp:3128"},
      // Never for loopback, whatever NO_PROXY says.
      {both, "https://localhost:8443/", ""},
      {both, "https://127.0.0.1:8443/", ""},
      {both, "https://127.9.9.9/", ""},
      {both, "https://[::1]:8443/", ""},
      // NO_PROXY forms.
      {{{"HTTPS_PROXY", "p:1"}, {"NO_PROXY", "example.com"}}, "https://example.com", ""},
      {{{"HTTPS_PROXY", "p:1"}, {"NO_PROXY", "example.com"}}, "https://a.example.com", ""},
      {{{"HTTPS_PROXY", "p:1"}, {"NO_PROXY", ".example.com"}}, "https://example.com", "http://p:1"},
      {{{"HTTPS_PROXY", "p:1"}, {"NO_PROXY", ".example.com"}}, "https://a.example.com", ""},
      {{{"HTTPS_PROXY", "p:1"}, {"NO_PROXY", "*.example.com"}}, "https://a.example.com", ""},
      {{{"HTTPS_PROXY", "p:1"}, {"NO_PROXY", "notexample.com"}},
       "https://example.com",
       "http://p:1"},
      {{{"HTTPS_PROXY", "p:1"}, {"no_proxy", "example.com"}}, "https://example.com", ""},
      {{{"HTTPS_PROXY", "p:1"}, {"NO_PROXY", "*"}}, "https://anything.org", ""},
      {{{"HTTPS_PROXY", "p:1"}, {"NO_PROXY", "10.0.0.0/8"}}, "https://10.1.2.3", ""},
      {{{"HTTPS_PROXY", "p:1"}, {"NO_PROXY", "10.0.0.0/8"}}, "https://11.1.2.3", "http://p:1"},
      // A prefix length that is no number of bits makes no network (and no overflow).
      {{{"HTTPS_PROXY", "p:1"}, {"NO_PROXY", "10.0.0.0/99999999999"}},
       "https://10.1.2.3",
       "http://p:1"},
      {{{"HTTPS_PROXY", "p:1"}, {"NO_PROXY", "10.0.0.0/33"}}, "https://10.1.2.3", "http://p:1"},
      {{{"HTTPS_PROXY", "p:1"}, {"NO_PROXY", "10.0.0.0/x"}}, "https://10.1.2.3", "http://p:1"},
      {{{"HTTPS_PROXY", "p:1"}, {"NO_PROXY", "fe80::/10"}}, "https://[fe80::1]", ""},
      {{{"HTTPS_PROXY", "p:1"}, {"NO_PROXY", "192.168.1.5"}}, "https://192.168.1.5:9", ""},
      {{{"HTTPS_PROXY", "p:1"}, {"NO_PROXY", "example.com:8443"}}, "https://example.com:8443", ""},
      {{{"HTTPS_PROXY", "p:1"}, {"NO_PROXY", "example.com:8443"}},
       "https://example.com",
       "http://p:1"},
      {{{"HTTPS_PROXY", "p:1"}, {"NO_PROXY", " a.org , example.com "}}, "https://example.com", ""},
      // A CGI program never uses HTTP_PROXY.
      {{{"HTTP_PROXY", "p:1"}, {"REQUEST_METHOD", "GET"}}, "http://example.com", ""},
  };
  for (const Case& tc : cases) {
    // The URL helps to find a failing case, but several cases share one; the expected proxy in the
    // message narrows it down.
    EXPECT_EQ(Env(tc.vars).ProxyFor(tc.url), tc.want) << tc.url;
  }
}

TEST(ProxyEnvironmentTest, CurlNoProxyAlwaysCoversLoopback) {
  // An unset NO_PROXY must leave no trailing comma.
  EXPECT_EQ(Env({}).CurlNoProxy(), "localhost,127.0.0.0/8,::1");
  // The user's entries follow the loopback names rather than replacing them.
  EXPECT_EQ(Env({{"NO_PROXY", "a.org"}}).CurlNoProxy(), "localhost,127.0.0.0/8,::1,a.org");
}

}  // namespace
}  // namespace peldor::base::http
