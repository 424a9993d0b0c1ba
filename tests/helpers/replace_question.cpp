// Opens the desktop's save dialog over a file that exists in the folder given as its argument,
// accepts the offered name so that the dialog asks whether to replace that file, and closes the
// dialogs while the question is open, as the program does when its window closes then. Exits 0
// once the dialogs' thread has ended with the file untouched; 3 when the question never showed.
#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/dialogs.hpp"
#include "test_support/waits.hpp"

namespace {

using namespace std::chrono_literals;

std::atomic<bool> asked{false};

// The visible top-level window of this type, if any.
GtkWidget* shown(GType type) {
  GtkWidget* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w != nullptr && !found; w = w->next) {
    if (G_TYPE_CHECK_INSTANCE_TYPE(w->data, type) && gtk_widget_get_visible(GTK_WIDGET(w->data))) {
      found = GTK_WIDGET(w->data);
    }
  }
  g_list_free(windows);
  return found;
}

// The user's "Save", pressed again until the question shows: a chooser that has not settled on
// its folder yet lets it pass. The question runs in a loop of its own, nested in this call.
gboolean accept(gpointer) {
  GtkWidget* chooser = shown(GTK_TYPE_FILE_CHOOSER_DIALOG);
  if (chooser && !asked) gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  return G_SOURCE_CONTINUE;
}

gboolean watch_question(gpointer) {
  if (!shown(GTK_TYPE_MESSAGE_DIALOG)) return G_SOURCE_CONTINUE;
  asked = true;
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::filesystem::path folder = argv[1];
  const auto file = folder / "Salon.quellor";
  std::ofstream(file) << "kept";
  auto dialogs = platform::dialogs::gtk();
  // Both run on the dialogs' thread, in the dialog's loops, once the dialog runs.
  g_timeout_add(500, accept, nullptr);
  g_timeout_add(50, watch_question, nullptr);
  platform::dialogs::Request request{platform::dialogs::Request::Kind::SaveFile, "Export", {}, folder, "Salon.quellor"};
  if (!dialogs->open("export", request)) return 2;
  const auto until = std::chrono::steady_clock::now() + test_support::HANG_BOUND;
  while (!asked && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(20ms);
  if (!asked) return 3;
  std::puts("asked");
  std::fflush(stdout);
  dialogs.reset();  // the close: stops the dialogs' thread and waits for it
  std::ifstream in(file);
  const std::string content{std::istreambuf_iterator<char>(in), {}};
  std::puts(content == "kept" ? "ended" : "replaced");
  return content == "kept" ? 0 : 4;
}
