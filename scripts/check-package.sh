#!/usr/bin/env bash
# Checks a built package as Debian and the desktops would: lintian with no error or warning left
# (the overrides in packaging/lintian-overrides say why each stays), then the desktop entry and
# the AppStream metainfo it installs, then a manual page for each program.
# Usage: scripts/check-package.sh build-package/velquist_<version>_<arch>.deb
set -euo pipefail
deb="${1:?usage: $0 <package.deb>}"
lintian --fail-on error,warning "$deb"

tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
dpkg-deb -x "$deb" "$tree"
desktop-file-validate "$tree"/usr/share/applications/*.desktop
appstreamcli validate --no-net "$tree"/usr/share/metainfo/*.metainfo.xml
for program in "$tree"/usr/bin/*; do
  page="$tree/usr/share/man/man1/$(basename "$program").1.gz"
  [ -f "$page" ] || { echo "no manual page for $(basename "$program")" >&2; exit 1; }
  # groff's warnings are the page's faults.
  if zcat "$page" | groff -man -Tutf8 -ww -z 2>&1 | grep .; then
    echo "the manual page of $(basename "$program") has faults" >&2
    exit 1
  fi
done
echo "package: $deb passes lintian, desktop-file-validate, appstreamcli and has its manual pages"
