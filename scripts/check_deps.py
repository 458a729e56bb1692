#!/usr/bin/env python3
"""Checks that the build's package graph is the include graph and keeps to the layers.

A package is a folder under src/ whose CMakeLists.txt calls peldor_package. For every package:
  - each "#include "<pkg>/..."" of one of its files (tests apart) names a package listed in its
    DEPS, and each package listed in DEPS is included by one of its files;
  - each package it includes lies in its own layer or a lower one (LAYERS, bottom first);
  - it has a line in PACKAGES, and every line of PACKAGES names a package;
  - it links none of the packages NEVER_LINKS keeps from it, even through other packages;
and the DEPS of all packages form no cycle, and src/README.md is the map of the layers that
--map writes.

Usage: scripts/check_deps.py [--root DIR] [--map]
  DIR defaults to the repository holding this script; --map first writes DIR/src/README.md.
Exits 0 when the tree passes, 1 with one line per violation otherwise.
"""

import argparse
import os
import re
import sys

# The layers, bottom first, with their job. A package may use packages of its own layer and of
# the layers below it, never of a layer above.
LAYERS = [
    ("runtime", "the runtime the rest stands on; it knows nothing of Peldor"),
    ("services", "shared services: loggers, telemetry, panic recovery, identifiers, tracing"),
    ("provider records", "the stats-provider records that the stores keep"),
    ("stores", "the relational stores on PostgreSQL"),
    ("data access", "one data-access interface over the stores and the SQLite cache"),
    ("API model", "the API framework's values, definitions, bindings and messages"),
    ("API protocol", "the API framework's JSON-RPC and REST handlers, codecs and client"),
    ("API services", "the API framework's providers, security, metadata and standard errors"),
    ("API bindings", "the generated bindings of the API's services"),
    ("management client", "the client of the management server's web services"),
    ("sessions", "sessions, single sign-on and the APIs' authentication"),
    ("inventory", "the management server's inventory and its discovery agent"),
    ("providers", "the stats-provider clients and the provider pool"),
    ("managers", "the provider and resource managers"),
    ("delivery", "pushing, streaming and dispatching samples; the agent REST server"),
    ("specs", "acquisition specifications"),
    ("acquisition", "query planning, sampling and the collectors of streamed data"),
    ("JSON-RPC API", "the JSON-RPC API server and its services"),
    ("REST API", "the REST API server and its handlers"),
    ("composition root", "the program: start-up wires every component, shutdown unwinds them"),
]

