#!/usr/bin/env bash
# check_deb.sh <build folder> <program,program,...>
# Makes the Debian package of the build, checks what it holds, unpacks it into a scratch
# folder and runs the programs from there.
set -euo pipefail
build="$1"
IFS=, read -r -a programs <<<"$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log"; fail "cpack -G DEB"; }
deb="$(ls "$work"/out/*.deb)"
[ -f "$deb" ] || fail "no package made"

[ "$(dpkg-deb --field "$deb" Package)" = pointsuite ] || fail "package name"
dpkg-deb --contents "$deb" | awk '{print $NF}' | sed 's|^\./|/|' >"$work/contents"
want=(/usr/share/doc/pointsuite/README.md
      /usr/share/doc/pointsuite/script.md
      /usr/share/doc/pointsuite/reliability.md
      /usr/share/doc/pointsuite/examples/node/quildar.cfg
      /usr/share/doc/pointsuite/examples/node/quildar.mac
      /usr/share/man/man5/quildar-script.5)
for p in "${programs[@]}"; do
  want+=("/usr/bin/$p" "/usr/share/man/man1/$p.1" "/usr/share/doc/pointsuite/$p.md")
done
for f in "${want[@]}"; do
  grep -qx -- "$f" "$work/contents" || fail "$f is not in the package"
done
# nothing of the build or the tests rides along
if grep -E '_tests$|/lib/lib|\.a$' "$work/contents"; then fail "build or test files in the package"; fi

dpkg-deb -x "$deb" "$work/root"
for p in "${programs[@]}"; do
  out="$("$work/root/usr/bin/$p" --version)" || fail "$p --version ends with $?"
  [ -n "$out" ] || fail "$p --version says nothing"
done
# real work from the unpacked copy: a session password file made and read back
cd "$work"
"$work/root/usr/bin/zelm" PASSWORD.FD 'ADD!' 2:2448/1000.17 GEHEIM >/dev/null || fail "zelm ADD!"
[ "$(stat -c %s PASSWORD.FD)" = 18 ] || fail "PASSWORD.FD is not one record"
echo "package $(basename "$deb") checked"
