/*
 * Picks out the versions of one speaker model and condenses the way from a held version to a
 * target into a single record. One function filters and sorts the list; the others rely on its
 * ascending order to take the newest from the back or to cut out a range of steps. An offer and a
 * factory path differ in their target and in whether a held version bounds the steps from below.
 */
#include "products/upgrade.hpp"

#include <algorithm>

namespace upgrade {

namespace {

std::optional<models::Numbers> version_of(const models::ModelRef& model) { return models::Numbers::parse(model->version); }

}  // namespace

// The name must match exactly, while variants are compared as parsed numbers rather than as text.
std::vector<models::ModelRef> versions_in(models::Models models, std::string_view name, std::string_view variant) {
  const auto wanted = models::Numbers::parse(variant);
  if (!wanted) return {};
  struct Entry {
    models::Numbers version;
    models::ModelRef model;
  };
  std::vector<Entry> found;
  for (const models::ModelRef& m : models) {
    if (m->name != name) continue;
    const auto v = models::Numbers::parse(m->variant);
    auto version = version_of(m);
    if (v && *v == *wanted && version) found.push_back({std::move(*version), m});
  }
  // Stability matters to callers taking back(): among equal versions they get the one listed last.
  std::stable_sort(found.begin(), found.end(), [](const Entry& a, const Entry& b) { return a.version < b.version; });
  std::vector<models::ModelRef> out;
  out.reserve(found.size());
  for (Entry& e : found) out.push_back(std::move(e.model));
  return out;
}

models::ModelRef newest(const models::ModelRef& model, models::Models models) {
  const auto versions = versions_in(models, model->name, model->variant);
  return versions.empty() ? model : versions.back();
}

std::vector<models::ModelRef> steps(models::Models models, const std::optional<models::Numbers>& held,
                                    const models::ModelRef& to) {
  const auto target = version_of(to);
  if (!target) return {};
  std::vector<models::ModelRef> out;
  for (const models::ModelRef& m : versions_in(models, to->name, to->variant)) {
    const auto version = version_of(m);
    // The lower bound is exclusive and the upper inclusive: holding 1.0 with target 1.2, a list of
    // 1.0, 1.1, 1.2 and 1.3 yields 1.1 and 1.2.
    if (version && (!held || *version > *held) && *version <= *target) out.push_back(m);
  }
  return out;
}

Upgrade path(models::Models models, const std::optional<models::Numbers>& held, const models::ModelRef& to,
             bool factory) {
  const auto kept = steps(models, held, to);
  Upgrade out;
  out.to = to;
  out.factory = factory;
  // One breaking step in the middle marks the whole path, even when the target itself is not
  // breaking.
  out.breaking = factory || std::any_of(kept.begin(), kept.end(), [](const models::ModelRef& m) { return m->breaking; });
  // Steps run oldest first, so searching from the back finds the newest logo.
  const auto with_logo = std::find_if(kept.rbegin(), kept.rend(), [](const models::ModelRef& m) { return m->logo.has_value(); });
  // The logo keeps its model alive for as long as the record holds it.
  if (with_logo != kept.rend()) out.logo = std::shared_ptr<const models::ModelLogo>(*with_logo, &*(*with_logo)->logo);
  return out;
}

std::optional<Upgrade> offered_in(models::Models models, const models::SpeakerName& name) {
  if (!name.version || !name.variant) return std::nullopt;
  // This match only establishes that the name and variant are known; the version the units hold
  // need not be in the list.
  const auto held = std::find_if(models.begin(), models.end(), [&](const models::ModelRef& m) {
    const auto variant = models::Numbers::parse(m->variant);
    return m->name == name.speaker && variant && *variant == *name.variant;
  });
  if (held == models.end()) return std::nullopt;
  const auto versions = versions_in(models, (*held)->name, (*held)->variant);
  const models::ModelRef newest_model = versions.empty() ? *held : versions.back();
  const auto newest_version = version_of(newest_model);
  // Equal versions give no offer either, so units at the newest version are left alone.
  if (!newest_version || !(*name.version < *newest_version)) return std::nullopt;
  Upgrade offer = path(models, name.version, newest_model, false);
  offer.from = name.version->text();
  return offer;
}

Upgrade factory(const models::ModelRef& model, models::Models models) {
  return path(models, std::nullopt, newest(model, models), true);
}

}  // namespace upgrade
