// Boost.Beast's websocket streams, plain and over TLS, compiled once in this package
// (asio_impl.cc) like Asio itself.
#pragma once

#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "base/asio/beast_http.h"
