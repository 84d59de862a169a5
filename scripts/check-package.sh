#!/usr/bin/env bash
# Checks a built package as Debian and the desktops would: lintian with no error or warning left
# (the overrides in packaging/lintian-overrides say why each stays), then the desktop entry and
# the AppStream metainfo it installs, then the hardening of each program and its manual page.
# Usage: scripts/check-package.sh build-package/velquist_<version>_<arch>.deb
set -euo pipefail
deb="${1:?usage: $0 <package.deb>}"
lintian --fail-on error,warning "$deb"

tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
dpkg-deb -x "$deb" "$tree"
desktop-file-validate "$tree"/usr/share/applications/*.desktop
appstreamcli validate --no-net "$tree"/usr/share/metainfo/*.metainfo.xml
# Every program carries the distribution's hardening: position independent (the static hook client
# as a static PIE), its relocations read-only (RELRO) and bound before it runs (BIND_NOW), and,
# where the C library is linked dynamically, the stack protector and fortified functions, whose
# imports stay visible once the program is stripped.
for program in "$tree"/usr/bin/*; do
  name="$(basename "$program")"
  header="$(readelf -hW "$program")"
  segments="$(readelf -lW "$program")"
  dynamic="$(readelf -dW "$program")"
  fault=""
  grep -Eq 'Type: +DYN' <<<"$header" || fault="not position independent"
  grep -q 'GNU_RELRO' <<<"$segments" || fault="no read-only relocations (RELRO)"
  grep -Eq '\(BIND_NOW\)|\(FLAGS(_1)?\).* (BIND_)?NOW' <<<"$dynamic" || fault="not bound at start (BIND_NOW)"
  if grep -q '(NEEDED)' <<<"$dynamic"; then
    symbols="$(readelf --dyn-syms -W "$program")"
    grep -q ' __stack_chk_fail' <<<"$symbols" || fault="no stack protector"
    grep -Eq ' __[a-z0-9_]+_chk(@| |$)' <<<"$symbols" || fault="no fortified functions"
  fi
  if [ -n "$fault" ]; then
    echo "$name is not hardened: $fault" >&2
    exit 1
  fi
done

for program in "$tree"/usr/bin/*; do
  page="$tree/usr/share/man/man1/$(basename "$program").1.gz"
  [ -f "$page" ] || { echo "no manual page for $(basename "$program")" >&2; exit 1; }
  # groff's warnings are the page's faults.
  if zcat "$page" | groff -man -Tutf8 -ww -z 2>&1 | grep .; then
    echo "the manual page of $(basename "$program") has faults" >&2
    exit 1
  fi
done
echo "package: $deb passes lintian, desktop-file-validate, appstreamcli, is hardened and has its manual pages"
