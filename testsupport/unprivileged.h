#pragma once

// For the real host's tests of refused access: the superuser is refused nothing, so as root the
// checks run in a child process that has given its powers up.

#include <functional>
#include <string>

namespace morvidan::hosttest {

/// Runs `checks` (GoogleTest assertions) with the rights of an ordinary user. As an ordinary user
/// it runs them here; as root it hands `directory` and everything in it to the unprivileged user,
/// runs them in a child process that has become that user, and fails the test when the child's
/// checks failed (their messages are printed by the child) or when it could not give its powers up.
void runUnprivileged(const std::string& directory, const std::function<void()>& checks);

}  // namespace morvidan::hosttest
