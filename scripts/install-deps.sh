#!/usr/bin/env bash
# Installs the Debian packages that building and testing kestrelshake need, when
# any is missing. Safe to run again: it does nothing when everything is there.
#   scripts/install-deps.sh          what the build, the tests and the Python package need
#   scripts/install-deps.sh --ci     also what the CI stages need (clang's fuzzer runtime)
set -euo pipefail

packages=(
  cmake g++ make
  libgtest-dev libgmock-dev libbenchmark-dev   # tests and microbenchmarks
  time                                         # the benchmark script's memory figures
  libcli11-dev                                 # the command line
  pkg-config libcpp-httplib-dev nlohmann-json3-dev   # the server of `serve`
  chromium chromium-driver python3-selenium    # the page's tests in a real browser
  python3 python3-dev python3-venv pybind11-dev python3-pybind11 python3-numpy python3-pandas
  python3-matplotlib python3-dask python3-distributed python3-pytest
)
if [ "${1:-}" = "--ci" ]; then
  packages+=(clang libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
echo "Installing: ${missing[*]}" >&2
# Passed on the command line: sudo drops an exported variable, and apt would ask
# its configuration questions at the terminal.
apt=(env DEBIAN_FRONTEND=noninteractive apt-get)
"${sudo[@]}" "${apt[@]}" update -qq
"${sudo[@]}" "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}"
