// Earlier versions of the state document and revisions of the documents:
// the keeping rule over many saves, the history routes, and If-Match.
#include "history.h"
#include "history_pruning.h"
#include "platform/links.h"
#include "revisions.h"
#include "router.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

// Saves documents through storeDocument and through the request handler, then checks which earlier
// versions remain and which requests are refused. The first tests work on a folder directly; a
// clock passed in by the test supplies time and day numbers, so months of saves run at once. The
// HistoryApi tests send requests to handleRequest with the data folder under a temporary root, and
// compare replies with the files on disk. Pruning has to be waited for after a save before the
// list of versions is compared. Revisions travel as ETag values: a reply's tag goes into the next
// request's If-Match or If-None-Match.
constexpr std::int64_t kDay = 86400000;
constexpr std::int64_t kHour = 3600000;
// 2026-03-01T00:00:00Z
constexpr std::int64_t kStart = 1772323200000;

// The clock reads now by reference, so a test moves time by assigning to its variable, which must
// outlive the clock. Day numbers are UTC days rounded down: -1 ms gives (-1 - 86400000 + 1) /
// 86400000 = -1, where plain division would give 0 and merge the days on both sides of the epoch.
host::HistoryClock clockAt(const std::int64_t& now) {
  return {[&now] { return now; }, [](std::int64_t ms) { return ms >= 0 ? ms / kDay : (ms - kDay + 1) / kDay; }};
}

// Each number gives a different body, which lets a kept version be traced back to the save that
// replaced it.
std::string document(std::size_t n) { return "{\"save\":" + std::to_string(n) + "}"; }