# Every package by its folder under src/: its layer and its job in one line (the map shows it).
PACKAGES = {
    "base/asio": ("runtime", "Asio and Beast compiled once for every networking file"),
    "base/catalog": ("runtime", "message catalogues by language tag and Accept-Language matching"),
    "base/clock": ("runtime", "the system and fake clocks, timers and alarms"),
    "base/crypto": ("runtime", "base64, digests, gzip, JWT, PEM, RSA, X.509 and random bytes"),
    "base/errors": ("runtime", "errors as values with causes and payloads; panics and stacks"),
    "base/gofmt": ("runtime", "Go's text forms: printf verbs, quoting, numbers, durations, RFC 3339"),
    "base/http": ("runtime", "HTTP headers, status texts and errors, proxies, listener options"),
    "base/http/client": ("runtime", "the pooled HTTP client on libcurl, cookies and TLS pinning"),
    "base/http/router": ("runtime", "routing of requests by method and path template"),
    "base/http/server": ("runtime", "the HTTP/1.1 and HTTP/2 server engine with TLS and graceful shutdown"),
    "base/http/stream": ("runtime", "one byte-stream type over TCP, TLS and unix sockets"),
    "base/http/websocket": ("runtime", "the websocket client: dial, proxy, deflate, messages, prefixed records"),
    "base/io": ("runtime", "readers, writers and files"),
    "base/json": ("runtime", "JSON parsing, Go-compatible encoding and decoding of records"),
    "base/morrant": ("runtime", "the Morrant metrics client: lines, proxy and direct ingestion"),
    "base/metrics": ("runtime", "the metrics registry and the Prometheus text forms"),
    "base/openapi": ("runtime", "the OpenAPI client runtime"),
    "base/openapi/server": ("runtime",
                            "the OpenAPI server runtime: routes, security, media types, errors"),
    "base/proc": ("runtime", "signals and the servers' shutdown signal"),
    "base/reflect": ("runtime", "descriptions of records and values, as Go's reflection"),
    "base/signedcookie": ("runtime", "sessions kept in cookies the server signs"),
    "base/stdlog": ("runtime", "the plain process logger: dated lines on standard error"),
    "base/strings": ("runtime", "Go's text helpers: trimming, splitting, ASCII case and folding"),
    "base/sync": ("runtime", "channels, select, contexts, timers, locks and wait groups"),
    "base/trace": ("runtime", "distributed tracing: spans, B3 propagation, Jaeger reporting"),
    "base/tz": ("runtime", "time zones of the system's database"),
    "base/utf8": ("runtime", "UTF-8 as Go reads and writes it"),
    "base/uuid": ("runtime", "random UUIDs in text form"),
    "plogger": ("services", "the structured logger, its outputs and the package loggers"),
    "util": ("services", "process, environment, file and text helpers of the service"),
    "util/recoverable": ("services", "panic recovery and the process-wide action on panic"),
    "introspect": ("services", "telemetry metrics by name and the periodic telemetry log"),
    "pcommon": ("services", "resource ids and types, tracker events, feature switches, constants"),
    "pnet": ("services", "endpoint addresses and reachability"),
    "pnet/apiserver": ("services",
                       "the API servers' listeners, TLS, signals, graceful shutdown, handler and lines"),
    "tracing": ("services", "the process's distributed tracer"),
    "statsprovider": ("provider records",
                      "the stats-provider interfaces, records, errors, validators and rewriting"),
    "dbs/records": ("stores", "the stored records and what works on them without a database"),
    "dbs/dbpq": ("stores", "the PostgreSQL access layer and the SQL builder"),
    "dbs": ("stores", "the core, state and time-series stores on PostgreSQL"),
    "dbs_procs": ("stores", "the task that drops expired time-series partitions"),
    "dbsmgr": ("stores", "connection strings, the private PostgreSQL and the store sizes"),
    "dataaccess": ("data access", "the data-access interfaces every component stores through"),
    "cache": ("data access", "the in-memory SQLite cache of the core and state tables"),
    "dataaccessmgr": ("data access", "the data-access manager that picks and fronts a mode"),
    "dataaccessmgr/grouplocks": ("data access", "the table-group locks of the data-access modes"),
    "dataaccessmgr/mixedmode": ("data access", "PostgreSQL stores with a synchronised cache"),
    "dataaccessmgr/cachemode": ("data access", "the SQLite cache as the only store"),
    "api_common": ("data access", "the data-point pages the API servers answer with"),
    "healthmonitor": ("data access", "a smoothed health status of the datastore for probes"),
    "dwixruntime/log": ("API model", "the API framework's logger"),
    "dwixruntime/l10n/runtime": ("API model", "the English texts of the framework's messages"),
    "dwixruntime/l10n": ("API model", "localised runtime errors, message formats and catalogues"),
    "dwixruntime/data": ("API model", "data values and data definitions"),
    "dwixruntime/bindings": ("API model", "binding types and the converter of native records"),
    "dwixruntime/core": ("API model", "execution contexts, method definitions and results"),
    "dwixruntime/data/serializers": ("API model", "reading method results from decoded JSON"),
    "dwixruntime/data/serializers/cleanjson": ("API model", "the plain JSON form of data values"),
    "dwixruntime/protocol": ("API protocol", "operation metadata and its REST mapping"),
    "dwixruntime/protocol/server/rpc/msg": ("API protocol",
                                            "the JSON-RPC wire codec: envelopes, values, frames"),
    "dwixruntime/protocol/server/opentracing": ("API protocol", "server spans of API calls"),
    "dwixruntime/protocol/server": ("API protocol", "the JSON-RPC request handler"),
    "dwixruntime/protocol/server/rest/contextbuilder": ("API protocol",
                                                        "the contexts of REST requests"),
    "dwixruntime/lib/rest": ("API protocol", "standard errors and HTTP statuses, both ways"),
    "dwixruntime/protocol/server/rest": ("API protocol", "the REST request handler"),
    "dwixruntime/protocol/client": ("API protocol", "the JSON-RPC client and streamed replies"),
    "dwixruntime/metadata/info": ("API services", "the records of the API metadata"),
    "dwixruntime/metadata": ("API services", "the API metadata, metamodel and privileges"),
    "dwixruntime/provider": ("API services", "the local provider and the introspection services"),
    "dwixruntime/security": ("API services", "the authentication and authorisation filters"),
    "dwixlib/dwix/std": ("API services", "the standard localisable message records"),
    "dwixlib/dwix/std/errors": ("API services", "the 25 standard errors"),
    "dwixlib/util": ("API services", "the localizer of messages for clients"),
    "dwixlib/client": ("API services", "the unary and streamed calls of generated clients"),
    "dwix/common": ("API services", "localised service errors, DwixError and the services' repository"),
    "dwixgen/kivra": ("API bindings", "the session service's bindings and its provider"),
    "streammgr/datastream": ("API bindings", "the data-stream API's records and the API's resource identifier"),
    "dwixgen/peldor": ("API bindings", "service skeleton and REST mapping, package-wide records, the bindings of the public API services"),
    "torvane/dal25/xml": ("management client", "the XML codec with type attributes"),
    "torvane/dal25/progress": ("management client", "progress readers and their reports"),
    "torvane/dal25/types": ("management client", "the records of the dal25 API"),
    "torvane/dal25/soap": ("management client", "the SOAP client: envelopes, cookies, TLS"),
    "torvane/dal25/methods": ("management client", "the stubs of the dal25 methods"),
    "torvane/dal25/mo": ("management client", "managed-object kinds, loading and copying"),
    "torvane/dal25": ("management client", "the dal25 client and its service content"),
    "torvane/property": ("management client", "property collectors, filters and waits"),
    "torvane/object": ("management client", "the managed-object wrappers"),
    "torvane/trelv": ("management client", "the file-copy leases: waits, transfers, progress"),
    "torvane/event": ("management client", "the event manager and history collectors"),
    "torvane/task": ("management client", "waiting for server tasks and their faults"),
    "torvane/session/keepalive": ("management client", "the session keep-alive round-tripper"),
    "torvane/session": ("management client", "login sessions and their keep-alive"),
    "torvane": ("management client", "the management client with its session manager"),
    "torvane/sts/internal": ("sessions", "the token service's messages and signatures"),
    "torvane/sts": ("sessions", "the security token service client and the request signer"),
    "torvane/lookup/types": ("sessions", "the records of the lookup service"),
    "torvane/lookup/methods": ("sessions", "the stubs of the lookup service"),
    "torvane/lookup": ("sessions", "the lookup service client"),
    "torvane/ssoadmin/types": ("sessions", "the records of the sign-on administration service"),
    "torvane/ssoadmin/methods": ("sessions", "the stubs of the sign-on administration service"),
    "torvane/ssoadmin": ("sessions", "the sign-on administration client"),
    "torvane/dwix/rest": ("sessions", "the management server's REST client with its session"),
    "sltservices": ("sessions", "sessions with the management server and its privilege checks"),
    "ssolib": ("sessions", "single sign-on as the appliance's solution user"),
    "util/sessionmanager": ("sessions", "the API session store"),
    "auth": ("sessions", "callers from tokens and sessions, shared by both APIs"),
    "auth/dwix": ("sessions", "the JSON-RPC API's authentication handlers"),
    "auth/rest": ("sessions", "the REST API's authentication and authorisation"),
    "sltdiscoveryagent/models": ("inventory", "the records of the discovery agent's API"),
    "sltdiscoveryagent/client/liveness": ("inventory", "the discovery agent's liveness call"),
    "sltdiscoveryagent/client/readiness": ("inventory", "the discovery agent's readiness call"),
    "sltdiscoveryagent/client/q_b_x_hosts": ("inventory", "the discovery agent's host calls"),
    "sltdiscoveryagent/client/registered_saltrims": ("inventory",
                                                     "the discovery agent's server calls"),
    "sltdiscoveryagent/client/saltrim": ("inventory", "the discovery agent's thumbprint calls"),
    "sltdiscoveryagent/client": ("inventory", "the discovery agent's client"),
    "inventory/agenthelper": ("inventory", "the platform token the dispatcher asks for"),
    "slthelper": ("inventory", "the inventory, its trackers and the appliance helper"),
    "statsprovider/auth_impl": ("providers",
                                "the providers' credentials: host tokens and SAML tokens"),
    "statsprovider/statsproviderutil": (
        "providers", "provider errors, dwix stream handlers and SAML security contexts"),
    "statsprovider/implementation/invoker/reqresphandlers": (
        "providers", "the QBX hosts' dwix JSON-RPC request bodies and answer decoding"),
    "statsprovider/implementation/invoker": ("providers",
                                             "one dwix JSON-RPC exchange with a QBX host"),
    "statsprovider/implementation/defaultstatsprovider": (
        "providers", "the QBX host's stats provider: its calls, token renewal, client profile"),
    "statsprovider/implementation/wssprovider": (
        "providers", "the observability agents' provider: one websocket per stream"),
    "statsprovider/implementation/prometheusprovider": (
        "providers", "the DURV endpoints' provider: one GET of Prometheus text"),
    "statsprovider/implementation/dwixstatsprovider": (
        "providers", "the NAXT component's stats provider: queries, streams, token renewal"),
    "statsprovider/implementation/peldorprovider": (
        "providers", "the peer instance's provider: its data stream with a SAML token"),
    "statsprovider/client_bindings/stats/provider": ("providers",
        "the generated clients of the provider queries and stream services"),
    "statsprovider/factory": ("providers",
                              "the proxy factories, one per provider kind; pooled HTTP clients"),
    "propool": ("providers", "the pool of provider proxies"),
    "propool/usage": ("providers", "the usage categories of the pool's callers"),
    "prm": ("managers", "the resource manager and registrar"),
    "ppm": ("managers", "the provider manager"),
    "communicationmgr": ("delivery", "pushing samples to endpoints"),
    "streammgr": ("delivery", "fanning streamed samples out to data-stream clients"),
    "oapdatadispatcher": ("delivery", "writing payloads to the agent platform's websockets"),
    "oaprestserver/restapi": ("delivery", "the agent REST server"),
    "oaprestserver/restapi/operations": ("delivery", "the agent REST API object and its routes"),
    "oaprestserver/restapi/operations/liveness": ("delivery", "the agent REST liveness operation"),
    "oaprestserver/restapi/operations/readiness": ("delivery",
                                                   "the agent REST readiness operation"),
    "oaprestserver/restapi/operations/metrics": ("delivery", "the agent REST metrics operation"),
    "oaprestserver/models": ("delivery", "the agent REST API's error body"),
    "oaprestserver/auth": ("delivery", "the agent REST API's basic authentication"),
    "oaprestserver/handlers": ("delivery", "the agent REST server's liveness, readiness, metrics"),
    "cntrsetmgr": ("specs", "the counter-set manager"),
    "qphandler": ("specs", "the expansion of query predicates into resources"),
    "acqspecmgr": ("specs", "the acquisition-spec manager"),
    "acqspecmgr/acqspecevent": ("specs", "the events of changes to the acquisition specs"),
    "acqspecscreator": ("specs", "the default-spec creator of the agent environment"),
    "acqspecscreator/sltsa": ("specs",
        "the creation of the agent's acquisition specs on the appliance"),
    "synthesis": ("specs", "the generator of synthetic specs"),
    "peldor_dwix_client_bindings": ("specs",
        "the clients of another instance's acquisition-specs and data-stream services"),
    "wsdatacollector": ("acquisition", "the observability collector of the agent environment"),
    "qcurator": ("acquisition", "the query curator: specs into query proposals"),
    "qcontroller": (
        "acquisition", "the query controller and its query specs: proposals into provider queries"),
    "stats_controller": ("acquisition", "the routing of query results to store and endpoints"),
    "sampling_manager": ("acquisition", "the one-second sampling schedule of the queries"),
    "collectionmgr": ("acquisition", "the collectors of streamed providers"),
    "jsonrpc": ("JSON-RPC API", "the JSON-RPC API server"),
    "dwix/util": ("JSON-RPC API", "the API services' checks and conversions of their requests"),
    "dwixgen/peldor/impl": ("JSON-RPC API", "the implementations of the API's services"),
    "rest": ("REST API", "the REST acquisition spec's validation and conversion"),
    "rest/models": ("REST API", "the REST API's records, their validation and JSON"),
    "rest/restapi": ("REST API", "the REST API server under \"/stats\""),
    "rest/restapi/operations": ("REST API", "the REST API object: operation table, routes, security"),
    "rest/restapi/operations/acq_specs": ("REST API", "the REST acquisition specs operations: parameters, responders"),
    "rest/restapi/operations/config_status": ("REST API", "the REST configuration and status operations: parameters, responders"),
    "rest/restapi/operations/counters": ("REST API", "the REST counters operations: parameters, responders"),
    "rest/restapi/operations/data": ("REST API", "the REST data operations: parameters, responders"),
    "rest/restapi/operations/health": ("REST API", "the REST health operations: parameters, responders"),
    "rest/restapi/operations/introspection": ("REST API", "the REST introspection operations: parameters, responders"),
    "rest/restapi/operations/login": ("REST API", "the REST login operations: parameters, responders"),
    "rest/restapi/operations/logout": ("REST API", "the REST logout operations: parameters, responders"),
    "rest/restapi/operations/metrics": ("REST API", "the REST metrics operations: parameters, responders"),
    "rest/restapi/operations/providers": ("REST API", "the REST providers operations: parameters, responders"),
    "rest/restapi/operations/retentions": ("REST API", "the REST retentions operations: parameters, responders"),
    "rest/restapi/operations/rsrc_addr_schemas": ("REST API", "the REST resource-address schemas operations: parameters, responders"),
    "rest/restapi/operations/rsrc_addrs": ("REST API", "the REST resource addresses operations: parameters, responders"),
    "rest/restapi/operations/rsrc_types": ("REST API", "the REST resource types operations: parameters, responders"),
    "handlers": ("REST API", "the REST API's operation handlers"),
    "main": ("composition root", "the peldor program: options, configuration, wiring, shutdown"),
}

