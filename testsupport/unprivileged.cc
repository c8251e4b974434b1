/*
 * Runs checks without root's powers: directly when the process has none, otherwise in a forked
 * child after the directory has changed owner. The child reports through its exit status: 0 for
 * passed, 1 for failed checks, 3 when it could not change its ids.
 */
#include "testsupport/unprivileged.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "testsupport/process_support.h"

namespace morvidan::hosttest {

namespace {

using process::kUnprivilegedId;

void handOver(const std::string& directory) {
  namespace fs = std::filesystem;
  ASSERT_EQ(chown(directory.c_str(), kUnprivilegedId, kUnprivilegedId), 0);
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(directory)) {
    // Changes a link itself, not the file it points to.
    ASSERT_EQ(lchown(entry.path().c_str(), kUnprivilegedId, kUnprivilegedId), 0) << entry.path();
  }
}

bool givePowersUp() {
  const gid_t group = kUnprivilegedId;
  // The user id goes last, because changing the groups needs the powers it gives up.
  return setgroups(1, &group) == 0 && setresgid(group, group, group) == 0 &&
         setresuid(kUnprivilegedId, kUnprivilegedId, kUnprivilegedId) == 0 && geteuid() != 0;
}

}  // namespace

void runUnprivileged(const std::string& directory, const std::function<void()>& checks) {
  if (geteuid() != 0) {
    checks();
    return;
  }
  handOver(directory);
  // A fatal assertion leaves only handOver, so its failure is asked for here.
  if (::testing::Test::HasFatalFailure()) return;
  // Text still buffered at the fork would be printed by both processes.
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (!givePowersUp()) _exit(3);
    checks();
    std::fflush(nullptr);
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the unprivileged child ended with status " << status;
  EXPECT_NE(WEXITSTATUS(status), 3) << "the child could not give root's powers up";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the unprivileged child's checks failed (see above)";
}

}  // namespace morvidan::hosttest
