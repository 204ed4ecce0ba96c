#!/bin/sh
# Runs the real-sequencer suite: directly where /dev/snd/seq exists, else in
# one throw-away VM (../shared/tools/alsa-vm/run-in-vm) when qemu is there,
# else reports itself skipped (exit 77, ctest's SKIP_RETURN_CODE).
# Usage: run-alsa-vm.sh TEST_PROGRAM RUN_IN_VM [gtest arguments]
program=$1
run_in_vm=$2
shift 2
skip=77

if [ -e /dev/snd/seq ]; then
  exec "$program" "$@"
fi
if [ ! -x "$run_in_vm" ]; then
  echo "alsa-vm: no /dev/snd/seq and no run-in-vm at $run_in_vm: skipped"
  exit $skip
fi
if ! command -v "${ALSA_VM_QEMU:-qemu-system-x86_64}" >/dev/null 2>&1 || ! ls /boot/vmlinuz-* >/dev/null 2>&1; then
  echo "alsa-vm: no qemu or no kernel image here: skipped"
  exit $skip
fi
# A writable cache even where HOME is read-only (CI).
if [ -z "$ALSA_VM_CACHE" ] && ! mkdir -p "${HOME:-/nonexistent}/.cache/alsa-vm" 2>/dev/null; then
  export ALSA_VM_CACHE="${TMPDIR:-/tmp}/alsa-vm-cache"
fi
# One boot for the whole suite; 4 vCPUs where the host has them (the flood
# runs a sender, a receive thread and a reader at once).
cpus=2
[ "$(nproc)" -ge 4 ] && cpus=4
"$run_in_vm" -q -c "$cpus" -t 900 "$program" -- "$program" "$@"
status=$?
if [ $status -eq 125 ]; then
  echo "alsa-vm: the VM could not be prepared or booted: skipped"
  exit $skip
fi
exit $status
