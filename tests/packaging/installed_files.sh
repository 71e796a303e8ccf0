#!/usr/bin/env bash
# The installed tree agrees with what the shipped texts say about it: every file the manual
# pages list under FILES that the install ships is where they say (files the user creates, the
# records under /var and the user's own files excepted), and the AppStream data names
# screenshots only under the address they are published at (none unless one is configured).
#
#   tests/packaging/installed_files.sh BUILDDIR SOURCEDIR
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
DESTDIR=$dest cmake --install "$build" >/dev/null

failed=0
shipped=$(cd "$dest" && find . -type f | sed 's|^\.||')
pages=$(find "$dest" -path '*/man/man[18]/*' -type f)
[ -n "$pages" ] || { echo "no manual page was installed" >&2; exit 1; }
for page in $pages; do
  # Each ".I /path" line between ".SH FILES" and the next section names one file.
  paths=$(awk '/^\.SH FILES/ {on = 1; next} /^\.SH/ {on = 0} on && /^\.I \// {print $2}' "$page" |
    sed 's/\\-/-/g')
  for path in $paths; do
    name=$(basename "$path")
    # Only files the install ships can be checked here.
    grep -q "/$name\$" <<<"$shipped" || continue
    if [ ! -e "$dest$path" ]; then
      echo "$(basename "$page") names $path; the install puts $name at:" >&2
      grep "/$name\$" <<<"$shipped" | sed 's/^/  /' >&2
      failed=1
    fi
  done
done

published=$(sed -n 's/^TESMO_SCREENSHOT_URL:[A-Z]*=//p' "$build/CMakeCache.txt")
metainfo=$(find "$dest" -name '*.metainfo.xml' | head -n 1)
[ -n "$metainfo" ] || { echo "no AppStream data was installed" >&2; exit 1; }
images=$(grep -o '<image[^>]*>[^<]*</image>' "$metainfo" | sed 's/<[^>]*>//g' || true)
for url in $images; do
  file=${url#"$published"}
  if [ -z "$published" ] || [ "$file" = "$url" ] || [ ! -f "$source/packaging/screenshots/$file" ]; then
    echo "the AppStream data names the screenshot $url, which is not among the screenshots" \
      "published at '${published}'" >&2
    failed=1
  fi
done
exit "$failed"
