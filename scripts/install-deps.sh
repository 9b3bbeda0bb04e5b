#!/usr/bin/env bash
# Installs every Debian package the build, the tests, the fuzzers and the benchmarks need.
# Idempotent; run as root (or through sudo). Set MIRTAVO_SKIP_INSTALL=1 to skip entirely.
# Once the list has been found installed, a stamp in build/ remembers it: while neither the list
# nor the package database (/var/lib/dpkg/status) has changed since, nothing is asked of dpkg.
# Says what it does on standard error, so that a caller's standard output stays its own.
set -euo pipefail
cd "$(dirname "$0")/.."
[ "${MIRTAVO_SKIP_INSTALL:-0}" = 1 ] && exit 0

packages=(
  # toolchain
  build-essential cmake ninja-build clang libclang-rt-14-dev pkg-config python3
  # test and benchmark frameworks
  libgtest-dev libgmock-dev libbenchmark-dev
  # platform layers
  zlib1g-dev libicu-dev libpoppler-private-dev poppler-data
  libcurl4-openssl-dev ca-certificates nlohmann-json3-dev libhowardhinnant-date-dev tzdata
  libchm-dev qt6-base-dev fonts-wqy-microhei
  # independent peers used by differential tests
  libexpat1-dev poppler-utils
  # peers of the whole-conversion benchmark (bench/compare_peers.py)
  docx2txt odt2txt xlsx2csv
  # peers of the compound-file readers (fixture check, benchmarks)
  python3-olefile antiword catdoc
  # workbook fixtures and oracle of the XLS reader
  python3-xlwt python3-xlrd
  # whole-process timing of the start-up benchmark (bench/bench_startup.sh)
  hyperfine
  # peer loaded at run time by bench_html5
  libgumbo1
  # peers of the ZIP and help-file benchmarks (bench/bench_zip_members.py, bench/bench_chm.py)
  unzip w3m libchm-bin
  # peer of the RTF benchmark (bench/bench_rtf.sh)
  unrtf
  # peer of the HTML memory benchmark (bench/bench_html_memory.sh)
  html2text
)

stamp=build/.packages-installed
wanted=$(printf '%s\n' "${packages[@]}" | cksum)
dpkgStatus=/var/lib/dpkg/status
if [ -f "$stamp" ] && [ "$stamp" -nt "$dpkgStatus" ] && [ "$(<"$stamp")" = "$wanted" ]; then
  exit 0
fi

echo "== Checking the ${#packages[@]} Debian packages the build and the tests need" >&2
# One query for the whole list; a package dpkg has never heard of is simply not printed.
installed=" $(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null |
  awk '/ install ok installed$/ { printf "%s ", $1 }' || true)"
missing=()
for p in "${packages[@]}"; do
  [[ $installed == *" $p "* ]] || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  echo "== Installing ${#missing[@]} missing packages with apt-get: ${missing[*]}" >&2
  $SUDO apt-get update -qq >&2
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}" >&2
fi
mkdir -p build
echo "$wanted" >"$stamp"
