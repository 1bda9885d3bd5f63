// Which address a web view's loads are reported under, fed with the engine's
// load events in the orders the engine gives them.
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <quillory/framework/load_tracker.h>

namespace quillory::framework {
namespace {

const std::string kShown = "https://www.gov.uk/shown";
const std::string kNext = "https://www.gov.uk/next";
const std::string kMoved = "https://www.gov.uk/moved";

std::vector<std::string> reports_of(const std::function<void(LoadTracker&)>& events) {
  std::vector<std::string> reports;
  LoadTracker tracker([&](PageLoad load) {
    std::string report = (load.event == PageLoad::Event::Started ? "started " : "finished ") + load.url;
    if (load.status != 0) report += " status " + std::to_string(load.status);
    if (!load.error.empty()) report += " failed: " + load.error;
    reports.push_back(report);
  });
  events(tracker);
  return reports;
}

TEST(LoadTracker, ReportsEachLoadUnderTheAddressBeingLoaded) {
  struct Case {
    const char* name;
    std::function<void(LoadTracker&)> events;
    std::vector<std::string> reports;
  } cases[] = {
      {"a page replaces the one shown",
       [](LoadTracker& t) {
         t.started(kShown);
         t.main_request(kNext);
         t.committed(kNext);
         t.finished(kNext);
       },
       {"started " + kNext, "finished " + kNext}},
      {"a redirect ends where it was sent",
       [](LoadTracker& t) {
         t.started(kShown);
         t.main_request(kNext);
         t.redirected(kMoved);
         t.committed(kMoved);
         t.finished(kMoved);
       },
       {"started " + kNext, "finished " + kMoved}},
      {"an answer without content, the old page still shown",
       [](LoadTracker& t) {
         t.started(kShown);
         t.main_request(kNext);
         t.finished(kShown);
       },
       {"started " + kNext, "finished " + kNext}},
      {"a download: the load fails and the page stays",
       [](LoadTracker& t) {
         t.started(kShown);
         t.main_request(kNext);
         t.failed(kNext, false);
         t.finished(kShown);
       },
       {"started " + kNext, "finished " + kNext}},
      {"a failed load, then the page that says so under the failed address",
       [](LoadTracker& t) {
         t.started(kShown);
         t.main_request(kNext);
         t.failed(kNext, true, "cut off");
         t.finished(kShown);
         t.started(kShown);
         t.main_request("about:blank");
         t.committed(kNext);
         t.finished(kNext);
       },
       {"started " + kNext, "finished " + kNext + " failed: cut off", "started " + kNext,
        "finished " + kNext + " failed: cut off"}},
      {"a new page says the status of its own response, a redirect's last",
       [](LoadTracker& t) {
         t.started(kShown);
         t.main_request(kNext);
         t.redirected(kMoved);
         t.committed(kMoved, 502);
         t.finished(kMoved);
         t.started(kMoved);
         t.main_request(kNext);
         t.finished(kMoved);
       },
       {"started " + kNext, "finished " + kMoved + " status 502", "started " + kNext, "finished " + kNext}},
      {"a load that fails while the page stays says why, and the next load does not",
       [](LoadTracker& t) {
         t.started(kShown);
         t.main_request(kNext);
         t.failed(kNext, false, "cut off");
         t.finished(kShown);
         t.started(kShown);
         t.main_request(kNext);
         t.committed(kNext, 200);
         t.finished(kNext);
       },
       {"started " + kNext, "finished " + kNext + " failed: cut off", "started " + kNext, "finished " + kNext + " status 200"}},
      {"a page cut off part-way is a failure, not its status",
       [](LoadTracker& t) {
         t.started(kShown);
         t.main_request(kNext);
         t.committed(kNext, 200);
         t.failed(kNext, false, "cut off");
         t.finished(kNext);
       },
       {"started " + kNext, "finished " + kNext + " failed: cut off"}},
      {"a load that sends no request is reported when it commits",
       [](LoadTracker& t) {
         t.started(kShown);
         t.committed(kNext);
         t.finished(kNext);
       },
       {"started " + kNext, "finished " + kNext}},
      {"a later request of the same load changes nothing",
       [](LoadTracker& t) {
         t.started(kShown);
         t.main_request(kNext);
         t.main_request(kMoved);
         t.finished(kNext);
       },
       {"started " + kNext, "finished " + kNext}},
      {"an ended page process forgets the error page on its way",
       [](LoadTracker& t) {
         t.started(kShown);
         t.main_request(kNext);
         t.failed(kNext, true);
         t.reset();
         t.started(kShown);
         t.main_request(kMoved);
         t.finished(kMoved);
       },
       {"started " + kNext, "started " + kMoved, "finished " + kMoved}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(reports_of(c.events), c.reports);
  }
}

}  // namespace
}  // namespace quillory::framework
