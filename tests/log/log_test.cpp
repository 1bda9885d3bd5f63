#include "quillory/log/log.h"
#include "quillory/log/text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using quillory::log::Builder;
using quillory::log::Level;
using quillory::log::LogFile;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void put(const fs::path& p, const std::string& data) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << data;
}

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    quillory::log::reset_for_tests();
    dir = fs::path(::testing::TempDir()) /
          ("quillory-log-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir);
  }
  void TearDown() override {
    quillory::log::reset_for_tests();
    fs::remove_all(dir);
  }
  fs::path dir;
};

TEST(LogLine, FormatAndLevelNames) {
  // 2024-03-05 07:08:09 UTC
  auto when = std::chrono::system_clock::time_point(std::chrono::seconds(1709622489));
  EXPECT_EQ(quillory::log::format_line(when, "app_lib", Level::Info, "open_form https://x/"),
            "[2024-03-05][07:08:09][app_lib][INFO] open_form https://x/");
  const std::pair<Level, const char*> names[] = {
      {Level::Error, "ERROR"}, {Level::Warn, "WARN"}, {Level::Info, "INFO"}, {Level::Debug, "DEBUG"}, {Level::Trace, "TRACE"}};
  for (auto [level, name] : names) EXPECT_EQ(quillory::log::level_name(level), name);
  // Zero-padded fields around a year's turn.
  auto new_year = std::chrono::system_clock::time_point(std::chrono::seconds(946684800));  // 2000-01-01
  EXPECT_EQ(quillory::log::format_line(new_year - std::chrono::seconds(1), "t", Level::Error, ""),
            "[1999-12-31][23:59:59][t][ERROR] ");
  EXPECT_EQ(quillory::log::format_line(new_year + std::chrono::milliseconds(999), "t", Level::Warn, "w"),
            "[2000-01-01][00:00:00][t][WARN] w");
}

