// The host's pure rules: where the data folder is, how URL paths are cleaned,
// which browser is started, how Windows command lines and the shortcut's
// texts are quoted, and when the running program counts as installed.
#include "browser.h"
#include "data_dir.h"
#include "installer.h"
#include "platform/platform.h"
#include "router.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using host::platform::EnvLookup;
using testing_support::fakeEnv;

// dataDirFrom reads its variables through the lookup it is handed, so each case brings its own
// environment. The order is LOCALAPPDATA, then XDG_CONFIG_HOME, then HOME with .config below it.
// An empty variable counts as unset, and a relative LOCALAPPDATA is kept, unlike a relative
// XDG_CONFIG_HOME.
TEST(DataDir, FollowsTheVariablesInOrder) {
  struct Case {
    std::map<std::string, std::string> env;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {{{"LOCALAPPDATA", "/l"}, {"XDG_CONFIG_HOME", "/x"}, {"HOME", "/h"}}, "/l/Quillvane/VadIdev"},
      {{{"LOCALAPPDATA", "/l//a/../b/"}}, "/l/b/Quillvane/VadIdev"},
      {{{"LOCALAPPDATA", ""}, {"XDG_CONFIG_HOME", "/x"}}, "/x/Quillvane/VadIdev"},
      {{{"XDG_CONFIG_HOME", "/x"}, {"HOME", "/h"}}, "/x/Quillvane/VadIdev"},
      // A relative XDG_CONFIG_HOME is invalid and ignored.
      {{{"XDG_CONFIG_HOME", "rel"}, {"HOME", "/h"}}, "/h/.config/Quillvane/VadIdev"},
      {{{"HOME", "/h"}}, "/h/.config/Quillvane/VadIdev"},
      {{{"LOCALAPPDATA", "বাংলা ফোল্ডার/o'neil"}}, "বাংলা ফোল্ডার/o'neil/Quillvane/VadIdev"},
      // Nothing set: below the current folder, the leading dot cleaned away.
      {{}, "Quillvane/VadIdev"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    // Paths compare element by element, so a ".." left in the result fails the case, while a
    // doubled separator between two names would go unnoticed.
    EXPECT_EQ(host::dataDirFrom(fakeEnv(c.env)), fs::path(c.expected));
  }
}

// The mode of a file-system entry, without the type bits.
unsigned modeOf(const fs::path& p) {
  struct stat st;
  // An entry that cannot be read gives 0, so a missing folder fails the comparison with 0755
  // instead of needing a check of its own. The mask keeps the set-id and sticky bits, so a stray
  // one shows as well.
  return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Sets a umask for the scope and restores the old one.
class ScopedUmask {
 public:
  // umask returns the mask it replaces, so one call both sets the new one and saves the old.
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  // The mask belongs to the whole process. Restoring it here also covers a scope left early, as by
  // a failed ASSERT.
  ~ScopedUmask() { ::umask(old_); }

 private:
  mode_t old_;
};

TEST(DataDir, IsCreatedOnEveryCall) {
  testing_support::TempDir root;
  ::setenv("LOCALAPPDATA", root.path().c_str(), 1);
  // A permissive umask must not make the books' folder group-writable.
  ScopedUmask mask(0002);
  const fs::path expected = root.path() / "Quillvane" / "VadIdev";
  EXPECT_EQ(host::dataDir(), expected);
  EXPECT_TRUE(fs::is_directory(expected));
  // Under the mask 0002 a folder made with the usual 0777 would end up as 0775. Finding 0755 on
  // both levels shows that the mode does not depend on the caller's mask alone.
  EXPECT_EQ(modeOf(root.path() / "Quillvane"), 0755u);
  EXPECT_EQ(modeOf(expected), 0755u);
  // The folder vanishes between two calls in one process, so a dataDir that remembered having made
  // it would fail below.
  fs::remove_all(root.path() / "Quillvane");
  EXPECT_EQ(host::dataDir(), expected);
  EXPECT_TRUE(fs::is_directory(expected));
}

// A final slash survives cleaning, even behind a dot segment: "/api/./" becomes "/api/". A final
// "." or ".." without a slash leaves none: "/a/b/.." becomes "/a". Going up from the root stays at
// the root, and an empty path becomes "/".
TEST(UrlPath, CleanAndDecode) {
  const std::vector<std::pair<std::string, std::string>> clean = {
      {"/", "/"},
      {"", "/"},
      {"/app.html", "/app.html"},
      {"//app.html", "/app.html"},
      {"/./app.html", "/app.html"},
      {"/a/../app.html", "/app.html"},
      {"/../../app.html", "/app.html"},
      {"/api/", "/api/"},
      {"/api//state", "/api/state"},
      {"/api/./", "/api/"},
      {"/api/.", "/api"},
      {"/a/b/..", "/a"},
      {"/a/b/../", "/a/"},
      {"//", "/"},
      {"/.", "/"},
      {"/x/", "/x/"},
  };
  for (const auto& [in, out] : clean) EXPECT_EQ(host::cleanPath(in), out) << in;

  // Hex digits count in either case, and escapes decode to bytes: the three in "%e0%a6%ac"
  // together form one UTF-8 letter.
  EXPECT_EQ(host::decodePath("/app%2Ehtml"), "/app.html");
  EXPECT_EQ(host::decodePath("/a%20b"), "/a b");
  EXPECT_EQ(host::decodePath("/%e0%a6%ac"), "/ব");
  // A cut or non-hex escape rejects the whole path; it is not passed on as literal text.
  EXPECT_EQ(host::decodePath("/bad%2"), std::nullopt);
  EXPECT_EQ(host::decodePath("/bad%zz"), std::nullopt);
  EXPECT_EQ(host::decodePath("/end%"), std::nullopt);
}

// Edge comes before Chrome in every folder that both share, and the per-user folder yields Chrome
// only. The order matters because chooseLaunch takes the first candidate that exists.
TEST(Browser, InstallFolderCandidates) {
  const std::string edge = "Microsoft/Edge/Application/msedge.exe";
  const std::string chrome = "Google/Chrome/Application/chrome.exe";
  struct Case {
    std::string name;
    std::map<std::string, std::string> env;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"all set",
       {{"ProgramFiles", "C:/PF"}, {"ProgramFiles(x86)", "C:/PF86"}, {"LOCALAPPDATA", "C:/U/L"}},
       {"C:/PF/" + edge, "C:/PF86/" + edge, "C:/PF/" + chrome, "C:/PF86/" + chrome,
        "C:/U/L/" + chrome}},
      {"unset variables are left out",
       {{"ProgramFiles(x86)", "C:/PF86"}},
       {"C:/PF86/" + edge, "C:/PF86/" + chrome}},
      {"a backslash at the start drops the variable's candidates",
       {{"ProgramFiles", "\\\\server\\share"}, {"LOCALAPPDATA", "C:/U/L"}},
       {"C:/U/L/" + chrome}},
      {"nothing set", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> got;
    // generic_string gives forward slashes whatever the platform's separator, so one table of
    // expectations fits.
    for (const auto& p : host::platform::installFolderCandidates(fakeEnv(c.env)))
      got.push_back(p.generic_string());
    EXPECT_EQ(got, c.expected);
  }
}

// The browser's name outranks the folder: each name is tried in all PATH folders before the next
// name. The relative entry "rel" and the empty one between the two colons are dropped, as both
// would mean a place below the current folder.
TEST(Browser, SearchPathCandidatesInOrderOfPreference) {
  const auto got = host::platform::searchPathCandidates(fakeEnv({{"PATH", "/a:rel::/b/"}}));
  const std::vector<fs::path> expected = {
      "/a/chromium", "/b/chromium", "/a/chromium-browser", "/b/chromium-browser",
      "/a/google-chrome", "/b/google-chrome", "/a/google-chrome-stable",
      "/b/google-chrome-stable", "/a/microsoft-edge", "/b/microsoft-edge"};
  EXPECT_EQ(got, expected);
  EXPECT_TRUE(host::platform::searchPathCandidates(fakeEnv({})).empty());
}

TEST(Browser, TheFirstExistingCandidateIsStartedInAppMode) {
  const std::string url = "http://127.0.0.1:28741/";
  const std::vector<std::string> appArgs = {"--app=http://127.0.0.1:28741/", "--window-size=1280,800",
                                            "--window-position=80,50", "--no-first-run"};
  const std::vector<fs::path> candidates = {"/one", "/two", "/three"};
  struct Case {
    std::vector<fs::path> present;
    fs::path program;
    std::vector<std::string> args;
  };
  const std::vector<Case> cases = {
      {{"/one", "/two"}, "/one", appArgs},
      {{"/two", "/three"}, "/two", appArgs},
      {{"/three"}, "/three", appArgs},
      // None present: the platform's default browser gets the URL.
      {{}, "xdg-open", {url}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program.string());
    // Records each path chooseLaunch asks about, in order. The existence test is passed in, so no
    // browser has to be installed.
    std::vector<fs::path> asked;
    auto exists = [&](const fs::path& p) {
      asked.push_back(p);
      return std::find(c.present.begin(), c.present.end(), p) != c.present.end();
    };
    const auto launch = host::chooseLaunch(candidates, exists, url);
    EXPECT_EQ(launch.program, c.program);
    EXPECT_EQ(launch.args, c.args);
    // No candidate after the first existing one is even looked at.
    if (!c.present.empty()) {
      // The last path asked about must be the chosen one. With none present the program is
      // xdg-open, which is no candidate, so that case is left out.
      EXPECT_EQ(asked.back(), c.program);
    }
  }
}

// Splits a command line by the rules CommandLineToArgvW applies to the
// arguments after the program name.
std::vector<std::wstring> splitWindowsArguments(const std::wstring& line) {
  // Reading the line back with separate code checks the quoting by its meaning as well as by its
  // spelling.
  std::vector<std::wstring> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == L' ' || line[i] == L'\t')) ++i;
    // Blanks at the end of the line do not add an empty argument.
    if (i == line.size()) break;
    std::wstring arg;
    bool quoted = false;
    while (i < line.size() && (quoted || (line[i] != L' ' && line[i] != L'\t'))) {
      // A run of backslashes is counted first, because its meaning depends on whether a quote
      // follows.
      size_t slashes = 0;
      while (i < line.size() && line[i] == L'\\') ++slashes, ++i;
      if (i < line.size() && line[i] == L'"') {
        // Before a quote, each pair of backslashes stands for one, and an odd one left over makes
        // the quote literal: three backslashes and a quote read as one backslash and a quote.
        arg.append(slashes / 2, L'\\');
        if (slashes % 2) {
          arg.push_back(L'"');
        } else if (quoted && i + 1 < line.size() && line[i + 1] == L'"') {
          // Inside quotes a doubled quote is one literal quote, and the quoted part goes on.
          arg.push_back(L'"');
          ++i;
        } else {
          quoted = !quoted;
        }
        ++i;
      } else {
        arg.append(slashes, L'\\');
        // The test is repeated because the backslashes just consumed may have ended the line or
        // been followed by the blank that ends this argument.
        if (i < line.size() && (quoted || (line[i] != L' ' && line[i] != L'\t'))) arg.push_back(line[i++]);
      }
    }
    // Stored even when empty, so that a bare pair of quotes reads back as an empty argument.
    out.push_back(arg);
  }
  return out;
}

