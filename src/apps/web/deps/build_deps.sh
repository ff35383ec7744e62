#!/usr/bin/env bash
# Builds the C libraries the page's maker needs (zlib, libpng, libimagequant) with emscripten
# from Debian bookworm's own source packages, into DIR (the web build's tree):
#   src/apps/web/deps/build_deps.sh DIR
# leaves DIR/include and DIR/lib/lib{z,png16,imagequant}.a. emscripten's ports download their
# sources from elsewhere, so they are not used. apt-get reads a source list of its own in DIR
# (the machine's apt setup is left as it is); the result is kept, and a second run with the same
# versions does nothing.
set -euo pipefail
dir=$(realpath -m "$1")
versions="zlib 1.2.13.dfsg-1, libpng1.6 1.6.39, libimagequant 2.17.0 (SSE), -Oz -flto, the CRC table made at run time; $(emcc --version | head -1)"
if [ -f "$dir/stamp" ] && [ "$(cat "$dir/stamp")" = "$versions" ] &&
  [ -f "$dir/lib/libz.a" ] && [ -f "$dir/lib/libpng16.a" ] && [ -f "$dir/lib/libimagequant.a" ]; then
  exit 0
fi
rm -rf "$dir"
mkdir -p "$dir/apt/lists/partial" "$dir/apt/cache/archives/partial" "$dir/src" "$dir/include" \
  "$dir/lib" "$dir/obj"
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg]" \
  "http://deb.debian.org/debian bookworm main" >"$dir/apt/sources.list"
apt_options=(-qq -o "Dir::Etc::SourceList=$dir/apt/sources.list" -o Dir::Etc::SourceParts=/nonexistent
  -o "Dir::State::Lists=$dir/apt/lists" -o "Dir::Cache=$dir/apt/cache" -o Debug::NoLocking=1
  -o APT::Sandbox::User=root)
apt-get "${apt_options[@]}" update
(cd "$dir/src" && apt-get "${apt_options[@]}" source zlib libpng1.6 libimagequant >/dev/null)

zlib=$(echo "$dir"/src/zlib-*/)
png=$(echo "$dir"/src/libpng1.6-*/)
liq=$(echo "$dir"/src/libimagequant-*/)

# The smallest code: the maker is loaded only when an intro is dropped on the page. LTO lets the
# maker's link drop what its calls never reach.
cflags=(-Oz -flto -DNDEBUG)

library() {  # NAME SOURCE... : compiles the sources into DIR/lib/libNAME.a
  local name=$1
  shift
  local objects=()
  for source in "$@"; do
    local object="$dir/obj/$name-$(basename "${source%.c}").o"
    emcc "${cflags[@]}" "${includes[@]}" -c "$source" -o "$object"
    objects+=("$object")
  done
  emar rcs "$dir/lib/lib$name.a" "${objects[@]}"
}

# The CRC table made at the first use, and no word-at-a-time tables (20 KB that deflate cannot
# shrink, for a speed no PNG file of the maker's needs).
includes=(-DHAVE_UNISTD_H -DHAVE_STDARG_H -DDYNAMIC_CRC_TABLE -DZ_TESTW=0)
library z "$zlib"/{adler32,compress,crc32,deflate,inffast,inflate,inftrees,trees,uncompr,zutil}.c
cp "$zlib"/{zlib.h,zconf.h} "$dir/include/"

cp "$png/scripts/pnglibconf.h.prebuilt" "$dir/include/pnglibconf.h"
cp "$png"/{png.h,pngconf.h} "$dir/include/"
includes=(-I"$dir/include" -DPNG_ARM_NEON_OPT=0)
library png16 "$png"/{png,pngerror,pngget,pngmem,pngread,pngrio,pngrtran,pngrutil,pngset,pngtrans,pngwio,pngwrite,pngwtran,pngwutil}.c

# Its SSE code, as Debian builds it for amd64 (emscripten turns the SSE intrinsics into WebAssembly
# SIMD): the scalar code orders some sums otherwise, and the page's pictures would then differ from
# retrace-make's in a pixel here and there where two colours are about as near.
includes=(-msimd128 -msse -DUSE_SSE=1 -D__amd64=1)  # __amd64: no cpuid probe, SSE is there
library imagequant "$liq"/{blur,kmeans,libimagequant,mediancut,mempool,nearest,pam}.c
cp "$liq/libimagequant.h" "$dir/include/"

rm -rf "$dir/obj" "$dir/apt"
echo "$versions" >"$dir/stamp"
