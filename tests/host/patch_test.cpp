// Changes to the state document as JSON Patch: the operations themselves,
// the PATCH replies over the router (without sockets), the journal that
// makes each change durable, its replay after a restart, the fold into
// state.json, and whole saves among changes.
#include "history.h"
#include "history_pruning.h"
#include "json_patch.h"
#include "live_state.h"
#include "router.h"
#include "test_support.h"

#include <boost/beast/zlib/inflate_stream.hpp>
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <chrono>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace http = host::http;
using host::json;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

// ---- the operations ----------------------------------------------------------

TEST(JsonPatch, OperationsAndPointerEscapes) {
  // The odd names are there for the pointer escapes. Decoding ~0 before ~1 would turn the path
  // "/~01" into the name "/", which is not in this document, so the case that replaces "~1" would
  // fail.
  const json start = json::parse(R"({"a":{"b":1},"list":[10,20,30],"a/b":"slash","m~n":"tilde","~1":"both",
                                     "":"empty name"})");
  struct Case {
    std::string name;
    std::string patch;
    std::optional<std::string> expected;  // nullopt: the patch does not apply
  };
  const std::vector<Case> cases = {
      {"add a member", R"([{"op":"add","path":"/c","value":{"d":[]}}])", R"({"c":{"d":[]}})"},
      {"add over a member", R"([{"op":"add","path":"/a","value":2}])", R"({"a":2})"},
      {"add into an array", R"([{"op":"add","path":"/list/1","value":15}])", R"({"list":[10,15,20,30]})"},
      {"add at the end", R"([{"op":"add","path":"/list/-","value":40}])", R"({"list":[10,20,30,40]})"},
      {"add just past the last", R"([{"op":"add","path":"/list/3","value":40}])", R"({"list":[10,20,30,40]})"},
      {"add the whole document", R"([{"op":"add","path":"","value":[1]}])", "[1]"},
      {"remove a member", R"([{"op":"remove","path":"/a/b"}])", R"({"a":{"b":null}})"},
      {"remove from an array", R"([{"op":"remove","path":"/list/0"}])", R"({"list":[20,30]})"},
      {"replace", R"([{"op":"replace","path":"/list/2","value":"x"}])", R"({"list":[10,20,"x"]})"},
      {"move a member", R"([{"op":"move","from":"/a/b","path":"/moved"}])", R"({"a":{"b":null},"moved":1})"},
      {"move within an array", R"([{"op":"move","from":"/list/0","path":"/list/-"}])", R"({"list":[20,30,10]})"},
      {"move onto itself", R"([{"op":"move","from":"/a","path":"/a"}])", "{}"},
      {"copy", R"([{"op":"copy","from":"/a","path":"/list/0"}])", R"({"list":[{"b":1},10,20,30]})"},
      {"test that holds", R"([{"op":"test","path":"/list","value":[10,20,30.0]}])", "{}"},
      // Objects compare by their members, whatever their order, at every depth.
      {"test with members in another order",
       R"([{"op":"test","path":"","value":{"":"empty name","~1":"both","m~n":"tilde","a/b":"slash",
                                          "list":[10,20,30],"a":{"b":1}}}])", "{}"},
      {"test with members reordered below an array",
       R"([{"op":"add","path":"/x","value":[{"p":{"q":1,"r":2}}]},
           {"op":"test","path":"/x","value":[{"p":{"r":2,"q":1}}]}])", R"({"x":[{"p":{"q":1,"r":2}}]})"},
      {"~1 is a slash", R"([{"op":"replace","path":"/a~1b","value":1}])", R"({"a/b":1})"},
      {"~0 is a tilde", R"([{"op":"remove","path":"/m~0n"}])", std::string("{\"m~n\":null}")},
      {"~01 is ~1, not a slash", R"([{"op":"replace","path":"/~01","value":2}])", R"({"~1":2})"},
      {"the empty name", R"([{"op":"replace","path":"/","value":3}])", R"({"":3})"},
      // What does not apply.
      {"missing member", R"([{"op":"remove","path":"/nope"}])", std::nullopt},
      {"missing parent", R"([{"op":"add","path":"/nope/x","value":1}])", std::nullopt},
      {"index past the end", R"([{"op":"add","path":"/list/4","value":1}])", std::nullopt},
      {"end marker to replace", R"([{"op":"replace","path":"/list/-","value":1}])", std::nullopt},
      {"leading zero", R"([{"op":"remove","path":"/list/01"}])", std::nullopt},
      {"index into an object", R"([{"op":"add","path":"/a/b/c","value":1}])", std::nullopt},
      {"test that fails", R"([{"op":"test","path":"/a/b","value":"1"}])", std::nullopt},
      {"test with a member more", R"([{"op":"test","path":"/a","value":{"b":1,"c":2}}])", std::nullopt},
      {"test with a member less", R"([{"op":"test","path":"","value":{"a":{"b":1}}}])", std::nullopt},
      {"test with a member's value other", R"([{"op":"test","path":"/a","value":{"b":2}}])", std::nullopt},
      {"move into its own child", R"([{"op":"move","from":"/a","path":"/a/b/c"}])", std::nullopt},
      {"copy of nothing", R"([{"op":"copy","from":"/x","path":"/y"}])", std::nullopt},
      {"remove the document", R"([{"op":"remove","path":""}])", std::nullopt},
  };
  // Each case starts from a fresh copy of the start document, so the order of the table does not
  // matter.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const json patch = json::parse(c.patch);
    // The check covers a patch's shape only. Even the cases that cannot be applied pass it, such
    // as "/list/01", which is a well-formed pointer but no valid array index.
    ASSERT_TRUE(host::isJsonPatch(patch));
    json document = start;
    host::PatchUndo undo;
    const auto failed = host::applyJsonPatch(document, patch, undo);
    if (!c.expected) {
      // The result is the zero-based index of the operation that failed. The refused cases in this
      // table hold a single operation, so 0 fits them all; a longer patch added here would need an
      // index of its own.
      EXPECT_EQ(failed, std::optional<std::size_t>(0));
      EXPECT_EQ(document, start);
      continue;
    }
    ASSERT_FALSE(failed);
    // Expected: the start with the listed members changed (null: removed),
    // as a merge patch.
    json want = c.name == "add the whole document" ? json::parse(*c.expected) : start;
    // A merge patch goes into objects member by member but replaces arrays whole, which is why the
    // expected lists are written out in full. For "remove a member", {"a":{"b":null}} leaves "a"
    // as an empty object and the other members as they were.
    want.merge_patch(json::parse(*c.expected));
    EXPECT_EQ(document, want) << document.dump();
    // Taking the changes back gives the start again.
    undo.rollback(document);
    // The undo record filled while applying is enough to go back, whichever operation ran,
    // including moves, copies and the replacement of the whole document.
    EXPECT_EQ(document, start);
  }
}

