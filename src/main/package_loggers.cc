/*
 * Points the program's logging at two configured loggers. setupPackageLoggers first walks a list
 * of per-package logger holders, then calls the packages that take theirs through a SetLogger
 * function, then installs the dwix framework's logger, and ends with the introspect and tracing
 * packages. The framework logs through its own interface, so FrameworkLogger adapts it: a call
 * becomes finished text, is joined with the caller's position and goes to the main logger through
 * Write. The setters change state that lives in the other packages, so this has to run before code
 * whose records should reach these loggers.
 */
#include "main/package_loggers.h"

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "acqspecmgr/logger.h"
#include "acqspecscreator/logger.h"
#include "acqspecscreator/sltsa/logger.h"
#include "api_common/logger.h"
#include "auth/dwix/logger.h"
#include "auth/logger.h"
#include "auth/rest/logger.h"
#include "base/gofmt/printf.h"
#include "cache/logger.h"
#include "cntrsetmgr/logger.h"
#include "collectionmgr/logger.h"
#include "communicationmgr/logger.h"
#include "dataaccessmgr/cachemode/logger.h"
#include "dataaccessmgr/logger.h"
#include "dataaccessmgr/mixedmode/logger.h"
#include "dbs/records/logger.h"
#include "dbs_procs/logger.h"
#include "dbsmgr/logger.h"
#include "dwix/common/logger.h"
#include "dwixruntime/log/logger.h"
#include "handlers/logger.h"
#include "healthmonitor/logger.h"
#include "introspect/logger.h"
#include "inventory/agenthelper/logger.h"
#include "jsonrpc/logger.h"
#include "oapdatadispatcher/logger.h"
#include "oaprestserver/handlers/logger.h"
#include "pcommon/logger.h"
#include "plogger/formatted_logger.h"
#include "pnet/logger.h"
#include "ppm/logger.h"
#include "prm/logger.h"
#include "propool/logger.h"
#include "qcontroller/logger.h"
#include "qcurator/logger.h"
#include "qphandler/logger.h"
#include "rest/restapi/logger.h"
#include "sampling_manager/logger.h"
#include "slthelper/logger.h"
#include "sltservices/logger.h"
#include "ssolib/logger.h"
#include "stats_controller/logger.h"
#include "statsprovider/factory/logger.h"
#include "statsprovider/implementation/defaultstatsprovider/logger.h"
#include "statsprovider/implementation/dwixstatsprovider/logger.h"
#include "statsprovider/implementation/invoker/logger.h"
#include "statsprovider/implementation/invoker/reqresphandlers/logger.h"
#include "statsprovider/implementation/peldorprovider/logger.h"
#include "statsprovider/implementation/prometheusprovider/logger.h"
#include "statsprovider/implementation/wssprovider/logger.h"
#include "statsprovider/logger.h"
#include "streammgr/logger.h"
#include "synthesis/logger.h"
#include "torvane/lookup/logger.h"
#include "torvane/sts/internal/logger.h"
#include "tracing/logger.h"
#include "util/logger.h"
#include "util/recoverable/recoverable.h"
#include "util/sessionmanager/logger.h"
#include "wsdatacollector/logger.h"

namespace peldor {
namespace {

// The dwix framework's records in the main log at their own levels, each at the position of the
// framework's call that wrote it. Go-style formats are filled here, with the framework's run-time
// renderer, before the text reaches the structured logger.
class FrameworkLogger final : public dwixruntime::log::Logger {
 public:
  using Args = dwixruntime::log::Args;
  using Caller = dwixruntime::log::Caller;

  // Keeps its own Plogger object rather than a reference, because the framework can go on using
  // the adapter long after the arguments of setupPackageLoggers are gone.
  explicit FrameworkLogger(plogger::Plogger logger) : logger_(std::move(logger)) {}

  // The level is tested before Sprint runs, so a disabled debug call costs one check and no
  // rendering of its operands. Info and the two format variants of these levels follow the same
  // pattern.
  void Debug(Args args, Caller caller) override {
    if (logger_.Enabled(plogger::Level::Debug)) {
      Write(plogger::Level::Debug, base::gofmt::Sprint(args), caller);
    }
  }
  // Format and operands are merged here into one string: "converted %d values of %v" with 3 and
  // "spec" becomes "converted 3 values of spec". The logger behind Write therefore gets plain text
  // and has no verbs left to fill.
  void Debugf(std::string_view format, Args args, Caller caller) override {
    if (logger_.Enabled(plogger::Level::Debug)) {
      Write(plogger::Level::Debug, base::gofmt::Sprintf(format, args), caller);
    }
  }
  // Errors skip the Enabled test, so the text is built on each call and the decision to write it
  // is left to the logger's own Log.
  void Error(Args args, Caller caller) override {
    Write(plogger::Level::Error, base::gofmt::Sprint(args), caller);
  }
  void Errorf(std::string_view format, Args args, Caller caller) override {
    Write(plogger::Level::Error, base::gofmt::Sprintf(format, args), caller);
  }
  void Info(Args args, Caller caller) override {
    if (logger_.Enabled(plogger::Level::Info)) {
      Write(plogger::Level::Info, base::gofmt::Sprint(args), caller);
    }
  }
  void Infof(std::string_view format, Args args, Caller caller) override {
    if (logger_.Enabled(plogger::Level::Info)) {
      Write(plogger::Level::Info, base::gofmt::Sprintf(format, args), caller);
    }
  }

