#!/usr/bin/env bash
# Command 1: installs the dependencies, builds every deliverable and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# Device access for the logged-in user: the TYK44's hidraw nodes and the
# QLC31's USB device (see the rules file). Installed or updated when it differs.
RULES=scripts/udev/70-kestrovane-gearhold.rules
RULES_DEST=/etc/udev/rules.d/70-kestrovane-gearhold.rules
if ! cmp -s "$RULES" "$RULES_DEST"; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO install -D -m 0644 "$RULES" "$RULES_DEST"
  # Without a running udev (a container) the rules wait for the next boot.
  if command -v udevadm >/dev/null 2>&1; then
    $SUDO udevadm control --reload-rules 2>/dev/null || true
    $SUDO udevadm trigger --action=change --subsystem-match=hidraw --subsystem-match=usb 2>/dev/null || true
  fi
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKG_TESTS=OFF -DKG_BENCH=OFF
cmake --build build -j"$(nproc)"
exec build/bin/KestrovaneGearhold "$@"
