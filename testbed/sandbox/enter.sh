# Sourced by the scripts that run Wine in namespaces of their own.

namespaces=(unshare --map-root-user --net --pid --fork --mount-proc --kill-child)

# Sets up the inside, with its files below the given folder.
prepare_namespaces() {
  export WINEPREFIX=$1/prefix TMPDIR=$1/tmp HOME=$1/tmp USER=tester LC_ALL=C.UTF-8
  export WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
  unset DISPLAY XDG_RUNTIME_DIR {http,https,all,no}_proxy {HTTP,HTTPS,ALL,NO}_PROXY
  mkdir -p "$TMPDIR"
  ip link set lo up
  [ -z "${K7_EMULATOR:-}" ] || emulate_32_bit_programs
}

# For kernels that cannot run 32-bit programs. The rule holds in this namespace only (Linux 6.7).
emulate_32_bit_programs() {
  local magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
  local mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
  mount -t binfmt_misc none /proc/sys/fs/binfmt_misc
  echo ":i386:M::$magic:$mask:$K7_EMULATOR:F" >/proc/sys/fs/binfmt_misc/register
}
