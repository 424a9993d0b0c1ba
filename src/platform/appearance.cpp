/*
 * Asks the desktop's settings portal one question over the session bus and turns the answer into
 * an optional bool. The bus address comes from the environment; a private connection is opened,
 * registered, used for a single blocking call and dropped. The number in the reply is dug out of
 * its variants by a helper, and a failure at any step gives the same empty result as a desktop
 * without a preference.
 */
#include "platform/appearance.hpp"

#include "platform/dbus.hpp"

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace platform::appearance {
namespace {

// Bounds, in milliseconds, how long the caller's thread can block waiting for the portal's reply.
constexpr int ANSWER_WITHIN_MS = 300;

using dbus::CloseConnection;
using dbus::FreeError;
using dbus::UnrefMessage;

// The portal wraps its answer in one or two variants, depending on its version.
std::optional<std::uint32_t> unsigned_in(DBusMessageIter* it) {
  // Looks at four nested values at most, so a number inside up to three variants is found; a
  // fourth variant gives nothing.
  for (int depth = 0; depth < 4; ++depth) {
    const int type = dbus_message_iter_get_arg_type(it);
    if (type == DBUS_TYPE_UINT32) {
      dbus_uint32_t v = 0;
      dbus_message_iter_get_basic(it, &v);
      return v;
    }
    if (type != DBUS_TYPE_VARIANT) return std::nullopt;
    DBusMessageIter inner;
    dbus_message_iter_recurse(it, &inner);
    *it = inner;
  }
  return std::nullopt;
}

}  // namespace

std::optional<bool> prefers_dark() {
  // Without an address libdbus would try to launch a bus of its own.
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!address || !*address) return std::nullopt;

  FreeError error;
  std::unique_ptr<DBusConnection, CloseConnection> bus(dbus_connection_open_private(address, &error.e));
  // A connection opened by address has not yet introduced itself to the bus; registering does
  // that, and the bus routes no method call before it.
  if (!bus || !dbus_bus_register(bus.get(), &error.e)) return std::nullopt;
  // With this flag on, libdbus ends the whole process when the bus goes away.
  dbus_connection_set_exit_on_disconnect(bus.get(), FALSE);

  std::unique_ptr<DBusMessage, UnrefMessage> call(dbus_message_new_method_call(
      "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
      "org.freedesktop.portal.Settings", "Read"));
  if (!call) return std::nullopt;
  const char* space = "org.freedesktop.appearance";
  const char* key = "color-scheme";
  if (!dbus_message_append_args(call.get(), DBUS_TYPE_STRING, &space, DBUS_TYPE_STRING, &key,
                                DBUS_TYPE_INVALID))
    return std::nullopt;
  std::unique_ptr<DBusMessage, UnrefMessage> reply(dbus_connection_send_with_reply_and_block(
      bus.get(), call.get(), ANSWER_WITHIN_MS, &error.e));
  // Null covers a timeout as well as an error reply, for example when no portal is running.
  if (!reply) return std::nullopt;

  DBusMessageIter it;
  if (!dbus_message_iter_init(reply.get(), &it)) return std::nullopt;
  // 0 no preference, 1 prefer dark, 2 prefer light.
  const auto scheme = unsigned_in(&it);
  // An empty optional equals neither number, so a reply of another type falls through to "no
  // preference", as 0 does.
  if (scheme == 1u) return true;
  if (scheme == 2u) return false;
  return std::nullopt;
}

}  // namespace platform::appearance