// On a failure applyJsonPatch takes back its own earlier operations. The test does not call
// rollback, yet expects the start document again.
TEST(JsonPatch, AFailureAtTheThirdOperationLeavesNothingOfTheFirstTwo) {
  const json start = json::parse(R"({"name":"a","sales":[{"id":"s1"},{"id":"s2"}],"due":{"c1":5}})");
  // In each patch the first two operations succeed and the third fails, mostly because of what
  // they did: the name is already "b" when tested for "a", and "/due/c1" has moved away before it
  // is removed. The third patch replaces the whole document first, so undoing has to bring back
  // the root as well.
  const std::vector<std::string> patches = {
      R"([{"op":"add","path":"/sales/0","value":{"id":"s0"}},{"op":"replace","path":"/name","value":"b"},
          {"op":"test","path":"/name","value":"a"}])",
      R"([{"op":"remove","path":"/sales/1"},{"op":"move","from":"/due/c1","path":"/sales/-"},
          {"op":"remove","path":"/due/c1"}])",
      R"([{"op":"add","path":"","value":[]},{"op":"add","path":"/-","value":1},{"op":"remove","path":"/5"}])",
      R"([{"op":"copy","from":"/sales","path":"/copy"},{"op":"add","path":"/copy/0/id","value":"z"},
          {"op":"add","path":"/nope/x","value":1}])",
  };
  for (const auto& text : patches) {
    SCOPED_TRACE(text);
    json document = start;
    host::PatchUndo undo;
    // The index counts from zero, so 2 is the third operation. A lower number would mean that one
    // of the first two had failed and there was little to undo.
    EXPECT_EQ(host::applyJsonPatch(document, json::parse(text), undo), std::optional<std::size_t>(2));
    EXPECT_EQ(document, start);
  }
}

TEST(JsonPatch, OnlyPatchesPassTheCheck) {
  // An empty list is a patch, unknown members such as "extra" are ignored, and a null value counts
  // as a value that is present.
  for (const char* text : {"[]", R"([{"op":"remove","path":"/a","extra":1}])",
                           R"([{"op":"test","path":"","value":null}])"})
    EXPECT_TRUE(host::isJsonPatch(json::parse(text))) << text;
  // The refused shapes: no array, an entry that is no object, a missing or unknown op, a missing
  // value or from, a path or from that is no string, a pointer without its leading slash, and a
  // tilde not followed by 0 or 1.
  for (const char* text : {"{}", "null", R"([1])", R"([{"path":"/a"}])", R"([{"op":"jump","path":"/a"}])",
                           R"([{"op":"add","path":"/a"}])", R"([{"op":"remove","path":"a"}])",
                           R"([{"op":"remove","path":"/a~2"}])", R"([{"op":"remove","path":"/a~"}])",
                           R"([{"op":"move","path":"/a"}])", R"([{"op":"copy","path":"/a","from":5}])",
                           R"([{"op":"remove","path":7}])"})
    EXPECT_FALSE(host::isJsonPatch(json::parse(text))) << text;
  // Too deep to copy or compare safely, and not JSON at all.
  EXPECT_FALSE(host::parseJsonValue(std::string(host::kPatchDepthLimit + 1, '[') +
                                    std::string(host::kPatchDepthLimit + 1, ']')));
  // Text after the first value makes the whole input invalid; the parser does not stop quietly at
  // the end of "[1]".
  EXPECT_FALSE(host::parseJsonValue("[1] x"));
  EXPECT_TRUE(host::parseJsonValue("[[[]]]"));
}

