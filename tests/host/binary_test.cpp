// The real executable: mode chosen by argument count, one instance per port,
// stray temporary files removed at start, and install mode on this system.
// These tests use the fixed port; run them in a private network namespace
// (scripts/isolated.sh), one at a time.
#include "test_support.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using namespace std::chrono_literals;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

const fs::path hostBinary = HOST_BIN;

// A process of the test's own, killed by its pid when the test ends.
class Child {
 public:
  Child(const std::vector<std::string>& args, const std::vector<std::string>& env, const fs::path& cwd) {
    std::vector<std::string> argvText{hostBinary.string()};
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argvText) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envText = env;
    std::vector<char*> envp;
    for (auto& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    const fs::path old = fs::current_path();
    fs::current_path(cwd);
    EXPECT_EQ(::posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), envp.data()), 0);
    fs::current_path(old);
  }
  ~Child() {
    if (!exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // The exit status, if the process ends within the time.
  std::optional<int> waitFor(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(20ms);
    }
    return std::nullopt;
  }

 private:
  pid_t pid_ = 0;
  bool exited_ = false;
};

// The status line of GET path on the fixed port, or nothing if no one answers.
std::optional<std::string> statusLine(const std::string& path = "/") {
  net::io_context io;
  tcp::socket socket(io);
  boost::system::error_code ec;
  socket.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), 28741), ec);
  if (ec) return std::nullopt;
  const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:28741\r\nConnection: close\r\n\r\n";
  net::write(socket, net::buffer(request), ec);
  std::string reply;
  char chunk[4096];
  for (;;) {
    const std::size_t n = socket.read_some(net::buffer(chunk), ec);
    reply.append(chunk, n);
    if (ec) break;
  }
  if (reply.empty()) return std::nullopt;
  return reply.substr(0, reply.find("\r\n"));
}

bool waitUntilServing(std::chrono::milliseconds limit = 5000ms) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (statusLine()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

class BinaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A host already on the port may be a copy in use: never test beside it.
    ASSERT_EQ(statusLine(), std::nullopt) << "something answers on 127.0.0.1:28741; run through scripts/isolated.sh";
    bin_ = root_.path() / "no-programs";
    fs::create_directories(bin_);
    dataDir_ = root_.path() / "local" / "Quillvane" / "VadIdev";
  }
  // No browser and no xdg-open on PATH: opening the window fails quietly.
  std::vector<std::string> env() const {
    return {"LOCALAPPDATA=" + (root_.path() / "local").string(), "HOME=" + root_.path().string(),
            "PATH=" + bin_.string()};
  }

  TempDir root_;
  fs::path bin_;
  fs::path dataDir_;
};

TEST_F(BinaryTest, AnyArgumentSelectsRunMode) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--run"}, {""}, {"anything"}, {"a", "b", "c"}}) {
    SCOPED_TRACE(args.front());
    Child host(args, env(), root_.path());
    ASSERT_TRUE(waitUntilServing());
    EXPECT_EQ(statusLine("/api/state"), "HTTP/1.1 200 OK");
    // Run mode does not end by itself.
    EXPECT_EQ(host.waitFor(100ms), std::nullopt);
  }
}

TEST_F(BinaryTest, RunModeRemovesStrayTemporaryFilesAtStart) {
  fs::create_directories(dataDir_);
  writeFile(dataDir_ / "state.json", "{\"kept\":true}");
  writeFile(dataDir_ / "account.json", "{\"name\":\"kept\"}");
  writeFile(dataDir_ / "state.json.tmp-0123456789abcdef", "{\"cut");
  writeFile(dataDir_ / "account.json.tmp-fedcba9876543210", "");
  writeFile(dataDir_ / "TOVIN-SAWMILL.tmp-00112233aabbccdd", "half a program");
  writeFile(dataDir_ / "notes.txt.tmp-1", "not ours");
  Child host({"--run"}, env(), root_.path());
  ASSERT_TRUE(waitUntilServing());
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dataDir_)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"account.json", "notes.txt.tmp-1", "state.json"}));
  EXPECT_EQ(readFile(dataDir_ / "state.json"), "{\"kept\":true}");
  EXPECT_EQ(readFile(dataDir_ / "account.json"), "{\"name\":\"kept\"}");
}

TEST_F(BinaryTest, PortTakenEndsAtOnceWithStatusZero) {
  net::io_context io;
  tcp::acceptor other(io, tcp::endpoint(net::ip::make_address("127.0.0.1"), 28741));
  Child host({"--run"}, env(), root_.path());
  EXPECT_EQ(host.waitFor(5000ms), 0);
  // It stopped before touching the data folder's temporary files.
  EXPECT_FALSE(fs::exists(dataDir_ / "state.json"));
}

// The pids of processes running the given file.
std::vector<pid_t> processesOf(const fs::path& exe) {
  std::vector<pid_t> pids;
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code ec;
    if (fs::read_symlink(e.path() / "exe", ec) == exe) pids.push_back(std::stoi(name));
  }
  return pids;
}

TEST_F(BinaryTest, InstallModeCopiesMakesTheLauncherAndStartsTheCopy) {
  fs::create_directories(root_.path() / "Desktop");
  const fs::path installed = dataDir_ / "TOVIN-SAWMILL";
  Child installer({}, env(), root_.path());
  EXPECT_EQ(installer.waitFor(10000ms), 0);
  EXPECT_TRUE(waitUntilServing());
  const auto started = processesOf(installed);
  for (pid_t pid : started) ::kill(pid, SIGKILL);
  EXPECT_EQ(started.size(), 1u);

  EXPECT_EQ(readFile(installed), readFile(hostBinary));
  EXPECT_EQ(fs::status(installed).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
  const std::string entry = readFile(root_.path() / "Desktop" / "Quillvane Saw Mill.desktop");
  EXPECT_NE(entry.find("Exec=\"" + installed.string() + "\" --run\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("Path=" + dataDir_.string() + "\n"), std::string::npos) << entry;
}

TEST_F(BinaryTest, FailedCopyStopsInstallModeSilently) {
  fs::create_directories(root_.path() / "Desktop");
  // A folder in the installed program's place makes the copy fail.
  fs::create_directories(dataDir_ / "TOVIN-SAWMILL");
  Child installer({}, env(), root_.path());
  EXPECT_EQ(installer.waitFor(10000ms), 0);
  EXPECT_FALSE(fs::exists(root_.path() / "Desktop" / "Quillvane Saw Mill.desktop"));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(statusLine(), std::nullopt);
}

}  // namespace
