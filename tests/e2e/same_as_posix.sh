#!/usr/bin/env bash
# The road of two points on the sample node, once with the POSIX programs (quildar.cfg,
# /bin/sh) and once with the Windows programs under wine (quildar-win.cfg, cmd.exe), the
# passwords given (-pwd:std) so that both runs can be compared: every file of the two nodes
# must be the same, byte for byte, apart from the time stamp FMail keeps and the logs
# (which hold times and the programs' own paths).
#   same_as_posix.sh <POSIX bin folder> <Windows bin folder> <examples/node> <wine-run>
# Ends with 77 (skipped) when there is no POSIX build to compare with.
set -euo pipefail
posix_bin="$1"
windows_bin="$2"
sample="$3"
wine_run="$4"
programs=(quildar orvel zelm brennick morvane parlo tambrook)

if [ ! -x "$posix_bin/quildar" ] || [ ! -x "$posix_bin/nodegen" ]; then
  echo "no POSIX build in $posix_bin to compare with (build the test preset first)"
  exit 77
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/same-as-posix.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# ---- POSIX: the programs linked into the node's bin/, as examples/demo does
posix="$work/posix"
cp -r "$sample" "$posix"
"$posix_bin/nodegen" sample "$posix" >/dev/null
for p in "${programs[@]}"; do ln -s "$posix_bin/$p" "$posix/bin/$p"; done
for run in 1 2; do
  if ! (cd "$posix" && env -u IMAIL -u TASK -u COMSPEC -u QUILDAR_DRYRUN LANG=C LC_ALL=C \
    PATH="$posix/bin:$PATH" quildar -m -c -pwd:std >"$work/posix-$run.out" 2>&1); then
    echo "POSIX run $run failed:"
    cat "$work/posix-$run.out"
    exit 1
  fi
done

# ---- Windows: the programs copied into the node's bin\, QUILDAR run by cmd.exe as
#      demo.cmd runs it
windows="$work/windows"
cp -r "$sample" "$windows"
"$wine_run" "$windows_bin/nodegen.exe" sample "$windows" >/dev/null
for p in "${programs[@]}"; do cp "$windows_bin/$p.exe" "$windows/bin/"; done
printf '%s\r\n' '@echo off' 'cd /d "%~dp0"' 'set "PATH=%~dp0bin;%PATH%"' 'set IMAIL=imail' \
  'set TASK=' 'set QUILDAR_DRYRUN=' 'quildar -m -c -cfg:quildar-win.cfg -pwd:std' \
  >"$windows/road.cmd"
for run in 1 2; do
  if ! "$wine_run" cmd /c "$windows/road.cmd" >"$work/windows-$run.out" 2>&1; then
    echo "Windows run $run failed:"
    cat "$work/windows-$run.out"
    exit 1
  fi
done
rm "$windows/road.cmd"

# ---- the two nodes, file by file
list() {
  (cd "$1" && find . -path ./bin -prune -o -type f -print | sed 's|^\./||' |
    grep -v -i -x -E 'quildar\.log|orvel\.log|imail/parlo\.log' | sort)
}
if ! diff <(list "$posix") <(list "$windows") >"$work/names.diff"; then
  echo "the nodes hold different files (< POSIX, > Windows):"
  cat "$work/names.diff"
  exit 1
fi
# FMail's node file notes when it was changed: 32 bits at offset 42
for node in "$posix" "$windows"; do
  printf '\0\0\0\0' | dd of="$node/fmail/FMAIL.NOD" bs=1 seek=42 conv=notrunc status=none
done
differ=0
compared=0
while IFS= read -r name; do
  compared=$((compared + 1))
  if ! cmp "$posix/$name" "$windows/$name"; then
    differ=$((differ + 1))
  fi
done < <(list "$posix")
echo "$compared files compared, $differ differ"
# both runs must have done their work: two new points in the registry
for node in "$posix" "$windows"; do
  if ! tr -d '\r' <"$node/QUILDAR.TXT" | tail -n 2 | paste -sd' ' | grep -qx '5 6'; then
    echo "$node: the registry does not end with the points 5 and 6"
    exit 1
  fi
done
[ "$differ" -eq 0 ]
