// Pictures beside the books: their digest and their base64 form in a
// backup, the content-addressed store, its two routes
// through the whole request handler, and the removal of pictures that no
// document names any more.
#include "base64.h"
#include "history_pruning.h"
#include "pictures.h"
#include "revisions.h"
#include "router.h"
#include "sha256.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace http = boost::beast::http;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

// The fixture is read once, while the program starts, and shared by the tests below. They rely on
// its size: it must be longer than the 400 bytes kept by the "cut jpeg" case, and no longer than
// 99999 bytes, or the range request that expects a 416 would find something to send.
const std::string kPlank = readFile(fs::path(FIXTURE_DIR) / "plank.jpg");

TEST(Sha256, KnownAnswers) {
  struct Case {
    std::string input;
    std::string digest;
  };
  // Padding adds one marker byte and an eight-byte length. An input of 55 bytes therefore fills
  // one 64-byte block exactly (55 + 1 + 8), while 56 bytes already need a second block.
  const std::vector<Case> cases = {
      // The examples of the standard.
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      // Around the padding's block boundary.
      {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
      {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
      {std::string(63, 'a'), "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
      {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input.size());
    EXPECT_EQ(host::sha256Hex(c.input), c.digest);
    // The same bytes in uneven pieces, across the block boundaries.
    for (std::size_t piece : {1u, 7u, 63u, 65u, 4096u}) {
      host::Sha256 hash;
      // substr shortens the last piece by itself: the 112-byte input in pieces of 65 arrives as 65
      // and then 47 bytes. The empty input never enters the loop, so finish is also tried on a
      // hash that was given nothing.
      for (std::size_t at = 0; at < c.input.size(); at += piece) hash.update(std::string_view(c.input).substr(at, piece));
      EXPECT_EQ(hash.finish(), host::sha256(c.input)) << "pieces of " << piece;
    }
  }
}

TEST(Base64, KnownAnswersRoundTripsAndRefusals) {
  // RFC 4648's test vectors, and every byte value.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},          {"f", "Zg=="},         {"fo", "Zm8="},       {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {std::string("\xff\xfe\0", 3), "//4A"},
  };
  // Each pair is checked in both directions. The last one passes its length because the text ends
  // in a zero byte; its code "//4A" also covers the slash of the standard alphabet. The empty text
  // must decode to an empty string, which is not the same as a refusal.
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(host::base64(bytes), text);
    EXPECT_EQ(host::unbase64(text), bytes) << text;
  }
  std::string every;
  // 256 bytes are 85 groups of three and one byte over, so this round trip also ends in a padded
  // group.
  for (int b = 0; b < 256; ++b) every.push_back(static_cast<char>(b));
  EXPECT_EQ(host::unbase64(host::base64(every)), every);
  EXPECT_EQ(host::unbase64(host::base64(kPlank)), kPlank);
  // Padding may be left off; anything outside the alphabet is refused.
  EXPECT_EQ(host::unbase64("Zm8"), "fo");
  // In order: a space, a line break, the two characters of the URL alphabet, and a byte above 0x7F
  // after the padding, which is negative where char is signed.
  for (const char* bad : {"Zm 8=", "Zm8\n", "Zm-8", "Zm_8", "Zm8=\x80"}) EXPECT_FALSE(host::unbase64(bad)) << bad;
}

// A JPEG of the given total size: image start, one comment segment, a scan
// header and filler data, image end.
std::string syntheticJpeg(std::size_t size) {
  std::string head = "\xFF\xD8\xFF\xFE";
  // The segment's length field counts its own two bytes: 5 is those two and "abc". The length is
  // passed to std::string because the literal begins with a zero byte and would otherwise end
  // there.
  head += std::string("\x00\x05", 2) + "abc";
  // Built the same way: the length 8 covers itself and the six bytes after it, ten bytes with the
  // marker.
  head += std::string("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10);
  // The head takes 19 bytes and the end marker 2, so a size of 64 leaves 43 bytes of filler. A
  // size below 21 would wrap the unsigned subtraction. The filler holds no 0xFF, so nothing in it
  // can be taken for a marker.
  std::string bytes = head + std::string(size - head.size() - 2, '\x55') + "\xFF\xD9";
  return bytes;
}

TEST(Pictures, RecognisesWholeJpegStreams) {
  const std::string png = "\x89PNG\r\n\x1A\n" + std::string(32, '\0');
  struct Case {
    std::string name;
    std::string bytes;
    bool jpeg;
  };
  // Several refused cases start and end with the right markers, so looking at both ends is not
  // enough; the segments between have to be walked. One declares 0x7FFF (32767) bytes in a
  // ten-byte string, and another goes from its comment straight to the end marker. The literals
  // with zero bytes carry their length, or they would be cut at the first zero.
  const std::vector<Case> cases = {
      {"canvas jpeg", kPlank, true},
      {"synthetic", syntheticJpeg(64), true},
      {"png", png, false},
      {"text", "not a picture at all", false},
      {"empty", "", false},
      {"markers only", "\xFF\xD8\xFF\xD9", false},
      {"cut short", kPlank.substr(0, kPlank.size() - 100), false},
      {"end marker missing", kPlank.substr(0, kPlank.size() - 2), false},
      {"trailing bytes", kPlank + "tail", false},
      {"segment longer than the file", std::string("\xFF\xD8\xFF\xE0\x7F\xFF\x00\x00\xFF\xD9", 10), false},
      {"no scan before the end", std::string("\xFF\xD8\xFF\xFE\x00\x03x\xFF\xD9", 9), false},
      {"jpeg start then png", "\xFF\xD8" + png + "\xFF\xD9", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(host::isJpeg(c.bytes), c.jpeg);
  }
}

// Holds copies of what the tests compare, so an answer stays valid after the reply it was taken
// from is gone.
struct PictureAnswer {
  int status;
  std::string type;
  std::string cache;
  std::string body;
  std::string length;
};

class PictureRoutes : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("LOCALAPPDATA", root_.path().c_str(), 1);
    // This repeats the path the handler derives from LOCALAPPDATA, which is why the variable is
    // set before any request is sent. The two must stay in step, since the tests read and plant
    // files here directly.
    dataDir_ = root_.path() / "Quillvane" / "VadIdev";
    // The port must agree with the Host header in send and with the Origin of the same-origin
    // upload.
    settings_.port = 28741;
  }

  PictureAnswer send(http::verb method, const std::string& target, const std::optional<std::string>& body = {},
              const std::vector<std::pair<std::string, std::string>>& headers = {}) const {
    // The request is handed over as an object, with no socket or parser between, so dots and
    // percent escapes in the target reach the handler exactly as a test wrote them.
    host::Request request{method, target, 11};
    request.set(http::field::host, "127.0.0.1:28741");
    // These come after the default Host header, and set replaces a field of the same name, so a
    // test can override it.
    for (const auto& [name, value] : headers) request.set(name, value);
    if (body) request.body().assign(*body);
    const host::Reply reply = host::handleRequest(request, settings_);
    // A header the reply lacks reads as an empty string here, so a missing header shows as a
    // failed comparison and not as an exception.
    return {static_cast<int>(reply.result_int()), std::string(reply[http::field::content_type]),
            std::string(reply[http::field::cache_control]), std::string(reply.body().view()),
            std::string(reply[http::field::content_length])};
  }
  PictureAnswer post(const std::string& body, const std::vector<std::pair<std::string, std::string>>& headers = {}) const {
    return send(http::verb::post, "/api/pictures", body, headers);
  }

  std::vector<std::string> storedFiles() const {
    std::vector<std::string> names;
    std::error_code ec;
    // With the error code, a folder that does not exist gives an empty list instead of an
    // exception. The refusal test needs this, as nothing may have created the folder yet. Every
    // entry is listed, so a temporary file left behind would show as well.
    for (fs::directory_iterator it(dataDir_ / "pictures", ec); !ec && it != fs::directory_iterator(); it.increment(ec))
      names.push_back(it->path().filename().string());
    return names;
  }

  TempDir root_;
  fs::path dataDir_;
  host::ServeSettings settings_;
};

TEST_F(PictureRoutes, StoredOnceAndServedByteForByte) {
  const std::string hex = host::sha256Hex(kPlank);
  const PictureAnswer stored = post(kPlank, {{"Origin", "http://127.0.0.1:28741"}, {"Sec-Fetch-Site", "same-origin"}});
  EXPECT_EQ(stored.status, 200);
  EXPECT_EQ(stored.type, "application/json");
  EXPECT_EQ(stored.cache, "no-store");
  EXPECT_EQ(stored.body, "{\"name\":\"pictures/" + hex + ".jpg\"}");
  const fs::path file = dataDir_ / "pictures" / (hex + ".jpg");
  EXPECT_EQ(readFile(file), kPlank);

  // The same bytes again: the same name and the very same file, not a copy.
  struct stat before {};
  ASSERT_EQ(::stat(file.c_str(), &before), 0);
  EXPECT_EQ(post(kPlank).body, stored.body);
  struct stat after {};
  ASSERT_EQ(::stat(file.c_str(), &after), 0);
  // Replacing the file by renaming a new one over it would leave the same name and bytes but
  // another inode, so only this comparison notices it.
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(storedFiles(), std::vector<std::string>{hex + ".jpg"});

  const std::string url = "/pictures/" + hex + ".jpg";
  const PictureAnswer got = send(http::verb::get, url);
  EXPECT_EQ(got.status, 200);
  EXPECT_EQ(got.type, "image/jpeg");
  // The name is the digest of the content, so the bytes behind one address never change and a
  // browser may keep them without asking again.
  EXPECT_EQ(got.cache, "public, max-age=31536000, immutable");
  EXPECT_EQ(got.body, kPlank);

  const PictureAnswer head = send(http::verb::head, url);
  EXPECT_EQ(head.status, 200);
  // A HEAD reply announces the full length of the picture although it carries no body.
  EXPECT_EQ(head.length, std::to_string(kPlank.size()));
  EXPECT_TRUE(head.body.empty());

  const PictureAnswer part = send(http::verb::get, url, std::nullopt, {{"Range", "bytes=2-5"}});
  EXPECT_EQ(part.status, 206);
  // Both ends of a byte range are included: 2-5 is four bytes starting at offset 2.
  EXPECT_EQ(part.body, kPlank.substr(2, 4));
  EXPECT_EQ(send(http::verb::get, url, std::nullopt, {{"Range", "bytes=99999-"}}).status, 416);
}

TEST_F(PictureRoutes, RefusedUploadsStoreNothing) {
  struct Case {
    std::string name;
    http::verb method;
    std::optional<std::string> body;
    std::vector<std::pair<std::string, std::string>> headers;
    int status;
    std::string text;
  };
  // Each case is meant to fail for a single reason. The oversized upload is a well-formed JPEG one
  // byte above the limit, so it must get 413 and not 400, and the two forbidden uploads carry the
  // real picture, so only their headers can refuse them.
  const std::vector<Case> cases = {
      {"png", http::verb::post, "\x89PNG\r\n\x1A\n" + std::string(64, 'x'), {}, 400, "not a jpeg picture\n"},
      {"json", http::verb::post, "{\"name\":\"x\"}", {}, 400, "not a jpeg picture\n"},
      {"cut jpeg", http::verb::post, kPlank.substr(0, 400), {}, 400, "not a jpeg picture\n"},
      {"empty", http::verb::post, "", {}, 400, "not a jpeg picture\n"},
      {"too large", http::verb::post, syntheticJpeg(host::kPictureLimit + 1), {}, 413, "picture too large\n"},
      {"get", http::verb::get, std::nullopt, {}, 405, "method\n"},
      {"put", http::verb::put, kPlank, {}, 405, "method\n"},
      {"foreign origin", http::verb::post, kPlank, {{"Origin", "http://evil.example"}}, 403, "forbidden\n"},
      {"cross-site", http::verb::post, kPlank, {{"Sec-Fetch-Site", "cross-site"}}, 403, "forbidden\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PictureAnswer a = send(c.method, "/api/pictures", c.body, c.headers);
    EXPECT_EQ(a.status, c.status);
    EXPECT_EQ(a.type, "text/plain; charset=utf-8");
    EXPECT_EQ(a.body, c.text);
  }
  // This has to come before the last upload, which is accepted and does store a file.
  EXPECT_TRUE(storedFiles().empty());
  // The largest picture taken is exactly at the limit.
  EXPECT_EQ(post(syntheticJpeg(host::kPictureLimit)).status, 200);
}

TEST_F(PictureRoutes, OnlyExactPictureNamesAreServed) {
  const std::string hex = host::sha256Hex(kPlank);
  ASSERT_EQ(post(kPlank).status, 200);
  // Files a request must never reach: the books, and a file named like a
  // picture outside the pictures folder.
  writeFile(dataDir_ / "state.json", "{\"secret\":\"books\"}");
  writeFile(dataDir_ / (hex + ".jpg"), "outside");
  writeFile(dataDir_ / "pictures" / (hex + ".jpg.tmp-0123"), "temporary");
  // A folder whose name is a valid picture name: its request below passes the name check and must
  // still end in 404, because there is no regular file behind it.
  fs::create_directories(dataDir_ / "pictures" / (std::string(64, 'a') + ".jpg"));

  std::string upper = hex;
  // On a file system that ignores case the upper-case name would open the stored file, so the name
  // itself has to be refused. The cast is there because toupper is undefined for negative values.
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::vector<std::string> targets = {
      "/pictures/" + upper + ".jpg",
      "/pictures/" + hex.substr(1) + ".jpg",
      "/pictures/" + hex + "0.jpg",
      "/pictures/" + hex + ".jpeg",
      "/pictures/" + hex + ".JPG",
      "/pictures/" + hex + ".jpg/",
      "/pictures/" + hex + ".jpg.tmp-0123",
      "/pictures/" + hex + ".jpg%00",
      "/pictures/" + std::string(64, 'a') + ".jpg",
      "/pictures/",
      "/pictures/../state.json",
      "/pictures/..%2fstate.json",
      "/pictures/%2e%2e%2fstate.json",
      "/pictures/%2E%2E/%2E%2E/Quillvane/VadIdev/state.json",
      "/pictures/..%5cstate.json",
      "/pictures/./" + hex + ".jpg",
      "/pictures//" + hex + ".jpg",
      "/pictures/" + hex + ".jpg/../../state.json",
      "/" + hex + ".jpg",
      "/state.json",
      "/api/pictures/" + hex + ".jpg",
  };
  for (const auto& target : targets) {
    SCOPED_TRACE(target);
    const PictureAnswer a = send(http::verb::get, target);
    EXPECT_EQ(a.status, 404);
    // Every target gets the same text, so an answer does not tell a malformed name from a file
    // that exists but is not served.
    EXPECT_EQ(a.body, "404 page not found\n");
  }
  // Changing methods on a picture are refused.
  EXPECT_EQ(send(http::verb::post, "/pictures/" + hex + ".jpg", kPlank).status, 405);
  EXPECT_EQ(send(http::verb::delete_, "/pictures/" + hex + ".jpg").status, 405);
  EXPECT_EQ(readFile(dataDir_ / "pictures" / (hex + ".jpg")), kPlank);
}

TEST(PicturePruning, KeepsWhatTheDocumentOrAnyKeptVersionNames) {
  TempDir root;
  const fs::path pictures = root.path() / "pictures";
  fs::create_directories(pictures);
  const std::string a(64, 'a'), b(64, 'b'), c(64, 'c'), d(64, 'd'), e(64, 'e');
  // The content is not what the names are digests of; the removal goes by names and age alone.
  for (const auto& hex : {a, b, c, d, e}) writeFile(pictures / (hex + ".jpg"), "x");
  writeFile(pictures / "notes.txt", "not a picture");
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(48);
  // e is left out and keeps its fresh time, which is all that sets it apart from d.
  for (const auto& hex : {a, b, c, d}) fs::last_write_time(pictures / (hex + ".jpg"), old);
  auto left = [&] {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(pictures)) names.insert(entry.path().filename().string());
    return names;
  };

  // The current document names a (and, cut short, nothing else); one kept
  // version names b with its slash escaped, another names c.
  const std::string current = "{\"image\":\"pictures/" + a + ".jpg\",\"x\":\"pictures/" + d.substr(1) + ".jpg\"}";
  const fs::path v1 = root.path() / "v1.json", v2 = root.path() / "v2.json";
  writeFile(v1, "{\"image\":\"pictures\\/" + b + ".jpg\"}");
  writeFile(v2, "{\"logo\":\"pictures/" + c + ".jpg\"}");

  // A version that cannot be read may name anything: nothing goes.
  host::PictureNamesOfVersions names;
  names.removeNamedByNone(root.path(), current, {v1, v2, root.path() / "missing.json"});
  // The five pictures and notes.txt.
  EXPECT_EQ(left().size(), 6u);

  // d is named by nothing and old; e is named by nothing but just posted.
  names.removeNamedByNone(root.path(), current, {v1, v2});
  EXPECT_EQ(left(), (std::set<std::string>{a + ".jpg", b + ".jpg", c + ".jpg", e + ".jpg", "notes.txt"}));

  // Once the version naming c is pruned, c goes too.
  fs::remove(v2);
  // The same object has already read v2 in the call before, so whatever it remembers of that
  // version must no longer hold c back.
  names.removeNamedByNone(root.path(), current, {v1});
  EXPECT_EQ(left(), (std::set<std::string>{a + ".jpg", b + ".jpg", e + ".jpg", "notes.txt"}));
}

TEST(PicturePruning, APictureGoesWhenTheLastVersionNamingItIsPruned) {
  TempDir root;
  const fs::path pictures = root.path() / "pictures";
  fs::create_directories(pictures);
  const std::string dropped(64, '1'), always(64, '2'), unnamed(64, '3'), fresh(64, '4');
  for (const auto& hex : {dropped, always, unnamed, fresh}) writeFile(pictures / (hex + ".jpg"), "x");
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(48);
  for (const auto& hex : {dropped, always, unnamed}) fs::last_write_time(pictures / (hex + ".jpg"), old);
  const auto has = [&](const std::string& hex) { return fs::exists(pictures / (hex + ".jpg")); };
  // Every save on one day, so only the 20 most recent versions are kept.
  const host::HistoryClock clock{[] { return std::int64_t{1772366400000}; },
                                 [](std::int64_t ms) { return ms / 86400000; }};
  const auto save = [&](const std::string& text) {
    // ASSERT leaves only this lambda, so after a failed save the test itself carries on.
    ASSERT_EQ(host::storeDocument(root.path(), "state.json", text, std::nullopt, true, clock).outcome,
              host::StoreResult::Outcome::Stored);
    // Pruning may still be running when the save returns; without this wait the checks on the
    // files would race with it.
    host::waitForPruning();
  };
  const std::string both = R"({"a":"pictures/)" + dropped + R"(.jpg","b":"pictures/)" + always + R"(.jpg"})";
  save(both);
  // The first version names `dropped`; twenty saves later it is the 21st
  // version and the first one pruned.
  for (std::size_t i = 0; i < host::kRecentVersions; ++i) {
    // The counter makes each document differ from the one before. After the loop there have been
    // 21 saves: the current document and 20 earlier versions, the oldest being the only one that
    // names `dropped`.
    save(R"({"n":)" + std::to_string(i) + R"(,"b":"pictures/)" + always + R"(.jpg"})");
    // Nothing was pruned yet: no picture goes, not even one named by none.
    EXPECT_TRUE(has(dropped) && has(unnamed)) << "save " << i;
  }
  // This save turns the loop's last document into the 21st earlier version, so the oldest is
  // pruned. That pruning is also what lets `unnamed` go, although no document ever named it.
  save(R"({"b":"pictures/)" + always + R"(.jpg"})");
  EXPECT_EQ(host::listVersions(root.path()).size(), host::kRecentVersions);
  EXPECT_FALSE(has(dropped));
  EXPECT_FALSE(has(unnamed));
  EXPECT_TRUE(has(always));
  EXPECT_TRUE(has(fresh)) << "a picture posted in the last day belongs to a save on its way";
}

}  // namespace
