#pragma once
// Upgrade clients built with other waits and limits than the controller's defaults, which every
// public constructor uses. Inside the library only.

#include <velmora/upgrade.h>

#include <memory>

#include "upgrade/upgrade_impl.h"
#include "upgrade/upgrade_options.h"

namespace velmora::internal {

struct UpgradeAssembly {
  /// An unconnected client that takes `options`.
  static BaseUpgrade build(const UpgradeOptions& options) {
    BaseUpgrade client;
    client.impl_ = std::make_unique<BaseUpgrade::Impl>(std::string(), options);
    return client;
  }
  /// Received bytes `client`'s link holds that no call has taken yet: a test that sends bytes
  /// ahead of a call waits on it to know they arrived, rather than sleeping.
  static std::size_t heldBytes(BaseUpgrade& client) { return client.impl_ ? client.impl_->heldBytes() : 0; }
};

}  // namespace velmora::internal