// ---- over the router ----------------------------------------------------------

class StatePatches : public ::testing::Test {
 protected:
  StatePatches() {
    // Folds only when a test asks for one.
    host::setFoldPolicy({std::chrono::hours(1), 1000000});
    // The folder is made when the host asks for it, not when the fixture is built. Tests that
    // write files there before the first request have to create it themselves.
    settings_.dataFolder = [this] {
      fs::create_directories(data_);
      return data_;
    };
  }

  using Headers = std::vector<std::pair<std::string, std::string>>;

  // Builds the request in memory and passes it straight to the router's entry point. The caller's
  // headers are set after Host, and set replaces a field of the same name, so a test could also
  // override Host.
  host::Reply send(http::verb method, const std::string& body = "", const Headers& headers = {},
                   const std::string& target = "/api/state") const {
    host::Request request{method, target, 11};
    request.set(http::field::host, "127.0.0.1:28741");
    for (const auto& [name, value] : headers) request.set(name, value);
    request.body().assign(body);
    // Must follow the body, because the Content-Length it writes is taken from the body's size at
    // this moment.
    request.prepare_payload();
    return host::handleRequest(request, settings_);
  }
  host::Reply patch(const std::string& body, const std::string& ifMatch) const {
    return send(http::verb::patch, body, {{"Content-Type", "application/json-patch+json"}, {"If-Match", ifMatch}});
  }
  host::Reply post(const std::string& body, const Headers& headers = {}) const {
    return send(http::verb::post, body, headers);
  }
  // Sends a GET, so it shows the document as a client sees it, with the journal's changes applied,
  // while state.json may still hold an older text.
  std::string body() const { return std::string(send(http::verb::get).body().view()); }
  std::string etag() const { return std::string(send(http::verb::get)[http::field::etag]); }
  // A reply without the field gives an empty string, not an error, so a failed request shows up
  // later as a tag that does not match.
  static std::string etagOf(const host::Reply& r) { return std::string(r[http::field::etag]); }
  std::string journal() const { return readFile(data_ / "state.journal"); }

  // Another start of the host on the same files: a folder of its own, so
  // nothing held in memory is reused.
  fs::path restartedCopy(const std::string& name) const {
    const fs::path copy = root_.path() / name;
    fs::create_directories(copy);
    // Copies whichever of the two files exist, as there is no journal after a whole save. Copying
    // fails if the target is already there, so a test needs a different name for each copy.
    for (const char* file : {"state.json", "state.journal"})
      if (fs::exists(data_ / file)) fs::copy_file(data_ / file, copy / file);
    return copy;
  }
  // Reads through the host's own start-up path, without the router. A failed read comes back as
  // text beginning with "failed: ", so a comparison with the expected document fails and prints
  // the reason.
  static std::string bodyAt(const fs::path& folder) {
    const auto read = host::readState(folder, std::nullopt);
    return read.outcome == host::StateRead::Outcome::Read ? read.bytes : "failed: " + read.error;
  }

  TempDir root_;
  // Made from root_, so it has to stay declared after it: members are initialised in the order of
  // their declaration.
  fs::path data_ = root_.path() / "data";
  // The same number stands in the Host header that send writes; change the two together.
  host::ServeSettings settings_{28741};
};

