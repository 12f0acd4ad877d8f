// The robot's own log: a daily file per controller, set up at the first connection.

#include "common/logging.h"
#include "robot_impl/log_settings.h"
#include "robot_impl/robot_impl.h"

namespace velmora {

void BaseRobot::Impl::setupLogger() {
  // By name: another console logger object (an older one) still means "not set up yet".
  const auto current = service->logger();
  if (current && current->name() != internal::kConsoleLoggerName) return;

  const std::string component = internal::logPathComponent(info.id);
  // In the working folder, looked up by the relative name: no need to ask the system which
  // folder that is first.
  internal::LogSettings settings = internal::readLogSettings("user_log_settings.json", component);

  // Named after the full id: a second robot of the same controller gets the same logger, so
  // their lines share one file and one sink. A folder that takes no file is one that cannot be
  // created: the defaults then; and where even they take none, the console log stays, with its
  // error line. Connecting never fails over the log.
  std::shared_ptr<spdlog::logger> logger;
  for (int attempt = 0; attempt < 2 && !logger; ++attempt) {
    try {
      logger = internal::dailyFileLogger(info.id, settings.directory + "/" + component + "/TarvikSDK.log",
                                         settings.retentionDays);
    } catch (const std::exception&) {
      settings = internal::LogSettings{};
      settings.code = -7;
    }
  }
  if (logger) service->setLogger(logger);
  const auto target = logger ? logger : current;
  if (settings.code != 0 && target) target->error(internal::logSettingsMessage(settings.code));
}

}  // namespace velmora
