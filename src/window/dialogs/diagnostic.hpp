// The diagnostic of the amplifiers that the diagnostic window sends: a summary of every unit the
// link reports and of the system they form (the report's text, in English), the details of each
// unit and of the system ("diagnostic.txt") and the system's record ("systeme.json"). It reads
// only what the link and the amplifier manager already hold; it sends nothing to the amplifiers.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/device/device.hpp"
#include "app/systems/record.hpp"
#include "report/report.hpp"

namespace app::diagnostic {

struct Diagnostic {
  std::string text;
  std::vector<report::Attachment> files;
};

// The diagnostic with the USB devices this computer sees now.
Diagnostic report(const device::Devices& devices, const systems::Record* record);
// The same with a given list of USB devices.
Diagnostic report(const device::Devices& devices, const systems::Record* record,
                  std::span<const std::string> usb_inventory);

// The number of outputs the application uses on a product variant: FA123 3, FA251 1, FA253 3,
// FA501 1, FA502 2, FA503 2; none for the others.
std::optional<unsigned> outputs_for_app(const ampwire::model::ProductVariant& variant);

}  // namespace app::diagnostic
