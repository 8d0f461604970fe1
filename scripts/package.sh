#!/usr/bin/env bash
# Builds the Debian packages zemvista and zemvista-server into dist/, as Debian builds its own:
# the default preset's settings (the land registry's real services), Debian's compiler and
# linker flags, installed below /usr, stripped, with dependencies from dpkg-shlibdeps.
#   scripts/package.sh [-DbackendOrigin=https://zemvista.example.org …]
# Extra arguments go to cmake's configure step (the build-time settings).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

build=build/package
# Hardened as Debian's own packages are (fortified functions, read-only relocations bound at
# start); the preset's RelWithDebInfo flags stay, the debugging information is stripped.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cppflags=$(dpkg-buildflags --get CPPFLAGS)
cxxflags=$(dpkg-buildflags --get CXXFLAGS)
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake --preset default -B "$build" \
  -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_CXX_FLAGS="$cppflags $cxxflags" \
  -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
  -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON \
  -DsystemdUnitDir="$(pkg-config --variable=systemdsystemunitdir systemd)" \
  -DZEMVISTA_DEBIAN_DOCS=ON \
  "$@"
# Only what the packages hold, not the tests and tools.
cmake --build "$build" --target zemvista zemvista-cli zemvista-server \
  zemvista_icons zemvista_manpages zemvista_changelog

rm -rf dist/*.deb
mkdir -p dist
(cd "$build" && cpack -G DEB -B "$PWD/../../dist/cpack")
mv dist/cpack/*.deb dist/
rm -rf dist/cpack
ls -l dist/*.deb
