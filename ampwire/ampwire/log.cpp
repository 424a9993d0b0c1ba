/*
 * Serves the logger from spdlog's registry, building and registering a warn-level fallback when
 * none is there.
 */
#include "ampwire/log.hpp"

#include <mutex>

#include <spdlog/spdlog.h>

namespace ampwire::log {

std::shared_ptr<spdlog::logger> logger() {
  if (auto l = spdlog::get("ampwire")) return l;
  static std::mutex creating;
  std::lock_guard lock(creating);
  // Looked up again under the lock: another thread may have registered it meanwhile, and
  // registering a name twice throws.
  if (auto l = spdlog::get("ampwire")) return l;
  auto fallback = spdlog::default_logger();
  auto l = std::make_shared<spdlog::logger>("ampwire", fallback->sinks().begin(),
                                            fallback->sinks().end());
  l->set_level(spdlog::level::warn);
  spdlog::register_logger(l);
  return l;
}

}  // namespace ampwire::log
