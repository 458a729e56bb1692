// Boost.Asio with TLS, as every networking file of the project includes it. Asio is compiled once,
// in this package (asio_impl.cc), instead of in every file that uses it: a target that includes
// this header links peldor_base_asio, which carries the definitions that switch Asio to that
// mode.
#pragma once

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <future>

namespace peldor::base {

// Runs `fn` on `target` (an executor, a strand or an I/O context) and waits for it to finish;
// never call it on the thread that runs `target`.
template <class Target, class Fn>
void PostAndWait(Target& target, Fn&& fn) {
  std::promise<void> done;
  boost::asio::post(target, [&] {
    fn();
    done.set_value();
  });
  done.get_future().wait();
}

}  // namespace peldor::base
