#include <optional>
#include <string>

#include "app/run.h"
#include "app/run_report_text.h"
#include "platform/linux_host.h"
#include "platform/report_descriptor.h"

// Morvidan: updates the node's list of recent callers after a call. Always exits with 0. When
// its starter hands it a descriptor in MORVIDAN_REPORT_FD, it writes there what the run did.
int main(int argc, char** argv) {
  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  // Before the run opens any file, so that the number is the starter's descriptor.
  const std::optional<int> reportTo =
      morvidan::descriptorNamedBy(morvidan::kReportDescriptorVariable);
  morvidan::LinuxHost host;
  morvidan::RunReport report = morvidan::runMorvidan(host, commandLine);
  if (reportTo) {
    try {
      morvidan::writeWhole(*reportTo, morvidan::reportText(report));
    } catch (...) {
      // The report is for the starter alone; the run is done and still ends with 0.
    }
  }
  return 0;
}
