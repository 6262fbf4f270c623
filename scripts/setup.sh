#!/bin/bash
# Installs what the builds and tests need on a Debian 12 machine. Run as root.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

root_dir=$(cd "$(dirname "$0")/.." && pwd)
deps_dir="$root_dir/.deps"

packages=(
    cmake ninja-build g++ make python3 pkg-config
    g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686 mingw-w64-i686-dev
    wine wine32:i386 xvfb xauth x11-apps imagemagick
    googletest libbenchmark-dev
    clang libclang-rt-14-dev
    libbz2-dev zlib1g-dev libdeflate-dev
    zip unzip p7zip-full 7zip time dpkg-dev
)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing=()
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    as_root dpkg --add-architecture i386
    missing+=(--arch-added)
fi
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
    [ "$status" = installed ] || missing+=("$p")
done

# Library sources from Debian's source packages: libbzip2 for the Windows
# build, and 7-Zip's public-domain LZMA and PPMd decoders for both builds.
need_source=0
[ -f "$deps_dir/bzip2/bzlib.h" ] || need_source=1
[ -f "$deps_dir/7zip/C/LzmaDec.c" ] || need_source=1
if [ $need_source -eq 1 ] && ! grep -rqs '^Types:.*deb-src\|^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
    as_root tee /etc/apt/sources.list.d/odzip-deb-src.sources >/dev/null <<SRC
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $suite
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
    missing+=(--deb-src-added)
fi

if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: installing: ${missing[*]}"
    as_root apt-get update -qq
    pkgs=()
    for p in "${missing[@]}"; do
        case "$p" in --*) ;; *) pkgs+=("$p") ;; esac
    done
    if [ ${#pkgs[@]} -gt 0 ]; then
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${pkgs[@]}" >/dev/null
    fi
fi

# fetch_source PACKAGE FOLDER FILE: unpacks PACKAGE's Debian source into
# .deps/FOLDER unless FILE is already there.
fetch_source() {
    local package=$1 folder=$2 check=$3
    [ -f "$deps_dir/$folder/$check" ] && return 0
    echo "setup: fetching $package sources"
    local tmp src
    tmp=$(mktemp -d)
    (cd "$tmp" && apt-get source -qq "$package" >/dev/null 2>&1 || { apt-get update -qq && apt-get source -qq "$package" >/dev/null; })
    src=$(find "$tmp" -maxdepth 1 -type d -name "$package-*" | head -1)
    [ -n "$src" ] && [ -f "$src/$check" ] || { echo "setup: $package sources not found" >&2; rm -rf "$tmp"; return 1; }
    mkdir -p "$deps_dir"
    rm -rf "${deps_dir:?}/$folder"
    mv "$src" "$deps_dir/$folder"
    rm -rf "$tmp"
}

if [ $need_source -eq 1 ]; then
    fetch_source bzip2 bzip2 bzlib.h
    fetch_source 7zip 7zip C/LzmaDec.c
fi
echo "setup: ready"
