// Native file and folder dialogs, asked for by the views and answered later: the window keeps
// drawing while the user chooses, and the view that asked takes the answer on a later pass by the
// purpose it gave. On Linux the dialogs are GTK 3's file chooser on a thread of their own
// (`gtk()`, in the window library); tests answer with `Scripted`.
#pragma once

#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::dialogs {

// The files a dialog offers: a name and the extensions, without their dot.
struct Filter {
  std::string name;
  std::vector<std::string> extensions;
  friend bool operator==(const Filter&, const Filter&) = default;
};

struct Request {
  // SaveFile asks for a new file's name and confirms before an existing file is replaced.
  enum class Kind { OpenFile, ChooseFolder, SaveFile };
  Kind kind = Kind::OpenFile;
  std::string title;
  std::vector<Filter> filters;
  std::optional<std::filesystem::path> start_in;
  // The name a save dialog offers.
  std::string file_name{};
  friend bool operator==(const Request&, const Request&) = default;
};

// What the user chose: a path, or none when the dialog was cancelled.
using Answer = std::optional<std::filesystem::path>;

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // Opens a dialog for `purpose`; false, and nothing opened, while another dialog is open or its
  // answer has not been taken yet (one dialog at a time, as a modal dialog would be).
  virtual bool open(std::string_view purpose, Request request) = 0;
  // A dialog is open, or its answer waits to be taken.
  virtual bool busy() = 0;
  // The answer to the dialog opened for `purpose`, once, after the user has answered; nothing
  // while the dialog is open or when it was opened for another purpose.
  virtual std::optional<Answer> take(std::string_view purpose) = 0;
  // The view that opened the dialog for `purpose` no longer wants its answer (its window closed):
  // the answer waiting is thrown away, and so is one the user gives later, so that it is never
  // acted on without the window that asked. Nothing for a dialog of another purpose.
  virtual void drop(std::string_view purpose) = 0;
};

// Dialogs answered by the test: the requests are kept, and each is answered when the test says.
class Scripted final : public Dialogs {
 public:
  bool open(std::string_view purpose, Request request) override;
  bool busy() override { return open_.has_value(); }
  std::optional<Answer> take(std::string_view purpose) override;
  void drop(std::string_view purpose) override;

  // Answers the open dialog, as the user would by choosing `path` or by cancelling.
  void answer(Answer chosen);
  // The purpose and request of every dialog opened so far.
  std::vector<std::pair<std::string, Request>> opened;

 private:
  struct Open {
    std::string purpose;
    std::optional<Answer> answer;
    bool dropped = false;
  };
  std::optional<Open> open_;
};

// GTK 3's file chooser on the thread "file dialog"; defined in the window library.
std::unique_ptr<Dialogs> gtk();

}  // namespace platform::dialogs
