#!/usr/bin/env bash
# The main job: installs what is needed, builds, and prints the text of each document given
# (the sample document when none is). With several documents each text follows a line
# "==> document <==". The steps and the build's progress go to standard error, the texts to
# standard output. Ends with 1 when a document could not be converted.
set -euo pipefail
caller=$PWD
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh >&2
print=build/examples/mirtavo_print
[ $# -gt 0 ] || exec "$print"
documents=()
for document in "$@"; do  # named from where the command was given
  case $document in /*) documents+=("$document") ;; *) documents+=("$caller/$document") ;; esac
done
[ $# -gt 1 ] || exec "$print" "${documents[0]}"
status=0
for i in "${!documents[@]}"; do
  printf '==> %s <==\n' "${@:i+1:1}"
  "$print" "${documents[i]}" || status=1
done
exit $status
