/*
 * Checks the standard error definitions and the code that builds error values from them. The first
 * tests compare accessors, maps and field structure with names written out here, and follow the
 * localizable-message types through their cycle of references. The next ones build error values
 * from message ids, message lists, a causing error value and a native error, and read the messages
 * back, mostly through OnlyMessage. The last test needs a process in which the tables do not exist
 * yet, so it runs its threads in a child.
 */
#include "dwixruntime/bindings/std_errors.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "dwixruntime/bindings/binding_types.h"
#include "dwixruntime/bindings/dynamic_struct.h"
#include "dwixruntime/bindings/error_values.h"
#include "dwixruntime/bindings/localizable_message.h"
#include "dwixruntime/bindings/structure.h"
#include "dwixruntime/bindings/type_converter.h"
#include "dwixruntime/data/list_value.h"
#include "dwixruntime/data/optional_value.h"
#include "dwixruntime/data/simple_definitions.h"
#include "dwixruntime/log/log_capture.h"

namespace peldor::dwixruntime::bindings::testrecords {

// A generated-style standard-error record.
struct InvalidArgument : StructureOf<InvalidArgument> {
  std::vector<LocalizableMessage> Messages;
  std::shared_ptr<data::StructValue> Data;
  std::optional<std::string> ErrorType;

  // Ties three sets of names together: the data model's field names, their binding types, and the
  // native members in the last map, such as "error_type" to "ErrorType". The error name and the
  // field names have to agree with INVALID_ARGUMENT_ERROR_DEF, because GetDWIXErrorTest validates
  // the converted record against that definition.
  BindingTypePtr GetType_() const override {
    using base::reflect::TypeOf;
    return NewErrorType(
        "com.tuvora.dwix.std.errors.invalid_argument",
        {{"messages",
          std::make_shared<ListType>(std::make_shared<ReferenceType>(LocalizableMessageType),
                                     TypeOf<std::vector<LocalizableMessage>>())},
         {"data", std::make_shared<OptionalType>(NewDynamicStructType({}))},
         {"error_type", std::make_shared<OptionalType>(std::make_shared<StringType>())}},
        TypeOf<InvalidArgument>(),
        {{"messages", "Messages"}, {"data", "Data"}, {"error_type", "ErrorType"}});
  }
};
// The members listed here carry the same names as the right-hand side of the map in GetType_;
// rename them together.
PELDOR_RECORD(InvalidArgument, "test", PELDOR_FIELD(Messages, ""), PELDOR_FIELD(Data, ""),
              PELDOR_FIELD(ErrorType, ""))

}  // namespace peldor::dwixruntime::bindings::testrecords

