// The workflow's keeper: kept-measurement work done in order on the thread "kept".
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <future>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "app/kept/kept.hpp"
#include "base/escaped.hpp"
#include "base/thread.hpp"

namespace app::kept {

namespace {

using namespace std::chrono_literals;

// A job that fails must not end the thread: every save and load asked after it would then be
// dropped without a word.
template <class Job>
void run_guarded(const Job& job) noexcept {
  try {
    job();
  } catch (const std::exception& e) {
    spdlog::error("kept measurements: a job failed: {}", base::escaped(e.what()));
  } catch (...) {
    spdlog::error("kept measurements: a job failed");
  }
}

}  // namespace

Store::Store(std::optional<std::filesystem::path> data_folder) : data_folder_(std::move(data_folder)) {
  auto [sender, receiver] = base::channel<Job>();
  jobs_.emplace(std::move(sender));
  auto jobs = std::make_shared<base::Receiver<Job>>(std::move(receiver));
  worker_ = base::spawn("kept", [jobs, progress = progress_] {
    // Runs until the store drops its sender, then finishes what is queued: a save asked just
    // before the program ends is still written.
    for (;;) {
      auto next = jobs->recv_for(std::chrono::hours(1));
      if (auto* job = std::get_if<Job>(&next)) {
        run_guarded(job->run);
        if (job->touch == Touch::Writes) --progress->unwritten;
        --progress->undone;
      } else if (std::get<base::RecvError>(next) == base::RecvError::Closed) {
        progress->ended.set_value_at_thread_exit();
        return;
      }
    }
  });
}

Store::~Store() {
  jobs_.reset();
  if (!worker_.joinable()) return;
  if (end_by_) {
    // Saves end on their own; only a read is given up, once the deadline has passed.
    while (ended_.wait_until(std::max(*end_by_, std::chrono::steady_clock::now() + 50ms)) != std::future_status::ready) {
      if (progress_->reading) give_up();
    }
  }
  worker_.join();
}

void Store::end_by(std::chrono::steady_clock::time_point deadline) {
  end_by_ = deadline;
  ending_.request_stop();
}

void Store::give_up() const {
  spdlog::warn(
      "kept measurements: the thread \"kept\" is still reading past the close deadline ({} of its jobs "
      "not done); the program ends without it",
      progress_->undone.load());
  spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& logger) { logger->flush(); });
  std::fflush(nullptr);
  // Nothing of this process writes after this point, and its lock goes only with it.
  std::_Exit(1);
}

void Store::ask(std::function<void()> run, Touch touch) {
  ++progress_->undone;
  if (touch == Touch::Writes) ++progress_->unwritten;
  jobs_->send(Job{std::move(run), touch});
}

base::Receiver<Loaded> Store::load_in_background(const std::string& key) {
  auto [tx, rx] = base::channel<Loaded>();
  ask(
      [data = data_folder_, key, answer = std::move(tx), progress = progress_, unsaved = unsaved_,
       stop = ending_.get_token()] {
    // The program closes: nobody waits for the answer any more.
    if (stop.stop_requested()) {
      spdlog::info("kept measurements of {} not read: the program closes", base::escaped(key));
      return;
    }
    progress->reading = true;
    const struct Read {
      std::atomic<bool>& reading;
      ~Read() { reading = false; }
    } read{progress->reading};
    std::map<std::filesystem::path, ReadAs> reads;
    auto loaded = load_system(data, key, &reads, stop);
    // What each folder held as it was read, for an export to compare with; a folder that held
    // nothing has nothing to compare.
    for (const bool final : {false, true}) {
      const auto folder = dir(data, key, final);
      if (!folder) continue;
      const auto found = reads.find(*folder);
      unsaved->set_read(*folder, found == reads.end() ? std::nullopt : std::optional<ReadAs>(std::move(found->second)));
    }
    answer.send(std::move(loaded));
      },
      Touch::Reads);
  return std::move(rx);
}

