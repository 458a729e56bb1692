// The Peldor service's entry point.
#include "base/proc/signal_hub.h"
#include "main/startup.h"

int main(int argc, char** argv) {
  // Before any thread exists, so every thread inherits the blocked termination signals and only
  // the hub receives them.
  peldor::base::proc::SignalHub::Process();
  return peldor::Main(argc, argv);
}
