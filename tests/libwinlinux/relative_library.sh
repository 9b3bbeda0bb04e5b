#!/usr/bin/env bash
# A host that opens the library by a relative name still gets help files converted: the
# unpacker is found beside the library's real file, as the plug-in modules are, and never along
# the search path. Usage: relative_library.sh <library> <print host> <unpacker> <help file>
set -euo pipefail
lib=$(realpath "$1"); host=$(realpath "$2"); unpacker=$(realpath "$3"); chm=$(realpath "$4")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

want="Capital B----------Page1----------"
check() {  # check <what> <output>
  case $2 in "$want"*) ;; *) fail "$1: $2" ;; esac
}

# A copy of the library with its unpacker, opened as "./..." from its own folder.
mkdir "$work/lib" "$work/run"
cp "$lib" "$work/lib/libmirtavo64.so.2"
cp "$unpacker" "$work/lib/"
out=$(cd "$work/lib" && "$host" "$chm" ./libmirtavo64.so.2 2>&1) || true
check "opened as ./libmirtavo64.so.2" "$out"

# The same from another folder, through a name with "..", as the main command opens it.
out=$(cd "$work/run" && "$host" "$chm" ../lib/libmirtavo64.so.2 2>&1) || true
check "opened as ../lib/libmirtavo64.so.2" "$out"

# The print host's own default, <its folder>/../src/libmirtavo64.so, in a copy of the build's
# layout started from the folder above it, as scripts/run.sh starts it.
mkdir -p "$work/tree/build/examples" "$work/tree/build/src"
cp "$host" "$work/tree/build/examples/"
cp "$lib" "$work/tree/build/src/libmirtavo64.so"
cp "$unpacker" "$work/tree/build/src/"
out=$(cd "$work/tree" && "build/examples/$(basename "$host")" "$chm" 2>&1) || true
check "started as scripts/run.sh does" "$out"

# Without the unpacker beside the library: the answer says it could not be started and where it
# looked, and a program of that name along the search path is not run.
mkdir "$work/alone" "$work/path"
cp "$lib" "$work/alone/libmirtavo64.so.2"
printf '#!/bin/sh\ntouch "%s/ran"\n' "$work" >"$work/path/$(basename "$unpacker")"
chmod 755 "$work/path/$(basename "$unpacker")"
out=$(cd "$work/alone" && PATH="$work/path:$PATH" "$host" "$chm" ./libmirtavo64.so.2 2>&1) && fail "converted without the unpacker"
expected="@ErrCode:1: cannot start the help-file unpacker $work/alone/$(basename "$unpacker"): No such file or directory"
[ "$out" = "$expected" ] || fail "without the unpacker: $out"
[ ! -e "$work/ran" ] || fail "a program of the unpacker's name along the search path was run"

[ $failed = 0 ] && echo "help files convert whatever name the library was opened by"
exit $failed