// Backslashes are doubled only in front of a quote, including the closing one: "ends in a slash\"
// gets two at its end, while those inside C:\Program Files\x.exe stay single. An empty argument
// needs quotes, or it would vanish from the line.
TEST(WindowsCommandLine, QuotesSoTheArgumentsReadBackUnchanged) {
  const std::vector<std::pair<std::wstring, std::wstring>> cases = {
      {L"--run", L"--run"},
      {L"", L"\"\""},
      {L"a b", L"\"a b\""},
      {L"tab\there", L"\"tab\there\""},
      {L"say \"hi\"", L"\"say \\\"hi\\\"\""},
      {L"C:\\Program Files\\x.exe", L"\"C:\\Program Files\\x.exe\""},
      {L"C:\\plain\\path", L"C:\\plain\\path"},
      {L"a\\\"b", L"\"a\\\\\\\"b\""},
      {L"ends in a slash\\", L"\"ends in a slash\\\\\""},
      {L"two\\\\ slashes\\\\", L"\"two\\\\ slashes\\\\\\\\\""},
      {L"বাংলা ফোল্ডার", L"\"বাংলা ফোল্ডার\""},
      {L"o'neil", L"o'neil"},
  };
  std::vector<std::wstring> all;
  for (const auto& [arg, quoted] : cases) {
    EXPECT_EQ(host::platform::quoteWindowsArgument(arg), quoted);
    EXPECT_EQ(splitWindowsArguments(quoted), std::vector<std::wstring>{arg});
    all.push_back(arg);
  }
  // Joins all the cases into one line, which also shows that no argument runs into its neighbour.
  EXPECT_EQ(splitWindowsArguments(host::platform::windowsCommandLine(all)), all);
}

