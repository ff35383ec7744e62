#!/usr/bin/env bash
# The layers as folders: fails when a file includes a folder its layer may not see.
#   tests/layout/include_rules.sh SOURCE_DIR
# A program (src/apps/NAME) may include anything below it but no other program; tools/ and every
# library folder include no program at all.
set -euo pipefail
root=$1
status=0

# allowed LAYER_DIR PATTERN: the include prefixes files below LAYER_DIR may use.
check() {
  local dir=$1 allowed=$2
  local file line target
  while IFS= read -r file; do
    while IFS= read -r line; do
      target=${line#*\"}
      target=${target%%\"*}
      case "$target" in
        */*) ;;
        *) continue ;;  # the folder's own header, by its bare name
      esac
      if ! [[ "$target" =~ ^($allowed)/ ]]; then
        echo "${file#"$root"/}: includes \"$target\", which its layer may not see" >&2
        status=1
      fi
    done < <(grep -E '^#include "' "$file" || true)
  done < <(find "$root/$dir" -name '*.cpp' -o -name '*.h' | sort)
}

program='assets|display|effects|text|music|driver'
check src/opl2 'opl2'
check src/problem 'problem'
check src/pc 'pc|opl2'
for dir in assets display effects text music driver; do
  check "src/$dir" "$program|pc"
done
check src/dos "dos|$program|pc"
check src/formats "formats|problem|assets|pc|opl2|host/console"
check src/host "host|formats|problem|$program|pc|opl2"
check tools "formats|host|problem|assets|pc|opl2"
for app in "$root"/src/apps/*/; do
  name=$(basename "$app")
  check "src/apps/$name" "apps/$name|host|formats|problem|$program|pc|opl2"
done
exit $status
