#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Runs a command as root of a user namespace whose ids are a host range no
user holds, as a developer who is not root runs the tests: uid and gid 0 in
the namespace are FIRST on the host, 1 to 65534 the ids after it. The host's
root is the namespace's 65535, so that the build tree, root's here, can be
written as a developer writes the tree they built; the process has no
capability outside the namespace. Only root may map such ranges; a user who
is not root has scripts/lib/userns.sh.

    unprivileged.py FIRST COMMAND [ARGUMENT...]
"""
import ctypes
import os
import sys

CLONE_NEWUSER = 0x10000000
COUNT = 65535


def main():
    if len(sys.argv) < 3 or not sys.argv[1].isdigit():
        sys.exit("usage: unprivileged.py FIRST COMMAND [ARGUMENT...]")
    first = int(sys.argv[1])
    libc = ctypes.CDLL(None, use_errno=True)
    ready_read, ready_write = os.pipe()
    mapped_read, mapped_write = os.pipe()
    child = os.fork()
    if child == 0:
        os.close(ready_read)
        os.close(mapped_write)
        if libc.unshare(CLONE_NEWUSER) != 0:
            err = ctypes.get_errno()
            sys.stderr.write("unprivileged.py: unshare: %s\n" % os.strerror(err))
            os._exit(126)
        os.write(ready_write, b"u")
        if os.read(mapped_read, 1) != b"m":
            os._exit(126)
        # Still holding the namespace's capabilities: become its uid 0 before
        # the exec that would drop them.
        os.setgroups([])
        os.setresgid(0, 0, 0)
        os.setresuid(0, 0, 0)
        os.execvp(sys.argv[2], sys.argv[2:])
    os.close(ready_write)
    os.close(mapped_read)
    if os.read(ready_read, 1) == b"u":
        for name in ("uid_map", "gid_map"):
            with open("/proc/%d/%s" % (child, name), "w") as out:
                out.write("0 %d %d\n%d 0 1\n" % (first, COUNT, COUNT))
        os.write(mapped_write, b"m")
    os.close(mapped_write)
    _, status = os.waitpid(child, 0)
    sys.exit(os.waitstatus_to_exitcode(status) if os.WIFEXITED(status) else 128 + os.WTERMSIG(status))


if __name__ == "__main__":
    main()
