/*
 * Logs the size of one database at a fixed period from a thread of its own. The thread waits for a
 * tick or the end of the context; a tick leads to one size query and one debug line. A failed
 * query is logged and the loop goes on to the next tick, while an exception ends the thread after
 * being logged.
 */
#include "cache/size_tracker.h"

#include <exception>
#include <utility>

#include "base/errors/panic.h"
#include "base/gofmt/duration.h"
#include "base/sync/select.h"
#include "base/sync/timer.h"
#include "cache/logger.h"
#include "cache/statements.h"
#include "plogger/field.h"

namespace peldor::cache {
namespace {

const std::string kSizeQuery =
    "SELECT page_count * page_size as size FROM pragma_page_count(), pragma_page_size()";

void measure(Db& db, const std::string& dbName, base::Clock& clock) {
  // Taken before queryRow, so op_time also holds the wait for a pooled connection and for the
  // reader lock.
  const base::Time start = clock.Now();
  scannerInt64 size;
  base::Error err =
      queryRow(db, [&](const Scanner& row) { return size.scan(row); }, kSizeQuery, {});
  if (err) {
    Loggers().Logger().Error("Failed DB Query", plogger::Err(err),
                             plogger::String("query", kSizeQuery));
    return;
  }
  Loggers().Logger().Debug(
      "DB Size", plogger::String("db", dbName), plogger::Int("size", size.val),
      plogger::String("op_time", base::gofmt::FormatDuration(clock.Now() - start)));
}

void run(const base::Context& ctx, Db& db, const std::string& dbName, base::Ticker& ticker,
         base::Clock& clock) {
  for (;;) {
    base::Select sel;
    sel.Recv(ticker.C());
    if (sel.Wait(ctx).Ended()) break;
    measure(db, dbName, clock);
  }
  ticker.Stop();
}

std::string panicText(std::exception_ptr p) {
  try {
    std::rethrow_exception(p);
  } catch (const base::Panic& e) {
    return e.Text();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown fault";
  }
}

}  // namespace

std::jthread trackDBSize(const base::Context& ctx, std::shared_ptr<Db> db, std::string dbName,
                         base::Duration period, base::Clock& clock) {
  // The period counts from the start, not from when the task gets to run.
  auto ticker = std::make_shared<base::Ticker>(period, clock);
  // The lambda shares ownership of the pool but holds clock by reference, so the clock must
  // outlive the thread. The jthread's own stop request does not reach the loop, so ctx must end
  // before the join.
  return std::jthread([ctx, db = std::move(db), dbName = std::move(dbName), ticker, &clock] {
    // An exception leaving a thread's function would terminate the whole process.
    try {
      run(ctx, *db, dbName, *ticker, clock);
    } catch (...) {
      Loggers().Logger().Info("Recovered from panic",
                              plogger::String("panic", panicText(std::current_exception())));
    }
  });
}

}  // namespace peldor::cache
