// Boost.Beast's streams and HTTP/1.1 on Asio, compiled once in this package (asio_impl.cc) like
// Asio itself.
#pragma once

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include "base/asio/asio.h"
