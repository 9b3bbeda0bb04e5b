#!/usr/bin/env bash
# The main job: installs what is needed, builds, and prints the text of each document given
# (the sample document when none is). With several documents each text follows a line
# "==> document <==", and each line its conversion writes on standard error begins with the
# document's name. The steps and the build's progress go to standard error, the texts to
# standard output. Ends with 1 when a document could not be converted.
set -euo pipefail
caller=$PWD
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# Only what printing needs: the library, its plug-in modules, the help-file unpacker and the
# printing host; the tests and the demo are built by test.sh.
bash scripts/build.sh -- mirtavo64 mirtavo64-pdf mirtavo64-http mirtavo-chm-decompile mirtavo_print >&2
print=build/examples/mirtavo_print
[ $# -gt 0 ] || exec "$print"
documents=()
for document in "$@"; do  # named from where the command was given
  case $document in /*) documents+=("$document") ;; *) documents+=("$caller/$document") ;; esac
done
[ $# -gt 1 ] || exec "$print" "${documents[0]}"
status=0
for i in "${!documents[@]}"; do
  name=${*:i+1:1}
  printf '==> %s <==\n' "$name"
  # The text goes to standard output as it is; the failure line, on standard error apart from
  # the headers, would not say which document failed.
  { "$print" "${documents[i]}" 2>&1 >&3 3>&- |
      DOCUMENT=$name awk '{ print ENVIRON["DOCUMENT"] ": " $0 }' >&2; } 3>&1 || status=1
done
exit $status
