#!/usr/bin/env bash
# Installs the Debian 12 packages Peldor needs to build, test and run, and only those missing.
# Safe to run again: when everything is present it asks apt nothing.
set -euo pipefail

packages=(
  # toolchain
  g++ clang-16 libclang-rt-16-dev cmake ninja-build ccache pkg-config git make lld
  # libraries
  libboost1.81-dev libboost-json1.81-dev libboost-url1.81-dev
  libcurl4-openssl-dev libpq-dev libsqlite3-dev libfmt-dev libcli11-dev libssl-dev
  zlib1g-dev libxml2-dev libhowardhinnant-date-dev tzdata
  # HTTP/2 framing of the server engine's TLS listeners
  libnghttp2-dev
  # Unicode character classes for Go-style quoting of printable text; language tags and
  # localised numbers of the message catalogue
  libicu-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev postgresql-15 postgresql-client-15 gzip openssl
  procps python3
  # HTTP benchmarks: wrk and h2load (nghttp2-client) drive the server engine, nginx serves the
  # same answer as the reference
  wrk nghttp2-client nginx
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

echo "install-deps: installing ${missing[*]}" >&2
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
