#!/usr/bin/env bash
# Runs scripts/run.sh and scripts/demo_screenshot.sh as a user would, from a folder of their
# own, in a copy of the source tree whose build step is a stand-in (recording what it was asked
# to build and writing progress on standard output as ninja does) and whose build folder holds
# this build's printing host and library. Nothing is installed or compiled.
# Usage: main_job.sh <source dir> <print host> <library folder> <build dir>
set -euo pipefail
source=$1; print=$2; libdir=$3; build=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
repo=$work/repo
mkdir -p "$repo/scripts" "$repo/build/examples" "$repo/build/tests/demo/work" "$work/caller"
cp "$source/scripts/run.sh" "$source/scripts/demo_screenshot.sh" "$source/scripts/install-deps.sh" "$repo/scripts/"
cat >"$repo/scripts/build.sh" <<STUB
#!/usr/bin/env bash
printf '%s\n' "\$@" >"$work/built"
echo "[1/1] Linking something"
STUB
ln -s "$print" "$repo/build/examples/mirtavo_print"
ln -s "$libdir" "$repo/build/src"
cat >"$repo/build/tests/demo/mirtavo_demo_tests" <<'STUB'
#!/usr/bin/env bash
echo "PASS   : the window"
printf 'picture' >"$MIRTAVO_DEMO_SCREENSHOT"
STUB
chmod +x "$repo/build/tests/demo/mirtavo_demo_tests"
export MIRTAVO_SKIP_INSTALL=1
cd "$work/caller"
cp "$source/examples/sample.txt" sample.txt
printf 'x' >'odd name.xyz'
sample=$(cat sample.txt)
failures=0
fail() { echo "FAIL $1"; failures=$((failures + 1)); }

# Each case: a name, the documents given, the standard output, the lines of standard error
# that come from the conversions (the build's steps aside), the exit status.
check_run() {  # <case> <want out> <want err> <want status> <documents...>
  local name=$1 wantOut=$2 wantErr=$3 wantStatus=$4 status=0 out err
  shift 4
  bash "$repo/scripts/run.sh" "$@" >"$work/out" 2>"$work/err" || status=$?
  out=$(cat "$work/out"); err=$(grep -v '^\[\|^==' "$work/err" || true)
  [ "$out" = "$wantOut" ] || fail "$name: standard output was:
$out"
  [ "$err" = "$wantErr" ] || fail "$name: standard error was:
$err"
  [ "$status" = "$wantStatus" ] || fail "$name: exit status $status"
}
check_run oneDocument "$sample" "" 0 sample.txt
check_run oneFailingDocumentKeepsItsLine "" "@ErrCode:5: a unsupported file format!" 1 'odd name.xyz'
# A name is written as given, a backslash too (the library reads one as a folder separator).
check_run severalDocumentsNameTheFailingOnes "==> sample.txt <==
$sample
==> odd name.xyz <==
==> gone\\t.doc <==" "odd name.xyz: @ErrCode:5: a unsupported file format!
gone\\t.doc: @ErrCode:2: Open \"$work/caller/gone/t.doc\" error!" 1 sample.txt 'odd name.xyz' 'gone\t.doc'
check_run severalGoodDocuments "==> sample.txt <==
$sample
==> $work/caller/sample.txt <==
$sample" "" 0 sample.txt "$work/caller/sample.txt"

# The main job builds the library, its plug-in modules, the help-file unpacker and the host,
# not the tests; each of them is a target of this build.
bash "$repo/scripts/run.sh" >/dev/null 2>&1
targets=$(sed -n '/^--$/,$p' "$work/built" | tail -n +2 | sort | tr '\n' ' ')
[ "$targets" = "mirtavo-chm-decompile mirtavo64 mirtavo64-http mirtavo64-pdf mirtavo_print " ] ||
  fail "mainJobTargets: asked to build: $(tr '\n' ' ' <"$work/built")"
if [ -f "$build/build.ninja" ]; then
  known=$(ninja -C "$build" -t targets all 2>/dev/null | sed -n 's/^\([^/:]*\): phony$/\1/p')
  for target in $targets; do
    grep -qx -- "$target" <<<"$known" || fail "mainJobTargets: $target is no target of the build"
  done
fi

# The picture lands where the caller's path points; standard output holds its path alone.
check_shot() {  # <case> <want path> <arguments...>
  local name=$1 want=$2 out
  shift 2
  out=$(bash "$repo/scripts/demo_screenshot.sh" "$@" 2>/dev/null) || fail "$name: failed"
  [ "$out" = "$want" ] || fail "$name: standard output was:
$out"
  [ -f "$want" ] || fail "$name: no picture at $want"
}
mkdir shots
check_shot relativePath "$work/caller/shots/window.png" shots/window.png
check_shot defaultName "$work/caller/demo-window.png"
check_shot absolutePath "$work/abs.png" "$work/abs.png"

[ "$failures" = 0 ] || exit 1
echo "all cases passed"