// The keeping rule, run through real saves in a folder: after each save the
// version just kept is there, and at the end exactly the expected versions
// (named by the save that replaced them) remain, newest first.
TEST(History, KeepingRuleOverSequencesOfSaves) {
  struct Case {
    std::string name;
    std::vector<std::int64_t> saveTimes;
    std::vector<std::size_t> keptSaves;  // index of the save that replaced each kept version, newest first
  };
  const auto range = [](std::size_t from, std::size_t to) {  // to..from, newest first
    std::vector<std::size_t> v;
    // The comparison comes before the decrement, so the body sees to down to from, both included:
    // range(40, 59) yields 59 to 40, 20 entries. Counting this way also ends properly when from is
    // 0, although the index is unsigned.
    for (std::size_t i = to + 1; i-- > from;) v.push_back(i);
    return v;
  };
  std::vector<Case> cases;
  {
    Case c{"60 saves in one day: the 20 most recent", {}, range(40, 59)};
    // Saves are five minutes apart from 08:00, so the last falls at 12:55 and all 60 share one
    // day. The newest version of that day is already among the recent ones, so the daily rule adds
    // nothing.
    for (int i = 0; i < 60; ++i) c.saveTimes.push_back(kStart + 8 * kHour + i * 5 * 60000);
    cases.push_back(c);
  }
  {
    Case c{"one save a day for 40 days: the last 30 days", {}, range(10, 39)};
    // The 20 most recent versions are 20 to 39; the daily rule adds 10 to 19, which reaches back
    // to the 30th day counting the last save's own day.
    for (int d = 0; d < 40; ++d) c.saveTimes.push_back(kStart + d * kDay + 12 * kHour);
    cases.push_back(c);
  }
  {
    // 20 recent are the last four days' saves; before them the newest (the
    // fifth) save of each day back to the 30th day.
    Case c{"five saves a day for 40 days", {}, range(180, 199)};
    for (int d = 0; d < 40; ++d)
      for (int k = 0; k < 5; ++k) c.saveTimes.push_back(kStart + d * kDay + (9 + k) * kHour);
    // The fifth save of day d has index d * 5 + 4, so this adds 179 for day 35 down to 54 for day
    // 10. Days 36 to 39 are covered by the 20 recent entries 180 to 199, giving 46 versions in
    // all.
    for (int d = 35; d >= 10; --d) c.keptSaves.push_back(d * 5 + 4);
    cases.push_back(c);
  }
  {
    // After the jump the 25 earlier saves are more than 30 days old, so none earns a daily place.
    // Recent places go by count, not by age: the five new saves and 15 old ones, 10 to 24, remain.
    Case c{"the clock jumps a year ahead: only the 20 most recent", {}, range(10, 29)};
    for (int d = 0; d < 25; ++d) c.saveTimes.push_back(kStart + d * kDay);
    for (int i = 0; i < 5; ++i) c.saveTimes.push_back(kStart + 390 * kDay + i * kHour);
    cases.push_back(c);
  }
  {
    // Saves 30 and 31 carry times a year before the others, yet must head the list, so recency
    // follows the order of saving and not the clock. Versions 0 to 11 are dated later than the
    // last save and get no daily place.
    Case c{"the clock set back a year: new saves still count as newest", {}, range(12, 31)};
    for (int d = 0; d < 30; ++d) c.saveTimes.push_back(kStart + d * kDay);
    for (int i = 0; i < 2; ++i) c.saveTimes.push_back(kStart - 365 * kDay + i * kHour);
    cases.push_back(c);
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::int64_t now = 0;
    const auto clock = clockAt(now);
    // A document is there before the first save, so that save already has something to keep, and
    // save i replaces document(i).
    writeFile(dir.path() / "state.json", document(0));
    std::map<std::string, std::size_t> saveOfBody;  // a kept version's body -> the save that replaced it
    for (std::size_t i = 0; i < c.saveTimes.size(); ++i) {
      now = c.saveTimes[i];
      const std::string replaced = readFile(dir.path() / "state.json");
      const auto stored = host::storeDocument(dir.path(), "state.json", document(i + 1), std::nullopt, true, clock);
      ASSERT_EQ(stored.outcome, host::StoreResult::Outcome::Stored) << stored.error;
      // The rule is applied at each save's own time.
      host::waitForPruning();
      const auto versions = host::listVersions(dir.path());
      ASSERT_FALSE(versions.empty());
      // Fails if pruning drops the newest version, which could happen after the clock is set back
      // if versions were ranked by time.
      ASSERT_EQ(readFile(versions.front().file), replaced) << "save " << i << ": the version just kept is gone";
      // The recorded time must come from the clock passed in, not from the file's own timestamps.
      EXPECT_EQ(versions.front().replacedMs, now);
      saveOfBody[replaced] = i;
    }
    std::vector<std::size_t> kept;
    // A body that was not replaced by one of the saves makes at() throw, so an unknown version
    // cannot slip into the comparison.
    for (const auto& v : host::listVersions(dir.path())) kept.push_back(saveOfBody.at(readFile(v.file)));
    EXPECT_EQ(kept, c.keptSaves);
    // Upper bound for both rules together; the case with five saves a day comes nearest, with 20 +
    // 26 = 46.
    EXPECT_LE(kept.size(), host::kRecentVersions + host::kDailyVersionDays);
  }
}

TEST(History, DaysAreLocalCalendarDays) {
  const char* saved = std::getenv("TZ");
  // Copied into a string because the pointer from getenv may no longer be valid once setenv
  // changes the variable.
  const std::string before = saved ? saved : "";
  ::setenv("TZ", "<+06>-6", 1);
  ::tzset();
  // 17:59 and 18:00 UTC are 23:59 and 00:00 in a zone six hours east.
  const std::int64_t late = kStart + 17 * kHour + 59 * 60000;
  EXPECT_EQ(host::platform::localDayNumber(late), kStart / kDay);
  // One minute later it is 18:00 UTC, midnight in the test's zone, so the local day moves on while
  // the UTC day does not.
  EXPECT_EQ(host::platform::localDayNumber(late + 60000), kStart / kDay + 1);
  // An unset variable is unset again rather than set to empty, as the two can mean different
  // zones. The checks above are EXPECTs, which do not return early, so the restoring is reached
  // even when they fail.
  if (saved) ::setenv("TZ", before.c_str(), 1); else ::unsetenv("TZ");
  ::tzset();
}

