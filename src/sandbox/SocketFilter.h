#pragma once

#include <QString>

// The seccomp part of the sandbox: socket() for any domain but AF_UNIX fails with
// EACCES. io_uring (which could open sockets past the filter) and system calls of
// another architecture's table fail too.
namespace SocketFilter {

// Installs the filter on every thread of the process (TSYNC). Needs no_new_privs set.
// Returns an empty text on success, otherwise why not.
QString install();

} // namespace SocketFilter
