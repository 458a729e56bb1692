// Boost.Asio with TLS, as every networking file of the project includes it. Asio is compiled once,
// in this package (asio_impl.cc), instead of in every file that uses it: a target that includes
// this header links peldor_base_asio, which carries the definitions that switch Asio to that
// mode.
#pragma once

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
