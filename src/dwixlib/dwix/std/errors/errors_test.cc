/*
 * Checks that each standard error record keeps one identity through its text, binding type,
 * converted value and raised error, and how conversion treats absent or unusual fields. A table
 * with one row per record type drives the checks the kinds share. The remaining tests fill single
 * records by hand, convert them with GetDataValue_ and compare the plain JSON, or look at the
 * error value where the JSON hides a difference. Conversion from a value back to a record goes
 * through TypeConverter with the record's binding type.
 */
#include "dwixlib/dwix/std/errors/errors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dwixruntime/bindings/binding_types.h"
#include "dwixruntime/bindings/error_values.h"
#include "dwixruntime/bindings/type_converter.h"
#include "dwixruntime/data/list_value.h"
#include "dwixruntime/data/optional_value.h"
#include "dwixruntime/data/scalar_values.h"
#include "dwixruntime/data/serializers/cleanjson/encoder.h"
#include "dwixruntime/l10n/error.h"
#include "dwixruntime/log/log_capture.h"

namespace peldor::dwixlib::dwix::std_::errors {
namespace {

namespace bindings = dwixruntime::bindings;
namespace data = dwixruntime::data;
using dwixruntime::log::LogCapture;

// The value a record converts to, as plain JSON (unset optionals left out).
std::string Json(const data::DataValuePtr& v) {
  auto [text, err] = data::serializers::cleanjson::DataValueToJsonEncoder().Encode(v);
  // A non-fatal check, because the ASSERT macros return without a value and so do not compile in a
  // function that returns a string.
  EXPECT_FALSE(err) << err.Text();
  return text;
}

// Reduces errors to their message ids, keeping order, so a test can compare the whole list at
// once. An error of another kind becomes a readable text in the list, which then shows up in the
// failed comparison.
std::vector<std::string> Ids(const std::vector<base::Error>& errs) {
  std::vector<std::string> ids;
  for (const base::Error& e : errs) {
    const auto* runtime = dwixruntime::l10n::AsRuntimeError(e);
    ids.push_back(runtime != nullptr ? runtime->ID() : "not a runtime error: " + e.Text());
  }
  return ids;
}

// Args is assigned whatever the caller passes, so {} gives a present but empty list, which
// converts. Params and Localized stay unset.
LocalizableMessage Message(std::string id, std::string text, std::vector<std::string> args) {
  LocalizableMessage m;
  m.Id = std::move(id);
  m.DefaultMessage = std::move(text);
  m.Args = std::move(args);
  return m;
}

// One row of the table. The last three members are function pointers, so record types without a
// common C++ type fit in one array, and no record is built until a test calls the row.
struct KindCase {
  const char* id;
  const char* errorType;
  bindings::BindingTypePtr (*bindingType)();
  std::string (*error)();
  bindings::Converted<data::DataValuePtr> (*convert)();
};

// Fills in a message and an error type that is foreign to every kind but NotFound. The text must
// still be the record's own id, which shows that Error() follows neither field.
template <class R>
std::string ErrorOf() {
  R record;
  record.Messages = {Message("m", "M", {})};
  record.ErrorType = ErrorTypeEnum("NOT_FOUND");
  return record.Error();
}

// Messages is emplaced because an absent list fails the conversion; an empty one is enough. The
// other fields stay unset.
template <class R>
bindings::Converted<data::DataValuePtr> Convert() {
  R record;
  record.Messages.emplace();
  return record.GetDataValue_();
}

// Joins `id` to the prefix as adjacent string literals, so it must be a literal and not a
// variable. KIND(NotFound, "not_found", "NOT_FOUND") gives the id
// "com.tuvora.dwix.std.errors.not_found", NotFoundBindingType, ErrorOf<NotFound> and
// Convert<NotFound>, in the order of KindCase's members.
#define KIND(Record, id, type) \
  { "com.tuvora.dwix.std.errors." id, type, Record##BindingType, ErrorOf<Record>, Convert<Record> }

// Twenty-five rows, matching the size the bindings map is tested for. A new record type needs a
// row here as well as a higher count there; without the row, its names go unchecked by the table
// test.
const KindCase kKinds[] = {
    KIND(AlreadyExists, "already_exists", "ALREADY_EXISTS"),
    KIND(AlreadyInDesiredState, "already_in_desired_state", "ALREADY_IN_DESIRED_STATE"),
    KIND(Canceled, "canceled", "CANCELED"),
    KIND(ConcurrentChange, "concurrent_change", "CONCURRENT_CHANGE"),
    KIND(Error, "error", "ERROR"),
    KIND(FeatureInUse, "feature_in_use", "FEATURE_IN_USE"),
    KIND(InternalServerError, "internal_server_error", "INTERNAL_SERVER_ERROR"),
    KIND(InvalidArgument, "invalid_argument", "INVALID_ARGUMENT"),
    KIND(InvalidElementConfiguration, "invalid_element_configuration",
         "INVALID_ELEMENT_CONFIGURATION"),
    KIND(InvalidElementType, "invalid_element_type", "INVALID_ELEMENT_TYPE"),
    KIND(InvalidRequest, "invalid_request", "INVALID_REQUEST"),
    KIND(NotAllowedInCurrentState, "not_allowed_in_current_state", "NOT_ALLOWED_IN_CURRENT_STATE"),
    KIND(NotFound, "not_found", "NOT_FOUND"),
    KIND(OperationNotFound, "operation_not_found", "OPERATION_NOT_FOUND"),
    KIND(ResourceBusy, "resource_busy", "RESOURCE_BUSY"),
    KIND(ResourceInUse, "resource_in_use", "RESOURCE_IN_USE"),
    KIND(ResourceInaccessible, "resource_inaccessible", "RESOURCE_INACCESSIBLE"),
    KIND(ServiceUnavailable, "service_unavailable", "SERVICE_UNAVAILABLE"),
    KIND(TimedOut, "timed_out", "TIMED_OUT"),
    KIND(UnableToAllocateResource, "unable_to_allocate_resource", "UNABLE_TO_ALLOCATE_RESOURCE"),
    KIND(Unauthenticated, "unauthenticated", "UNAUTHENTICATED"),
    KIND(Unauthorized, "unauthorized", "UNAUTHORIZED"),
    KIND(UnexpectedInput, "unexpected_input", "UNEXPECTED_INPUT"),
    KIND(Unsupported, "unsupported", "UNSUPPORTED"),
    KIND(UnverifiedPeer, "unverified_peer", "UNVERIFIED_PEER"),
};
#undef KIND

TEST(StdErrorsTest, EveryKindIsNamedByItsIdEverywhere) {
  for (const KindCase& k : kKinds) {
    // Adds the row's id to any failure message in this pass. An ASSERT that fails ends the whole
    // test, so the rows after it are not checked.
    SCOPED_TRACE(k.id);
    EXPECT_EQ(k.error(), k.id);
    auto binding = bindings::BindingAs<bindings::ErrorType>(k.bindingType());
    ASSERT_NE(binding, nullptr);
    EXPECT_EQ(binding->Name(), k.id);
    auto [value, errs] = k.convert();
    EXPECT_TRUE(errs.empty());
    auto error = data::ValueAs<data::ErrorValue>(value);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->Name(), k.id);
    EXPECT_TRUE(ErrorTypeEnum::ErrorTypeEnum_(k.errorType));
    // Comes before at(), which throws on an unknown key; this way a missing entry is reported as
    // an ordinary failure.
    ASSERT_EQ(ERROR_BINDINGS_MAP().count(k.id), 1u);
    EXPECT_EQ(bindings::BindingAs<bindings::ErrorType>(ERROR_BINDINGS_MAP().at(k.id))->Name(),
              k.id);
  }
}

TEST(StdErrorsTest, TheBindingsMapHoldsTheTwentyFiveAndOnlyUnauthenticatedHasAChallenge) {
  ASSERT_EQ(ERROR_BINDINGS_MAP().size(), 25u);
  for (const auto& [id, binding] : ERROR_BINDINGS_MAP()) {
    auto fields = bindings::BindingAs<bindings::ErrorType>(binding)->FieldNames();
    std::vector<std::string> want = {"data", "error_type", "messages"};
    // `want` has to stay sorted for the comparison below, and "challenge" sorts ahead of "data",
    // hence the insertion at the front.
    if (id == "com.tuvora.dwix.std.errors.unauthenticated") want.insert(want.begin(), "challenge");
    // Sorting makes the check independent of the order in which the binding lists its fields.
    std::sort(fields.begin(), fields.end());
    EXPECT_EQ(fields, want) << id;
  }
  // Keys match exactly: the map holds "not_found", and a spelling that differs only in case finds
  // nothing.
  EXPECT_FALSE(ERROR_BINDINGS_MAP().contains("com.tuvora.dwix.std.errors.Not_Found"));
}

TEST(StdErrorsTest, TheErrorTypeTestTakesOnlyWholeUpperCaseNames) {
  EXPECT_TRUE(ErrorTypeEnum::ErrorTypeEnum_("RESOURCE_BUSY"));
  // Near misses: mixed case, the empty text, a trailing blank and lower case. The test neither
  // trims nor folds case.
  for (const char* text : {"Unverified_Peer", "", "UNVERIFIED_PEER ", "resource_busy"}) {
    EXPECT_FALSE(ErrorTypeEnum::ErrorTypeEnum_(text)) << '"' << text << '"';
  }
}

TEST(StdErrorsTest, RecordsConvertWithTheirFieldsAndNothingComparesTheErrorType) {
  ResourceBusy busy;
  busy.Messages = {Message("m.x", "X", {"a"})};
  busy.ErrorType = ErrorTypeEnum("RESOURCE_BUSY");
  // The keys come out in alphabetical order, whatever order the fields were set in. The message's
  // unset params and localized leave no trace here.
  EXPECT_EQ(Json(busy.GetDataValue_().value),
            R"({"error_type":"RESOURCE_BUSY","messages":[{"args":["a"],"default_message":"X",)"
            R"("id":"m.x"}]})");

  InvalidArgument invalid;
  invalid.Messages.emplace();
  // An error type that belongs to another kind is carried as it stands; conversion does not
  // compare it with the record.
  invalid.ErrorType = ErrorTypeEnum("NOT_FOUND");
  EXPECT_EQ(Json(invalid.GetDataValue_().value), R"({"error_type":"NOT_FOUND","messages":[]})");

  // Unset optionals are left out of the plain form: check them on the value itself.
  NotFound empty;
  empty.Messages.emplace();
  auto value = data::ValueAs<data::ErrorValue>(empty.GetDataValue_().value);
  ASSERT_NE(value, nullptr);
  EXPECT_TRUE(value->List("messages").value->List().empty());
  // Data and error_type are fields of the value that hold an unset optional, whereas "challenge"
  // is not a field of this kind at all. The plain JSON would show both cases the same way.
  EXPECT_FALSE(value->Optional("data").value->IsSet());
  EXPECT_FALSE(value->Optional("error_type").value->IsSet());
  EXPECT_FALSE(value->HasField("challenge"));

  Unauthenticated unauthenticated;
  unauthenticated.Messages.emplace();
  auto withoutChallenge = data::ValueAs<data::ErrorValue>(unauthenticated.GetDataValue_().value);
  EXPECT_FALSE(withoutChallenge->Optional("challenge").value->IsSet());
  // The same record is converted a second time, so this also shows that a conversion reads the
  // fields as they are at the time of the call.
  unauthenticated.Challenge = "Negotiate";
  EXPECT_EQ(Json(unauthenticated.GetDataValue_().value),
            R"({"challenge":"Negotiate","messages":[]})");

  NotFound withData;
  withData.Messages.emplace();
  // The structure's name, "free", does not appear in the plain JSON; only its fields do.
  withData.Data = data::NewStructValue("free", {{"k", std::make_shared<data::StringValue>("v")}});
  EXPECT_EQ(Json(withData.GetDataValue_().value), R"({"data":{"k":"v"},"messages":[]})");
}

TEST(StdErrorsTest, AbsentMessagesFailTheConversionWithOneLogLine) {
  // Has to exist before the conversion, or the lines logged by it would not be captured.
  LogCapture captured;
  Unauthorized record;
  auto [value, errs] = record.GetDataValue_();
  EXPECT_EQ(value, nullptr);
  // The list is compared in order: first the nil value itself, then the structure field that held
  // it.
  EXPECT_EQ(Ids(errs),
            (std::vector<std::string>{"dwix.bindings.typeconverter.value.nil",
                                      "dwix.bindings.typeconverter.struct.field.invalid"}));
  int lines = 0;
  for (const std::string& text : captured.Texts(LogCapture::kError)) {
    // Each match adds one. Other error lines do not count, so the total tells whether this
    // conversion logged its own line exactly once.
    lines += text.starts_with("Error in ConvertToDwix for Unauthorized._GetDataValue method - ");
  }
  EXPECT_EQ(lines, 1);

  // A message without its "args" list fails the whole record.
  NotFound withBadMessage;
  LocalizableMessage noArgs;
  noArgs.Id = "m";
  // The first message is complete, yet the result below is null: one bad element gives no partial
  // list and no partial record.
  withBadMessage.Messages = {Message("ok", "OK", {}), noArgs};
  auto [bad, badErrs] = withBadMessage.GetDataValue_();
  EXPECT_EQ(bad, nullptr);
  EXPECT_FALSE(badErrs.empty());
  EXPECT_TRUE(captured.Contains("Error in ConvertToDwix for NotFound._GetDataValue method - "));
}

TEST(StdErrorsTest, ReceivedValuesConvertBackIntoRecords) {
  // Builds by hand the kind of value a peer would send, so the test does not lean on the records'
  // own conversion. The optional error_type is wrapped in an OptionalValue, while the required
  // fields are set directly.
  auto messages = data::NewListValue();
  auto message = data::NewStructValue("com.tuvora.dwix.std.localizable_message");
  message->SetStringField("id", "m.y");
  message->SetStringField("default_message", "Y");
  message->SetField("args", data::NewListValue());
  messages->List().push_back(message);
  auto received = data::NewErrorValue(
      "com.tuvora.dwix.std.errors.not_found",
      {{"messages", messages},
       {"error_type",
        std::make_shared<data::OptionalValue>(std::make_shared<data::StringValue>("BOGUS"))},
       {"unknown", std::make_shared<data::StringValue>("ignored")}});

  // "unknown" is not a field of NotFound, and its presence raises no error.
  auto [native, errs] = bindings::TypeConverter().ConvertToNative(received, NotFoundBindingType());
  ASSERT_TRUE(errs.empty());
  const NotFound* record = bindings::NativeAs<NotFound>(native);
  ASSERT_NE(record, nullptr);
  ASSERT_TRUE(record->ErrorType.has_value());
  // "BOGUS" is none of the known names but survives the conversion unchanged. Code that needs a
  // known name has to ask ErrorTypeEnum_ itself.
  EXPECT_EQ(record->ErrorType->value, "BOGUS");
  ASSERT_TRUE(record->Messages.has_value());
  ASSERT_EQ(record->Messages->size(), 1u);
  EXPECT_EQ((*record->Messages)[0].Id, "m.y");
  // The received value had no "data" field. A missing optional field reads as unset, unlike
  // missing messages, which are reported below.
  EXPECT_FALSE(record->Data);

  auto withoutMessages = data::NewErrorValue("com.tuvora.dwix.std.errors.not_found");
  auto [none, missing] =
      bindings::TypeConverter().ConvertToNative(withoutMessages, NotFoundBindingType());
  EXPECT_EQ(Ids(missing),
            (std::vector<std::string>{"dwix.bindings.typeconverter.struct.field.missing"}));
}

TEST(StdErrorsTest, BindingTypeFunctionsBuildANewEqualBindingOnEveryCall) {
  auto a = bindings::BindingAs<bindings::ErrorType>(NotFoundBindingType());
  auto b = bindings::BindingAs<bindings::ErrorType>(NotFoundBindingType());
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // Two calls give distinct objects, so bindings must be compared by content and not by address.
  EXPECT_NE(a.get(), b.get());
  EXPECT_EQ(a->Name(), b->Name());
  EXPECT_EQ(a->FieldNames(), b->FieldNames());
  EXPECT_EQ(a->BindingStruct(), b->BindingStruct());
  for (const std::string& f : a->FieldNames()) {
    EXPECT_EQ(a->CanonicalField(f), b->CanonicalField(f));
    // Field bindings are compared by the name of their kind only; the types nested inside them are
    // not looked into.
    EXPECT_EQ(a->Field(f)->Kind().name, b->Field(f)->Kind().name);
  }
}

TEST(StdErrorsTest, ARaisedRecordTravelsAsItsOwnErrorValue) {
  NotFound record;
  record.Messages = {Message("m.z", "Z", {})};
  const base::Error err = ToError(record);
  EXPECT_EQ(err.Text(), "com.tuvora.dwix.std.errors.not_found");
  // The lookup goes by record type: it finds the NotFound inside the error and gives null when
  // asked for Unauthorized.
  ASSERT_NE(AsStdError<NotFound>(err), nullptr);
  EXPECT_EQ(AsStdError<Unauthorized>(err), nullptr);
  // Recovers the error value from the generic error alone, without the caller naming the record
  // type.
  auto value = bindings::GetDWIXError(err);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->Name(), "com.tuvora.dwix.std.errors.not_found");
  EXPECT_EQ(Json(value), R"({"messages":[{"args":[],"default_message":"Z","id":"m.z"}]})");
}

}  // namespace
}  // namespace peldor::dwixlib::dwix::std_::errors
