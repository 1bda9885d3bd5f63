// A shell running on the fake backend with the real application context and
// logging into a temporary data folder.
#pragma once

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <quillory/config/app_context.h>
#include <quillory/framework/fake_backend.h>
#include <quillory/log/log.h>
#include <quillory/shell/shell.h>

namespace quillory::testing {

// main_call sends every call as if from this address.
inline const std::string kOwnPage = "quillory://localhost/";
inline const std::string kGovPage = "https://www.apply-for-pip.service.gov.uk/eligibility/check-if-eligible";

// The responder fills this in. done is atomic and set after ok and text, so await reads those two
// only once done has flipped.
struct Answer {
  std::atomic<bool> done{false};
  bool ok = false;
  std::string text;  // JSON text of the value, or the error text
};

// A plain copy taken by await, in which done stays false when the wait ran out.
struct Reply {
  bool done = false;
  bool ok = false;
  std::string text;
};

class ShellFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    log::reset_for_tests();
    char tmpl[] = "/tmp/quillory-shell-XXXXXX";
    data_home_ = mkdtemp(tmpl);
    // This is set before the app is built and logging set up, so the log lands under the temporary
    // folder that log_lines reads and TearDown removes.
    setenv("XDG_DATA_HOME", data_home_.c_str(), 1);
    framework::AppBuilder builder;
    builder.invoke_handler(shell::dispatch_command, shell::message_limits());
    auto built = builder.build(config::build_app_context(config::AssetTable{}),
                               framework::fake_backend_factory(&fake_));
    ASSERT_TRUE(built.app) << built.error;
    app_ = std::move(built.app);
    ASSERT_EQ(shell::setup_logging(*app_), std::nullopt);
    // Opens the first configured window so calls have a web view to come from.
    ASSERT_EQ(app_->create_window(framework::WindowBuilder::from_config(app_->context().config.windows.at(0))),
              std::nullopt);
  }

  // The app goes first, then the log state, then the folder it wrote into.
  void TearDown() override {
    app_.reset();
    log::reset_for_tests();
    std::filesystem::remove_all(data_home_);
  }

  // A command call as the page `page_url` in web view `label` makes it.
  std::shared_ptr<Answer> call(const std::string& label, const std::string& page_url, const std::string& command,
                               nlohmann::json args = nlohmann::json::object()) {
    // The message carries the app's own bridge key, as a page of the app would send it.
    return send(label, page_url, framework::PostedMessage(app_->bridge_key(), command, args.dump()));
  }

  std::shared_ptr<Answer> send(const std::string& label, const std::string& page_url,
                               const framework::BridgeMessage& message) {
    auto answer = std::make_shared<Answer>();
    // The responder holds a shared_ptr, so the Answer outlives a caller that drops its copy before
    // the reply comes.
    app_->handle_bridge_message(label, page_url, message, framework::Responder([answer](bool ok, std::string body) {
                                  answer->ok = ok;
                                  answer->text = std::move(body);
                                  answer->done = true;
                                }));
    return answer;
  }

  // Waits for the answer, running the main loop's tasks meanwhile.
  Reply await(const std::shared_ptr<Answer>& answer, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    // Fails the test after the timeout, but still returns a Reply whose done is false. run_pending
    // then runs any tasks queued while answering.
    EXPECT_TRUE(fake_->pump_until([&] { return answer->done.load(); }, timeout)) << "no answer";
    fake_->run_pending();
    return {answer->done.load(), answer->ok, answer->text};
  }

  Reply main_call(const std::string& command, nlohmann::json args = nlohmann::json::object()) {
    return await(call("main", kOwnPage, command, std::move(args)));
  }

  void listen_in_main(const std::string& event, int id) {
    auto answer = main_call("plugin:event|listen", {{"event", event}, {"handler", id}});
    ASSERT_TRUE(answer.ok) << answer.text;
  }

  // Log lines without their timestamp ("[app_lib][INFO] …").
  std::vector<std::string> log_lines() const {
    std::ifstream in(std::filesystem::path(data_home_) / "com.quillorybenefits.app" / "logs" / "Quillory.log");
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) lines.push_back(line.size() >= 22 && line[0] == '[' ? line.substr(22) : line);
    return lines;
  }

  // Scripts run in a window.
  std::vector<std::string> scripts_in(const std::string& label) const {
    std::vector<std::string> out;
    for (const auto& [l, s] : fake_->scripts)
      if (l == label) out.push_back(s);
    return out;
  }

  // Windows `form` that are open.
  int open_forms() const {
    int n = 0;
    // Counts only the created windows labelled "form" that are still open; the bool adds as 0 or
    // 1.
    for (const auto& c : fake_->created) n += c.open && c.builder.label == "form";
    return n;
  }

  std::string data_home_;
  framework::FakeBackend* fake_ = nullptr;
  std::unique_ptr<framework::App> app_;
};

}  // namespace quillory::testing