// One change is accepted first, then a table of refusals runs against that state, and at the end
// the same patch is accepted once its headers are right. So the refusals are due to what each row
// changes, not to the patch itself.
TEST_F(StatePatches, RepliesAndRefusalsThatChangeNothing) {
  const std::string books = R"({"sales":[{"id":"s1","qty":2}],"customers":{"c1":{"due":10}}})";
  const std::string start = etagOf(post(books));
  // One change first, so refusals are checked against a journal too.
  const auto first = patch(R"([{"op":"replace","path":"/customers/c1/due","value":12}])", start);
  ASSERT_EQ(first.result_int(), 200u);
  const std::string current = etagOf(first);
  const std::string afterFirst = body();
  const std::string journalAfterFirst = journal();

  const std::string good = R"([{"op":"add","path":"/sales/-","value":{"id":"s2","qty":1}}])";
  const Headers typed = {{"Content-Type", "application/json-patch+json"}, {"If-Match", current}};
  struct Case {
    std::string name;
    http::verb method;
    std::string body;
    Headers headers;
    unsigned status;
    std::string reply;
  };
  // Most rows differ from an acceptable request in one point. The row "failed test" adds a sale
  // before its test fails, since due is 12 by now and not 10, so it also shows that the sale is
  // taken back. A weak tag is refused even for the current revision, because If-Match compares
  // strongly.
  const std::vector<Case> cases = {
      {"plain json", http::verb::patch, good, {{"Content-Type", "application/json"}, {"If-Match", current}}, 415,
       "unsupported media type\n"},
      {"no type", http::verb::patch, good, {{"If-Match", current}}, 415, "unsupported media type\n"},
      {"no If-Match", http::verb::patch, good, {{"Content-Type", "application/json-patch+json"}}, 428,
       "precondition required\n"},
      {"stale", http::verb::patch, good, {{"Content-Type", "application/json-patch+json"}, {"If-Match", start}}, 412,
       "precondition failed\n"},
      {"weak tag", http::verb::patch, good,
       {{"Content-Type", "application/json-patch+json"}, {"If-Match", "W/" + current}}, 412, "precondition failed\n"},
      {"not json", http::verb::patch, "[{", typed, 400, "invalid patch\n"},
      {"an object", http::verb::patch, R"({"op":"remove","path":"/sales"})", typed, 400, "invalid patch\n"},
      {"unknown op", http::verb::patch, R"([{"op":"delete","path":"/sales"}])", typed, 400, "invalid patch\n"},
      {"bad pointer", http::verb::patch, R"([{"op":"remove","path":"sales"}])", typed, 400, "invalid patch\n"},
      {"half a character", http::verb::patch, R"([{"op":"add","path":"/n","value":"\ud83d"}])", typed, 400,
       "invalid patch\n"},
      {"missing path", http::verb::patch, R"([{"op":"remove","path":"/workers/0"}])", typed, 409,
       "patch does not apply\n"},
      {"failed test", http::verb::patch,
       R"([{"op":"add","path":"/sales/-","value":1},{"op":"test","path":"/customers/c1/due","value":10}])", typed,
       409, "patch does not apply\n"},
      {"foreign origin", http::verb::patch, good,
       {{"Content-Type", "application/json-patch+json"}, {"If-Match", current}, {"Origin", "http://evil.example"}},
       403, "forbidden\n"},
      {"cross-site", http::verb::patch, good,
       {{"Content-Type", "application/json-patch+json"}, {"If-Match", current}, {"Sec-Fetch-Site", "cross-site"}},
       403, "forbidden\n"},
      {"stale whole save", http::verb::post, "{}", {{"If-Match", start}}, 412, "precondition failed\n"},
  };
  // After every refusal the document, its tag and the bytes of the journal must be as before. The
  // journal is compared too because a refused patch written there would come back at the next
  // replay.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto reply = send(c.method, c.body, c.headers);
    EXPECT_EQ(reply.result_int(), c.status);
    EXPECT_EQ(std::string(reply.body().view()), c.reply);
    EXPECT_EQ(reply[http::field::content_type], "text/plain; charset=utf-8");
    EXPECT_EQ(reply[http::field::cache_control], "no-store");
    EXPECT_EQ(body(), afterFirst);
    EXPECT_EQ(etag(), current);
    EXPECT_EQ(journal(), journalAfterFirst);
  }
  // The account takes whole documents only.
  EXPECT_EQ(send(http::verb::patch, good, typed, "/api/account").result_int(), 405u);

  // Accepted, with a parameter on the type: a new revision, and the old one
  // is stale from then on.
  const auto applied = send(http::verb::patch, good,
                            {{"Content-Type", "Application/JSON-Patch+JSON; charset=utf-8"}, {"If-Match", current}});
  ASSERT_EQ(applied.result_int(), 200u);
  EXPECT_EQ(std::string(applied.body().view()), "{\"ok\":true}");
  EXPECT_EQ(applied[http::field::content_type], "application/json");
  const std::string next = etagOf(applied);
  EXPECT_NE(next, current);
  EXPECT_EQ(etag(), next);
  // The members keep the order in which they were saved, with sales still ahead of customers, and
  // the 12 from the first change is still there.
  EXPECT_EQ(body(), R"({"sales":[{"id":"s1","qty":2},{"id":"s2","qty":1}],"customers":{"c1":{"due":12}}})");
  // The patch that was just accepted is now refused under its old tag, so a client that repeats a
  // request cannot add the sale twice.
  EXPECT_EQ(patch(good, current).result_int(), 412u);
  EXPECT_EQ(send(http::verb::get, "", {{"If-None-Match", next}}).result_int(), 304u);
  EXPECT_EQ(send(http::verb::get, "", {{"If-None-Match", current}}).result_int(), 200u);
  // The star matches whatever revision is current, so this change goes through without knowing the
  // tag.
  EXPECT_EQ(patch(good, "*").result_int(), 200u);
  // state.json itself was not rewritten by any change.
  EXPECT_EQ(readFile(data_ / "state.json"), books);
}

