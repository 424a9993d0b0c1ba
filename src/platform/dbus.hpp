// Ownership of the D-Bus library's connections, messages and errors, for the platform layers
// that ask the desktop or the system something over the bus.
#pragma once

#include <dbus/dbus.h>

namespace platform::dbus {

struct CloseConnection {
  void operator()(DBusConnection* c) const {
    dbus_connection_close(c);
    dbus_connection_unref(c);
  }
};
struct UnrefMessage {
  void operator()(DBusMessage* m) const { dbus_message_unref(m); }
};
struct FreeError {
  DBusError e;
  FreeError() { dbus_error_init(&e); }
  ~FreeError() { dbus_error_free(&e); }
  FreeError(const FreeError&) = delete;
  FreeError& operator=(const FreeError&) = delete;
};

}  // namespace platform::dbus