TEST(History, KeepingLinksTheReplacedFileInsteadOfCopyingIt) {
  TempDir dir;
  const std::string old(1 << 20, 'x');
  writeFile(dir.path() / "state.json", "\"" + old + "\"");
  // Taken before the save, because afterwards the same path leads to a new file.
  struct stat before {};
  ASSERT_EQ(::stat((dir.path() / "state.json").c_str(), &before), 0);
  const auto stored = host::storeDocument(dir.path(), "state.json", "{}", std::nullopt, true);
  ASSERT_EQ(stored.outcome, host::StoreResult::Outcome::Stored);
  const auto versions = host::listVersions(dir.path());
  ASSERT_EQ(versions.size(), 1u);
  struct stat kept {};
  ASSERT_EQ(::stat(versions[0].file.c_str(), &kept), 0);
  // The same inode means that the kept version is the replaced file itself under another name, so
  // keeping a large document does not copy its data.
  EXPECT_EQ(kept.st_ino, before.st_ino);
  // The two quotes around the text add 2 to its 1048576 bytes.
  EXPECT_EQ(versions[0].size, old.size() + 2);
  EXPECT_EQ(readFile(dir.path() / "state.json"), "{}");
}

TEST(History, NothingIsKeptForAMissingDocumentOrAFailedSave) {
  TempDir dir;
  ASSERT_EQ(host::storeDocument(dir.path(), "state.json", "{}", std::nullopt, true).outcome,
            host::StoreResult::Outcome::Stored);
  // The first save had no earlier document to replace, so there is nothing to keep.
  EXPECT_TRUE(host::listVersions(dir.path()).empty());
  // A read-only document is not replaced: the save fails and keeps nothing.
  fs::permissions(dir.path() / "state.json", fs::perms::owner_read);
  const auto failed = host::storeDocument(dir.path(), "state.json", "[1]", std::nullopt, true);
  EXPECT_EQ(failed.outcome, host::StoreResult::Outcome::Failed);
  // The failed save must not leave a version of a document that is still the current one.
  EXPECT_TRUE(host::listVersions(dir.path()).empty());
  EXPECT_EQ(readFile(dir.path() / "state.json"), "{}");
  // The account record keeps no history.
  writeFile(dir.path() / "account.json", "{}");
  // The last argument, false, turns off keeping, even though an earlier account.json exists and is
  // being replaced.
  host::storeDocument(dir.path(), "account.json", "[]", std::nullopt, false);
  EXPECT_TRUE(host::listVersions(dir.path()).empty());
}

TEST(History, StrayCopiesAreRemovedButVersionsAndOtherFilesStay) {
  TempDir dir;
  const fs::path folder = host::historyFolder(dir.path());
  fs::create_directories(folder);
  const std::vector<std::string> stay = {"0000000001-20260301T000000000Z.json", "notes.txt"};
  for (const auto& name : stay) writeFile(folder / name, "{}");
  // Its name is that of a version plus a temporary suffix, and its content is cut short, like a
  // copy that was interrupted.
  writeFile(folder / "0000000002-20260301T000000000Z.json.tmp-0123456789abcdef", "{\"cut");
  host::removeStrayHistoryTemporaries(dir.path());
  // A set, because directory iteration gives names in no fixed order.
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(folder)) left.insert(e.path().filename().string());
  EXPECT_EQ(left, std::set<std::string>(stay.begin(), stay.end()));
}

// ---- over the router, without sockets ---------------------------------------

