// Transactions: DbpqTx runs every statement inside one transaction on one connection of the
// pool, from beginTx until exactly one successful commit or one rollback; xactFunc runs a piece
// of work in a transaction and finishes it:
//
//   base::Error err = xactFunc(db, [&](DbpqTx& tx) -> base::Error {
//     auto [n, e] = tx.exec(1, "DELETE FROM acq_spec t WHERE t.id=$1", {id});
//     if (e) return e;
//     ...
//     return {};
//   });
//
// The work's error comes back unchanged after a rollback; an exception from the work rolls back
// and continues. A DbpqTx belongs to the one task that began it. A transaction neither committed
// nor rolled back is rolled back when it is destroyed, so its connection goes back clean.
#pragma once

#include <functional>
#include <memory>

#include "base/errors/error.h"
#include "base/sync/context.h"
#include "dbs/dbpq/dbpq.h"
#include "dbs/dbpq/dbpq_pool.h"

namespace peldor::dbs {

class DbpqTx final : public DbpqOrTx {
 public:
  ~DbpqTx() override;
  DbpqTx(const DbpqTx&) = delete;
  DbpqTx& operator=(const DbpqTx&) = delete;

  // Makes the work permanent. A transaction in which a statement failed cannot commit: the
  // server rolls it back and commit reports that as a failure.
  base::Error commit();
  base::Error rollback();

 protected:
  base::Result<connPool::Lease> lease(const base::Context& ctx) override;

 private:
  friend base::Result<std::unique_ptr<DbpqTx>> beginTx(Dbpq& dbpq, const base::Context& ctx);
  explicit DbpqTx(connPool::Lease lease) : lease_(std::move(lease)) {}

  connPool::Lease lease_;
  bool done_ = false;
};

// Begins a transaction with the server's default isolation.
base::Result<std::unique_ptr<DbpqTx>> beginTx(
    Dbpq& dbpq, const base::Context& ctx = base::Context::Background());

using xactLambda = std::function<base::Error(DbpqTx& tx)>;

// Runs lambda in a new transaction: commits when it succeeds, rolls back when it fails (its error
// is returned unchanged) or throws (the exception continues). A failed commit is rolled back too
// and its error returned.
base::Error xactFunc(Dbpq& dbpq, const xactLambda& lambda,
                     const base::Context& ctx = base::Context::Background());

}  // namespace peldor::dbs
