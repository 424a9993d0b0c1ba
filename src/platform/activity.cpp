#include "platform/activity.hpp"

#include <memory>
#include <string>

#include "platform/dbus.hpp"

namespace platform::activity {

namespace {
constexpr int ANSWER_WITHIN_MS = 1000;
}

std::optional<Awake> keep_awake(std::string_view who, std::string_view why) {
  dbus::FreeError error;
  // A private connection, so that closing it never disturbs another user of the system bus.
  std::unique_ptr<DBusConnection, dbus::CloseConnection> bus(dbus_bus_get_private(DBUS_BUS_SYSTEM, &error.e));
  if (!bus) return std::nullopt;
  dbus_connection_set_exit_on_disconnect(bus.get(), FALSE);

  std::unique_ptr<DBusMessage, dbus::UnrefMessage> call(dbus_message_new_method_call(
      "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "Inhibit"));
  if (!call) return std::nullopt;
  const std::string what_text = "sleep:idle", who_text(who), why_text(why), mode_text = "block";
  const char* what = what_text.c_str();
  const char* w = who_text.c_str();
  const char* y = why_text.c_str();
  const char* mode = mode_text.c_str();
  if (!dbus_message_append_args(call.get(), DBUS_TYPE_STRING, &what, DBUS_TYPE_STRING, &w, DBUS_TYPE_STRING, &y,
                                DBUS_TYPE_STRING, &mode, DBUS_TYPE_INVALID)) {
    return std::nullopt;
  }
  std::unique_ptr<DBusMessage, dbus::UnrefMessage> reply(
      dbus_connection_send_with_reply_and_block(bus.get(), call.get(), ANSWER_WITHIN_MS, &error.e));
  if (!reply) return std::nullopt;
  int fd = -1;
  if (!dbus_message_get_args(reply.get(), &error.e, DBUS_TYPE_UNIX_FD, &fd, DBUS_TYPE_INVALID) || fd < 0) {
    return std::nullopt;
  }
  // The descriptor is a duplicate of the one in the message: it outlives the reply and the bus.
  return Awake(fd);
}

}  // namespace platform::activity
