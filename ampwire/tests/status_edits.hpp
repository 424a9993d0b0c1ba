// The settings edit the client starts from: a parsed status report of one model.
#pragma once

#include "ampwire/status_edit.hpp"
#include "fake_transport.hpp"

namespace ampwire::fake {

inline status::StatusEdit edit_of(model::Model m, packet::Report r = status_report()) {
  return status::StatusEdit::from_status(*status::StatusReport::parse(m, r));
}

}  // namespace ampwire::fake