# Links an interface package must not have, even through other packages, with the reason.
NEVER_LINKS = {
    "dataaccess": {"dbs": "the data-access interfaces stand on the stored records, not on a store"},
    "statsprovider": {"base/http": "the stores keep the provider records; no HTTP stack for them"},
}

MAP_FILE = "src/README.md"
MAP_HEAD = """\
# The packages by layer

Written by `scripts/check_deps.py --map` from the layer table in that script, which fails while
this file differs from the table. The layers run from the top down: a package uses packages of
its own layer and of the layers below it, never one of a layer above. Each package is a folder
under `src/` with its own namespace, library (`peldor_` and its path) and tests.
"""

TEST_FILE = re.compile(r"(_test\.cc|_fuzz\.cc|_test_util\.h)$|^test_.*\.h$")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
PACKAGE_CALL = re.compile(r"\bpeldor_package\s*\((.*?)\)", re.S)
KEYWORDS = {"DEPS", "TEST_DEPS", "PROGRAM", "ALONE", "UNITY_BATCH"}


def declared_deps(cmake_text):
    """The DEPS of the peldor_package call, or None when the file declares no package."""
    call = PACKAGE_CALL.search(re.sub(r"#[^\n]*", "", cmake_text))
    if not call:
        return None
    deps, section = [], None
    for token in call.group(1).split():
        if token in KEYWORDS:
            section = token
        elif section == "DEPS":
            deps.append(token)
    return deps


