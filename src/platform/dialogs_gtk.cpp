// GTK 3's file chooser. GTK is initialised by, and only ever used from, one long-lived thread,
// "file dialog", which takes one request at a time and answers on a channel: the window's own
// thread never waits for the user.
#include <gtk/gtk.h>

#include <atomic>
#include <optional>
#include <stop_token>
#include <thread>

#include <spdlog/spdlog.h>

#include "base/channel.hpp"
#include "base/thread.hpp"
#include "platform/dialogs.hpp"

namespace platform::dialogs {
namespace {

using namespace std::chrono_literals;

struct Cancel {
  GtkWidget* dialog;
  std::stop_token stop;
};

// Answers every dialog still open when the program ends while the user has one. A chooser may
// itself be waiting on a question of its own ("already exists. Replace?") in a loop nested inside
// its own, and the chooser's loop only ends once that one has: every dialog shown is answered
// "Cancel", the questions with the chooser, and again at each tick for a question asked later.
gboolean cancel_on_stop(gpointer data) {
  auto* cancel = static_cast<Cancel*>(data);
  if (!cancel->stop.stop_requested()) return G_SOURCE_CONTINUE;
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w != nullptr; w = w->next) g_object_ref(w->data);  // a response may destroy one
  for (GList* w = windows; w != nullptr; w = w->next) {
    auto* widget = static_cast<GtkWidget*>(w->data);
    if (widget != cancel->dialog && GTK_IS_DIALOG(widget) && gtk_widget_get_visible(widget)) {
      gtk_dialog_response(GTK_DIALOG(widget), GTK_RESPONSE_CANCEL);
    }
  }
  g_list_free_full(windows, g_object_unref);
  gtk_dialog_response(GTK_DIALOG(cancel->dialog), GTK_RESPONSE_CANCEL);
  return G_SOURCE_CONTINUE;
}

void settle() {
  while (gtk_events_pending()) gtk_main_iteration();
}

// The chooser's action and the label of its button that accepts.
std::pair<GtkFileChooserAction, const char*> action_of(Request::Kind kind) {
  switch (kind) {
    case Request::Kind::ChooseFolder:
      return {GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Select"};
    case Request::Kind::SaveFile:
      return {GTK_FILE_CHOOSER_ACTION_SAVE, "_Save"};
    case Request::Kind::OpenFile:
      break;
  }
  return {GTK_FILE_CHOOSER_ACTION_OPEN, "_Open"};
}

Answer run_dialog(const Request& request, std::stop_token stop) {
  const auto [action, accept] = action_of(request.kind);
  GtkWidget* dialog = gtk_file_chooser_dialog_new(request.title.c_str(), nullptr, action, "_Cancel",
                                                  GTK_RESPONSE_CANCEL, accept, GTK_RESPONSE_ACCEPT, nullptr);
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  if (request.kind == Request::Kind::SaveFile) {
    // A file of the same name is replaced only once the user has said so.
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!request.file_name.empty()) gtk_file_chooser_set_current_name(chooser, request.file_name.c_str());
  }
  for (const auto& f : request.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const auto& extension : f.extensions) {
      // The chooser's patterns are case-sensitive; a file named "MIC.CAL" is a calibration too.
      std::string pattern = "*.";
      for (const char c : extension) {
        const char lower = static_cast<char>(g_ascii_tolower(c));
        const char upper = static_cast<char>(g_ascii_toupper(c));
        if (lower == upper) {
          pattern += c;
        } else {
          pattern += '[';
          pattern += lower;
          pattern += upper;
          pattern += ']';
        }
      }
      gtk_file_filter_add_pattern(filter, pattern.c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);  // the chooser owns it
  }
  if (request.start_in) {
    std::error_code error;
    if (std::filesystem::is_directory(*request.start_in, error)) {
      gtk_file_chooser_set_current_folder(chooser, request.start_in->c_str());
    }
  }
  Cancel cancel{dialog, stop};
  const guint watch = g_timeout_add(100, cancel_on_stop, &cancel);
  const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
  g_source_remove(watch);

  Answer chosen;
  if (response == GTK_RESPONSE_ACCEPT) {
    if (gchar* name = gtk_file_chooser_get_filename(chooser)) {
      chosen = std::filesystem::path(name);
      g_free(name);
    }
  }
  gtk_widget_destroy(dialog);
  settle();
  return chosen;
}

class Gtk final : public Dialogs {
 public:
  Gtk() {
    auto [requests_tx, requests_rx] = base::channel<Request>();
    auto [answers_tx, answers_rx] = base::channel<Answer>();
    requests_ = std::move(requests_tx);
    answers_.emplace(std::move(answers_rx));
    // The thread's body must be copyable; its ends of the channels are shared with nothing else.
    auto rx = std::make_shared<base::Receiver<Request>>(std::move(requests_rx));
    auto tx = std::make_shared<base::Sender<Answer>>(std::move(answers_tx));
    thread_ = base::spawn("file dialog", [rx, tx](std::stop_token stop) {
      // GTK starts at the first dialog, not before: its display connection opens a window of its
      // own (named after the program, with its process id), which a close request meant for the
      // program's window could reach instead, to be ignored there.
      std::optional<bool> ready;
      while (!stop.stop_requested()) {
        auto got = rx->recv_for(100ms);
        if (auto* request = std::get_if<Request>(&got)) {
          if (!ready) {
            ready = gtk_init_check(nullptr, nullptr);
            if (!*ready) spdlog::warn("file dialog: no display for the file chooser");
          }
          tx->send(*ready ? run_dialog(*request, stop) : Answer{});
        } else if (std::get<base::RecvError>(got) == base::RecvError::Closed) {
          break;
        }
      }
    });
  }
  ~Gtk() override {
    thread_.request_stop();
    requests_.reset();
  }

  bool open(std::string_view purpose, Request request) override {
    if (busy() || !requests_) return false;
    purpose_ = std::string(purpose);
    requests_->send(std::move(request));
    return true;
  }
  bool busy() override {
    receive();
    return purpose_.has_value();
  }
  std::optional<Answer> take(std::string_view purpose) override {
    receive();
    if (!purpose_ || *purpose_ != purpose || !answer_) return std::nullopt;
    auto answer = std::move(*answer_);
    answer_.reset();
    purpose_.reset();
    return answer;
  }
  void drop(std::string_view purpose) override {
    receive();
    if (!purpose_ || *purpose_ != purpose) return;
    dropped_ = true;
    forget_dropped();
  }

 private:
  void receive() {
    if (!purpose_ || answer_ || !answers_) return;
    auto got = answers_->try_recv();
    if (auto* answer = std::get_if<Answer>(&got)) {
      answer_ = std::move(*answer);
    } else if (std::get<base::RecvError>(got) == base::RecvError::Closed) {
      answer_ = Answer{};  // the thread is gone: the dialog counts as cancelled
    }
    forget_dropped();
  }
  // An answer nobody wants any more frees the dialogs for the next one.
  void forget_dropped() {
    if (!dropped_ || !answer_) return;
    answer_.reset();
    purpose_.reset();
    dropped_ = false;
  }

  std::optional<base::Sender<Request>> requests_;
  std::optional<base::Receiver<Answer>> answers_;
  std::optional<std::string> purpose_;
  std::optional<Answer> answer_;
  bool dropped_ = false;
  std::jthread thread_;
};

}  // namespace

std::unique_ptr<Dialogs> gtk() { return std::make_unique<Gtk>(); }

}  // namespace platform::dialogs
