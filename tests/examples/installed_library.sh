#!/usr/bin/env bash
# Installs the build into a temporary prefix and runs the examples against it as a new user
# would: the C host built through pkg-config and through the CMake package, and the Python
# ctypes host. Usage: installed_library.sh <build dir> <source dir>
set -euo pipefail
build=$1; source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
cd "$work"
sample=$source/examples/sample.txt

expect_sample() {  # <label> <command...>: prints the sample's text
  local got
  got=$("${@:2}")
  if [ "$got" != "$(cat "$sample")" ]; then
    echo "$1: unexpected output:"; echo "$got"; exit 1
  fi
}
expect_missing() {  # <label> <command...>: fails on a missing document with code 2
  local err
  if err=$("${@:2}" 2>&1 >/dev/null); then echo "$1: a missing document succeeded"; exit 1; fi
  case $err in *"@ErrCode:2"*) ;; *) echo "$1: unexpected error: $err"; exit 1 ;; esac
}

export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
libdir=$(pkg-config --variable=libdir mirtavo64)
# shellcheck disable=SC2046
cc "$source/examples/convert.c" $(pkg-config --cflags --libs mirtavo64) -Wl,-rpath,"$libdir" -o convert-pc
expect_sample pkg-config ./convert-pc "$sample"
expect_missing pkg-config ./convert-pc "$work/missing.doc"
# The PDF engine is a module installed beside the library.
case $(./convert-pc "$source/tests/fixtures/pdf/latin.pdf") in
  "----------Page1----------"*) ;; *) echo "installed library: no PDF text"; exit 1 ;;
esac

cmake -S "$source/examples/cmake-consumer" -B consumer -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build consumer >/dev/null
expect_sample cmake-package ./consumer/convert "$sample"

expect_sample python python3 "$source/examples/convert.py" "$libdir/libmirtavo64.so.2" "$sample"
expect_missing python python3 "$source/examples/convert.py" "$libdir/libmirtavo64.so.2" "$work/missing.doc"
echo "installed library serves the C, CMake and Python hosts"
