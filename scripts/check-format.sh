#!/usr/bin/env bash
# Fails, naming the files, when a C++ source does not follow the .clang-format at the root.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "clang-format is not installed" >&2; exit 1; }
mapfile -t files < <(git ls-files -- '*.cpp' '*.h' '*.cxx' '*.c')
present=()
for f in "${files[@]}"; do
  [ -f "$f" ] && present+=("$f")
done
# clang-format checks every file it is given and names each one it would change; batches of files
# run on every core.
status=0
report=$(printf '%s\0' "${present[@]}" | xargs -0 -r -P "$(nproc)" -n 40 clang-format --dry-run --Werror 2>&1) ||
  status=$?
mapfile -t bad < <(grep -oE '^[^:]+:[0-9]+:[0-9]+: error' <<<"$report" | cut -d: -f1 | sort -u)
if [ "$status" -ne 0 ] && [ ${#bad[@]} -eq 0 ]; then
  echo "clang-format failed:" >&2
  echo "$report" >&2
  exit 1
fi
if [ ${#bad[@]} -gt 0 ]; then
  echo "These files do not follow .clang-format (run clang-format -i on them):" >&2
  printf '  %s\n' "${bad[@]}" >&2
  exit 1
fi
echo "format: ${#files[@]} files follow .clang-format"
