/*
 * Checks the view's two-way mapping between acquisition specs and handlers through its public
 * operations. The fixture registers three real handlers under "101", "102" and "103"; a test then
 * changes the mapping and reads it back from both sides, as the handlers of a spec and as the
 * number of specs per client id. Handlers compare by pointer, so the expected values are built
 * from the same shared pointers that were registered. Each test gets a fixture of its own, so no
 * pair carries over.
 */
#include "communicationmgr/handler_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "communicationmgr/morrant_handler.h"

namespace peldor::communicationmgr {
namespace {

// A real handler that never connects: its endpoint is disabled.
handlerPtr Handler(const ClientID& id) {
  dbs::EndpointSpec spec;
  // The id must be decimal text, since std::stoll throws on anything else.
  spec.Id = std::stoll(id);
  spec.Config.Uri = "127.0.0.1";
  // With a port the handler gets a proxy sender. Without one it would need an access token, and
  // creation would fail even for a disabled endpoint.
  spec.Config.Port = 1;
  spec.Config.DataFormat = dbs::PushDataFormatMorrant;
  spec.Config.Status = dbs::EndpointStatusDisabled;
  auto [handler, err] = startMorrantHandler(base::Context::Background(), "", "", spec);
  EXPECT_FALSE(err) << err.Text();
  // Creation leaves the client id empty and does not derive it from spec.Id.
  handler->setClientID(id);
  return handler;
}

// Holds the handler of "101" at index 0 of handlers_, that of "102" at 1 and that of "103" at 2.
class ViewTest : public ::testing::Test {
 protected:
  ViewTest() {
    for (const char* id : {"101", "102", "103"}) {
      handlers_.push_back(Handler(id));
      view_.addClientHandler(id, handlers_.back());
    }
  }

  // Covers each registered handler, with 0 for one that has no spec, so comparing the whole map
  // also shows which ids are registered.
  std::map<ClientID, int64_t> Counts() const {
    return view_.getNoOfAcqSpecsForClientHandlers(view_.retrieveAllClientHandlers());
  }