TEST_F(StatePatches, ReplayAfterARestartDropsOnlyATornLastEntry) {
  // Each reply's tag becomes the If-Match of the next change, so the loop leaves a journal of four
  // entries that append 0, 1, 2 and 3 in turn.
  std::string tag = etagOf(post(R"({"n":[]})"));
  for (int i = 0; i < 4; ++i) {
    const auto r = patch(R"([{"op":"add","path":"/n/-","value":)" + std::to_string(i) + "}]", tag);
    ASSERT_EQ(r.result_int(), 200u);
    tag = etagOf(r);
  }
  const std::string whole = journal();
  ASSERT_EQ(bodyAt(restartedCopy("same")), R"({"n":[0,1,2,3]})");
  // The tag has to survive a restart, or every open client would find its revision stale after
  // one.
  EXPECT_EQ(host::readState(restartedCopy("tag"), std::nullopt).etag, tag);

  // The last entry cut short at any byte is as if never written.
  const auto lastStart = whole.rfind('\n', whole.size() - 2) + 1;
  // The journal ends in a newline, so lastStart is found by searching back from just before it.
  // The first cut removes the last entry entirely; later ones keep seven bytes more each time, and
  // all stay short of the closing newline.
  for (std::size_t cut = lastStart; cut < whole.size(); cut += 7) {
    SCOPED_TRACE(cut);
    const fs::path copy = restartedCopy("cut" + std::to_string(cut));
    writeFile(copy / "state.journal", whole.substr(0, cut));
    EXPECT_EQ(bodyAt(copy), R"({"n":[0,1,2]})");
    // The next change goes where the cut entry stood.
    const auto before = host::readState(copy, std::nullopt).etag;
    // Writing after a torn entry must not leave its remains in the file. If they stayed in front
    // of the new entry, they would be damage in the middle of the journal, which makes a read
    // fail.
    const auto next = host::applyStatePatch(copy, json::parse(R"([{"op":"add","path":"/n/-","value":9}])"), before);
    ASSERT_EQ(next.outcome, host::PatchResult::Outcome::Applied);
    // A second folder, so that the check reads the files from disk and not what the host may hold
    // in memory for the first one.
    const fs::path again = root_.path() / ("again" + std::to_string(cut));
    fs::create_directories(again);
    fs::copy_file(copy / "state.json", again / "state.json");
    fs::copy_file(copy / "state.journal", again / "state.journal");
    EXPECT_EQ(bodyAt(again), R"({"n":[0,1,2,9]})");
  }
  // Zeros where the last entry should be (a crash after the length grew).
  {
    const fs::path copy = restartedCopy("zeros");
    // Forty zero bytes without a newline stand where the fourth entry was; they count as a torn
    // end, and the three entries before them still apply.
    writeFile(copy / "state.journal", whole.substr(0, lastStart) + std::string(40, '\0'));
    EXPECT_EQ(bodyAt(copy), R"({"n":[0,1,2]})");
  }
  // Damage before the last entry is no crash's doing: the read fails.
  {
    const fs::path copy = restartedCopy("damaged");
    std::string damaged = whole;
    // The text found is eight characters up to and including the colon, so adding 8 lands on the
    // digit. Turning 1 into 7 leaves valid JSON of the same length, so parsing alone would not
    // notice and would give a wrong document.
    damaged[damaged.find("\"value\":1")  + 8] = '7';
    writeFile(copy / "state.journal", damaged);
    const auto read = host::readState(copy, std::nullopt);
    EXPECT_EQ(read.outcome, host::StateRead::Outcome::Failed);
    // The message has to name the damaged file with its full path.
    EXPECT_NE(read.error.find((copy / "state.journal").string()), std::string::npos) << read.error;
    // An empty patch and a star for the tag leave nothing else to refuse, so the failure can only
    // come from the damaged journal.
    EXPECT_EQ(host::applyStatePatch(copy, json::parse("[]"), "*").outcome, host::PatchResult::Outcome::Failed);
    // A whole save still replaces such books (a restore).
    EXPECT_EQ(host::storeState(copy, "[1]", std::nullopt).outcome, host::StoreResult::Outcome::Stored);
    EXPECT_EQ(bodyAt(copy), "[1]");
  }
  // A journal never replays onto a state.json it does not belong to.
  {
    // The journal is whole here but was begun on another state.json. It is passed over without an
    // error, and the file alone gives the document.
    const fs::path copy = restartedCopy("replaced");
    writeFile(copy / "state.json", R"({"n":["other"]})");
    EXPECT_EQ(bodyAt(copy), R"({"n":["other"]})");
  }
}

