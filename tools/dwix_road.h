// The data road through the API, for the quick start: with the SAML bearer token of the
// management server's demo user it opens a session, creates per host of a simulated fleet's
// estate the specs the quick start collects (the host counter set on the host, the
// virtual-machine set on all the host's machines), and then, every interval, reads the points the
// service stored for the last interval and prints how many there were. A call the service
// refuses for want of a session opens a new one and is made again.
//
//   peldor-dwix-call road --estate FILE --bearer FILE [--interval SECS] [--url URL]
//
// Runs until SIGINT or SIGTERM (status 0); 1 when the session cannot be opened or the counter
// sets cannot be read, 2 for a command line it cannot use.
#pragma once

namespace peldor::tools {

// `argv[0]` is "road".
int RunRoad(int argc, char** argv);

}  // namespace peldor::tools