 private:
  // The caller travels inside the Message, which is what makes a record show the framework's call
  // site instead of this line. A new method must pass on the Caller it was given for that to hold.
  // The field list stays empty because the operands are already part of the text.
  void Write(plogger::Level level, const std::string& text, Caller caller) const {
    logger_.Log(level, plogger::Message(text, caller), {});
  }

  plogger::Plogger logger_;
};

}  // namespace

// Both arguments may be the same logger, as the tests do; then the introspect records simply join
// the rest.
void setupPackageLoggers(const plogger::Plogger& mainLogger, const plogger::Plogger& teleLogger) {
  // Builds a new formatted logger over mainLogger at each call. It captures by reference, which is
  // fine because it is used only within this function.
  auto formatted = [&] { return plogger::FormattedLogger(mainLogger); };
  // Each Loggers() call yields the holder object owned by that package, and its address goes into
  // the list so that Set changes the package's own object and not a copy. A package with such a
  // holder gets the main logger by having its entry here.
  for (plogger::PackageLoggers* loggers : {
           &oapdatadispatcher::Loggers(),
           &oaprestserver::handlers::Loggers(),
           &acqspecmgr::Loggers(),
           &acqspecscreator::Loggers(),
           &acqspecscreator::sltsa::Loggers(),
           &auth::Loggers(),
           &auth::dwix::Loggers(),
           &auth::rest::Loggers(),
           &dwix::common::Loggers(),
           &dataaccessmgr::Loggers(),
           &dataaccessmgr::mixedmode::Loggers(),
           &dataaccessmgr::cachemode::Loggers(),
           &apicommon::Loggers(),
           &cache::Loggers(),
           &dbsprocs::Loggers(),
           &cntrsetmgr::Loggers(),
           &collectionmgr::Loggers(),
           &communicationmgr::Loggers(),
           &handlers::Loggers(),
           &healthmonitor::Loggers(),
           &inventory::agenthelper::Loggers(),
           &jsonrpc::Loggers(),
           &propool::Loggers(),
           &qcontroller::Loggers(),
           &qcurator::Loggers(),
           &qphandler::Loggers(),
           &sampling_manager::Loggers(),
           &stats_controller::Loggers(),
           &statsprovider::factory::Loggers(),
           &ssolib::Loggers(),
           &streammgr::Loggers(),
           &synthesis::Loggers(),
           &torvane::lookup::Loggers(),
           &torvane::sts::internal::Loggers(),
           &slthelper::Loggers(),
           &sltservices::Loggers(),
           &ppm::Loggers(),
           &prm::Loggers(),
           &wsdatacollector::Loggers(),
           &rest::restapi::Loggers(),
           &statsprovider::implementation::defaultstatsprovider::Loggers(),
           &statsprovider::implementation::dwixstatsprovider::Loggers(),
           &statsprovider::implementation::invoker::Loggers(),
           &statsprovider::implementation::invoker::reqresphandlers::Loggers(),
           &statsprovider::implementation::peldorprovider::Loggers(),
           &statsprovider::implementation::prometheusprovider::Loggers(),
           &statsprovider::implementation::wssprovider::Loggers(),
           &util::sessionmanager::Loggers(),
       }) {
    loggers->Set(mainLogger, formatted());
  }
  // These packages offer a SetLogger function in place of a holder object, so they can't join the
  // list above, but they receive the same pair of loggers.
  dbs::SetLogger(mainLogger, formatted());
  dbsmgr::SetLogger(mainLogger, formatted());
  statsprovider::SetLogger(mainLogger, formatted());
  util::SetLogger(mainLogger, formatted());
  util::recoverable::SetLogger(mainLogger, formatted());
  pcommon::SetLogger(mainLogger, formatted());
  pnet::SetLogger(mainLogger, formatted());

  // The framework takes one logger for all its records through a shared pointer, so the adapter
  // lives as long as something holds that pointer. Passing nullptr to the same function takes it
  // out again.
  dwixruntime::log::SetLogger(std::make_shared<FrameworkLogger>(mainLogger));

  // The formatted variant is built from teleLogger by hand, since the lambda above is tied to
  // mainLogger and would send formatted records to the main log.
  introspect::Loggers().Set(teleLogger, plogger::FormattedLogger(teleLogger));
  tracing::Loggers().Set(mainLogger, formatted());
}

}  // namespace peldor