// Within PowerShell's single quotes only a quote needs care, and it is written twice. PowerShell
// takes the typographic ’ for a quote too, hence the second spelling in the working directory.
TEST(Shortcut, ScriptDoublesEveryQuote) {
  const std::string script = host::platform::shortcutScript(
      "C:\\Users\\o'neil\\Desktop\\Quillvane Saw Mill.lnk",
      "C:\\Users\\o'neil\\AppData\\Local\\Quillvane\\VadIdev\\TOVIN-SAWMILL.exe",
      "C:\\Users\\o’neil\\AppData\\Local\\Quillvane\\VadIdev");
  EXPECT_EQ(script,
            "$W=New-Object -ComObject WScript.Shell; "
            "$S=$W.CreateShortcut('C:\\Users\\o''neil\\Desktop\\Quillvane Saw Mill.lnk'); "
            "$S.TargetPath='C:\\Users\\o''neil\\AppData\\Local\\Quillvane\\VadIdev\\TOVIN-SAWMILL.exe'; "
            "$S.Arguments='--run'; "
            "$S.WorkingDirectory='C:\\Users\\o’’neil\\AppData\\Local\\Quillvane\\VadIdev'; "
            "$S.Description='Quillvane Saw Mill Management'; $S.Save()");
}

TEST(Shortcut, DesktopEntryQuotesTheTarget) {
  const std::string entry = host::platform::desktopEntry(
      "/home/o'neil/My $Apps\\100%/TOVIN-SAWMILL", "/home/o'neil/My $Apps\\100%");
  // The line breaks in the pattern make it match a whole line, not part of another value.
  EXPECT_NE(entry.find("\nName=Quillvane Saw Mill\n"), std::string::npos);
  EXPECT_NE(entry.find("\nComment=Quillvane Saw Mill Management\n"), std::string::npos);
  // Exec is escaped twice, once for the quoted argument and once for the file's string values. So
  // $ gets two backslashes in front, one backslash becomes four, and % is doubled because a single
  // one starts a field code.
  EXPECT_NE(entry.find("\nExec=\"/home/o'neil/My \\\\$Apps\\\\\\\\100%%/TOVIN-SAWMILL\" --run\n"),
            std::string::npos)
      << entry;
  // Path is a plain string value: only the backslash is doubled, while $ and % stay as they are.
  EXPECT_NE(entry.find("\nPath=/home/o'neil/My $Apps\\\\100%\n"), std::string::npos) << entry;
}

