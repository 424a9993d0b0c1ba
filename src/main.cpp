// The process entry: command line and environment, data folder, single instance, log, crash
// handler, start-up lines, then the window until it closes.
#include <chrono>
#include <cstdio>
#include <string>
#include <variant>
#include <vector>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "app/app.hpp"
#include "base/escaped.hpp"
#include "base/thread.hpp"
#include "link/backend.hpp"
#include "measure/devtest.hpp"
#include "platform/paths.hpp"
#include "process/args.hpp"
#include "process/close_signals.hpp"
#include "process/crash.hpp"
#include "process/edition.hpp"
#include "process/instance.hpp"
#include "process/logging.hpp"
#include "process/picture.hpp"
#include "report/report.hpp"
#include "update/update.hpp"
#include "window/shell.hpp"

namespace {

// Where a fatal stop shows its composed message. Nothing is shown on this platform: the message
// reaches the terminal and the log.
void tell(std::string_view) {}

// The longest a copy waits for one that is closing: its close (12 s at most) and its exit's own
// deadline, with room to spare.
constexpr std::chrono::seconds CLOSING_WAIT{40};
// The longest a copy waits for the running one to answer: it reads requests every half second, in
// passes that come at least once a second.
constexpr std::chrono::seconds ANSWER_WAIT{5};

}  // namespace

int main(int argc, char** argv) {
  base::name_this_thread("main");
  std::vector<std::string> args(argv + 1, argv + argc);

  for (auto it = args.begin(); it != args.end(); ++it) {
    if (*it == "--mesure-test") {
      args.erase(it);
      return measure::devtest::main(args);
    }
  }

  auto parsed = app::Args::parse(args, &app::Args::process_env);
  if (std::holds_alternative<app::Args::Help>(parsed)) {
    std::fputs(std::string(app::USAGE).append("\n").c_str(), stdout);
    return 0;
  }
  if (const auto* unknown = std::get_if<app::Args::Unknown>(&parsed)) {
    std::fputs(fmt::format("unknown option {}\n\n{}\n", unknown->option, app::USAGE).c_str(), stderr);
    return 2;
  }
  const app::Args cli = std::get<app::Args>(parsed);
  if (auto base = cli.checked_base_file(); !base)
    std::fputs(fmt::format("{}\n", base.error().en).c_str(), stderr);

  const auto data_folder = platform::paths::data_folder(EDITION.app_id);

  // Before the log is touched, so that a second copy never moves or truncates the running
  // copy's log.
  const auto runtime_folder = platform::paths::runtime_folder(EDITION.app_id);
  // The running copy's answer is awaited: one that began to close meanwhile takes the request
  // with it, and this copy then opens its own window once that one has ended.
  const auto answered = [&](instance::Started s) {
    if (auto* asked = std::get_if<instance::AnotherCopy>(&s))
      return instance::await_answer(std::move(*asked), data_folder, runtime_folder, EDITION.app_id, ANSWER_WAIT);
    return s;
  };
  auto started = answered(instance::start(data_folder, runtime_folder, EDITION.app_id));
  if (std::holds_alternative<instance::Closing>(started)) {
    // The running copy is on its way out (its amplifiers being put back or written): this one
    // opens its own window once that copy has ended.
    std::fputs(fmt::format("{} is closing: this window opens as soon as it has ended.\n", EDITION.title).c_str(),
               stderr);
    started = answered(instance::start_after_close(data_folder, runtime_folder, EDITION.app_id, CLOSING_WAIT));
  }
  if (std::holds_alternative<instance::Closing>(started)) {
    std::fputs(fmt::format("{} is still closing: start it again in a moment.\n", EDITION.title).c_str(), stderr);
    return 1;
  }
  if (const auto* asked = std::get_if<instance::AnotherCopy>(&started)) {
    const auto said = asked->answered
                          ? fmt::format("{} is already open: its window comes forward.\n", EDITION.title)
                          : fmt::format("{} is already open, but it did not answer: look for its window.\n",
                                        EDITION.title);
    std::fputs(said.c_str(), stderr);
    return 0;
  }
  auto guard = std::get<instance::Instance>(std::move(started));

  const auto filter_text = logging::choose_filter(&app::Args::process_env, cli.log);
  logging::install(logging::Filter::parse(filter_text).value_or(logging::Filter{}),
                   logging::open_log(data_folder));
  crash::install(&tell);
  close_signals::install();
  for (const auto& note : guard.notes) spdlog::warn("{}", base::escaped(note));

  spdlog::info("{} {} (build {})", EDITION.title, update::VERSION, update::build());

  report::send_pending_in_background();
  for (const auto& line : amplink::backend::usb_inventory()) spdlog::info("usb: {}", base::escaped(line));

  app::shell::Options options;
  options.title = EDITION.title;
  options.app_id = EDITION.app_id;
  options.icon = picture::decode_png(EDITION.icon_png);
  if (data_folder) options.storage_file = *data_folder / app::Storage::FILE_NAME;

  auto ran = app::shell::run(options, [&](app::Storage& storage) {
    auto app = app::App::create(&storage, cli);
    app->with_instance(std::move(guard));
    return app;
  });
  if (!ran) {
    crash::fatal(fmt::format("the window could not open: {}", ran.error()), &tell);
    std::fputs(fmt::format("{}\n", ran.error()).c_str(), stderr);
    return 1;
  }
  return 0;
}