def find_packages(src):
    packages = {}
    for folder, dirs, files in os.walk(src):
        dirs.sort()
        if "CMakeLists.txt" not in files:
            continue
        with open(os.path.join(folder, "CMakeLists.txt"), encoding="utf-8") as f:
            deps = declared_deps(f.read())
        if deps is not None:
            packages[os.path.relpath(folder, src).replace(os.sep, "/")] = deps
    return packages


def target_of(package):
    return "peldor_" + package.replace("/", "_")


def library_files(src, package):
    folder = os.path.join(src, package)
    for name in sorted(os.listdir(folder)):
        if name.endswith((".cc", ".h")) and not TEST_FILE.search(name):
            yield os.path.join(folder, name)


def includes_of(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    for m in INCLUDE.finditer(text):
        yield text.count("\n", 0, m.start()) + 1, m.group(1)


def find_cycle(graph):
    state = {}

    def visit(node, path):
        state[node] = "open"
        for nxt in sorted(graph.get(node, ())):
            if state.get(nxt) == "open":
                return path[path.index(nxt):] + [nxt]
            if nxt not in state:
                cycle = visit(nxt, path + [nxt])
                if cycle:
                    return cycle
        state[node] = "done"
        return None

    for node in sorted(graph):
        if node not in state:
            cycle = visit(node, [node])
            if cycle:
                return cycle
    return None


def link_path(graph, start, goal):
    """The packages from start to goal along DEPS, or None when start does not link goal."""
    seen, frontier = {start: None}, [start]
    while frontier:
        node = frontier.pop(0)
        if node == goal:
            path = []
            while node is not None:
                path.append(node)
                node = seen[node]
            return path[::-1]
        for nxt in sorted(graph.get(node, ())):
            if nxt not in seen:
                seen[nxt] = node
                frontier.append(nxt)
    return None


def render_map(layers, packages):
    out = [MAP_HEAD]
    for rank in range(len(layers) - 1, -1, -1):
        name, job = layers[rank]
        members = [p for p, (layer, _) in packages.items() if layer == name]
        out.append(f"\n## {rank + 1}. {name}: {job}\n\n")
        for package in sorted(members):
            out.append(f"- `{package}`: {packages[package][1]}\n")
    return "".join(out)


def check_table(layers, packages, found):
    errors = []
    names = [name for name, _ in layers]
    for name in sorted({n for n in names if names.count(n) > 1}):
        errors.append(f"scripts/check_deps.py: the layer {name} is listed twice in LAYERS")
    for package, (layer, job) in sorted(packages.items()):
        if layer not in names:
            errors.append(f"scripts/check_deps.py: {package} is in the layer {layer}, which "
                          "LAYERS does not list")
        if not job.strip():
            errors.append(f"scripts/check_deps.py: {package} has no job in PACKAGES")
        if package not in found:
            errors.append(f"scripts/check_deps.py: PACKAGES lists {package}, which is no "
                          "package; drop its line")
    for package in sorted(found):
        if package not in packages:
            errors.append(
                f"src/{package}: package {package} has no layer; add the line "
                f'"{package}": ("LAYER", "its job"), to PACKAGES in scripts/check_deps.py, '
                "LAYER being the lowest layer at or above every package it uses")
    return errors


def check(root, layers=LAYERS, packages=PACKAGES, never_links=NEVER_LINKS):
    src = os.path.join(root, "src")
    found = find_packages(src)
    by_target = {target_of(p): p for p in found}
    top_folders = {p.split("/")[0] for p in found}
    rank = {name: i for i, (name, _) in enumerate(layers)}
    layer_of = {p: packages[p][0] for p in found if p in packages and packages[p][0] in rank}
    errors = check_table(layers, packages, found)

    graph = {}
    for package in sorted(found):
        cmake = f"src/{package}/CMakeLists.txt"
        declared = set()
        for token in found[package]:
            if token.startswith("peldor_"):
                if token not in by_target:
                    errors.append(f"{cmake}: DEPS lists {token}, which is no package")
                else:
                    declared.add(by_target[token])
        graph[package] = declared
        own = layer_of.get(package)
        used = set()
        for path in library_files(src, package):
            rel = os.path.relpath(path, root).replace(os.sep, "/")
            for line, header in includes_of(path):
                if "/" not in header or header.split("/")[0] not in top_folders:
                    continue
                owner = os.path.dirname(header)
                if owner not in found:
                    errors.append(f'{rel}:{line}: includes "{header}", which lies in no package')
                    continue
                if owner == package:
                    continue
                used.add(owner)
                if owner not in declared:
                    errors.append(f'{rel}:{line}: includes "{header}" but {cmake} does not '
                                  f"list {target_of(owner)} in DEPS")
                theirs = layer_of.get(owner)
                if own is not None and theirs is not None and rank[theirs] > rank[own]:
                    errors.append(f'{rel}:{line}: includes "{header}" of package {owner} '
                                  f"(layer {theirs}), above {package} (layer {own})")
        for unused in sorted(declared - used):
            errors.append(f"{cmake}: DEPS lists {target_of(unused)} but no file of package "
                          f"{package} includes a header of {unused}")

    for package, banned in sorted(never_links.items()):
        for target, why in sorted(banned.items()):
            path = link_path(graph, package, target) if package in graph else None
            if path:
                errors.append(f"src/{package}/CMakeLists.txt: {target_of(package)} links "
                              f"{target_of(target)} (" + " -> ".join(path) + f"): {why}")

    cycle = find_cycle(graph)
    if cycle:
        errors.append("DEPS form a cycle: " + " -> ".join(cycle))

    try:
        with open(os.path.join(root, MAP_FILE), encoding="utf-8") as f:
            current = f.read()
    except FileNotFoundError:
        current = None
    if current != render_map(layers, packages):
        errors.append(f"{MAP_FILE}: not the map of the layer table; run scripts/check_deps.py "
                      "--map")
    return errors


def write_map(root, layers=LAYERS, packages=PACKAGES):
    with open(os.path.join(root, MAP_FILE), "w", encoding="utf-8") as f:
        f.write(render_map(layers, packages))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--root", default=os.path.dirname(here))
    parser.add_argument("--map", action="store_true", help=f"write {MAP_FILE} first")
    args = parser.parse_args()
    if args.map:
        write_map(args.root)
    errors = check(args.root)
    for e in errors:
        print(e)
    if errors:
        print(f"check_deps: {len(errors)} violation(s)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
