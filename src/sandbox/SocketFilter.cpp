/*
 * Builds a classic BPF program and installs it with seccomp on every thread at once. The program
 * first refuses system calls from a table other than the native one. It then refuses x32 calls and
 * io_uring_setup, lets every other call except socket() through, and lets socket() through only
 * for AF_UNIX. Where the architecture is unknown, nothing is installed and the reason is returned
 * as text.
 */
#include "sandbox/SocketFilter.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

#if defined(__x86_64__)
constexpr quint32 nativeArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr quint32 nativeArch = AUDIT_ARCH_AARCH64;
#else
// A zero here makes install() give up before building any program.
constexpr quint32 nativeArch = 0;
#endif

// The low 32 bits of the first argument: socket()'s domain is an int.
constexpr quint32 firstArgument = offsetof(seccomp_data, args)
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
                                  + 4
#endif
    ;

// Builds a seccomp result that makes the call fail with this errno; the value is masked to the
// data bits so that it cannot spill into the action bits.
constexpr quint32 fail(int error)
{
    return SECCOMP_RET_ERRNO | (quint32(error) & SECCOMP_RET_DATA);
}

} // namespace

namespace SocketFilter {

QString install()
{
    if (nativeArch == 0)
        return QStringLiteral("no socket filter for this architecture");
    // Each BPF_JUMP's two counts are how many instructions to skip when the test is true or false.
    // For example, socket(AF_INET, ...) passes the arch test, fails the io_uring test, matches
    // __NR_socket (skipping the allow), loads its domain, fails the AF_UNIX test, and lands on
    // EACCES.
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, nativeArch, 1, 0),
        // The 32-bit table (int 0x80) would reach socketcall() unfiltered.
        BPF_STMT(BPF_RET | BPF_K, fail(ENOSYS)),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
#if defined(__x86_64__)
        // The x32 table has socket() under another number.
        BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, __X32_SYSCALL_BIT, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, fail(ENOSYS)),
#endif
        // io_uring opens sockets without the socket() system call.
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_io_uring_setup, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, fail(ENOSYS)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_socket, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, firstArgument),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AF_UNIX, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, fail(EACCES)),
    };
    // The instruction count has to fit the unsigned short length field.
    const sock_fprog filter{static_cast<unsigned short>(std::size(program)), program};
    // TSYNC puts the filter on every thread of the process, not only the calling one.
    const long result = syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &filter);
    if (result == 0)
        return {};
    // A positive result is the id of a thread that could not take the filter; in that case the
    // filter was put on no thread.
    if (result > 0)
        return QStringLiteral("seccomp: thread %1 could not be synchronised").arg(result);
    return QStringLiteral("seccomp: %1").arg(QString::fromLocal8Bit(strerror(errno)));
}

} // namespace SocketFilter