// Names that differ only in letter case count as the same, beyond ASCII too, and dot segments and
// doubled slashes are resolved first. A longer file name that merely starts alike does not match.
TEST(Installer, RecognisesTheInstalledCopy) {
  const fs::path cwd = fs::current_path();
  struct Case {
    fs::path running;
    fs::path installed;
    bool same;
  };
  const std::vector<Case> cases = {
      {"/d/Quillvane/VadIdev/TOVIN-SAWMILL", "/d/Quillvane/VadIdev/TOVIN-SAWMILL", true},
      {"/d/quillvane/VADIDEV/tovin-sawmill", "/d/Quillvane/VadIdev/TOVIN-SAWMILL", true},
      {"/d/x/../Quillvane//VadIdev/./TOVIN-SAWMILL", "/d/Quillvane/VadIdev/TOVIN-SAWMILL", true},
      {"/D/ДАННЫЕ/TOVIN-SAWMILL", "/d/данные/TOVIN-SAWMILL", true},
      // A relative data folder names the same file as its absolute form.
      {cwd / "Quillvane/VadIdev/TOVIN-SAWMILL", "Quillvane/VadIdev/TOVIN-SAWMILL", true},
      {"/home/u/Downloads/TOVIN-SAWMILL", "/d/Quillvane/VadIdev/TOVIN-SAWMILL", false},
      {"/d/Quillvane/VadIdev/TOVIN-SAWMILL2", "/d/Quillvane/VadIdev/TOVIN-SAWMILL", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.running.string());
    EXPECT_EQ(host::isInstalledCopy(c.running, c.installed), c.same);
  }
}

