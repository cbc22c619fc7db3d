#!/usr/bin/env bash
# Fetches the emulator for kernels that cannot run 32-bit programs. Usage: emulator.sh <folder>
# It comes from the backports, because Wine does not start under the QEMU of Debian 12 itself.
set -euo pipefail
. "$(dirname "$0")/../../cmake/dependencies/private-apt.sh"

use_private_apt 'deb $(REPO_URI) bookworm-backports main' 'Codename: bookworm'
private_apt download qemu-user
dpkg-deb --fsys-tarfile qemu-user_*.deb | tar -x ./usr/bin/qemu-i386
install -D usr/bin/qemu-i386 "$1/qemu-i386"
