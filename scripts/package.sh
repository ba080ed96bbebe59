#!/usr/bin/env bash
# Builds the release and writes dist/Tarvello-<version>-win64.zip: Tarvello.exe, TarvelloExport.exe,
# README.txt for station users and SHA256SUMS. The version is the CMake project's.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset windows >/dev/null
cmake --build --preset windows -j2 --target release_zip
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/windows/CMakeCache.txt)
mkdir -p dist
cp "build/windows/Tarvello-$version-win64.zip" dist/
echo "dist/Tarvello-$version-win64.zip"