TEST_F(StatePatches, FoldAndReplayGiveTheBytesOfEveryPatchApplied) {
  const std::string books = R"({"settings":{"name":"করাত কল"},"sales":[],"items":{"teak":{"stock":100}}})";
  std::string tag = etagOf(post(books));
  json expected = json::parse(books);
  // Makes the same change twice, once through the router and once with the JSON library's own
  // patch, which serves as an independent reference. A failed assertion leaves only this lambda,
  // so the test goes on with the old tag.
  const auto change = [&](const std::string& text) {
    const auto r = patch(text, tag);
    ASSERT_EQ(r.result_int(), 200u) << text;
    tag = etagOf(r);
    expected = expected.patch(json::parse(text));
  };
  // Thirty patches of two operations each: sales s0 to s29 are appended while the stock goes from
  // 100 down to 71. The quotes, line breaks and Bengali text must come through the journal
  // unchanged.
  for (int i = 0; i < 30; ++i) {
    change(R"([{"op":"add","path":"/sales/-","value":{"id":"s)" + std::to_string(i) +
           R"(","qty":1.5,"note":"কাঠ \"x\"\n"}},{"op":"replace","path":"/items/teak/stock","value":)" +
           std::to_string(100 - i) + "}]");
  }
  change(R"([{"op":"remove","path":"/sales/3"},{"op":"copy","from":"/sales/0","path":"/first"}])");
  const std::string bytes = expected.dump();
  // Compares text and not parsed values, so the order of members and the way numbers are written
  // count as well.
  EXPECT_EQ(body(), bytes);
  EXPECT_EQ(bodyAt(restartedCopy("replayed")), bytes);

  // A result that tests as false means the fold succeeded.
  ASSERT_FALSE(host::foldState(data_));
  host::waitForPruning();
  EXPECT_EQ(readFile(data_ / "state.json"), bytes);
  const std::string fresh = journal();
  // A single newline means that only the header line is left and all the folded entries are gone.
  EXPECT_EQ(std::count(fresh.begin(), fresh.end(), '\n'), 1) << fresh;
  EXPECT_EQ(body(), bytes);
  // A fold is no new revision, and the file it replaced is kept.
  EXPECT_EQ(etag(), tag);
  const auto versions = host::listVersions(data_);
  ASSERT_FALSE(versions.empty());
  // The version kept is the text of the first save, because the changes since then went to the
  // journal and left state.json alone.
  EXPECT_EQ(readFile(versions.front().file), books);
  const fs::path folded = restartedCopy("folded");
  EXPECT_EQ(bodyAt(folded), bytes);
  // The folded files must carry the revision themselves, as this folder has not been read before.
  EXPECT_EQ(host::readState(folded, std::nullopt).etag, tag);

  // Changes after the fold go on from it, also after a restart.
  change(R"([{"op":"move","from":"/first","path":"/settings/first"}])");
  EXPECT_EQ(bodyAt(restartedCopy("after")), expected.dump());
  EXPECT_FALSE(host::foldState(data_));
  EXPECT_EQ(readFile(data_ / "state.json"), expected.dump());
}

// The background fold writes the document's text without holding up
// changes: those made meanwhile stay in the journal after the fold's point,
// replay after a restart, and fold in turn; a whole save meanwhile wins.
TEST_F(StatePatches, ChangesMadeWhileAFoldWritesAreKept) {
  std::string tag = etagOf(post(R"({"sales":[]})"));
  const auto add = [&](int n) {
    const auto r = patch(R"([{"op":"add","path":"/sales/-","value":)" + std::to_string(n) + "}]", tag);
    ASSERT_EQ(r.result_int(), 200u);
    tag = etagOf(r);
  };
  add(1);
  add(2);
  // The callback runs in the middle of the fold, after the document to be written has been
  // settled. That makes the overlap certain without threads or waiting: 3 and 4 arrive too late
  // for this fold.
  ASSERT_FALSE(host::foldState(data_, host::HistoryClock::system(), [&] {
    add(3);
    add(4);
  }));
  host::waitForPruning();
  EXPECT_EQ(readFile(data_ / "state.json"), R"({"sales":[1,2]})");
  EXPECT_EQ(body(), R"({"sales":[1,2,3,4]})");
  EXPECT_EQ(etag(), tag);
  const std::string fresh = journal();
  // Three lines: the header and the entries for 3 and 4. The entries for 1 and 2 are already in
  // state.json and would apply twice if they were kept.
  EXPECT_EQ(std::count(fresh.begin(), fresh.end(), '\n'), 3) << fresh;
  EXPECT_EQ(bodyAt(restartedCopy("restarted")), R"({"sales":[1,2,3,4]})");

  // A crash just after the rename leaves the old journal with the fold's
  // marker after the later change; it leads on from the new state.json.
  std::string before;
  ASSERT_FALSE(host::foldState(data_, host::HistoryClock::system(), [&] {
    add(5);
    // Taken inside the callback, so it is the old journal with the entries for 3, 4 and 5, before
    // the fold puts a new one in its place.
    before = journal();
  }));
  EXPECT_EQ(readFile(data_ / "state.json"), R"({"sales":[1,2,3,4]})");
  const std::string header = journal().substr(0, journal().find('\n'));
  std::string marker = "F";
  // Splits the new header at its spaces and puts its last three fields after an "F": a header "p q
  // r s t u" would give "F s t u". This relies on exactly six fields. At the last one no space is
  // found and the position wraps to 0, which does no harm because the loop ends there.
  for (int field = 0, at = 0; field < 6; ++field) {
    const auto next = header.find(' ', at);
    if (field >= 3) marker += " " + header.substr(at, next == std::string::npos ? std::string::npos : next - at);
    at = static_cast<int>(next + 1);
  }
  const fs::path crashed = restartedCopy("crashed");
  // The new state.json already holds 3 and 4, so the replay may apply only 5. Without the marker's
  // guidance the old entries would either be added again or the journal passed over and 5 lost.
  writeFile(crashed / "state.journal", before + marker + "\n");
  EXPECT_EQ(bodyAt(crashed), R"({"sales":[1,2,3,4,5]})");
  EXPECT_EQ(bodyAt(restartedCopy("again")), R"({"sales":[1,2,3,4,5]})");

  // A whole save while the fold writes: the fold's text is stale and goes.
  std::string saved;
  // The save comes in under the current tag while the fold is under way. The fold still reports
  // success, although its text is dropped.
  ASSERT_FALSE(host::foldState(data_, host::HistoryClock::system(), [&] {
    saved = etagOf(post(R"({"restored":true})", {{"If-Match", tag}}));
  }));
  host::waitForPruning();
  EXPECT_EQ(readFile(data_ / "state.json"), R"({"restored":true})");
  EXPECT_EQ(body(), R"({"restored":true})");
  EXPECT_EQ(etag(), saved);
  // The version kept is the document with change 5 in it, not the state.json on disk, which ended
  // at 4. Otherwise a restore from history would lose the last change.
  EXPECT_EQ(readFile(host::listVersions(data_).front().file), R"({"sales":[1,2,3,4,5]})");
}

