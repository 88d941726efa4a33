#!/bin/sh
# Runs a test program with a /dev/shm of its own: a fresh tmpfs in a private mount namespace,
# so that nothing a test creates, plants, reclaims or sweeps is the machine's. That needs root;
# otherwise the program runs on the machine's /dev/shm, and the tests that need a private one
# skip (DZ_PRIVATE_SHM tells them which case they are in).
if [ "$(id -u)" -eq 0 ] && unshare -m --propagation private true 2>/dev/null; then
    exec unshare -m --propagation private sh -c \
        'mount -t tmpfs -o size=256m,mode=1777 dz-test-shm /dev/shm && DZ_PRIVATE_SHM=1 exec "$@"' \
        sh "$@"
fi
exec "$@"
