#!/usr/bin/env bash
# The Windows zip of a build: made with cpack as a release makes it, unpacked into a
# scratch folder, its contents checked, and its demo.cmd run under wine on the sample node
# it carries: demo.cmd must end with 0, both applicants must be points, and every product
# file must have changed from the one nodegen writes for the sample node.
#   check_zip.sh <build folder> <wine-run>
set -euo pipefail
build="$1"
wine_run="$2"
work="$(mktemp -d "${TMPDIR:-/tmp}/windows-zip.XXXXXX")"
trap 'rm -rf "$work"' EXIT

if ! cpack -G ZIP --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  exit 1
fi
zips=("$work"/package/*.zip)
[ -f "${zips[0]}" ] || { echo "cpack made no zip"; cat "$work/cpack.log"; exit 1; }
mkdir "$work/unpacked"
(cd "$work/unpacked" && cmake -E tar xf "${zips[0]}")
top="$(find "$work/unpacked" -mindepth 1 -maxdepth 1 -type d)"
echo "zip: $(basename "${zips[0]}"), $(stat -c %s "${zips[0]}") bytes"

# what an operator gets, and nothing of the build or the POSIX install
missing=0
for f in demo.cmd bin/nodegen.exe doc/README.txt doc/quildar-script.txt \
  examples/node/quildar-win.cfg examples/node/entfernen-win.cfg examples/node/bin/ablegen.cmd \
  examples/node/bin/orvel.ctl examples/node/QUILDAR.TXT; do
  [ -f "$top/$f" ] || { echo "missing in the zip: $f"; missing=1; }
done
for p in quildar orvel zelm brennick morvane parlo tambrook; do
  [ -f "$top/bin/$p.exe" ] || { echo "missing in the zip: bin/$p.exe"; missing=1; }
  [ -s "$top/doc/$p.txt" ] || { echo "missing in the zip: doc/$p.txt"; missing=1; }
done
extra="$(cd "$top" && find . -type f | sed 's|^\./||' |
  grep -v -E '^(demo\.cmd|bin/[a-z]+\.exe|doc/[A-Za-z-]+\.txt|examples/node/.*)$' || true)"
if [ -n "$extra" ]; then
  echo "the zip holds what does not belong there:"
  echo "$extra"
  missing=1
fi
if grep -q -P '\x08' "$top"/doc/*.txt; then
  echo "a manual page kept its overstrikes"
  missing=1
fi
[ "$missing" -eq 0 ]

# the road as the operator runs it
if ! (cd "$top" && "$wine_run" cmd /c demo.cmd >"$work/demo.out" 2>&1); then
  echo "demo.cmd failed:"
  cat "$work/demo.out"
  exit 1
fi
node="$top/demo-node"
mkdir "$work/fresh"
"$wine_run" "$top/bin/nodegen.exe" sample "$work/fresh" >/dev/null
changed=0
for f in fastecho/FASTECHO.CFG filescan/FILESCAN.CFG fmail/FMAIL.NOD fd/PASSWORD.FD \
  imail/NODES.DAT allfix/NODEFILE.FIX allfix/NODEFILE.IDX; do
  if cmp -s "$node/$f" "$work/fresh/$f"; then
    echo "demo.cmd left $f as nodegen wrote it"
  else
    changed=$((changed + 1))
  fi
done
registry="$(tr -d '\r' <"$node/QUILDAR.TXT" | tail -n 2 | paste -sd' ')"
filed="$(ls "$node/inbound/erledigt" | paste -sd' ')"
echo "demo.cmd: $changed of 7 product files changed; registry ends '$registry'; filed: $filed"
[ "$changed" -eq 7 ] && [ "$registry" = "5 6" ] &&
  [ "$filed" = "antrag-beispiel.txt antrag-mueller.txt" ]
