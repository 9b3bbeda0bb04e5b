#!/usr/bin/env bash
# The library maps neither the PDF engine, the HTTP client nor ICU at load time, finds its modules
# in its own folder, and fails a PDF conversion with code 1 and a clear message when the
# module is not there. Usage: plugin_modules.sh <library> <print host> <pdf> <module>...
set -euo pipefail
lib=$1; host=$2; pdf=$3; shift 3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

needed=$(readelf -d "$lib" | grep NEEDED || true)
case $needed in *curl* | *poppler*) fail "the library links an engine itself: $needed" ;; esac
# Nor ICU, directly or through what it links: its character tables are compiled in. The HTTP
# module must not bring it either; what the PDF engine links is its own business.
for object in "$lib" "$@"; do
  case $object in *-pdf.so) continue ;; esac
  if ldd "$object" | grep -q libicu; then fail "$object needs ICU"; fi
done

cp "$lib" "$work/libmirtavo64.so.2"
if err=$("$host" "$pdf" "$work/libmirtavo64.so.2" 2>&1 >/dev/null); then
  fail "a PDF converted without its module"
fi
expected="@ErrCode:1: pdf: no PDF engine: cannot load $work/libmirtavo64-pdf.so: "
case $err in "$expected"*) ;; *) fail "unexpected message without the module: $err" ;; esac

cp "$@" "$work/"
want=$("$host" "$pdf" "$lib")
got=$("$host" "$pdf" "$work/libmirtavo64.so.2") || fail "the PDF failed with its module beside the library"
[ "$got" = "$want" ] || fail "the text differs when the module is found beside a copy of the library"
[ -n "$got" ] || fail "no text from the PDF"

[ $failed = 0 ] && echo "the library finds its modules beside itself"
exit $failed
