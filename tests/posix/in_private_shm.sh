#!/bin/sh
# Runs a test program with a /dev/shm, a runtime folder (XDG_RUNTIME_DIR, where the blocks
# live) and a /run/user of its own: fresh tmpfs mounts in a private mount namespace, so that
# nothing a test creates, plants, reclaims or sweeps is the machine's or another test's, and no
# system runtime folder of the machine's (/run/user/<uid>, which the block layer prefers) is
# seen; a test makes the ones it needs. That needs root;
# otherwise the program runs on the machine's folders, and the tests that need private ones
# skip (DZ_PRIVATE_SHM and DZ_PRIVATE_RUN_USER tell them which case they are in).
if [ "$(id -u)" -eq 0 ] && unshare -m --propagation private true 2>/dev/null; then
    exec unshare -m --propagation private sh -c '
        mount -t tmpfs -o size=256m,mode=1777 dz-test-shm /dev/shm || exit 125
        if [ -d /run/user ]; then
            mount -t tmpfs -o size=1m,mode=0755 dz-test-run-user /run/user || exit 125
            export DZ_PRIVATE_RUN_USER=1
        fi
        if [ -n "${XDG_RUNTIME_DIR:-}" ]; then
            mount -t tmpfs -o size=256m,mode=0700 dz-test-runtime "$XDG_RUNTIME_DIR" || exit 125
        fi
        DZ_PRIVATE_SHM=1 exec "$@"' sh "$@"
fi
exec "$@"
