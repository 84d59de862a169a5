#!/usr/bin/env bash
# Installs what Velquist needs on Debian 12 or 13, by each release's package names. Does nothing
# when all of it is already there. Needs root (or sudo).
#   install-deps.sh run    what building and running the application needs (`make run`)
#   install-deps.sh [test] that and everything the tests, benchmarks, package check and fuzzing
#                          need (`make test` and the others)
set -euo pipefail

what=${1:-test}
case "$what" in
  run | test) ;;
  *)
    echo "usage: $0 [run|test]" >&2
    exit 2
    ;;
esac

release=unknown
pretty="an unknown system"
if [ -r /etc/os-release ]; then
  # shellcheck disable=SC1091
  . /etc/os-release
  release="${ID:-}-${VERSION_ID:-}"
  pretty="${PRETTY_NAME:-$release}"
fi

# The names that differ between the releases: the clang runtime of the release's clang (for the
# fuzzers) and Qt's Wayland platform for its konsole (Qt 5 in Debian 12, Qt 6 in Debian 13).
known=true
case "$release" in
  debian-12) clang_runtime=libclang-rt-14-dev qt_wayland=qtwayland5 ;;
  debian-13) clang_runtime=libclang-rt-19-dev qt_wayland=qt6-wayland ;;
  *) known=false clang_runtime=libclang-rt-19-dev qt_wayland=qt6-wayland ;;
esac

packages=(
  cmake ninja-build g++ make pkg-config ccache
  qt6-base-dev qt6-base-dev-tools libgl-dev
  nlohmann-json3-dev libsimdjson-dev
  libxcb1-dev libxcb-randr0-dev libxcb-screensaver0-dev libxcb-xinput-dev libxcb-shape0-dev libxcb-ewmh-dev libx11-dev
  libcanberra-dev sound-theme-freedesktop
  xvfb xauth
)
if [ "$what" = test ]; then
  packages+=(
    libgtest-dev libgmock-dev libbenchmark-dev
    tmux screen openbox picom xdotool wmctrl xterm x11-utils trayer sway sway-backgrounds grim foot kitty xfwm4 xfce4-panel
    gnome-terminal konsole lxterminal tilix terminator xfce4-terminal sakura qterminal at-spi2-core
    dbus-bin libglib2.0-bin
    kwin-wayland kwin-x11 "$qt_wayland" gnome-shell
    dbus-daemon openssl nodejs
    clang "$clang_runtime" clang-format lld
    dpkg-dev desktop-file-utils appstream lintian groff-base
  )
fi

if [ "$known" = false ]; then
  echo "scripts/install-deps.sh knows the package names of Debian 12 and Debian 13 only; this is $pretty." >&2
  echo "Install these (Debian 13's names; your system's may differ) or their equivalents yourself:" >&2
  echo "  ${packages[*]}" >&2
  echo "then run make with DEPS=none to skip this step." >&2
  exit 1
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
# Another apt (an unattended upgrade, a software centre) may hold the package lock: wait for it.
wait_for_lock=(-o DPkg::Lock::Timeout=600)
"${sudo[@]}" apt-get "${wait_for_lock[@]}" update -qq
"${sudo[@]}" apt-get "${wait_for_lock[@]}" install -y -qq --no-install-recommends "${missing[@]}"
