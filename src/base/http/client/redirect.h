// Redirects of the HTTP client, followed hop by hop: which answers are followed, where to, and
// what the next hop sends. Internal to the client.
//
// 301, 302, 303, 307 and 308 with a Location are followed, up to the client's limit (none when
// it is 0 or less). After 301, 302 and 303 a request other than GET or HEAD goes on as a GET
// without body; after 307 and 308 the same method and body go again, unless the body was read
// from a source, which cannot be read twice: that redirect is then the answer. The caller's
// Authorization, Www-Authenticate, Cookie and Cookie2 fields go only to hops of the first URL's
// scheme, host and port.
#pragma once

#include "base/http/client/transfer.h"

namespace peldor::base::http::transfer {

// Loop thread, once the header of a hop's final answer is in: true when the answer is a
// redirect to follow (`t.next_url` then holds the next URL). False when it is the answer, or
// when it cannot be followed (`t.failure` then tells why).
bool FollowsRedirect(Transfer& t);

// Loop thread, once the hop whose answer is followed has ended: sets the transfer up for the
// next hop's request (URL, method, body and header fields) and forgets the hop's answer.
void ApplyRedirect(Transfer& t);

}  // namespace peldor::base::http::transfer
