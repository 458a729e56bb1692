/*
 * Feeds hand-made answers to Reader and checks which of its three outcomes comes back: the success
 * record, a listed failure with its record, or an APIError. Two operations are used, one that
 * lists 400 and 401 and one that lists neither, so the same status can be read both ways. No
 * runtime and no network take part.
 */
#include "base/openapi/operation.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/openapi/api_error.h"
#include "base/openapi/call_settings.h"
#include "base/reflect/type_of.h"

namespace peldor::base::openapi {

struct Thing {
  std::optional<std::string> Name;
  std::string Note;
};
PELDOR_RECORD(Thing, "openapi", PELDOR_FIELD(Name, R"(json:"name")"),
              PELDOR_FIELD(Note, R"(json:"note,omitempty")"))

struct Problem {
  std::optional<int> Code;
};
PELDOR_RECORD(Problem, "openapi", PELDOR_FIELD(Code, R"(json:"code")"))

namespace {

class GetThingParams : public CallSettings<GetThingParams> {
 public:
  Error WriteToRequest(ClientRequest& request) const {
    WriteSettings(request);
    return {};
  }
};

struct GetThingOp {
  static constexpr OperationInfo kInfo{.id = "getThing",
                                       .method = "GET",
                                       .path = "/things/{id}",
                                       .bad_request = true,
                                       .unauthorized = true};
  using Params = GetThingParams;
  using Payload = Thing;
  using ErrorPayload = Problem;
};

// Leaves bad_request and unauthorized false, so Reader drops both branches at compile time and no
// ErrorPayload is needed.
struct PingOp {
  static constexpr OperationInfo kInfo{.id = "ping", .method = "GET", .path = "/ping"};
  using Params = GetThingParams;
  using Payload = std::string;
};

http::ClientResponse Answer(int status, std::string body, http::Header header = {}) {
  return {status, std::move(header), std::move(body)};
}

TEST(ReaderTest, SuccessDecodesTheBodyAndAnEmptyBodyLeavesAnEmptyModel) {
  // The stray " x" after the object does no harm, since only the first JSON value is decoded.
  auto [full, fullErr] = Reader<GetThingOp>{}.ReadResponse(Answer(200, R"({"name":"n"} x)"));
  ASSERT_FALSE(fullErr) << fullErr.Text();
  EXPECT_EQ(full.Payload.Name, "n");
  // The empty Note is left out of the payload's JSON because of omitempty.
  EXPECT_EQ(full.ErrorText(), R"([GET /things/{id}][200] getThingOK  {"name":"n"})");

  // A body that is empty or only white space is not decoded, so Name stays absent without an
  // error.
  for (const char* body : {"", " \r\n"}) {
    auto [empty, err] = Reader<GetThingOp>{}.ReadResponse(Answer(200, body));
    ASSERT_FALSE(err) << err.Text();
    EXPECT_FALSE(empty.Payload.Name.has_value());
  }
  // A number does not fit the text member, so even a 200 answer ends in an error.
  auto [bad, badErr] = Reader<GetThingOp>{}.ReadResponse(Answer(200, R"({"name":1})"));
  EXPECT_TRUE(badErr);
}

TEST(ReaderTest, ListedFailuresBecomeErrorsCarryingTheirRecords) {
  auto [_, badRequest] = Reader<GetThingOp>{}.ReadResponse(Answer(400, R"({"code":7})"));
  const BadRequest<GetThingOp>* record = badRequest.As<BadRequest<GetThingOp>>();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->Payload.Code, 7);
  EXPECT_EQ(badRequest.Text(), R"([GET /things/{id}][400] getThingBadRequest  {"code":7})");

  http::Header underscore;
  underscore.Add("WWW_Authenticate", "Basic");
  http::Header hyphen;
  hyphen.Add("WWW-Authenticate", "Basic");
  // Only the spelling with the underscore is read; with the hyphenated header the member stays
  // empty.
  for (const auto& [header, want] : {std::pair{underscore, "Basic"}, std::pair{hyphen, ""}}) {
    auto [ignored, unauthorized] =
        Reader<GetThingOp>{}.ReadResponse(Answer(401, "not json", header));
    const auto* u = unauthorized.As<Unauthorized<GetThingOp>>();
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->WWWAuthenticate, want);
    EXPECT_EQ(unauthorized.Text(), "[GET /things/{id}][401] getThingUnauthorized ");
  }
}

TEST(ReaderTest, UnlistedStatusesGiveTheApiError) {
  // 400 and 401 count as unlisted here because PingOp does not list them.
  for (int status : {400, 401, 404, 500}) {
    auto [_, err] = Reader<PingOp>{}.ReadResponse(Answer(status, "oops"));
    const APIError* api = err.As<APIError>();
    ASSERT_NE(api, nullptr) << status;
    EXPECT_EQ(api->Code, status);
    EXPECT_EQ(api->OperationName, kUnlistedStatus);
    // The raw body is kept, undecoded, for the caller to inspect.
    EXPECT_EQ(api->Response.body, "oops");
    EXPECT_EQ(err.Text(),
              std::string(kUnlistedStatus) + " (status " + std::to_string(status) + ")");
  }
}

}  // namespace
}  // namespace peldor::base::openapi
