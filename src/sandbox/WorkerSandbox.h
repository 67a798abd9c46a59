#pragma once

#include <QString>
#include <QStringList>

// What a worker process may still do once it confines itself: the folders it sees, how
// much memory it may map, whether it may open network sockets.
struct SandboxPolicy {
    // RLIMIT_AS in bytes; 0 leaves it as it is (AddressSanitizer builds always do).
    qint64 addressSpaceBytes = 2LL << 30;
    // Folders (or single files) the worker may read, list and execute or map below.
    QStringList readOnly;
    // Folders (or single files) it may also write, create in and remove from below.
    QStringList readWrite;
    // Confine the filesystem with Landlock.
    bool filesystem = true;
    // false: socket() with any domain but AF_UNIX fails with EACCES (seccomp), and
    // where Landlock knows networks (ABI 4), TCP bind and connect are refused too.
    bool network = false;
};

// What applySandbox could put in place.
struct SandboxResult {
    bool landlock = false; // the filesystem view is confined
    int landlockAbi = 0;   // the kernel's Landlock ABI; 0 when it has none
    bool seccomp = false;  // the socket filter is in place
    QString note;          // why something is missing, empty when all is in place
};

namespace WorkerSandbox {

// Confines the calling process, for good: no new privileges, the address space limit,
// Landlock over the policy's folders (paths that do not exist are skipped) and the
// socket filter. Landlock binds the calling thread and the threads and processes it
// starts later only: call this before anything starts a thread (before the document
// engine starts). Where the kernel has no Landlock the process goes on unconfined and
// says so in one line on stderr.
SandboxResult applySandbox(const SandboxPolicy& policy);

// A limit for the next piece of work: the process gets SIGXCPU (which ends it) once it
// has used seconds more CPU time than so far. Only the soft limit is set, so each
// request gets its own seconds however many came before; false when a hard limit set
// by the parent is below it (the worker should then be replaced after this request).
bool limitCpuSeconds(int seconds);

// The system folders a program of ours reads to run: libraries, configuration, fonts
// and font caches, /proc, /sys, /dev and the program's own folder.
QStringList systemFolders();

// What the rendering worker (briefing-render) needs to run LibreOffice 7.4 (load .docx
// and .doc, insert a file, save as .docx, export PDF), found by running it confined:
// the system folders and the engine's program folder to read, the shared extensions
// under /var/spool/libreoffice (linked from the program folder) to read, and only
// two folders to write: the engine's profile folder and tempFolder.
// tempFolder is where the window and the worker exchange files. The narrowest that
// works is a folder the window makes for its workers inside its per-process folder
// (~/.cache/briefing/temp/process-XXXXXX/workers/) and in which it puts every
// request's files (today they go to book-, check-, text- and generation folders
// directly inside the per-process folder, which would then have to be passed whole,
// with the window's own scratch copies of open briefings in it). The worker keeps its
// own temporary files there too: point TMPDIR at it before the engine starts
// (LibreOffice writes its scratch files to TMPDIR, and the process profile of
// DocumentEngine::useProcessProfile goes there), and XDG_RUNTIME_DIR too (the engine's
// dconf settings layer would otherwise try to make ~/.cache/dconf). The rest of the home
// stays unreadable.
SandboxPolicy engineWorkerPolicy(const QString& profileFolder, const QString& tempFolder,
                                 const QString& engineFolder = {});

// A worker without the engine that gets its documents' bytes on stdin: reads the
// system only, writes nothing.
SandboxPolicy parseWorkerPolicy();

} // namespace WorkerSandbox