base::Receiver<measurement::Saved> Store::save_in_background(measurement::Results results, const std::string& key,
                                                         bool final) {
  auto [tx, rx] = base::channel<measurement::Saved>();
  const auto folder = dir(data_folder_, key, final);
  if (!folder) return std::move(rx);
  ask([folder = *folder, results = std::move(results), answer = std::move(tx), unsaved = unsaved_, probe = probe_] {
    const auto raw_folder = folder.parent_path() / RAW;
    // Raw results are saved after a run or a deleted position, and either ends the acceptance
    // of the measurements before: a time still due for them must never land on these.
    if (folder == raw_folder) Store::drop_accepted(folder, *unsaved);
    measurement::Saved saved;
    Digests written;
    try {
      saved = save(results, folder, *probe, &written);
    } catch (const std::exception& e) {
      saved = std::unexpected(i18n::Message::same(fmt::format("{}: {}", folder.string(), e.what())));
    }
    if (saved) {
      spdlog::info("measurements kept in {}", base::escaped(folder.string()));
      // What the save wrote is what the window shows, not what the folder holds when it is read
      // again: another hand may have been at a file meanwhile, and an export must then refuse it.
      unsaved->set_read(folder, ReadAs(std::move(written)));
      hold_saved(results, folder);
      Store::retry_accepted(raw_folder, *unsaved);
    } else {
      spdlog::warn("measurements not kept ({}): {}", base::escaped(folder.string()), base::escaped(saved.error().en));
    }
    unsaved->set(folder, saved);
    answer.send(std::move(saved));
  });
  return std::move(rx);
}

std::expected<void, std::string> Store::forget_final(const std::string& key) {
  if (const auto folder = dir(data_folder_, key, true)) {
    ask([folder = *folder, unsaved = unsaved_] {
      if (auto gone = forget(folder); !gone) {
        spdlog::warn("kept final measurement: {}", base::escaped(gone.error()));
      } else {
        unsaved->clear_below(folder);
      }
    });
  }
  return {};
}

void Store::forget_raw(const std::string& key) {
  if (const auto folder = dir(data_folder_, key, false)) {
    ask([folder = *folder, unsaved = unsaved_] {
      if (auto gone = forget(folder); !gone) {
        spdlog::warn("kept measurements: {}", base::escaped(gone.error()));
      } else {
        unsaved->clear_below(folder);
      }
    });
  }
}

void Store::keep_accepted(const std::string& key, std::optional<TimePoint> when) {
  const auto folder = dir(data_folder_, key, false);
  if (!folder) return;
  ask([folder = *folder, when, unsaved = unsaved_] {
    auto mark = when;
    // The folder's last save failed: it still holds the measurements from before, not those the
    // proposal was made from. The mark would say that these were accepted, and so would one left
    // by an earlier acceptance of them, while the units now hold this one: neither stays.
    if (mark && unsaved->save_failed(folder)) {
      spdlog::warn(
          "acceptance of the automatic EQ not kept ({}): the measurements it was proposed from are not those kept "
          "there, whose last save failed",
          base::escaped((folder / ACCEPTED).string()));
      mark.reset();
    }
    if (auto written = write_accepted(folder, mark); !written) {
      spdlog::warn("acceptance of the automatic EQ not kept ({}): {}", base::escaped((folder / ACCEPTED).string()),
                   base::escaped(written.error()));
      unsaved->set_accepted(folder, mark);
    } else {
      unsaved->set_accepted(folder, std::nullopt);
    }
  });
}

std::expected<void, std::string> Store::set_aside(const std::filesystem::path& from, const std::filesystem::path& to) {
  // Owned by the job: a job dropped unrun (the thread gone) breaks the promise instead of leaving
  // the window waiting for ever.
  auto answer = std::make_shared<std::promise<std::expected<void, std::string>>>();
  auto moved = answer->get_future();
  ask([answer, from, to, unsaved = unsaved_] {
    auto done = kept::set_aside(from, to);
    // What could not be saved there is no longer the folder's to hold.
    if (done) unsaved->clear_below(from);
    answer->set_value(std::move(done));
  });
  try {
    return moved.get();
  } catch (const std::future_error&) {
    return std::unexpected(std::string("the kept measurements are no longer handled"));
  }
}