// The start-up read of the books, packed: the same document and revision
// as raw DEFLATE, for any query that asks for it and no other.
TEST_F(StatePatches, APackedReadIsTheDocumentDeflated) {
  std::string books = R"({"sales":[)";
  // Two thousand nearly equal entries make a text that packs well, so the size limit below shows
  // that it was really compressed.
  for (int i = 0; i < 2000; ++i) books += std::string(i ? "," : "") + R"({"id":"s)" + std::to_string(i) + R"(","customer":"করিম"})";
  books += "]}";
  const std::string start = etagOf(post(books));
  // Leaves a change in the journal, so the packed reply must contain the document after replay and
  // not just the bytes of state.json.
  ASSERT_EQ(patch(R"([{"op":"add","path":"/w","value":1}])", start).result_int(), 200u);
  const std::string plain = body();
  for (const std::string target : {"/api/state?packed=deflate-raw", "/api/state?x=1&packed=deflate-raw"}) {
    const auto packed = send(http::verb::get, "", {}, target);
    ASSERT_EQ(packed.result_int(), 200u) << target;
    EXPECT_EQ(packed[http::field::content_type], "application/octet-stream");
    EXPECT_EQ(etagOf(packed), etag());
    const std::string bytes(packed.body().view());
    EXPECT_LT(bytes.size(), plain.size() / 4);
    boost::beast::zlib::inflate_stream inflate;
    // Sixteen bytes more than expected, so output that is too long shows up in the comparison
    // instead of being cut off by the buffer.
    std::string out(plain.size() + 16, '\0');
    boost::beast::zlib::z_params z;
    z.next_in = bytes.data();
    z.avail_in = bytes.size();
    z.next_out = out.data();
    z.avail_out = out.size();
    boost::system::error_code ec;
    inflate.write(z, boost::beast::zlib::Flush::finish, ec);
    // The end of the stream has to be reported: matching bytes alone would not show that the final
    // block was there.
    EXPECT_EQ(ec, boost::beast::zlib::error::end_of_stream);
    out.resize(z.total_out);
    EXPECT_EQ(out, plain) << target;
  }
  // Another value is not refused but answered with plain JSON. The name "deflate-raw2" makes sure
  // that the whole value is compared and not just its beginning.
  for (const std::string target : {"/api/state?packed=gzip", "/api/state?packed=deflate-raw2", "/api/state"})
    EXPECT_EQ(send(http::verb::get, "", {}, target)[http::field::content_type], "application/json") << target;
  EXPECT_EQ(send(http::verb::get, "", {{"If-None-Match", etag()}}, "/api/state?packed=deflate-raw").result_int(), 304u);
}

TEST_F(StatePatches, AWholeSaveAfterChangesReplacesThemAsOneStep) {
  const std::string start = etagOf(post(R"({"v":1})"));
  const auto changed = patch(R"([{"op":"add","path":"/w","value":2}])", start);
  ASSERT_EQ(changed.result_int(), 200u);
  const std::string journalBefore = journal();

  // A window that saw only the first revision cannot overwrite the change.
  EXPECT_EQ(post(R"({"v":"stale"})", {{"If-Match", start}}).result_int(), 412u);
  const auto saved = post(R"({"restored":true})", {{"If-Match", etagOf(changed)}});
  ASSERT_EQ(saved.result_int(), 200u);
  host::waitForPruning();
  EXPECT_EQ(body(), R"({"restored":true})");
  EXPECT_EQ(readFile(data_ / "state.json"), R"({"restored":true})");
  // The new state.json already stands for the whole document, so the old journal goes instead of
  // being emptied.
  EXPECT_FALSE(fs::exists(data_ / "state.journal"));
  EXPECT_EQ(etag(), etagOf(saved));
  // The books it replaced, change included, are the newest version.
  EXPECT_EQ(readFile(host::listVersions(data_).front().file), R"({"v":1,"w":2})");
  EXPECT_EQ(patch(R"([{"op":"add","path":"/w","value":3}])", etagOf(changed)).result_int(), 412u);

  // A crash after the new state.json but before the journal went: the old
  // journal no longer belongs and is passed over.
  const fs::path crashed = restartedCopy("crashed");
  // Puts the old journal next to the saved file, as a crash between the two steps would leave
  // them.
  writeFile(crashed / "state.journal", journalBefore);
  EXPECT_EQ(bodyAt(crashed), R"({"restored":true})");
  // And changes go on from the saved document.
  const auto after = host::applyStatePatch(crashed, json::parse(R"([{"op":"add","path":"/x","value":1}])"),
                                      host::readState(crashed, std::nullopt).etag);
  // The new change must start a journal that belongs to this state.json. Added to the old one, it
  // would be passed over together with it at the next read.
  ASSERT_EQ(after.outcome, host::PatchResult::Outcome::Applied);
  EXPECT_EQ(bodyAt(crashed), R"({"restored":true,"x":1})");
}

