#pragma once

#include <string>

namespace morvidan {

/// The five values of the node's configuration file, in the file's order.
struct RunConfig {
  std::string callerLogPath;
  std::string bulletinPath;
  std::string historyPath;
  std::string positionPath;
  std::string nodeLabel;
};

}  // namespace morvidan
