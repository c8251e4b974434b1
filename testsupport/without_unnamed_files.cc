// without_unnamed_files PROGRAM [ARGUMENT...]: runs the program where no file system offers
// unnamed files, as on a network file system: every open that asks for one (O_TMPFILE) fails
// with EOPNOTSUPP. Exits 125 where it cannot do so (no filter for this processor).

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>

namespace {

#if defined(__x86_64__)
constexpr unsigned kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kArch = AUDIT_ARCH_AARCH64;
#else
constexpr unsigned kArch = 0;
#endif

// The low 32 bits of a system call's argument, on a little-endian processor.
constexpr unsigned argument(int index) {
  return static_cast<unsigned>(offsetof(seccomp_data, args) + 8 * index);
}

// The flag that O_TMPFILE adds to O_DIRECTORY.
constexpr unsigned kUnnamedFlag = 020000000;

#ifdef __NR_open
constexpr unsigned kOpen = __NR_open;
#else
constexpr unsigned kOpen = 0xFFFFFFFF;  // no such call here
#endif

bool refuseUnnamedFiles() {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 0, 8),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 2),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, argument(2)),
      BPF_JUMP(BPF_JMP | BPF_JA, 2, 0, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kOpen, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, argument(1)),
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kUnnamedFlag, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EOPNOTSUPP & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  return kArch != 0 && prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: without_unnamed_files PROGRAM [ARGUMENT...]\n", stderr);
    return 125;
  }
  if (!refuseUnnamedFiles()) {
    std::perror("without_unnamed_files: no system call filter");
    return 125;
  }
  execv(argv[1], argv + 1);
  std::perror("without_unnamed_files: exec");
  return 127;
}
