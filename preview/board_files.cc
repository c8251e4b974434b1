/*
 * Fetches single values from the board's files and completes names to DOS form. Both readers open
 * a channel, take the first two values with readFields and close it again, keeping just the
 * second. A relative bulletin name passes through directoryOf and joined before completeName sees
 * it.
 */
#include "preview/board_files.h"

#include "platform/dos_name.h"
#include "textfile/channels.h"
#include "textfile/reader.h"

namespace morvidan::preview {

namespace {

// The channels the preview reads its two files on, each opened and closed in one call.
constexpr int kConfigurationChannel = 1;
constexpr int kStoreChannel = 4;

bool isAbsolute(std::string_view name) {
  // A colon in second place is enough: "C:X.BBS" is not joined to the configuration's directory.
  bool drive = name.size() >= 2 && name[1] == ':';
  return drive || name.starts_with('\\') || name.starts_with('/');
}

std::string joined(std::string_view directory, std::string_view name) {
  std::string path(directory);
  // A root such as "C:\" already ends in the separator, which must not be doubled.
  if (!path.ends_with('\\')) path += '\\';
  return path + std::string(name);
}

}  // namespace

std::string configuredBulletin(Host& host, std::string_view configuration) {
  Channels channels(host);
  std::string callerLog;
  std::string bulletin;
  channels.openChannel(configuration, kConfigurationChannel, OpenMode::input);
  readFields(channels, kConfigurationChannel, {&callerLog, &bulletin});
  channels.closeChannel(kConfigurationChannel);
  if (isAbsolute(bulletin)) return completeName(bulletin, host).written;
  return completeName(joined(directoryOf(host, configuration), bulletin), host).written;
}

std::string directoryOf(Host& host, std::string_view name) {
  return dosDirectoryOf(completeName(name, host).written);
}

std::string newestStoredCaller(Host& host, std::string_view board) {
  Channels channels(host);
  std::string onTime;
  std::string name;
  channels.openChannel(joined(board, kStoreFileName), kStoreChannel, OpenMode::input);
  readFields(channels, kStoreChannel, {&onTime, &name});
  channels.closeChannel(kStoreChannel);
  return name;
}

}  // namespace morvidan::preview