TEST(AddressForLog, KeepsOriginAndPathOnly) {
  const std::string long_path = "https://www.gov.uk/" + std::string(1000000, 'p') + "?q=1";
  // The 256th character takes two bytes.
  const std::string cut_at_wide = "https://www.gov.uk/" + std::string(236, 'a') + "\u00e9";
  struct Case {
    std::string url;
    std::string logged;
  } cases[] = {
      {"https://www.gov.uk/pip/apply", "https://www.gov.uk/pip/apply"},
      {"https://www.gov.uk/answers?nino=QQ123456C", "https://www.gov.uk/answers"},
      {"https://www.gov.uk/page#QQ123456C", "https://www.gov.uk/page"},
      {"https://www.gov.uk/page#frag?not-a-query", "https://www.gov.uk/page"},
      {"https://user:password@www.gov.uk:8443/a/b?c#d", "https://www.gov.uk:8443/a/b"},
      {"https://a@b@evil.example/x", "https://evil.example/x"},
      {"http://127.0.0.1:4100?x=1", "http://127.0.0.1:4100"},
      {"https://user@host.example", "https://host.example"},
      {"quillory://localhost/pip-form", "quillory://localhost/pip-form"},
      {"about:blank", "about:blank"},
      {"about:blank#x", "about:blank"},
      {"data:text/html,<p>[2024-01-01][app_lib][INFO] forged</p>", "data: (56 chars)"},
      {"DATA:text/plain,x", "data: (17 chars)"},
      {"blob:https://www.gov.uk/0f8e-11", "blob: (31 chars)"},
      {"", ""},
      {long_path, "https://www.gov.uk/" + std::string(237, 'p') + "… (1000023 chars)"},
      {cut_at_wide + "\u00e9z", cut_at_wide + "… (258 chars)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url.substr(0, 80));
    EXPECT_EQ(quillory::log::address_for_log(c.url), c.logged);
  }
}

TEST_F(LogTest, ALongMessageIsCutAndKeepsTheRecordsBeforeIt) {
  ASSERT_EQ(Builder().stdout_output().file_output(dir, "Quillory").install(), std::nullopt);
  QLOG(Level::Info, "app_lib", "first record");
  ::testing::internal::CaptureStdout();
  // Twice the file's cap, with a two-byte character across the cut.
  std::string message = std::string(quillory::log::kMaxMessageBytes - 1, 'm') + "\u00e9" + std::string(80000, 'n');
  QLOG(Level::Info, "app_lib", "{}", message);
  std::string out = ::testing::internal::GetCapturedStdout();
  std::string text = slurp(dir / "Quillory.log");
  EXPECT_TRUE(text.find("[app_lib][INFO] first record\n") != std::string::npos) << text.substr(0, 200);
  const std::string cut = "[app_lib][INFO] " + std::string(quillory::log::kMaxMessageBytes - 1, 'm') + "… (" +
                          std::to_string(message.size()) + " bytes)\n";
  EXPECT_TRUE(text.ends_with(cut)) << text.substr(text.size() - 100);
  EXPECT_TRUE(out.ends_with(cut));
  EXPECT_LT(out.size(), quillory::log::kMaxMessageBytes + 100);
}

TEST_F(LogTest, FileSizeAtOpeningDecidesWhetherToBeginAfresh) {
  fs::create_directories(dir);
  struct Case {
    std::size_t existing;
    std::size_t size_after_open;
  };
  for (Case c : {Case{40000, 0}, Case{40001, 0}, Case{39999, 39999}, Case{0, 0}}) {
    fs::path p = dir / "Quillory.log";
    put(p, std::string(c.existing, 'x'));
    std::unique_ptr<LogFile> file;
    ASSERT_EQ(LogFile::open(p, 40000, file), std::nullopt);
    EXPECT_EQ(file->size(), c.size_after_open) << c.existing;
    EXPECT_EQ(fs::file_size(p), c.size_after_open) << c.existing;
  }
}

TEST_F(LogTest, FileBeginsAfreshBeforeALineThatWouldPassTheCap) {
  fs::create_directories(dir);
  fs::path p = dir / "Quillory.log";
  put(p, std::string(39990, 'x'));
  std::unique_ptr<LogFile> file;
  ASSERT_EQ(LogFile::open(p, 40000, file), std::nullopt);

  ASSERT_EQ(file->write("123456789\n"), std::nullopt);  // exactly 40000: appended
  EXPECT_EQ(fs::file_size(p), 40000u);
  ASSERT_EQ(file->write("a\n"), std::nullopt);  // would pass the cap: deleted and begun afresh
  EXPECT_EQ(slurp(p), "a\n");
  EXPECT_EQ(file->size(), 2u);
}

TEST_F(LogTest, LineLongerThanTheCapIsWrittenWholeToAnEmptyFile) {
  fs::create_directories(dir);
  fs::path p = dir / "Quillory.log";
  std::unique_ptr<LogFile> file;
  ASSERT_EQ(LogFile::open(p, 40000, file), std::nullopt);
  std::string big(50000, 'b');
  big += '\n';
  ASSERT_EQ(file->write(big), std::nullopt);
  EXPECT_EQ(slurp(p), big);
  ASSERT_EQ(file->write("next\n"), std::nullopt);
  EXPECT_EQ(slurp(p), "next\n");
}

TEST_F(LogTest, InstallCreatesTheDirectoryAndNamesTheFileAfterTheProduct) {
  fs::path logs = dir / "com.quillorybenefits.app" / "logs";
  EXPECT_FALSE(quillory::log::enabled(Level::Error));  // off until installed
  ASSERT_EQ(Builder().level(Level::Info).file_output(logs, "Quillory").install(), std::nullopt);
  EXPECT_TRUE(fs::is_regular_file(logs / "Quillory.log"));
  // A second logger cannot be installed.
  auto again = Builder().file_output(logs, "Quillory").install();
  ASSERT_TRUE(again.has_value());
  EXPECT_NE(again->find("already"), std::string::npos);
}

TEST_F(LogTest, InstallFailsWhenTheDirectoryCannotBeMade) {
  fs::create_directories(dir);
  put(dir / "blocker", "a file where a folder should be");
  auto err = Builder().file_output(dir / "blocker" / "logs", "Quillory").install();
  ASSERT_TRUE(err.has_value());
  EXPECT_NE(err->find("log directory"), std::string::npos) << *err;
  EXPECT_FALSE(quillory::log::enabled(Level::Error));
  // Nothing was installed, so a later attempt may succeed.
  EXPECT_EQ(Builder().file_output(dir / "ok", "Quillory").install(), std::nullopt);
}

TEST_F(LogTest, LevelFilterKeepsInfoAndAboveOfEveryTarget) {
  ASSERT_EQ(Builder().level(Level::Info).file_output(dir, "Quillory").install(), std::nullopt);
  int formatted = 0;
  auto counted = [&formatted](const char* s) {
    ++formatted;
    return std::string(s);
  };
  QLOG(Level::Trace, "app_lib", "trace {}", counted("t"));
  QLOG(Level::Debug, "quillory::assets", "debug {}", counted("d"));
  QLOG(Level::Info, "app_lib", "form page message: {}", "hello");
  QLOG(Level::Warn, "quillory::framework", "warned {}", 2);
  QLOG(Level::Error, "other", "inject_form failed: {}", "boom");
  EXPECT_EQ(formatted, 0);  // dropped records are never formatted

  std::string text = slurp(dir / "Quillory.log");
  static const std::regex line(R"(\[\d{4}-\d{2}-\d{2}\]\[\d{2}:\d{2}:\d{2}\]\[([^\]]+)\]\[([A-Z]+)\] (.*))");
  std::vector<std::string> got;
  std::istringstream lines(text);
  for (std::string l; std::getline(lines, l);) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(l, m, line)) << l;
    got.push_back(m[1].str() + "|" + m[2].str() + "|" + m[3].str());
  }
  EXPECT_EQ(got, (std::vector<std::string>{"app_lib|INFO|form page message: hello",
                                           "quillory::framework|WARN|warned 2", "other|ERROR|inject_form failed: boom"}));
}

