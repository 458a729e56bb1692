/*
 * Cancels before joining, since the task may be waiting for its consumer.
 */
#include "dwixlib/client/result_stream.h"

namespace peldor::dwixlib::client {

StreamTask::~StreamTask() {
  cancel_();
  thread_.join();
}

}  // namespace peldor::dwixlib::client
