#!/usr/bin/env python3
"""Checks that the build's package graph is the include graph and follows the subsystem order.

A package is a folder under src/ whose CMakeLists.txt calls peldor_package. For every package:
  - each "#include "<pkg>/..."" of one of its files (tests apart) names a package listed in its
    DEPS, and each package listed in DEPS is included by one of its files;
  - each package it includes belongs to its own subsystem, an earlier one, or a later one whose
    services its subsystem uses (NEIGHBOUR_USES);
  - it has an entry in SUBSYSTEMS;
and the DEPS of all packages form no cycle.

Usage: scripts/check_deps.py [--root DIR]   (DIR defaults to the repository holding this script)
Exits 0 when the tree passes, 1 with one line per violation otherwise.
"""

import argparse
import os
import re
import sys

# The subsystem of every package, by its folder under src/. "X/*" stands for every package below
# X that has no entry of its own; the longest matching entry wins. Subsystem 0 is the runtime the
# rest stands on (src/base), which knows nothing of Peldor.
SUBSYSTEMS = {
    "base/*": 0,
    # 1: start-up, configuration and shared runtime services
    "main": 1,
    "plogger": 1,
    "introspect": 1,
    "util": 1,
    "util/recoverable": 1,
    "pcommon": 1,
    "pnet": 1,
    "pnet/apiserver": 1,
    "tracing": 1,
    "healthmonitor": 1,
    # 2: relational stores
    "dbs": 2,
    "dbs/records": 2,
    "dbs/dbpq": 2,
    "dbs_procs": 2,
    "dbsmgr": 2,
    # 3: data access layer and in-memory cache
    "cache": 3,
    "dataaccess": 3,
    "dataaccessmgr": 3,
    "dataaccessmgr/mixedmode": 3,
    "dataaccessmgr/cachemode": 3,
    "dataaccessmgr/grouplocks": 3,
    "api_common": 3,
    # 4: API framework, data model and bindings
    "dwixruntime": 4,
    "dwixruntime/data": 4,
    "dwixruntime/data/*": 4,
    "dwixruntime/bindings": 4,
    "dwixruntime/bindings/*": 4,
    "dwixruntime/core": 4,
    "dwixruntime/core/*": 4,
    "dwixruntime/l10n": 4,
    "dwixruntime/l10n/runtime": 4,
    "dwixruntime/l10n/*": 4,
    "dwixruntime/log": 4,
    # 5: API framework, protocol layer
    "dwixruntime/protocol": 5,
    "dwixruntime/protocol/*": 5,
    # the tables between standard errors and HTTP statuses, read by the REST response writers
    "dwixruntime/lib/rest": 5,
    # 6: API framework, providers, security, metadata and standard errors
    "dwixruntime/provider": 6,
    "dwixruntime/provider/*": 6,
    "dwixruntime/security": 6,
    "dwixruntime/security/*": 6,
    "dwixruntime/metadata": 6,
    "dwixruntime/metadata/*": 6,
    "dwixruntime/lib": 6,
    "dwixruntime/lib/*": 6,
    "dwixlib": 6,
    "dwixlib/*": 6,
    # 7: management web-services client core
    "torvane": 7,
    "torvane/dal25": 7,
    "torvane/dal25/*": 7,
    "torvane/property": 7,
    "torvane/session": 7,
    "torvane/session/*": 7,
    "torvane/task": 7,
    "torvane/event": 7,
    # 8: sessions, single sign-on and API authentication
    "torvane/sts": 8,
    "torvane/sts/*": 8,
    "torvane/ssoadmin": 8,
    "torvane/ssoadmin/*": 8,
    "torvane/lookup": 8,
    "torvane/lookup/*": 8,
    "torvane/dwix": 8,
    "torvane/dwix/*": 8,
    "sltservices": 8,
    "ssolib": 8,
    "util/sessionmanager": 8,
    "auth": 8,
    "auth/*": 8,
    # 9: management-server inventory
    "slthelper": 9,
    "slthelper/*": 9,
    "sltdiscoveryagent": 9,
    "sltdiscoveryagent/*": 9,
    "inventory": 9,
    "inventory/*": 9,
    # 10: stats-provider clients and provider pool
    "statsprovider": 10,
    "statsprovider/*": 10,
    "propool": 10,
    "propool/*": 10,
    # 11: provider and resource managers
    "ppm": 11,
    "prm": 11,
    # 12: data delivery
    "communicationmgr": 12,
    "streammgr": 12,
    "oapdatadispatcher": 12,
    "oaprestserver": 12,
    "oaprestserver/*": 12,
    # 13: acquisition specifications
    "acqspecmgr": 13,
    "acqspecmgr/*": 13,
    "cntrsetmgr": 13,
    "acqspecscreator": 13,
    "acqspecscreator/*": 13,
    "synthesis": 13,
    "qphandler": 13,
    "peldor_dwix_client_bindings": 13,
    "peldor_dwix_client_bindings/*": 13,
    # 14: data acquisition
    "qcurator": 14,
    "qcontroller": 14,
    "sampling_manager": 14,
    "stats_controller": 14,
    "collectionmgr": 14,
    "wsdatacollector": 14,
    # 15 to 17: generated API bindings (the peldor services' bindings share one package)
    "dwixgen": 15,
    "dwixgen/peldor": 15,
    "dwixgen/kivra": 17,
    # 18: JSON-RPC API server and service implementations
    "dwixgen/peldor/impl": 18,
    "jsonrpc": 18,
    "dwix": 18,
    "dwix/*": 18,
    # 19: REST API server
    "rest": 19,
    "rest/*": 19,
    "handlers": 19,
    # 20: management web-services client, managed-object wrappers
    "torvane/object": 20,
    "torvane/object/*": 20,
    "torvane/trelv": 20,
}

