/*
 * Turns failures into LinkError values and those values into text. A protocol error gets its kind
 * from kind_of, while the link's own failures come from the named factories. The kind's number
 * then indexes the parallel tables of names and messages, with out-of-range values falling back to
 * Other. Two kinds carry more than a detail: Locked remembers the protected item, and Guard keeps
 * its finished four-language reason.
 */
#include "link/error.hpp"

#include <array>
#include <utility>

#include <fmt/format.h>

#include "base/numbers.hpp"
#include "link/error_texts.hpp"
#include "text/i18n_format.hpp"

namespace amplink {

namespace {

using namespace error_texts;

using ampwire::error::Error;
using ampwire::status::ProtectedItem;

// The number of ErrorKind values. A new kind needs an entry in both tables at the position of its
// number; the assertion checks only the size of KIND_TEXTS, and a name missing from KIND_NAMES
// would compile as an empty string.
constexpr std::size_t KIND_COUNT = 15;
static_assert(std::tuple_size_v<decltype(KIND_TEXTS)> == KIND_COUNT);

constexpr std::array<std::string_view, KIND_COUNT> KIND_NAMES = {
    "NotConnected", "Busy",    "Disconnected", "NotResponding", "OpenFailed",  "Bootloader", "Locked", "Refused",
    "Timeout",      "NotVerified", "Invalid",  "Unsupported",   "Guard",       "NotFound",   "Other"};

// Merges several lambdas into one visitor by inheriting their call operators, so std::visit picks
// the one matching the held type.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

// There is no catch-all lambda, so a new error type in the library stops compilation until it is
// given a kind here. Related errors share a kind: Timeout and LoadTimeout both become Timeout, and
// the precise cause survives only in the detail text.
ErrorKind kind_of(const Error& error) {
  return std::visit(
      Overloaded{
          [](const Error::OutOfRange&) { return ErrorKind::Invalid; },
          [](const Error::InvalidArgument&) { return ErrorKind::Invalid; },
          [](const Error::Refused&) { return ErrorKind::Refused; },
          [](const Error::Timeout&) { return ErrorKind::Timeout; },
          [](const Error::LoadTimeout&) { return ErrorKind::Timeout; },
          [](const Error::NotResponding&) { return ErrorKind::NotResponding; },
          [](const Error::Disconnected&) { return ErrorKind::Disconnected; },
          [](const Error::NotApplied&) { return ErrorKind::NotVerified; },
          [](const Error::VerifyFailed&) { return ErrorKind::NotVerified; },
          [](const Error::FlashWriteFailed&) { return ErrorKind::NotVerified; },
          [](const Error::Bootloader&) { return ErrorKind::Bootloader; },
          [](const Error::ModelMismatch&) { return ErrorKind::Unsupported; },
          [](const Error::Unsupported&) { return ErrorKind::Unsupported; },
          [](const Error::Locked&) { return ErrorKind::Locked; },
          [](const Error::NotFound&) { return ErrorKind::NotFound; },
          [](const Error::Transport&) { return ErrorKind::Other; },
          [](const Error::Protocol&) { return ErrorKind::Other; },
          [](const Error::BusFailure&) { return ErrorKind::Other; },
          [](const Error::Io&) { return ErrorKind::Other; },
      },
      error.variant());
}

}  // namespace

std::string_view name(ErrorKind kind) {
  const auto i = static_cast<std::size_t>(kind);
  return i < KIND_NAMES.size() ? KIND_NAMES[i] : std::string_view("Other");
}

// An item outside the table gets the first entry's name, so the returned reference is always
// valid.
const i18n::Texts& item_name(ProtectedItem item) {
  const auto i = static_cast<std::size_t>(item);
  return ITEM_NAMES[i < ITEM_NAMES.size() ? i : 0];
}

LinkError::LinkError(const Error& error) : kind(kind_of(error)), detail(error.display()) {
  // Without this copy, message() could not name the item that is locked.
  if (const auto* locked = error.get_if<Error::Locked>()) item = locked->item;
}

LinkError LinkError::locked(ProtectedItem protected_item, std::string detail_text) {
  LinkError e(ErrorKind::Locked, std::move(detail_text));
  e.item = protected_item;
  return e;
}

// Operations other than Reload and SelectPreset use the upload template, so a refused logo reads
// "Upload refused: this logo is not one of a model of the application."
LinkError LinkError::guard(OpKind op, const i18n::Message& refusal) {
  const auto& texts = op == OpKind::Reload ? RELOAD_REFUSED : op == OpKind::SelectPreset ? SELECT_REFUSED : UPLOAD_REFUSED;
  auto formed = i18n::format(texts, refusal);
  // The English text is copied into the detail before `formed` is moved into the reason; the other
  // order would read a moved-from string.
  LinkError e(ErrorKind::Guard, formed.en);
  e.reason = std::move(formed);
  return e;
}

LinkError LinkError::not_connected() { return {ErrorKind::NotConnected, "the device is not connected"}; }
LinkError LinkError::busy(OpKind pending) { return {ErrorKind::Busy, fmt::format("{} is still running", pending)}; }
LinkError LinkError::worker_stopped() { return {ErrorKind::Other, "the ZEV3 worker stopped"}; }
LinkError LinkError::no_result(std::uint64_t ticket, std::chrono::nanoseconds waited) {
  return {ErrorKind::Timeout, fmt::format("operation {}: no result within {}", ticket, base::debug(waited))};
}
LinkError LinkError::not_attached(std::string_view path) {
  return {ErrorKind::NotFound, fmt::format("{} is not attached", path)};
}
LinkError LinkError::device_gone() { return {ErrorKind::Disconnected, "the device is no longer attached"}; }

i18n::Message LinkError::message() const {
  // The reason is already a full sentence, so it skips the kind's template. A Guard error built
  // without one falls through and shows its detail like other kinds.
  if (kind == ErrorKind::Guard && reason) return *reason;
  // Index 14 is Other, used when the kind is outside the table.
  const auto& texts = KIND_TEXTS[static_cast<std::size_t>(kind) < KIND_COUNT ? static_cast<std::size_t>(kind) : 14];
  if (kind == ErrorKind::Locked) {
    // Locked shows the item's name in place of the detail. An error without an item, possible
    // through the plain constructor, is worded as InputSource.
    return i18n::format(texts, item_name(item.value_or(ProtectedItem::InputSource)));
  }
  return i18n::format(texts, detail);
}

// A Locked error without an item gives plain "Locked".
std::string LinkError::kind_text() const {
  if (kind == ErrorKind::Locked && item) return fmt::format("Locked({})", ampwire::status::debug(*item));
  return std::string(name(kind));
}

// The item has no field of its own in this form; it appears only inside the kind, as in
// "Locked(Equalizer)".
std::string LinkError::debug() const {
  return fmt::format("LinkError {{ kind: {}, detail: {}, reason: {} }}", kind_text(), base::debug(detail),
                     reason ? fmt::format("Some({})", reason->debug()) : std::string("None"));
}

// Only Lost carries data, so the log line for a lost unit includes the full debug form of its
// error.
std::string DisconnectReason::text() const {
  return std::visit(Overloaded{
                        [](const Requested&) { return std::string("Requested"); },
                        [](const Released&) { return std::string("Released"); },
                        [](const Lost& lost) { return fmt::format("Lost({})", lost.error.debug()); },
                    },
                    value);
}

}  // namespace amplink
