#pragma once

#include "platform/host.h"

namespace morvidan {

/// A host that passes every call on to another host. A host that changes a few services (one
/// that makes chosen calls fail, one that keeps writes in memory) derives from it and overrides
/// only those; the target must outlive it.
class ForwardingHost : public Host {
 public:
  explicit ForwardingHost(Host& target) : target_(target) {}

  /// The host every call is passed on to.
  Host& target() { return target_; }

  std::string currentDirectory() override { return target_.currentDirectory(); }
  std::optional<FileIdentity> identify(const std::string& name) override {
    return target_.identify(name);
  }
  std::vector<NameIdentity> identifyAll(const std::vector<std::string>& names) override {
    return target_.identifyAll(names);
  }
  FileHandle openInput(const std::string& name) override { return target_.openInput(name); }
  FileHandle openOutput(const std::string& name) override { return target_.openOutput(name); }
  FileHandle openAppend(const std::string& name) override { return target_.openAppend(name); }
  std::size_t readAt(FileHandle file, std::uint64_t offset, char* data, std::size_t size) override {
    return target_.readAt(file, offset, data, size);
  }
  std::size_t writeAt(FileHandle file, std::uint64_t offset, const char* data,
                      std::size_t size) override {
    return target_.writeAt(file, offset, data, size);
  }
  std::uint64_t sizeOf(FileHandle file) override { return target_.sizeOf(file); }
  void commit(FileHandle file) override { target_.commit(file); }
  void abandon(FileHandle file) noexcept override { target_.abandon(file); }
  bool tryLock(const std::string& name) override { return target_.tryLock(name); }
  void unlock() noexcept override { target_.unlock(); }
  void writeConsole(std::string_view bytes) override { target_.writeConsole(bytes); }
  void clearScreen() override { target_.clearScreen(); }
  std::size_t readKeyboard(char* data, std::size_t size) override {
    return target_.readKeyboard(data, size);
  }
  bool consoleIsInteractive() override { return target_.consoleIsInteractive(); }
  void waitForKey() override { target_.waitForKey(); }
  ClockTime timeOfDay() override { return target_.timeOfDay(); }
  ClockDate today() override { return target_.today(); }
  void pause(int ticks) override { target_.pause(ticks); }

 private:
  Host& target_;
};

}  // namespace morvidan
