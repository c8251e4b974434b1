/*
 * Reads a node's configuration into a RunConfig through one loop, which a run and the companion
 * programs share, so both stop at the same value with the same failure.
 */
#include "app/run_config.h"

#include "textfile/file_name.h"
#include "textfile/reader.h"

namespace morvidan {

namespace {

// The value at `index` in the file's order, of a RunConfig or a const one.
template <class Config>
auto* valueOf(Config& config, int index) {
  // The entries stand in the file's order, which both the reading loop and values() index by;
  // moving one sends a value to the wrong member.
  decltype(&config.nodeLabel) const values[kConfigurationValues] = {
      &config.callerLogPath, &config.bulletinPath, &config.historyPath, &config.positionPath,
      &config.nodeLabel};
  return values[index];
}

}  // namespace

void readConfigurationValues(Channels& channels, int channel, RunConfig& config, int& valuesRead) {
  // The caller's count goes up only after a field is read, so a throw at the third leaves 2.
  for (valuesRead = 0; valuesRead < kConfigurationValues; ++valuesRead) {
    readFields(channels, channel, {valueOf(config, valuesRead)});
  }
}

std::vector<std::string> ConfigurationRead::values() const {
  std::vector<std::string> read;
  for (int i = 0; i < valuesRead; ++i) read.push_back(*valueOf(config, i));
  return read;
}

ConfigurationRead readNodeConfiguration(Host& host, std::string_view argument) {
  constexpr int kChannel = 1;
  ConfigurationRead read;
  Channels channels(host);
  try {
    channels.openChannel(commandTail(argument), kChannel, OpenMode::input);
    readConfigurationValues(channels, kChannel, read.config, read.valuesRead);
    channels.closeChannel(kChannel);
  } catch (const FailureCode& failed) {
    read.failure = failed;
  }
  channels.abandonAll();
  return read;
}

}  // namespace morvidan
