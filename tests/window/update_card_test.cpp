// The update card and the "updated" notice, driven headless through every stage of the updater.
#include "window/update_card.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "app/settings.hpp"
#include "test_support/language.hpp"
#include "test_support/view_harness.hpp"
#include "text/i18n.hpp"

namespace {

namespace fs = std::filesystem;
using UpdateStage = app::self_update::Stage;
using app::self_update::Updater;
using Kind = update::Location::Kind;
using view_test::Harness;
using namespace std::chrono_literals;

// The version literal must parse, because the result is dereferenced unchecked.
update::Release release(std::optional<i18n::Message> notes = std::nullopt) {
  update::Release r;
  r.version = *update::SemVer::parse("0.9.0");
  r.asset = {"q.zip", "https://h/q.zip", std::string(64, 'a'), 10};
  r.notes = std::move(notes);
  return r;
}

// An updater whose check and installation answer what the test says.
struct Card {
  // The backend's lambdas hold copies of these pointers, not of the values, so a test can change
  // an answer after the updater has taken the backend. The initial nullopt means no newer release;
  // an unexpected value means the check failed.
  std::shared_ptr<update::CheckResult> answer = std::make_shared<update::CheckResult>(std::nullopt);
  // The default value counts as success, so an installation ends in the Installed stage unless a
  // test stores an error here first.
  std::shared_ptr<app::self_update::InstallResult> installed = std::make_shared<app::self_update::InstallResult>();
  // The installation waits until the test lets it end.
  std::shared_ptr<std::atomic<bool>> release_install = std::make_shared<std::atomic<bool>>(true);
  app::Settings settings;
  // Optional because the constructor body must set last_version before the updater reads the
  // settings, and because one test replaces it with an updater on another backend. Declared after
  // the settings, it is destroyed before them.
  std::optional<Updater> updater;
  bool busy = false;
  app::self_update::Shown shown;

  // The default last_version raises no "updated" notice; passing 0.8.6 does.
  explicit Card(Kind kind = Kind::Bundle, std::string last_version = "0.8.7") {
    settings.last_version = std::move(last_version);
    app::self_update::Backend backend{
        .location = {kind, kind == Kind::Unbundled ? fs::path() : fs::path("/opt/q")},
        .check = [answer = answer](std::stop_token) { return *answer; },
        .install = [installed = installed, go = release_install](const update::Release&, const fs::path&,
                                                                  update::Progress& progress) {
          while (!*go && !progress.cancel) std::this_thread::sleep_for(1ms);
          // Read only once the wait is over, so a result stored while the installation is held
          // back still counts. A cancelled installation returns the same value.
          return *installed;
        },
        .relaunch = [](const fs::path&, const std::vector<std::string>&) {},
        .freeze_swaps = [] {},
    };
    updater.emplace(settings, std::vector<std::string>{}, std::move(backend));
  }
  // The body runs before the members are destroyed, so an installation still held back leaves its
  // loop before the updater goes away.
  ~Card() { *release_install = true; }

