// The store's two counting operations: what they add and the records they write.
#include "dbs/tsdb_telemetry.h"

#include <gtest/gtest.h>

#include "dbs/records/log_capture_test_util.h"

namespace peldor::dbs {
namespace {

TEST(TelemetryOfTsdb, DroppedAndObsoleteDataPointsAreCountedAndLogged) {
  // Set up before the calls so that it receives their records.
  LogCapture logs;
  telemetryOfTsdb tele;
  tele.droppedDataPoints("IngestSpData()", "no partition", 7, base::Error::New("boom"));
  // The empty error checks the short form: its expected line closes right after "numDPs".
  tele.droppedDataPoints("InsertDataPoint()", "bad address", 1, {});
  tele.obsoleteDataPoints("IngestSpData()", base::FromUnix(1600000000), 3);
  // 7 + 1 from the two dropped calls; the obsolete samples go to their own counter.
  EXPECT_EQ(tele.cntDPsDropped.load(), 8);
  EXPECT_EQ(tele.cntDPsObsolete.load(), 3);

  const std::string text = logs.Text();
  // The x delimiter is needed because the text itself contains )" after each function name, which
  // would end a plain raw string early.
  const std::string lines[] = {
      R"x(Tsdb dropped data point	{"Peldor": "MVP", "AT-func()": "IngestSpData()", )x"
      R"x("message": "no partition", "numDPs": 7, "error": "boom"})x",
      R"x(Tsdb dropped data point	{"Peldor": "MVP", "AT-func()": "InsertDataPoint()", )x"
      R"x("message": "bad address", "numDPs": 1})x",
      R"x(Obsolete stats-data	{"Peldor": "MVP", "AT-func()": "IngestSpData()", )x"
      R"x("timestamp": "2020-09-13 12:26:40.000000+00", "numDPs": 3})x",
  };
  for (const std::string& line : lines) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  }
}

}  // namespace
}  // namespace peldor::dbs
