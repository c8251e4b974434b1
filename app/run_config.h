#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"
#include "textfile/channels.h"
#include "textfile/failure_code.h"

namespace morvidan {

/// The five values of the node's configuration file, in the file's order.
struct RunConfig {
  std::string callerLogPath;
  std::string bulletinPath;
  std::string historyPath;
  std::string positionPath;
  std::string nodeLabel;

  /// The error log's name: the node label followed by ".err".
  std::string errorLogPath() const { return nodeLabel + ".err"; }
};

/// How many values a configuration file holds.
inline constexpr int kConfigurationValues = 5;

/// Reads the configuration's values from the input open on `channel`, one field each, every
/// one into `config` as soon as it is read, so that those read before a failure stay;
/// `valuesRead` counts them. This is the one reader of the file, for a run and for the
/// programs that foretell or follow runs. Throws FailureCode as readFields does (62 for fewer
/// than five values, 5 for one longer than 32,767 characters, 57, 70, 75).
void readConfigurationValues(Channels& channels, int channel, RunConfig& config, int& valuesRead);

/// A node's configuration file as a run reads it, for the companion programs.
struct ConfigurationRead {
  RunConfig config;
  /// How many values were read before the read ended or failed.
  int valuesRead = 0;
  /// The failure a run would meet reading it (53 no such file, 62 too few values, 64 or 68
  /// the name, ...); none when all five were read.
  std::optional<FailureCode> failure;

  /// The values read, in the file's order.
  std::vector<std::string> values() const;
};

/// Reads the configuration file that the command line `argument` names, as a run takes its
/// command line (commandTail) and reads the file, on a channel of its own; nothing stays open.
/// Throws nothing but std::bad_alloc.
ConfigurationRead readNodeConfiguration(Host& host, std::string_view argument);

}  // namespace morvidan
