#!/bin/sh
# Runs a sanitized test program with address-space randomisation off for its process where the
# system allows it (setarch -R; a container may refuse it): a sanitizer's fixed mappings clash with
# a fully randomised address space on some kernels (a high vm.mmap_rnd_bits).
if setarch "$(uname -m)" -R true 2>/dev/null; then
  exec setarch "$(uname -m)" -R "$@"
fi
exec "$@"