namespace peldor::dwixruntime::bindings {
namespace {

using log::LogCapture;

const std::string kPrefix = "com.tuvora.dwix.std.errors.";

TEST(StdErrorsTest, TheTwentyFiveDefinitionsInOrder) {
  // Holds the accessors as function pointers next to names written out independently of the table
  // in std_errors.cc, so an accessor with a shifted index shows up as a wrong name.
  const std::pair<const ErrorDefinitionPtr& (*)(), const char*> defs[] = {
      {ALREADY_EXISTS_ERROR_DEF, "already_exists"},
      {ALREADY_IN_DESIRED_STATE_ERROR_DEF, "already_in_desired_state"},
      {CANCELED_ERROR_DEF, "canceled"},
      {CONCURRENT_CHANGE_ERROR_DEF, "concurrent_change"},
      {STANDARD_ERROR_DEF, "error"},
      {FEATURE_IN_USE_ERROR_DEF, "feature_in_use"},
      {INTERNAL_SERVER_ERROR_DEF, "internal_server_error"},
      {INVALID_ARGUMENT_ERROR_DEF, "invalid_argument"},
      {INVALID_ELEMENT_CONFIGURATION_ERROR_DEF, "invalid_element_configuration"},
      {INVALID_ELEMENT_TYPE_ERROR_DEF, "invalid_element_type"},
      {INVALID_REQUEST_ERROR_DEF, "invalid_request"},
      {NOT_ALLOWED_IN_CURRENT_STATE_ERROR_DEF, "not_allowed_in_current_state"},
      {NOT_FOUND_ERROR_DEF, "not_found"},
      {OP_NOT_FOUND_ERROR_DEF, "operation_not_found"},
      {RESOURCE_BUSY_ERROR_DEF, "resource_busy"},
      {RESOURCE_IN_USE_ERROR_DEF, "resource_in_use"},
      {RESOURCE_INACCESSIBLE_ERROR_DEF, "resource_inaccessible"},
      {SERVICE_UNAVAILABLE_ERROR_DEF, "service_unavailable"},
      {TIMEDOUT_ERROR_DEF, "timed_out"},
      {UNABLE_TO_ALLOCATE_RESOURCE_ERROR_DEF, "unable_to_allocate_resource"},
      {UNAUTHENTICATED_ERROR_DEF, "unauthenticated"},
      {UNAUTHORIZED_ERROR_DEF, "unauthorized"},
      {UNEXPECTED_INPUT_ERROR_DEF, "unexpected_input"},
      {UNSUPPORTED_ERROR_DEF, "unsupported"},
      {UNVERIFIED_PEER_ERROR_DEF, "unverified_peer"},
  };
  // Together with the loop, which finds 25 different names in ERROR_MAP, the size shows that this
  // map has no further entries.
  ASSERT_EQ(ERROR_MAP().size(), 25u);
  ASSERT_EQ(ERROR_TYPE_MAP().size(), 25u);
  for (const auto& [def, name] : defs) {
    const std::string full = kPrefix + name;
    EXPECT_EQ(def()->Name(), full);
    // Compares the pointers, so the map must hold the very object the accessor returns, not an
    // equal one. A name missing from the map makes at() throw, which fails the test.
    EXPECT_EQ(ERROR_MAP().at(full), def());
    // The names come back in alphabetical order, not in the order messages, data, error_type in
    // which CreateStdErrorDefinition lists them.
    EXPECT_EQ(def()->FieldNames(), (std::vector<std::string>{"data", "error_type", "messages"}));
  }
  // For the first three the type text follows the error's name, not the accessor's:
  // STANDARD_ERROR_DEF goes with "ERROR", TIMEDOUT_ERROR_DEF with "TIMED_OUT" and
  // OP_NOT_FOUND_ERROR_DEF with "OPERATION_NOT_FOUND".
  EXPECT_EQ(ERROR_TYPE_MAP().at(kPrefix + "error"), "ERROR");
  EXPECT_EQ(ERROR_TYPE_MAP().at(kPrefix + "timed_out"), "TIMED_OUT");
  EXPECT_EQ(ERROR_TYPE_MAP().at(kPrefix + "operation_not_found"), "OPERATION_NOT_FOUND");
  EXPECT_EQ(ERROR_TYPE_MAP().at(kPrefix + "not_found"), "NOT_FOUND");
}

TEST(StdErrorsTest, MessagesAreLocalizableMessageStructures) {
  auto messages = std::dynamic_pointer_cast<const data::ListDefinition>(
      NOT_FOUND_ERROR_DEF()->Field("messages"));
  ASSERT_NE(messages, nullptr);
  auto message = std::dynamic_pointer_cast<const data::StructDefinition>(messages->ElementType());
  ASSERT_NE(message, nullptr);
  // The empty structure used after a failed derivation would also pass the null check above; the
  // name and fields show that the real one was derived.
  EXPECT_EQ(message->Name(), "com.tuvora.dwix.std.localizable_message");
  EXPECT_EQ(message->FieldNames(),
            (std::vector<std::string>{"args", "default_message", "id", "localized", "params"}));
  EXPECT_EQ(NOT_FOUND_ERROR_DEF()->Field("data")->Type(), data::OPTIONAL);
  EXPECT_EQ(NOT_FOUND_ERROR_DEF()->Field("error_type")->Type(), data::OPTIONAL);
}

// The self-containing parameter and nested message give definitions whose references resolve.
TEST(StdErrorsTest, LocalizationParamsConvertWithResolvedReferences) {
  // Walks once round the cycle: the parameter's optional "l" holds a nested message, whose
  // optional "params" holds entries, whose "value" leads back to the parameter.
  auto [def, errs] = TypeConverter().ConvertToDataDefinition(LocalizationParamType());
  ASSERT_TRUE(errs.empty());
  auto param = std::dynamic_pointer_cast<const data::StructDefinition>(def);
  auto nested = std::dynamic_pointer_cast<const data::StructDefinition>(
      std::dynamic_pointer_cast<const data::OptionalDefinition>(param->Field("l"))->ElementType());
  ASSERT_NE(nested, nullptr);
  EXPECT_EQ(nested->Name(), "com.tuvora.dwix.std.nested_localizable_message");
  // A map appears in the data model as a list of entry structures, which is why the cast is to
  // ListDefinition and the value is a field of the element.
  auto map = std::dynamic_pointer_cast<const data::ListDefinition>(
      std::dynamic_pointer_cast<const data::OptionalDefinition>(nested->Field("params"))
          ->ElementType());
  auto entry = std::dynamic_pointer_cast<const data::StructDefinition>(map->ElementType());
  auto back = std::dynamic_pointer_cast<const data::StructRefDefinition>(entry->Field("value"));
  ASSERT_NE(back, nullptr);
  // The reference must point to the same object the call returned, not to a second definition of
  // the same name.
  EXPECT_EQ(back->Target(), param);
  // Enters the cycle from its other member, so that the nested message is the structure met again.
  EXPECT_TRUE(
      TypeConverter().ConvertToDataDefinition(NestedLocalizableMessageType()).errors.empty());
}

// Returns the first message and expects it to be the only one. The size check is an EXPECT because
// gtest's ASSERT macros work only in functions returning void; a wrong size is therefore recorded
// and the function goes on, so callers pass errors that have at least one message.
std::shared_ptr<data::StructValue> OnlyMessage(const std::shared_ptr<data::ErrorValue>& e) {
  auto list = e->List("messages").value;
  EXPECT_EQ(list->List().size(), 1u);
  return data::ValueAs<data::StructValue>(list->Get(0));
}

TEST(ErrorValuesTest, FromAMessageId) {
  // The parameters are matched by name: the text puts expectedName, 'b', before actualName, 'a',
  // although they are passed the other way round.
  auto e = CreateErrorValueFromMessageId(INVALID_ARGUMENT_ERROR_DEF(),
                                         "dwix.data.structure.name.mismatch",
                                         {{"actualName", "a"}, {"expectedName", "b"}});
  EXPECT_EQ(e->Name(), kPrefix + "invalid_argument");
  EXPECT_FALSE(e->List("messages").value->IsMap());
  auto m = OnlyMessage(e);
  EXPECT_EQ(m->Name(), "com.tuvora.dwix.std.localizable_message");
  EXPECT_EQ(m->String("id").value, "dwix.data.structure.name.mismatch");
  EXPECT_EQ(m->String("default_message").value,
            "Name mismatch for structure. Expected 'b', but got 'a'");
  std::vector<std::string> args;
  for (const auto& a : m->List("args").value->List()) {
    args.push_back(data::ValueAs<data::StringValue>(a)->Value());
  }
  // Sorted so that the comparison does not depend on the order in which the parameters became
  // args.
  std::sort(args.begin(), args.end());
  EXPECT_EQ(args, (std::vector<std::string>{"a", "b"}));
  // Optional fields without content are still there, holding an unset optional, so Optional()
  // finds them and Validate accepts the value.
  EXPECT_FALSE(m->Optional("localized").value->IsSet());
  EXPECT_FALSE(m->Optional("params").value->IsSet());
  EXPECT_FALSE(e->Optional("data").value->IsSet());
  EXPECT_EQ(e->Optional("error_type").value->String().value, "INVALID_ARGUMENT");
  EXPECT_TRUE(INVALID_ARGUMENT_ERROR_DEF()->Validate(e).empty());
}

TEST(ErrorValuesTest, FromMessagesSkipsOtherErrorsAndKeepsCauses) {
  // Has to exist before the call below, whose log line it counts.
  LogCapture captured;
  auto e = CreateErrorValueFromMessages(
      NOT_FOUND_ERROR_DEF(), {l10n::NewRuntimeErrorNoParam("dwix.bindings.typeconverter.nil.type"),
                              base::Error::New("x")});
  // Two errors go in and one message comes out: the plain error has no message id, so it is logged
  // once and left out.
  EXPECT_EQ(OnlyMessage(e)->String("id").value, "dwix.bindings.typeconverter.nil.type");
  EXPECT_EQ(captured.Count(LogCapture::kError,
                           "Expected msg of type *l10n.Error but found *errors.errorString"),
            1);

  auto empty = CreateErrorValueFromMessages(NOT_FOUND_ERROR_DEF(), {});
  EXPECT_TRUE(empty->List("messages").value->IsEmpty());
  EXPECT_EQ(empty->Optional("error_type").value->String().value, "NOT_FOUND");
  // This name is not among the 25, so ERROR_TYPE_MAP has no type text for it.
  auto other = CreateErrorValueFromMessages(CreateStdErrorDefinition("com.example.other"), {});
  EXPECT_EQ(other->Optional("error_type").value->String().value, "");

  auto cause = CreateErrorValueFromMessages(
      NOT_FOUND_ERROR_DEF(), {l10n::NewRuntimeErrorNoParam("dwix.server.unavailable"),
                              l10n::NewRuntimeErrorNoParam("dwix.server.timedout")});
  auto wrapped = CreateErrorValueFromErrorValueAndMessages(
      INTERNAL_SERVER_ERROR_DEF(), cause,
      {l10n::NewRuntimeErrorNoParam("dwix.method.input.invalid")});
  const auto& list = wrapped->List("messages").value->List();
  // One new message plus two from the cause makes three. The new one comes first, and the cause's
  // follow in their own order.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(data::ValueAs<data::StructValue>(list[0])->String("id").value,
            "dwix.method.input.invalid");
  EXPECT_EQ(list[1], cause->List("messages").value->Get(0));
  EXPECT_EQ(list[2], cause->List("messages").value->Get(1));
}

TEST(GetDWIXErrorTest, NoErrorPlainErrorAndRecord) {
  // The three cases choose the error differently: no error gives unauthorized, an error without a
  // record gives internal_server_error with its text appended, and an error carrying a record
  // gives that record's own error.
  auto none = GetDWIXError({});
  EXPECT_EQ(none->Name(), kPrefix + "unauthorized");
  EXPECT_EQ(OnlyMessage(none)->String("default_message").value, "Unable to authorize user");

  auto plain = GetDWIXError(base::Error::New("db down"));
  EXPECT_EQ(plain->Name(), kPrefix + "internal_server_error");
  EXPECT_EQ(OnlyMessage(plain)->String("default_message").value,
            "Internal server error occured on authorization: db down");

  // Data stays null, and the converted value must still validate, since the field is optional.
  auto record = std::make_shared<testrecords::InvalidArgument>();
  record->Messages.push_back({"some.id", "Some text", {"x"}, std::nullopt, std::nullopt});
  record->ErrorType = "INVALID_ARGUMENT";
  auto own =
      GetDWIXError(base::Error::WithPayload("invalid", std::shared_ptr<const Structure>(record)));
  EXPECT_EQ(own->Name(), kPrefix + "invalid_argument");
  EXPECT_EQ(OnlyMessage(own)->String("id").value, "some.id");
  EXPECT_TRUE(INVALID_ARGUMENT_ERROR_DEF()->Validate(own).empty());
}

// The tables are made once, whichever of eight threads asks first. In a child process, so that
// no earlier test has made them already.
TEST(StdErrorsTest, TablesAreMadeOnceForThreadsArrivingTogether) {
  // In this style gtest starts the test binary afresh for the child instead of only forking, so
  // the child does not inherit tables built by earlier tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::vector<const data::ErrorDefinition*> seen(8);
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; ++i) {
          // Takes i by value because the loop goes on changing it. Each thread writes only its own
          // slot, so seen needs no lock, and it is read after the joins. Even threads come in
          // through the accessor and odd ones through the map, so both ways race to build the
          // tables.
          threads.emplace_back([&seen, i] {
            seen[i] = (i % 2 == 0 ? NOT_FOUND_ERROR_DEF()
                                  : ERROR_MAP().at("com.tuvora.dwix.std.errors.not_found"))
                          .get();
          });
        }
        for (std::thread& t : threads) t.join();
        bool same = true;
        for (const auto* s : seen) same = same && s == seen[0] && s != nullptr;
        std::exit(same ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace peldor::dwixruntime::bindings
