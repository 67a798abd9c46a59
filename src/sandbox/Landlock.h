#pragma once

#include <QStringList>

// The filesystem part of the sandbox: a Landlock ruleset that allows reading below some
// paths and writing below others, and nothing else.
namespace Landlock {

// The kernel's Landlock ABI version; 0 when it has none (or it is turned off).
int abiVersion();

struct Outcome {
    bool applied = false;
    QString note; // why not, or which paths were skipped
};

// Restricts the calling thread and its future children. With denyTcp, and an ABI that
// knows networks, TCP bind and connect are refused as well. Needs no_new_privs set.
Outcome restrictSelf(int abi, const QStringList& readOnly, const QStringList& readWrite, bool denyTcp);

} // namespace Landlock