  acqSpecClientHandlerView view_;
  // Keeps the handlers alive after the view has dropped them, so a test can still pass an
  // unregistered one.
  std::vector<handlerPtr> handlers_;
};

TEST_F(ViewTest, RetrievalKeepsTheOrderOfTheIdsAndSkipsUnknownOnes) {
  // Four ids give three handlers: "999" is skipped and "103" counts twice.
  const std::vector<ClientID> ids = {"103", "999", "101", "103"};
  EXPECT_EQ(view_.retrieveClientHandlersByClientIDs(ids),
            (std::vector<handlerPtr>{handlers_[2], handlers_[0], handlers_[2]}));
  EXPECT_EQ(view_.retrieveClientHandlerByClientID("102"), handlers_[1]);
  EXPECT_EQ(view_.retrieveClientHandlerByClientID("999"), nullptr);
  EXPECT_EQ(view_.retrieveAllClientHandlers().size(), 3u);
}

TEST_F(ViewTest, MappingsAreKeptInBothDirectionsWithoutEmptySets) {
  view_.createAcqSpecClientHandlersMapping(5, std::vector<handlerPtr>{handlers_[0], handlers_[1]});
  view_.createAcqSpecClientHandlersMapping(6, std::vector<handlerPtr>{handlers_[0]});
  // A spec given no handlers must leave no empty set behind, so the count below is 2, not 3.
  view_.createAcqSpecClientHandlersMapping(7, std::vector<handlerPtr>{});
  EXPECT_EQ(view_.getAcqSpecCount(), 2u);
  EXPECT_EQ(Counts(), (std::map<ClientID, int64_t>{{"101", 2}, {"102", 1}, {"103", 0}}));

  // Spec 5 moves from the first two handlers to the last two.
  view_.updateAcqSpecClientHandlerMapping(5, handlerSet{handlers_[0]}, handlerSet{handlers_[2]});
  // The second handler is in neither set and stays: {0, 1} plus {2} minus {0} leaves {1, 2}.
  EXPECT_EQ(view_.getAcqSpecClientHandlers(5), (handlerSet{handlers_[1], handlers_[2]}));
  EXPECT_EQ(Counts(), (std::map<ClientID, int64_t>{{"101", 1}, {"102", 1}, {"103", 1}}));

  view_.deleteAcqSpec(6);
  EXPECT_EQ(view_.getAcqSpecCount(), 1u);
  // Spec 6 was the last one of "101", which stays registered and is counted as 0.
  EXPECT_EQ(Counts(), (std::map<ClientID, int64_t>{{"101", 0}, {"102", 1}, {"103", 1}}));

  // Removing the last handler of a spec removes the spec.
  view_.updateAcqSpecClientHandlerMapping(5, handlerSet{handlers_[1], handlers_[2]}, {});
  EXPECT_EQ(view_.getAcqSpecCount(), 0u);
  EXPECT_TRUE(view_.getAcqSpecClientHandlers(5).empty());
}

TEST_F(ViewTest, DeletingAHandlerTakesItsPairsAndSpecsLeftWithoutHandlers) {
  view_.createAcqSpecClientHandlersMapping(5, std::vector<handlerPtr>{handlers_[0]});
  view_.createAcqSpecClientHandlersMapping(6, std::vector<handlerPtr>{handlers_[0], handlers_[1]});
  const std::vector<ClientID> gone = {"101", "999"};
  view_.deleteClientHandlers(gone);
  EXPECT_EQ(view_.retrieveClientHandlerByClientID("101"), nullptr);
  EXPECT_EQ(view_.clientHandlerCount(), 2u);
  // Spec 5 had no other handler and goes with "101"; spec 6 stays with "102".
  EXPECT_EQ(view_.getAcqSpecCount(), 1u);
  EXPECT_EQ(view_.getAcqSpecClientHandlers(6), handlerSet{handlers_[1]});
  // A handler no longer registered is never mapped again.
  view_.createAcqSpecClientHandlersMapping(7, std::vector<handlerPtr>{handlers_[0]});
  EXPECT_EQ(view_.getAcqSpecCount(), 1u);
  // An unregistered handler is left out of the result, not listed with 0.
  EXPECT_EQ(view_.getNoOfAcqSpecsForClientHandlers(std::vector<handlerPtr>{handlers_[0]}),
            (std::map<ClientID, int64_t>{}));
}

TEST_F(ViewTest, ReplacingAHandlerMovesItsSpecsAndItsId) {
  view_.createAcqSpecClientHandlersMapping(5, std::vector<handlerPtr>{handlers_[0], handlers_[1]});
  view_.createAcqSpecClientHandlersMapping(6, std::vector<handlerPtr>{handlers_[0]});
  handlerPtr replacement = Handler("101");
  view_.replaceHandler(handlers_[0], replacement);
  EXPECT_EQ(view_.retrieveClientHandlerByClientID("101"), replacement);
  EXPECT_EQ(view_.getAcqSpecClientHandlers(5), (handlerSet{replacement, handlers_[1]}));
  EXPECT_EQ(view_.getAcqSpecClientHandlers(6), handlerSet{replacement});
  EXPECT_EQ(view_.getNoOfAcqSpecsForClientHandlers(std::vector<handlerPtr>{handlers_[0]}),
            (std::map<ClientID, int64_t>{}));
  // The count of "101" is still 2, now through the replacement, and the other ids are untouched.
  EXPECT_EQ(Counts(), (std::map<ClientID, int64_t>{{"101", 2}, {"102", 1}, {"103", 0}}));

  // The old handler is gone: replacing it again changes nothing.
  view_.replaceHandler(handlers_[0], Handler("101"));
  EXPECT_EQ(view_.retrieveClientHandlerByClientID("101"), replacement);
}

TEST_F(ViewTest, RegisteringAgainUnderAnIdReplacesTheHandlerThereWithItsPairs) {
  view_.createAcqSpecClientHandlersMapping(5, std::vector<handlerPtr>{handlers_[0]});
  view_.addClientHandler("101", handlers_[0]);  // the same handler keeps its pairs
  EXPECT_EQ(view_.getAcqSpecCount(), 1u);
  view_.addClientHandler("101", Handler("101"));
  // The pair of spec 5 belonged to the earlier handler, not to the id, so the newcomer does not
  // inherit it.
  EXPECT_EQ(view_.getAcqSpecCount(), 0u);
  EXPECT_EQ(view_.clientHandlerCount(), 3u);
}

}  // namespace
}  // namespace peldor::communicationmgr