class HistoryApi : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("LOCALAPPDATA", root_.path().c_str(), 1);
    // Must be the folder the handler derives from LOCALAPPDATA, since the tests write files here
    // directly and expect requests to see them.
    data_ = root_.path() / "Quillvane" / "VadIdev";
  }

  // Calls the handler directly and returns its reply. Extra headers are set after Host and replace
  // a field of the same name.
  host::Reply send(host::http::verb method, const std::string& target, const std::string& body = "",
                   const std::vector<std::pair<std::string, std::string>>& headers = {}) {
    host::Request request{method, target, 11};
    request.set(host::http::field::host, "127.0.0.1:28741");
    for (const auto& [name, value] : headers) request.set(name, value);
    request.body().assign(body);
    // Works out Content-Length from the body, so it has to come after the body is assigned.
    request.prepare_payload();
    return host::handleRequest(request, settings_);
  }
  host::Reply get(const std::string& target) { return send(host::http::verb::get, target); }
  host::Reply post(const std::string& body, const std::vector<std::pair<std::string, std::string>>& headers = {}) {
    return send(host::http::verb::post, "/api/state", body, headers);
  }
  static std::string bodyOf(const host::Reply& r) { return std::string(r.body().view()); }

  TempDir root_;
  fs::path data_;
  // Same port as in the Host header that send writes.
  host::ServeSettings settings_{28741};
};