void Store::Unsaved::set(const std::filesystem::path& folder, const measurement::Saved& saved) {
  const std::scoped_lock lock(mutex);
  if (saved) {
    why.erase(folder);
  } else {
    why.insert_or_assign(folder, saved.error());
  }
}

void Store::Unsaved::set_read(const std::filesystem::path& folder, std::optional<ReadAs> what) {
  const std::scoped_lock lock(mutex);
  if (what) {
    read.insert_or_assign(folder, std::move(*what));
  } else {
    read.erase(folder);
  }
}

// An acceptance that could not be written (a full disk, say) is written again after the next
// save of the system's measurements succeeds (a final run's, since a raw one ends it): otherwise
// the next start would show the proposal as never accepted.
void Store::retry_accepted(const std::filesystem::path& folder, Unsaved& unsaved) {
  const auto when = unsaved.accepted_due(folder);
  if (!when) return;
  if (auto written = write_accepted(folder, *when); !written) {
    spdlog::warn("acceptance of the automatic EQ still not kept ({}): {}", base::escaped((folder / ACCEPTED).string()),
                 base::escaped(written.error()));
    return;
  }
  spdlog::info("acceptance of the automatic EQ kept at last ({})", base::escaped((folder / ACCEPTED).string()));
  unsaved.set_accepted(folder, std::nullopt);
}

void Store::drop_accepted(const std::filesystem::path& folder, Unsaved& unsaved) {
  const auto when = unsaved.accepted_due(folder);
  if (!when) return;
  if (*when) {
    spdlog::info("acceptance of the automatic EQ no longer due ({}): the measurements it was for are replaced",
                 base::escaped((folder / ACCEPTED).string()));
  }
  unsaved.set_accepted(folder, std::nullopt);
}

void Store::Unsaved::set_accepted(const std::filesystem::path& folder,
                                  std::optional<std::optional<TimePoint>> due) {
  const std::scoped_lock lock(mutex);
  if (due) {
    accepted.insert_or_assign(folder, *due);
  } else {
    accepted.erase(folder);
  }
}

bool Store::Unsaved::save_failed(const std::filesystem::path& folder) const {
  const std::scoped_lock lock(mutex);
  return why.contains(folder);
}

std::optional<std::optional<TimePoint>> Store::Unsaved::accepted_due(const std::filesystem::path& folder) const {
  const std::scoped_lock lock(mutex);
  const auto found = accepted.find(folder);
  if (found == accepted.end()) return std::nullopt;
  return found->second;
}

void Store::Unsaved::clear_below(const std::filesystem::path& folder) {
  const std::scoped_lock lock(mutex);
  const auto below = [&](const auto& entry) {
    const auto [end, _] = std::mismatch(folder.begin(), folder.end(), entry.first.begin(), entry.first.end());
    return end == folder.end();
  };
  std::erase_if(why, below);
  std::erase_if(read, below);
  std::erase_if(accepted, below);
}

std::optional<measurement::Saved::error_type> Store::not_kept(const std::filesystem::path& folder) const {
  const std::scoped_lock lock(unsaved_->mutex);
  const auto found = unsaved_->why.find(folder);
  if (found == unsaved_->why.end()) return std::nullopt;
  return found->second;
}

std::optional<ReadAs> Store::read_as(const std::filesystem::path& folder) const {
  const std::scoped_lock lock(unsaved_->mutex);
  const auto found = unsaved_->read.find(folder);
  if (found == unsaved_->read.end()) return std::nullopt;
  return found->second;
}

void Store::forget_reads(const std::filesystem::path& folder) { unsaved_->clear_below(folder); }

void Store::wait() {
  std::promise<void> done;
  auto reached = done.get_future();
  ask([&done] { done.set_value(); }, Touch::Reads);
  reached.wait();
}

}  // namespace app::kept