  // Passes until the condition holds (the threads answer within milliseconds).
  template <class F>
  void pump_until(F done) {
    // The condition is tested before each pass, so one that already holds costs no pump. With 2000
    // passes of at least 1 ms, the wait lasts two seconds or more before it gives up.
    for (int i = 0; i < 2000 && !done(); ++i) {
      updater->pump(settings);
      std::this_thread::sleep_for(1ms);
    }
    // A fatal assertion returns from this helper only; the calling test goes on with its next
    // line.
    ASSERT_TRUE(done());
  }
  void offer(std::optional<i18n::Message> notes = std::nullopt) {
    *answer = std::optional(release(std::move(notes)));
    // The answer has to be stored before this call, since the check copies it on its own thread as
    // soon as it runs.
    updater->check_now();
    pump_until([&] { return updater->offer().has_value(); });
  }
  // Valid only while an offer exists and is in the Installing stage: the offer is dereferenced
  // unchecked, and std::get throws for another stage. It is the object the card is drawn from, so
  // writing to it changes the next frame.
  update::Progress& progress() {
    return *std::get<UpdateStage::Installing>(updater->offer()->stage.state).progress;
  }
  // The lambda keeps a pointer to this Card, so the Card must outlive the Harness; the tests
  // declare it first for that reason.
  std::function<void()> draw() {
    // The application takes what the notices answered, as it does after each pass.
    return [this] {
      shown = app::self_update::show(*updater, busy);
      // The answer is applied after drawing, so a click changes what the following frame shows.
      // The returned wish to close the window is dropped here; the restart test has its own
      // callback to catch it.
      updater->take(shown.answer, busy);
    };
  }
};

TEST(UpdateCard, AnOfferIsInstalledWithProgressThenRestarts) {
  test_support::Language en(i18n::Lang::En);
  Card card;
  Harness h(card.draw(), {.window = false});
  h.frames(2);
  EXPECT_EQ(h.find("Install"), nullptr) << "nothing to show before a check";
  // 40 is the offset with no notice on screen; each notice shown pushes it up.
  EXPECT_FLOAT_EQ(card.shown.offset, 40.0f);

  card.offer();
  h.frames(3);
  h.item("Update available: v0.9.0", "title");
  h.item("This copy: v" + update::this_copy());
  h.hover("Install", "button");
  h.item("Downloads the new version, checks its signature and puts it in place of this copy; the app restarts when "
         "you say.",
         "tooltip");
  // Despite the name this is the button's rectangle. Its left edge is expected at 1100 - 12 - 10 -
  // 340 = 738.
  const ImRect card_rect = h.item("Install", "button").rect;
  // Anchored 12 points in from the right edge, 40 points (and its margins) above the bottom.
  EXPECT_NEAR(card_rect.Min.x, 1100.0f - 12.0f - 10.0f - 340.0f, 1.0f);
  EXPECT_LT(card_rect.Max.y, 680.0f - 40.0f);
  EXPECT_GT(card.shown.offset, 40.0f + 8.0f);

  *card.release_install = false;
  // The installation is held back before the click, otherwise it could finish before the stages
  // below are looked at.
  h.click("Install", "button");
  ASSERT_TRUE(card.updater->offer()->stage.is<UpdateStage::Installing>());
  h.frame();
  h.item("Installing v0.9.0", "title");
  EXPECT_EQ(card.shown.repaint_after, 100ms);
  // Before the response arrives the bar sweeps and only the bytes so far are shown.
  h.item("0.0 MB");
  h.item("progress", "progress");
  // Megabytes are decimal: 12'340'000 bytes are 12.34 MB, shown with one digit as 12.3, and
  // 45'000'000 as 45.0.
  card.progress().total = 45'000'000;
  card.progress().done = 12'340'000;
  h.frame();
  h.item("12.3 / 45.0 MB");
  {
    // The language lasts as long as this object; the checks after the block are in English again.
    test_support::Language fr(i18n::Lang::Fr);
    h.frame();
    h.item("12,3 / 45,0 Mo");
  }
  card.progress().stage = update::Progress::CHECKING;
  h.frame();
  h.item("Checking the new version…");
  h.item("spinner", "spinner");
  EXPECT_TRUE(h.item("Stop", "button").enabled);
  card.progress().stage = update::Progress::PLACING;
  h.frame();
  h.item("Putting it in place…");
  EXPECT_EQ(h.find("Stop", "button"), nullptr) << "the swap cannot be stopped";

  *card.release_install = true;
  card.pump_until([&] { return card.updater->offer()->stage.is<UpdateStage::Installed>(); });
  h.frame();
  h.item("Update v0.9.0 installed", "title");
  h.item("Restart the app to open it.");
  // draw() reads busy on each pass, so the button follows it from the next frame on.
  card.busy = true;
  h.frame();
  EXPECT_FALSE(h.item("Restart now", "button").enabled);
  h.hover("Restart now", "button");
  h.item("Not during a measurement.", "tooltip");
  h.click("Restart now", "button");
  // The click on the disabled button must leave no request behind, or the app would restart after
  // the measurement.
  EXPECT_FALSE(card.updater->relaunch());
  card.busy = false;
  h.frame();
  h.hover("Restart now", "button");
  h.item("Closes the app as you would, then opens the new version.", "tooltip");
  h.click("Restart now", "button");
  EXPECT_TRUE(card.updater->relaunch());
}

TEST(UpdateCard, RestartAsksTheWindowToCloseOnTheFrameOfTheClick) {
  test_support::Language en(i18n::Lang::En);
  Card card;
  card.offer();
  // Starts the installation without the card. It is not held back here, so it succeeds at once.
  card.updater->apply(app::self_update::Action::Install, false);
  card.pump_until([&] { return card.updater->offer()->stage.is<UpdateStage::Installed>(); });
  bool closed = false;
  Harness h(
      [&] {
        const auto shown = app::self_update::show(*card.updater, false);
        // take() stands to the left of || so that it runs on every frame; the right side keeps an
        // earlier true from being overwritten by later frames.
        closed = card.updater->take(shown.answer, false) || closed;
      },
      {.window = false});
  h.frames(2);
  h.click("Restart now", "button");
  EXPECT_TRUE(closed);
}

TEST(UpdateCard, StopCancelsTheDownloadOnce) {
  test_support::Language en(i18n::Lang::En);
  Card card;
  card.offer();
  *card.release_install = false;
  Harness h(card.draw(), {.window = false});
  h.frames(2);
  h.click("Install", "button");
  h.frame();
  h.hover("Stop", "button");
  h.item("This copy stays as it is.", "tooltip");
  h.click("Stop", "button");
  EXPECT_TRUE(card.progress().cancel);
  h.frame();
  // No pump has run since the click, so the stage is still Installing: the card must disable the
  // button by the cancel flag alone.
  EXPECT_FALSE(h.item("Stop", "button").enabled);
  // The release flag is still false, so only the cancel can end the installation.
  card.pump_until([&] { return !card.updater->offer()->stage.is<UpdateStage::Installing>(); });
}

TEST(UpdateCard, AFailureIsShownAndOfferedAgain) {
  test_support::Language en(i18n::Lang::En);
  Card card;
  *card.installed = std::unexpected(i18n::Message::same("The file does not match its checksum."));
  card.offer(i18n::Message("Notes fr", "Faster start.", "", ""));
  card.updater->apply(app::self_update::Action::Install, false);
  card.pump_until([&] { return card.updater->offer()->stage.is<UpdateStage::Failed>(); });
  Harness h(card.draw(), {.window = false});
  h.frames(2);
  h.item("Update available: v0.9.0", "title");
  // Index 0 is the light set, the one the harness draws with here.
  EXPECT_TRUE(h.paints(h.item("The file does not match its checksum.", "status").rect, app::theme::own()[0].danger));
  h.item("Install", "button");
  EXPECT_EQ(h.find("Faster start."), nullptr) << "the notes are folded at first";
  h.click("What's new", "header");
  h.frames(2);
  h.item("Faster start.");
  {
    test_support::Language nb(i18n::Lang::Nb);
    h.frame();
    h.item("Faster start.");
  }
  h.frame();
  *card.installed = {};
  // A failed offer can be retried without a new check. The stored error was cleared just before,
  // so this second attempt succeeds.
  h.click("Install", "button");
  card.pump_until([&] { return card.updater->offer()->stage.is<UpdateStage::Installed>(); });
}

TEST(UpdateCard, ACopyOnRemovableMediaIsOfferedWithoutInstall) {
  test_support::Language en(i18n::Lang::En);
  Card card(Kind::Mounted);
  card.offer();
  Harness h(card.draw(), {.window = false});
  h.frames(2);
  // The hint takes the place of the Install button for a copy that cannot be replaced where it is.
  h.item(update::copy_first().en, "hint");
  EXPECT_EQ(h.find("Install", "button"), nullptr);
  h.hover("Later", "button");
  h.item("Not offered again by itself until a newer version is published; \u201cCheck for updates\u201d offers it "
         "again.",
         "tooltip");
  h.click("Later", "button");
  h.frame();
  EXPECT_EQ(h.find("Later", "button"), nullptr);
  // The version put off is remembered by number, which lets a newer one be offered again.
  EXPECT_EQ(card.updater->later(), "0.9.0");
}

TEST(UpdateCard, ChecksTheUserAskedForShowTheirResultUntilDismissed) {
  test_support::Language en(i18n::Lang::En);
  Card card;
  // The check answers only when the test says.
  auto go = std::make_shared<std::atomic<bool>>(false);
  // The constructor's updater uses a check that answers at once, so the "Checking" state could
  // pass unseen. It is dropped in favour of one whose check waits for go.
  card.updater.reset();
  app::self_update::Backend backend{
      .location = {Kind::Bundle, "/opt/q"},
      .check = [go, answer = card.answer](std::stop_token) {
        while (!*go) std::this_thread::sleep_for(1ms);
        return *answer;
      },
      .install = {}, .relaunch = {}, .freeze_swaps = [] {}};
  card.updater.emplace(card.settings, std::vector<std::string>{}, std::move(backend));
  Harness h(card.draw(), {.window = false});
  card.updater->check_now();
  h.frames(2);
  h.item("Checking for updates…", "strong");
  h.item("spinner", "spinner");
  *go = true;
  card.pump_until([&] { return !card.updater->checking(); });
  h.frames(2);
  h.item("Up to date (v" + update::this_copy() + ")", "title");
  h.click("\U0001F5D9", "button");
  h.frame();
  EXPECT_EQ(h.find("Up to date (v" + update::this_copy() + ")"), nullptr);

  *card.answer = std::unexpected(i18n::Message::same("No connection."));
  // go stays true from the first check, so this one answers without being held.
  card.updater->check_now();
  card.pump_until([&] { return !card.updater->checking(); });
  h.frames(2);
  h.item("Check failed", "title");
  EXPECT_TRUE(h.paints(h.item("No connection.", "status").rect, app::theme::own()[0].danger));
}

TEST(UpdateCard, TheUpdatedNoticeStacksAboveTheCardAndStaysUntilDismissed) {
  test_support::Language en(i18n::Lang::En);
  // A last version older than this copy is what makes updated() true, before any check has run.
  Card card(Kind::Bundle, "0.8.6");
  ASSERT_TRUE(card.updater->updated());
  const std::string updated_title = "Quellor System Setup updated to v" + update::this_copy();
  Harness h(card.draw(), {.window = false});
  h.frames(3);
  const ImRect alone = h.item(updated_title, "title").rect;
  const float alone_offset = card.shown.offset;
  // 48 is the bare offset of 40 plus 8, so the notice must add more than that.
  EXPECT_GT(alone_offset, 48.0f);

  card.offer();
  h.frames(3);
  const ImRect above = h.item(updated_title, "title").rect;
  const ImRect install = h.item("Install", "button").rect;
  // y grows downwards, so a smaller value means higher on the screen: the notice sits above the
  // card.
  EXPECT_LT(above.Max.y, install.Min.y);
  // Moved up by the card's height and the gap between notices.
  EXPECT_NEAR(alone.Min.y - above.Min.y, card.shown.offset - alone_offset, 1.0f);
  // Only the notice is dismissed by this click; the offer below it has to survive, as the last
  // check shows.
  h.click("\U0001F5D9", "button");
  h.frame();
  EXPECT_FALSE(card.updater->updated());
  EXPECT_EQ(h.find(updated_title), nullptr);
  h.item("Install", "button");
}

}  // namespace
