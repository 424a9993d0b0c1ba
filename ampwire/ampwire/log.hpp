// The amplifier protocol's logger, "ampwire". The application installs it with its filter and
// sinks; without that (tests, tools) it falls back to the default logger's sinks.
#pragma once

#include <memory>

#include <spdlog/logger.h>

namespace ampwire::log {

std::shared_ptr<spdlog::logger> logger();

}  // namespace ampwire::log
