#include "check/node_check.h"

#include <algorithm>

#include "app/store.h"
#include "check/content_checks.h"
#include "check/node_file.h"
#include "textfile/failure_code.h"

namespace morvidan::check {

namespace {

std::string hostPathOf(const std::string& dosName) {
  std::string path = dosName.size() >= 2 && dosName[1] == ':' ? dosName.substr(2) : dosName;
  std::replace(path.begin(), path.end(), '\\', '/');
  return path.empty() ? "/" : path;
}

std::string directoryOfHostPath(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

std::string directoryPart(const std::string& name) {
  std::size_t separator = name.find_last_of("\\/");
  return separator == std::string::npos ? std::string() : name.substr(0, separator);
}

// The store lives in the current directory; a missing one is most often a node started from
// elsewhere.
void reportMissingStore(CheckContext& context, const NodeFile& configuration,
                        const NodeFile& store) {
  std::string boardDirectory = directoryPart(configuration.name->written);
  FileAccess there = context.probe(boardDirectory + "\\" + std::string(kStoreName));
  std::string here = context.currentHostDirectory;
  if (there.presence == Presence::file && there.hostPath != store.access.hostPath) {
    context.add(store.shown, "is not in the current directory " + here + ", but it is beside " +
                                 context.configurationShown +
                                 "; nodes must run from the board's directory, "
                                 "where the store is. Fix: cd " +
                                 shellWord(directoryOfHostPath(there.hostPath)) +
                                 " before starting the node.");
    return;
  }
  context.add(
      store.shown,
      "does not exist in the current directory " + here +
          "; every run retries for 25 "
          "seconds, then logs file error # 53 and loses the call (the program never creates "
          "the store). Fix: start the node from the board's directory, or create an empty "
          "store there: printf '\\r\\n%.0s' $(seq 45) > " +
          std::string(kStoreName));
}

bool sameFile(const NodeFile& a, const NodeFile& b) {
  if (!a.name || !b.name) return false;
  if (a.name->upper == b.name->upper) return true;
  if (a.access.presence == Presence::file && b.access.presence == Presence::file) {
    return a.access.device == b.access.device && a.access.inode == b.access.inode;
  }
  return !a.access.hostPath.empty() && a.access.hostPath == b.access.hostPath;
}

void checkDistinct(CheckContext& context, const std::vector<const NodeFile*>& files) {
  for (std::size_t i = 0; i < files.size(); ++i) {
    for (std::size_t j = i + 1; j < files.size(); ++j) {
      const NodeFile& a = *files[i];
      const NodeFile& b = *files[j];
      if (!sameFile(a, b)) continue;
      std::string sentence = a.role + " and " + b.role + " are one file (" + quoted(a.shown) +
                             (a.shown == b.shown ? "" : " and " + quoted(b.shown)) + "); ";
      if (a.role == "the caller log" && b.role == "the position file") {
        sentence += "the position save would replace the log with one number. ";
      } else {
        sentence += "a run would write one over the other. ";
      }
      context.add(context.configurationShown, sentence + "Fix: give each its own name.");
    }
  }
}

void checkErrorLog(CheckContext& context, const NodeFile& errorLog, const std::string& label) {
  if (errorLog.name && errorLog.access.presence == Presence::noDirectory) {
    context.add(context.configurationShown,
                "the node label " + quoted(label) + " puts the error log " +
                    quoted(errorLog.shown) +
                    " in a directory that does not exist; the first "
                    "failure of a run then ends it with the fatal report instead of a line in "
                    "the log. Fix: create the directory " +
                    quoted(directoryPart(label)) + " or change the label (the fifth value).");
    return;
  }
  checkAccess(context, errorLog);
}

}  // namespace

std::vector<Problem> checkNode(Host& host, const AccessProbe& probe, std::string_view argument) {
  CheckContext context{host, probe, std::string(argument), "/", {}};
  try {
    context.currentHostDirectory = hostPathOf(host.currentDirectory());
  } catch (const HostError&) {
    context.add(context.configurationShown,
                "cannot be checked: the current directory cannot "
                "be read, and every run fails the same way.");
    return context.problems;
  }
  const std::string configurationPath = commandTail(argument);
  NodeFile configuration = findNodeFile(context, "the configuration file",
                                        context.configurationShown, configurationPath, Use::read);
  if (!checkAccess(context, configuration)) return context.problems;
  std::optional<std::string> data = dataOf(context, configuration);
  if (data && checkLineEnds(context, configuration, *data)) return context.problems;
  std::optional<ConfigurationValues> values = readConfigurationValues(context, configurationPath);
  if (!values) return context.problems;
  for (std::size_t i = 0; i < values->size(); ++i) {
    if ((*values)[i].empty()) {
      context.add(context.configurationShown,
                  "value " + std::to_string(i + 1) + ", " + kValueRoles[i] +
                      ", is empty. Fix: write it on line " + std::to_string(i + 1) + ".");
    }
  }
  const ConfigurationValues& value = *values;
  auto configured = [&](std::size_t i, Use use) {
    if (value[i].empty()) return NodeFile{kValueRoles[i], value[i], use, std::nullopt, {}};
    return findNodeFile(context, kValueRoles[i], value[i], value[i], use);
  };
  NodeFile callerLog = configured(0, Use::read);
  NodeFile bulletin = configured(1, Use::replace);
  NodeFile history = configured(2, Use::append);
  NodeFile position = configured(3, Use::readAndReplace);
  const std::string errorLogName = value[4] + ".err";
  NodeFile errorLog =
      findNodeFile(context, "the error log", errorLogName, errorLogName, Use::append);
  NodeFile store = findNodeFile(context, "the store", std::string(kStoreName),
                                std::string(kStoreName), Use::readAndReplace);
  NodeFile lock = findNodeFile(context, "the store's lock file", std::string(kStoreLockName),
                               std::string(kStoreLockName), Use::append);

  if (checkAccess(context, callerLog)) {
    std::optional<std::string> log = dataOf(context, callerLog);
    bool lfOnly = log && checkLineEnds(context, callerLog, *log);
    std::optional<float> saved;
    if (checkAccess(context, position)) saved = checkPositionFile(context, position, value[3]);
    if (!lfOnly) checkCallerLog(context, callerLog, value[0], position, saved);
  } else if (checkAccess(context, position)) {
    checkPositionFile(context, position, value[3]);
  }
  checkAccess(context, bulletin);
  checkAccess(context, history);
  if (store.name && store.access.presence == Presence::missing) {
    reportMissingStore(context, configuration, store);
  } else if (checkAccess(context, store)) {
    std::optional<std::string> stored = dataOf(context, store);
    if (!(stored && checkLineEnds(context, store, *stored))) checkStore(context, store);
  }
  checkAccess(context, lock);
  checkErrorLog(context, errorLog, value[4]);
  checkDistinct(context, {&configuration, &callerLog, &bulletin, &history, &position, &store, &lock,
                          &errorLog});
  return context.problems;
}

}  // namespace morvidan::check
