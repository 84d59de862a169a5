#!/usr/bin/env bash
# CI's Debian 13 stage: the test suite run as the README says (`make test`) in a Debian 13 root made
# with debootstrap, so the tree is built and tested with that release's GCC, Qt, simdjson and
# desktops too. The root is kept between runs under /var/cache/velquist-ci, so a later run only
# builds (from the root's compiler cache) and tests. Needs root.
#   scripts/ci-debian13.sh [COMMAND...]   runs COMMAND in the tree there instead of `make test`
#                                         (and `make build-release`, see below)
set -euo pipefail
cd "$(dirname "$0")/.."
tree=$PWD

# Measured on 8 cores shared with other builds (4 jobs): making the root takes 10 minutes
# (debootstrap 1, the packages 9), a first build of the tree there 45 (no compiler cache yet) and
# its tests 2; with the root and its compiler cache kept, the stage takes about 2 (6 cores, the
# Debug build linked by lld: `make test` 81 s, of which the tests 63, and the Release tree 47 s
# more). A machine of 2
# cores spends most of CI's 90 minutes on the Debian 12 stages before it (three builds of the tree
# and the fuzzers) and, new, has no root kept: there the stage cannot fit, and it is skipped below
# 4 cores.
min_cores=4
if [ "$(nproc)" -lt "$min_cores" ]; then
  echo "Debian 13 stage skipped: $(nproc) cores, it needs $min_cores to fit in CI's time."
  exit 0
fi

cache=/var/cache/velquist-ci
root=$cache/trixie
stamp=velquist-install-deps.sha256

# The mirror this machine's apt uses (deb822 or one-line form); the security archive is not one.
mirror=""
if [ -r /etc/apt/sources.list.d/debian.sources ]; then
  mirror=$(awk '/^URIs:/ && $2 !~ /security/ {print $2; exit}' /etc/apt/sources.list.d/debian.sources)
fi
if [ -z "$mirror" ] && [ -r /etc/apt/sources.list ]; then
  mirror=$(awk '$1 == "deb" && $2 !~ /security/ {print $2; exit}' /etc/apt/sources.list)
fi
if [ -z "$mirror" ]; then
  echo "no Debian mirror found in /etc/apt/sources.list.d/debian.sources or /etc/apt/sources.list" >&2
  exit 1
fi

mounted=()
unmount_all() {
  local index
  for ((index = ${#mounted[@]} - 1; index >= 0; index--)); do
    umount "${mounted[index]}" 2>/dev/null || umount -l "${mounted[index]}" || true
  done
  mounted=()
}
trap unmount_all EXIT INT TERM

mount_into() {
  local target=$1
  mkdir -p "$target/proc" "$target/sys" "$target/dev" "$target/dev/pts" "$target/dev/shm"
  mount --bind /proc "$target/proc"
  mounted+=("$target/proc")
  mount --bind /sys "$target/sys"
  mounted+=("$target/sys")
  mount --bind /dev "$target/dev"
  mounted+=("$target/dev")
  mount --bind /dev/pts "$target/dev/pts"
  mounted+=("$target/dev/pts")
  mount --bind /dev/shm "$target/dev/shm"
  mounted+=("$target/dev/shm")
  cp -L /etc/resolv.conf "$target/etc/resolv.conf"
}

# Mounts an earlier run left behind (one that was killed) go first, so nothing below removes what
# they show of this machine.
release_mounts() {
  local target
  for target in $(awk -v prefix="$1/" 'index($2, prefix) == 1 {print $2}' /proc/mounts | sort -r); do
    umount "$target" 2>/dev/null || umount -l "$target"
  done
}

in_root() {
  chroot "$1" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb CI=true \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "${@:2}"
}

# A kept root is used with its compiler cache, brought up to date below when scripts/install-deps.sh
# changed since it was made. It is made anew only when missing or cut short while being made.
wanted=$(sha256sum scripts/install-deps.sh | cut -d' ' -f1)
made_root=false
if [ ! -f "$root/$stamp" ]; then
  made_root=true
  started=$SECONDS
  echo "Making the Debian 13 root in $root from $mirror"
  release_mounts "$root.new"
  rm -rf --one-file-system "$root.new"
  mkdir -p "$cache"
  debootstrap --variant=minbase trixie "$root.new" "$mirror" >"$cache/debootstrap.log" 2>&1 ||
    {
      tail -20 "$cache/debootstrap.log"
      exit 1
    }
  # Packages' services are not started in the root.
  printf '#!/bin/sh\nexit 101\n' >"$root.new/usr/sbin/policy-rc.d"
  chmod +x "$root.new/usr/sbin/policy-rc.d"
  mount_into "$root.new"
  in_root "$root.new" apt-get update -qq
  in_root "$root.new" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends make git >/dev/null
  # What the tests need, installed once here so a kept root starts with it.
  cp scripts/install-deps.sh "$root.new/root/install-deps.sh"
  in_root "$root.new" bash /root/install-deps.sh test >/dev/null
  unmount_all
  echo "$wanted" >"$root.new/$stamp"
  release_mounts "$root"
  rm -rf --one-file-system "$root"
  mv "$root.new" "$root"
  echo "Debian 13 root made in $((SECONDS - started)) s"
fi

release_mounts "$root"
mount_into "$root"

# A kept root made by an earlier scripts/install-deps.sh lacks what a later one added: the script
# is run again there (it installs only what is missing) and the stamp rewritten, whatever command
# follows. Nothing is done while the script is unchanged.
if [ "$(cat "$root/$stamp")" != "$wanted" ]; then
  started=$SECONDS
  echo "Bringing the Debian 13 root up to date with scripts/install-deps.sh"
  cp scripts/install-deps.sh "$root/root/install-deps.sh"
  in_root "$root" bash /root/install-deps.sh test >"$cache/install-deps.log" 2>&1 ||
    {
      tail -20 "$cache/install-deps.log"
      exit 1
    }
  echo "$wanted" >"$root/$stamp"
  echo "Debian 13 root brought up to date in $((SECONDS - started)) s"
fi
# The tree as committed (and any new file not ignored), without build folders.
rm -rf "$root/work/velquist"
mkdir -p "$root/work/velquist"
git ls-files -z --cached --others --exclude-standard | tar --null -T - -cf - | tar -xf - -C "$root/work/velquist"

started=$SECONDS
command=("$@")
if [ ${#command[@]} -eq 0 ]; then
  # The tests, and the Release tree too where it is cheap (8 cores, the root's compiler cache
  # kept): GCC 14's optimiser and fortify checks warn where a Debug build does not. From a kept
  # cache it takes under a minute; cold, it took over an hour with 3-4 jobs on a shared machine.
  command=(make test)
  if [ "$(nproc)" -lt 8 ]; then
    echo "Debian 13 Release build skipped: $(nproc) cores, it runs with 8."
  elif [ "$made_root" = true ]; then
    echo "Debian 13 Release build skipped: the root was made in this run and its compiler cache is empty."
  else
    command+=(build-release)
  fi
fi
echo "Debian 13: ${command[*]}"
in_root "$root" bash -c 'cd /work/velquist && "$@"' bash "${command[@]}"
echo "Debian 13: ${command[*]} passed in $((SECONDS - started)) s"
