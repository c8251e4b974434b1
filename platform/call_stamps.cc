#include "platform/call_stamps.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <system_error>

namespace morvidan {

namespace {

// True when `text` has a digit wherever `form` has a 'd', a lower-case hex digit wherever it
// has an 'x', and the other characters of `form` as they are there.
bool matchesForm(const std::string& text, const std::string& form) {
  if (text.size() != form.size()) return false;
  for (std::size_t i = 0; i < form.size(); ++i) {
    const char c = text[i];
    const bool digit = c >= '0' && c <= '9';
    if (form[i] == 'd'   ? !digit
        : form[i] == 'x' ? !digit && !(c >= 'a' && c <= 'f')
                         : c != form[i]) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string localTimestamp() {
  std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  localtime_r(&now, &local);
  std::array<char, 40> text{};
  std::size_t length = std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%S%z", &local);
  std::string stamp(text.data(), length);
  // %z gives +0100; ISO 8601's extended form wants +01:00.
  if (stamp.size() >= 5) stamp.insert(stamp.size() - 2, ":");
  return stamp;
}

std::string newEntryId() {
  // Straight from the kernel's generator, which is seeded before any board program runs: a
  // std::random_device would first probe the processor, which costs more than the call itself
  // on a virtual machine where each probe traps.
  std::array<unsigned char, 16> bytes{};
  for (std::size_t done = 0; done < bytes.size();) {
    ssize_t got = getrandom(bytes.data() + done, bytes.size() - done, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) throw std::system_error(errno, std::generic_category(), "no random bytes");
    done += static_cast<std::size_t>(got);
  }
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4: random
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // the RFC 4122 variant
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) id += '-';
    id += kHex[bytes[i] >> 4];
    id += kHex[bytes[i] & 15];
  }
  return id;
}

bool isEntryId(const std::string& text) {
  return matchesForm(text, "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx");
}

bool isLocalTimestamp(const std::string& text) {
  return matchesForm(text, "dddd-dd-ddTdd:dd:dd+dd:dd") ||
         matchesForm(text, "dddd-dd-ddTdd:dd:dd-dd:dd");
}

}  // namespace morvidan