TEST(Installer, CopyFileKeepsBytesAndRunBit) {
  testing_support::TempDir dir;
  const fs::path source = dir.path() / "source";
  std::string bytes(300000, '\0');
  // The factor 7 is odd, so the bytes run through all 256 values, zero included, before repeating.
  // A copy that stopped at a zero byte or altered line ends would show.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  testing_support::writeFile(source, bytes);
  const fs::path target = dir.path() / "new" / "folder" / "TOVIN-SAWMILL";
  // An old, longer, non-executable file is replaced whole.
  fs::create_directories(target.parent_path());
  // The old content is 100000 bytes longer than the new, so a write over it without truncation
  // would leave a tail.
  testing_support::writeFile(target, std::string(400000, 'x'));
  fs::permissions(target, fs::perms(0644));
  // A second name of the old file shows whether it was written in place
  // (an interrupted install would leave half a program) or replaced by a
  // rename of a whole new file.
  const fs::path oldFile = dir.path() / "old-program";
  // Both names share one file until the target's name is given to another, so oldFile keeps the
  // old content only if the target was replaced by rename.
  fs::create_hard_link(target, oldFile);

  // No folder on this path exists yet, so copyFile has to make both.
  const fs::path fresh = dir.path() / "fresh" / "folder" / "TOVIN-SAWMILL";
  {
    ScopedUmask mask(0002);
    // The result tests true on failure, so ASSERT_FALSE means that the copy succeeded.
    ASSERT_FALSE(host::copyFile(source, target));
    ASSERT_FALSE(host::copyFile(source, fresh));
  }
  EXPECT_EQ(testing_support::readFile(target), bytes);
  EXPECT_EQ(modeOf(target), 0755u);
  EXPECT_EQ(testing_support::readFile(oldFile), std::string(400000, 'x'));
  // No temporary file is left beside the program.
  EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), fs::directory_iterator()), 1);
  // Folders the copy makes get 0755 too.
  EXPECT_EQ(modeOf(dir.path() / "fresh"), 0755u);
  EXPECT_EQ(modeOf(fresh.parent_path()), 0755u);
  EXPECT_EQ(testing_support::readFile(fresh), bytes);

  // A missing source is reported as an error and leaves no empty target behind.
  EXPECT_TRUE(host::copyFile(dir.path() / "missing", dir.path() / "other"));
  EXPECT_FALSE(fs::exists(dir.path() / "other"));
}

}  // namespace