# The later subsystems whose services a subsystem uses: start-up wires every component and hands
# the API framework its logger, the stores keep the provider protocol's records, the data-access contract hands them on, the API
# bindings and authentication lean on the servers they plug into. Every other include of a later
# subsystem is an edge against the order.
NEIGHBOUR_USES = {
    1: {2, 3, 4, 8, 9, 10, 11, 12, 13, 14, 18, 19},
    2: {3, 10},
    3: {10},
    7: {20},
    8: {17, 18, 19},
    10: {13},
    12: {15, 16},
    13: {19},
    15: {18},
}

TEST_FILE = re.compile(r"(_test\.cc|_fuzz\.cc|_test_util\.h)$|^test_.*\.h$")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
PACKAGE_CALL = re.compile(r"\bpeldor_package\s*\((.*?)\)", re.S)
KEYWORDS = {"DEPS", "TEST_DEPS", "PROGRAM"}


def subsystem_of(package):
    if package in SUBSYSTEMS:
        return SUBSYSTEMS[package]
    parts = package.split("/")
    for n in range(len(parts) - 1, 0, -1):
        wildcard = "/".join(parts[:n]) + "/*"
        if wildcard in SUBSYSTEMS:
            return SUBSYSTEMS[wildcard]
    return None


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


def check(root):
    src = os.path.join(root, "src")
    packages = find_packages(src)
    by_target = {target_of(p): p for p in packages}
    top_folders = {p.split("/")[0] for p in packages}
    errors = []

    for package in sorted(packages):
        if subsystem_of(package) is None:
            errors.append(
                f"src/{package}: package {package} has no subsystem; add the line "
                f'"{package}": N, to SUBSYSTEMS in scripts/check_deps.py, N being the '
                "subsystem of the layout it belongs to")

    graph = {}
    for package in sorted(packages):
        cmake = f"src/{package}/CMakeLists.txt"
        declared = set()
        for token in packages[package]:
            if token.startswith("peldor_"):
                if token not in by_target:
                    errors.append(f"{cmake}: DEPS lists {token}, which is no package")
                else:
                    declared.add(by_target[token])
        graph[package] = declared
        own = subsystem_of(package)
        used = set()
        for path in library_files(src, package):
            rel = os.path.relpath(path, root).replace(os.sep, "/")
            for line, header in includes_of(path):
                if "/" not in header or header.split("/")[0] not in top_folders:
                    continue
                owner = os.path.dirname(header)
                if owner not in packages:
                    errors.append(f'{rel}:{line}: includes "{header}", which lies in no package')
                    continue
                if owner == package:
                    continue
                used.add(owner)
                if owner not in declared:
                    errors.append(f'{rel}:{line}: includes "{header}" but {cmake} does not '
                                  f"list {target_of(owner)} in DEPS")
                theirs = subsystem_of(owner)
                if own is not None and theirs is not None and theirs > own and \
                        theirs not in NEIGHBOUR_USES.get(own, ()):
                    errors.append(f'{rel}:{line}: includes "{header}" of package {owner} '
                                  f"(subsystem {theirs}), against the order: {package} belongs "
                                  f"to subsystem {own}, which does not use subsystem {theirs}")
        for unused in sorted(declared - used):
            errors.append(f"{cmake}: DEPS lists {target_of(unused)} but no file of package "
                          f"{package} includes a header of {unused}")

    cycle = find_cycle(graph)
    if cycle:
        errors.append("DEPS form a cycle: " + " -> ".join(cycle))
    return errors


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--root", default=os.path.dirname(here))
    args = parser.parse_args()
    errors = check(args.root)
    for e in errors:
        print(e)
    if errors:
        print(f"check_deps: {len(errors)} violation(s)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
