#!/bin/sh
# Runs a test program with a temporary folder of its own (and Qt's runtime
# folder elsewhere) and fails when the program leaves anything in it.
#   leaves_temp_folder_empty.sh <test program> [arguments...]
base="${TMPDIR:-/tmp}"
temp=$(mktemp -d "$base/velumo-tmpdir-check-XXXXXX") || exit 1
runtime=$(mktemp -d "$base/velumo-runtime-check-XXXXXX") || exit 1
chmod 700 "$runtime"
TMPDIR="$temp" XDG_RUNTIME_DIR="$runtime" "$@"
code=$?
if [ -n "$(ls -A "$temp")" ]; then
  echo "left in the temporary folder:"
  ls -A "$temp"
  code=1
fi
chmod -R u+rwx "$temp" "$runtime"
rm -rf "$temp" "$runtime"
exit $code
