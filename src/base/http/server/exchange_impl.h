// Every member function of Exchange that writes to the stream; included only by the files that
// instantiate Exchange for one stream each. Internal to the engine.
#pragma once

#include "base/http/server/exchange_streamed.h"
#include "base/http/server/exchange_whole.h"