TEST_F(HistoryApi, ListsKeptVersionsNewestFirstAndServesEachOne) {
  EXPECT_EQ(bodyOf(get("/api/history")), "[]");
  const std::vector<std::string> bodies = {"{\"n\":1}", " [\"কাঠ\"] ", "{\"n\":3}"};
  for (const auto& b : bodies) ASSERT_EQ(post(b).result_int(), 200u);

  const auto list = get("/api/history");
  EXPECT_EQ(list.result_int(), 200u);
  EXPECT_EQ(list[host::http::field::content_type], "application/json");
  EXPECT_EQ(list[host::http::field::cache_control], "no-store");
  const auto versions = nlohmann::json::parse(bodyOf(list));
  // Three saves give two versions: the first replaced nothing, and the third body is still the
  // current document.
  ASSERT_EQ(versions.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    // Entry 0 is the version replaced last, bodies[1], and entry 1 is bodies[0]. The Bengali body
    // with outer spaces also shows that size counts bytes, not characters, and that a version is
    // served unchanged.
    const std::string& expected = bodies[1 - i];  // newest first
    const auto& v = versions[i];
    EXPECT_EQ(v["size"], expected.size());
    EXPECT_TRUE(std::regex_match(v["time"].get<std::string>(),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")))
        << v["time"];
    const auto one = get("/api/history/" + v["id"].get<std::string>());
    EXPECT_EQ(one.result_int(), 200u);
    EXPECT_EQ(one[host::http::field::content_type], "application/json");
    EXPECT_EQ(bodyOf(one), expected);
  }
}

TEST_F(HistoryApi, AnythingButAListedIdIsRefusedAndNothingIsWritten) {
  ASSERT_EQ(post("{\"first\":1}").result_int(), 200u);
  ASSERT_EQ(post("{\"second\":2}").result_int(), 200u);
  // Two saves leave one version, which holds the first body. The targets below are built by
  // altering this valid id slightly.
  const std::string id = host::listVersions(data_).at(0).id;
  // Files in the history folder that are no version, and the documents
  // beside it, are never reachable.
  writeFile(host::historyFolder(data_) / "notes.json", "{\"private\":1}");
  writeFile(host::historyFolder(data_) / (id + ".json.tmp-0123456789abcdef"), "{\"cut");
  writeFile(data_ / "account.json", "{\"hash\":\"secret\"}");
  std::string lowerId = id;
  // Ids are matched by exact case, so one changed letter must make the id unknown, even on a file
  // system that ignores case.
  lowerId[lowerId.find('T')] = 't';

  struct Case {
    std::string target;
    unsigned status;
  };
  // Targets whose decoded path has a dot segment or a doubled slash expect a 301; the absolute
  // path of state.json belongs here because it starts with a slash of its own. A backslash is no
  // separator, so the Windows forms are just unknown ids and give 404.
  const std::vector<Case> cases = {
      {"/api/history/unknown", 404},
      {"/api/history/", 404},
      {"/api/history/notes", 404},
      {"/api/history/notes.json", 404},
      {"/api/history/" + id + ".json", 404},
      {"/api/history/" + id + ".json.tmp-0123456789abcdef", 404},
      {"/api/history/" + lowerId, 404},
      {"/api/history/" + id + "/", 404},
      {"/api/history/" + id + "%2F", 404},
      {"/api/history/" + id + "%00", 404},
      {"/api/history/0" + id, 404},
      {"/api/history/" + id.substr(1), 404},
      {"/api/history/..", 301},
      {"/api/history/..%2Faccount.json", 301},
      {"/api/history/%2E%2E%2F%2E%2E%2Fstate.json", 301},
      {"/api/history/%2Fetc%2Fpasswd", 301},
      {"/api/history/" + (data_ / "state.json").string(), 301},
      {"/api/history/C:%5CWindows%5Cwin.ini", 404},
      {"/api/history/..%5Caccount.json", 404},
      {"/api/History", 404},
      {"/api/historyx", 404},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const auto reply = get(c.target);
    EXPECT_EQ(reply.result_int(), c.status);
    // Each word marks one file that must not leak: "private" is in notes.json, "secret" in
    // account.json and "second" in the current state document.
    EXPECT_EQ(bodyOf(reply).find("private"), std::string::npos);
    EXPECT_EQ(bodyOf(reply).find("secret"), std::string::npos);
    EXPECT_EQ(bodyOf(reply).find("second"), std::string::npos);
    if (c.status == 404) {
      // The same text for each 404, so a reply does not tell whether a file of that name exists.
      EXPECT_EQ(bodyOf(reply), "404 page not found\n");
    }
  }
  // The history is read only, and kept behind the same gate as the documents.
  for (auto method : {host::http::verb::post, host::http::verb::put, host::http::verb::delete_,
                      host::http::verb::head}) {
    SCOPED_TRACE(std::string(host::http::to_string(method)));
    // The id is a valid one, so the 405 comes from the method and not from an unknown version.
    const auto reply = send(method, "/api/history/" + id, "{}");
    EXPECT_EQ(reply.result_int(), 405u);
  }
  EXPECT_EQ(send(host::http::verb::post, "/api/history", "{}").result_int(), 405u);
  host::Request foreign{host::http::verb::get, "/api/history/" + id, 11};
  foreign.set(host::http::field::host, "evil.example:28741");
  // The id exists and GET is allowed, so only the foreign Host can cause the 403.
  EXPECT_EQ(host::handleRequest(foreign, settings_).result_int(), 403u);

  // None of the requests above may add or remove a version or touch the current document.
  EXPECT_EQ(host::listVersions(data_).size(), 1u);
  EXPECT_EQ(readFile(data_ / "state.json"), "{\"second\":2}");
  EXPECT_EQ(bodyOf(get("/api/history/" + id)), "{\"first\":1}");
}

TEST_F(HistoryApi, IfMatchStoresOnlyOverTheRevisionItNames) {
  const auto none = get("/api/state");
  // A missing document has a revision too, which lets a client ask to create it only if nobody
  // else has done so first.
  const std::string absent = std::string(none[host::http::field::etag]);
  ASSERT_FALSE(absent.empty());
  const auto first = post("{\"v\":1}", {{"If-Match", absent}});
  ASSERT_EQ(first.result_int(), 200u);
  const std::string v1 = std::string(first[host::http::field::etag]);
  EXPECT_NE(v1, absent);
  // The tag in the reply to a save equals the one a later GET gives, so a client can save again
  // without fetching the document.
  EXPECT_EQ(std::string(get("/api/state")[host::http::field::etag]), v1);

  const auto second = post("{\"v\":2}", {{"If-Match", v1}});
  ASSERT_EQ(second.result_int(), 200u);
  const std::string v2 = std::string(second[host::http::field::etag]);
  EXPECT_NE(v2, v1);

  struct Case {
    std::string name;
    // nullopt sends no header and the save goes through; an empty string sends an empty header,
    // which matches nothing and gives 412.
    std::optional<std::string> ifMatch;
    unsigned status;
  };
  // Order matters: the refused cases come first and leave v2 current. The case with v2 in a list
  // then stores a new document, so v2 is out of date afterwards; the two cases after it do not
  // depend on a particular revision.
  const std::vector<Case> cases = {
      {"a revision no longer current", v1, 412},
      {"the absent document's revision", absent, 412},
      {"a weak tag of the current revision", "W/" + v2, 412},
      {"unquoted", v2.substr(1, v2.size() - 2), 412},
      {"garbage", "xyz", 412},
      {"empty", "", 412},
      {"the current one among others", "\"a\", " + v2 + " ,\"b\"", 200},
      {"any existing document", "*", 200},
      {"no If-Match at all", std::nullopt, 200},
  };
  std::string current;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string body = "{\"case\":\"" + c.name + "\"}";
    const std::size_t keptBefore = host::listVersions(data_).size();
    // Taken before the request, as a refused save must leave both the document and the number of
    // versions as they were.
    const std::string stateBefore = readFile(data_ / "state.json");
    std::vector<std::pair<std::string, std::string>> headers;
    if (c.ifMatch) headers.push_back({"If-Match", *c.ifMatch});
    const auto reply = post(body, headers);
    EXPECT_EQ(reply.result_int(), c.status);
    if (c.status == 412) {
      EXPECT_EQ(bodyOf(reply), "precondition failed\n");
      EXPECT_EQ(reply[host::http::field::content_type], "text/plain; charset=utf-8");
      EXPECT_EQ(readFile(data_ / "state.json"), stateBefore);
      EXPECT_EQ(host::listVersions(data_).size(), keptBefore);
    } else {
      EXPECT_EQ(bodyOf(reply), "{\"ok\":true}");
      EXPECT_EQ(readFile(data_ / "state.json"), body);
      current = std::string(reply[host::http::field::etag]);
      // Each accepted save must hand out the tag of the document it has just stored.
      EXPECT_EQ(std::string(get("/api/state")[host::http::field::etag]), current);
    }
  }
  // Nothing to match before the first write.
  fs::remove(data_ / "state.json");
  // The star stands for any existing document, so with the file gone it must be refused, and the
  // refusal must not create the file.
  EXPECT_EQ(post("{}", {{"If-Match", "*"}}).result_int(), 412u);
  EXPECT_FALSE(fs::exists(data_ / "state.json"));
}

TEST_F(HistoryApi, IfNoneMatchSparesResendingACurrentDocument) {
  const auto stored = post("{\"v\":1}");
  const std::string v1 = std::string(stored[host::http::field::etag]);
  const std::string v2 = std::string(post("{\"v\":2}")[host::http::field::etag]);
  struct Case {
    std::string ifNoneMatch;
    unsigned status;
  };
  // Here a weak tag counts as a match: "W/" + v2 gives 304, while the same tag in If-Match gives
  // 412. One match in a list is enough, and the outdated v1 brings the full document.
  for (const auto& c : std::vector<Case>{{v2, 304}, {"W/" + v2, 304}, {"\"x\", " + v2, 304}, {"*", 304},
                                          {v1, 200}, {"\"0\"", 200}}) {
    SCOPED_TRACE(c.ifNoneMatch);
    const auto reply = send(host::http::verb::get, "/api/state", "", {{"If-None-Match", c.ifNoneMatch}});
    EXPECT_EQ(reply.result_int(), c.status);
    // The current tag is sent with 304 as well as with 200, so a client holding v2 can confirm
    // which revision it has.
    EXPECT_EQ(std::string(reply[host::http::field::etag]), v2);
    // A 304 has no body; the client goes on using the copy it already holds.
    EXPECT_EQ(bodyOf(reply), c.status == 200 ? "{\"v\":2}" : "");
  }
}

}  // namespace