TEST_F(StatePatches, PruningSparesPicturesThatOnlyTheJournalNames) {
  const fs::path pictures = data_ / "pictures";
  fs::create_directories(pictures);
  const std::string named(64, 'a'), unnamed(64, 'b');
  for (const auto& hex : {named, unnamed}) writeFile(pictures / (hex + ".jpg"), "x");
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(48);
  // Both pictures get the same age and content, so at the end only the mention in the journal
  // tells them apart.
  for (const auto& hex : {named, unnamed}) fs::last_write_time(pictures / (hex + ".jpg"), old);
  // Time stands still at noon of day 20513, since 1772366400000 / 86400000 is 20513.5 and the
  // division drops the rest. All the versions saved below therefore fall on one day.
  const host::HistoryClock clock{[] { return std::int64_t{1772366400000}; },
                                 [](std::int64_t ms) { return ms / 86400000; }};
  // Runs once more than kRecentVersions. The first save finds nothing to replace, so exactly
  // kRecentVersions old versions result and none is over the limit yet.
  for (std::size_t i = 0; i <= host::kRecentVersions; ++i)
    ASSERT_EQ(host::storeState(data_, R"({"n":)" + std::to_string(i) + "}", std::nullopt, clock).outcome,
              host::StoreResult::Outcome::Stored);
  host::waitForPruning();
  ASSERT_TRUE(fs::exists(pictures / (named + ".jpg")));
  // Named by a change only: added, then taken out again.
  std::string tag = etag();
  // The second patch removes the name again, so neither the current document nor state.json
  // mentions the picture; only the journal's first entry does.
  for (const std::string& text : {R"([{"op":"add","path":"/p","value":"pictures/)" + named + R"(.jpg"}])",
                                 std::string(R"([{"op":"remove","path":"/p"}])")}) {
    const auto r = patch(text, tag);
    ASSERT_EQ(r.result_int(), 200u);
    tag = etagOf(r);
  }
  // An old version beyond the twenty makes the next pruning remove one.
  fs::copy_file(host::listVersions(data_).back().file,
                host::historyFolder(data_) / "0000000000-20260301T000000000Z.json");
  // The callback hands the pruning the texts that may name pictures, the journal's among them. It
  // runs in the background and refers to this fixture, so the wait after it is needed before the
  // test ends.
  host::schedulePruning(data_, "state.json", clock, [&] { return host::stateTextsNamingPictures(data_); });
  host::waitForPruning();
  EXPECT_TRUE(fs::exists(pictures / (named + ".jpg")));
  EXPECT_FALSE(fs::exists(pictures / (unnamed + ".jpg")));
}

}  // namespace

// A read parses the document ahead of the first change, in the background.
// Whenever that parse ends, a change applies to state.json as it is then:
// the file replaced by hand after the read, or read and parsed meanwhile.
TEST_F(StatePatches, TheParseAheadOfAChangeNeverOutlivesTheFileItRead) {
  // The waits let the file be replaced before, during or after the background parse, depending on
  // the machine. Each wait has a folder of its own, so no round finds anything parsed by another.
  for (const int waitMs : {0, 1, 5, 50}) {
    const fs::path folder = root_.path() / ("ahead" + std::to_string(waitMs));
    fs::create_directories(folder);
    writeFile(folder / "state.json", R"({"v":"old"})");
    // Called only to set off the parse in the background; the result is not needed.
    host::readState(folder, std::nullopt);
    std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
    // A file of another length, so that it is told apart whatever the clock.
    writeFile(folder / "state.json", R"({"v":"replaced"})");
    std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
    const auto read = host::readState(folder, std::nullopt);
    ASSERT_EQ(read.bytes, R"({"v":"replaced"})");
    // The tag comes from the second read, so the change is accepted. If the parse of the first
    // file were still used, the result would hold "old" although the tag was right.
    const auto changed = host::applyStatePatch(folder, json::parse(R"([{"op":"add","path":"/w","value":1}])"), read.etag);
    ASSERT_EQ(changed.outcome, host::PatchResult::Outcome::Applied) << waitMs;
    EXPECT_EQ(bodyAt(folder), R"({"v":"replaced","w":1})") << waitMs;
  }
}