TEST_F(LogTest, StandardOutputComesFirstAndGetsTheSameLines) {
  ASSERT_EQ(Builder().stdout_output().file_output(dir, "Quillory").install(), std::nullopt);
  ::testing::internal::CaptureStdout();
  QLOG(Level::Info, "app_lib", "open_form {}", "https://example.gov.uk/");
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, slurp(dir / "Quillory.log"));
  EXPECT_TRUE(out.ends_with("[app_lib][INFO] open_form https://example.gov.uk/\n")) << out;
}

TEST_F(LogTest, FailedWriteIsReportedOnStandardErrorQuotingTheLine) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  fs::create_directories(dir);
  fs::create_symlink("/dev/full", dir / "Quillory.log");
  ASSERT_EQ(Builder().file_output(dir, "Quillory").install(), std::nullopt);
  ::testing::internal::CaptureStderr();
  QLOG(Level::Error, "app_lib", "lost {}", 1);
  QLOG(Level::Info, "app_lib", "lost {}", 2);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[app_lib][ERROR] lost 1\""), std::string::npos) << err;
  EXPECT_NE(err.find("[app_lib][INFO] lost 2\""), std::string::npos) << err;
}

TEST_F(LogTest, ConcurrentRecordsAreWrittenWholeAcrossFreshStarts) {
  ASSERT_EQ(Builder().file_output(dir, "Quillory").install(), std::nullopt);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 500; ++i) QLOG(Level::Info, "app_lib", "thread {} record {} {}", t, i, std::string(40, 'z'));
    });
  for (auto& th : threads) th.join();
  std::string text = slurp(dir / "Quillory.log");
  EXPECT_LE(text.size(), 40000u);
  static const std::regex line(R"(\[[-\d]{10}\]\[[:\d]{8}\]\[app_lib\]\[INFO\] thread \d record \d+ z{40})");
  std::istringstream lines(text);
  int count = 0;
  for (std::string l; std::getline(lines, l); ++count) ASSERT_TRUE(std::regex_match(l, line)) << l;
  EXPECT_GT(count, 0);
  EXPECT_TRUE(text.ends_with("\n"));
}

}  // namespace
