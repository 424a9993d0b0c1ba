// Where the link finds amplifiers. For now: the inventory of USB devices that start-up logs and
// the diagnostic report carries.
//
// The amplifier link's namespace is `amplink`, not `link`: POSIX declares a global function
// `link()` in <unistd.h>, and a namespace of that name cannot live beside it in one translation unit.
#pragma once

#include <string>
#include <vector>

#include "ampwire/error.hpp"
#include "ampwire/transport/hid.hpp"

namespace amplink::backend {

// One line per USB device seen; the single line "(the USB devices could not be listed: {})"
// when the system's HID layer cannot be asked.
std::vector<std::string> usb_inventory();

// The lines of a listing's result (the part of `usb_inventory` that needs no hardware).
std::vector<std::string> inventory_lines(
    const ampwire::error::Result<std::vector<ampwire::transport::hid::UsbSeen>>& listing);

}  // namespace amplink::backend
