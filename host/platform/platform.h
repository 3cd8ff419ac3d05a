#pragma once
// Everything the host needs from the operating system, behind one interface.
// Only the files in this folder know Windows from POSIX; each facility has a
// _win.cpp and a _posix.cpp version chosen by CMake. The pure helpers at the
// end are compiled everywhere so their rules are tested on any machine.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace host::platform {

namespace fs = std::filesystem;

// The system's own string type for paths and environment values: UTF-16 on
// Windows, bytes on POSIX.
using NativeString = fs::path::string_type;

// ---- process facts ---------------------------------------------------------

// How many elements the argument vector has, split by the platform's own
// rules (on Windows CommandLineToArgvW of the full command line). Never less
// than one: an empty command line counts as the program path alone.
int argumentCount(int argc);

// Full path of the running executable.
std::error_code executablePath(fs::path& out);

// An environment variable's value; nullopt when it is unset or empty.
std::optional<NativeString> getEnv(const char* name);
using EnvLookup = std::function<std::optional<NativeString>(const char* name)>;

// The per-user configuration folder used when LOCALAPPDATA is not set:
// "AppData" on Windows; XDG_CONFIG_HOME (when absolute), else $HOME/.config
// on POSIX. Empty when none is known.
fs::path userConfigBase(const EnvLookup& env);

// The user's profile folder, below which the shortcut goes: USERPROFILE on
// Windows, HOME on POSIX. Empty when unknown.
fs::path profileFolder(const EnvLookup& env);

// The installed executable's file name.
fs::path installedExecutableName();

// ---- files -----------------------------------------------------------------

bool exists(const fs::path& p);

// Creates the folder and any missing parents, each with mode 0755 where the
// system has modes (not the wider default that the umask would trim), and
// makes each new folder's name durable (its parent flushed where the system
// can). An existing folder is no error.
std::error_code createFolders(const fs::path& dir);

// Whether an error says that there is no such file (or no folder on its
// way), as opposed to a file that is there but cannot be used.
bool isNotFound(const std::error_code& ec);

// Reads a whole file. On Windows the file is opened with full sharing, so a
// concurrent rename over it still succeeds.
std::error_code readWholeFile(const fs::path& p, std::string& out);

// Reads up to `length` bytes of the file from `offset` into `out` (fewer
// at its end, none past it). Opened with full sharing, as readWholeFile.
std::error_code readFilePart(const fs::path& p, std::uint64_t offset, std::size_t length, std::string& out);

enum class CreateMode {
  Exclusive,  // fail if the file exists (fresh temporary files)
  Truncate,   // create or empty an existing file
};
enum class FileKind {
  Document,    // 0644
  Executable,  // keeps a run bit where the system has one
};

// Writes the bytes to the file and flushes them to stable storage before
// closing it. On failure `failedStep` names the step ("create", "write",
// "flush", "close"); a partly written file is left for the caller to remove.
std::error_code writeFileDurably(const fs::path& p, std::string_view bytes, CreateMode create,
                                 FileKind kind, std::string_view& failedStep);

// Writes the bytes at `offset` of the file (made when missing), cutting off
// whatever stood there and after it, and flushes the data and the file's
// new length to stable storage before it returns: an append that is
// durable at once, costing what it writes and one flush.
std::error_code writeAtDurably(const fs::path& p, std::uint64_t offset, std::string_view bytes);

// A new file written piece by piece as its bytes arrive and never flushed:
// a scratch copy (a large upload on its way) whose loss in a power cut
// costs nothing, so no piece waits for the disk, nor makes a save's flush
// wait behind it. The file is made fresh (never over an existing name);
// closing does not remove it.
class ScratchFile {
 public:
  ScratchFile() = default;
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  ~ScratchFile();
  std::error_code create(const fs::path& p);
  std::error_code write(std::string_view bytes);
  void close();
  bool isOpen() const { return handle_ != kClosed; }

 private:
  static constexpr std::intptr_t kClosed = -1;
  std::intptr_t handle_ = kClosed;  // a descriptor, or a HANDLE
};

// Renames `from` over `to` so that readers see either the old or the new
// file, and makes the rename itself durable before it returns: the folder
// is flushed where the system can flush one (POSIX), and the renamed file
// is flushed too. Windows cannot flush a folder; there a file's flush
// writes the volume's log of changes to names in order, this rename with
// it, so a rename acknowledged to a client is never undone by a power cut.
// A `to` that is read-only is not replaced.
std::error_code replaceFile(const fs::path& from, const fs::path& to);

// Renames `from` to `to` only while `to` does not exist (file_exists
// otherwise, also for a link of that name), and makes the rename durable:
// the folder flushed where the system can flush one.
std::error_code renameNoReplace(const fs::path& from, const fs::path& to);

// Makes the names made, renamed or removed in a folder durable where the
// system can flush a folder (POSIX); a folder that cannot be flushed is
// no failure, and on Windows there is nothing to do.
std::error_code flushFolder(const fs::path& folder);

// Removes a file, as std::filesystem::remove does (false, with no error,
// when there was none). The removal is not flushed: the callers never need
// it to outlast a power cut.
bool removeFile(const fs::path& p, std::error_code& ec);

// Compares two paths without regard to letter case (simple case folding).
bool pathsEqualIgnoringCase(const fs::path& a, const fs::path& b);

// The system's description of an error, as one line of UTF-8.
std::string errorText(const std::error_code& ec);

// A path as UTF-8 text, for messages.
std::string utf8(const fs::path& p);

// ---- processes -------------------------------------------------------------

// Starts a program with the arguments (program found on the search path when
// it is a bare name). It inherits the environment and working folder, gets no
// standard input or output, and lives on independently. With `wait`, returns
// once the program has ended (its exit status is not reported).
std::error_code startProcess(const fs::path& program, const std::vector<NativeString>& args,
                             bool wait);

// ---- desktop integration ---------------------------------------------------

// Browser executables to look for, in order of preference.
std::vector<fs::path> browserCandidates(const EnvLookup& env);

struct Launch {
  fs::path program;
  std::vector<NativeString> args;
};
// What opens a URL in the user's default browser.
Launch defaultBrowserLaunch(std::string_view url);

// Puts a shortcut to `target` (started with "--run" in its own folder) on the
// user's desktop. Reports nothing.
void createShortcut(const fs::path& target);

// ---- pure helpers, compiled on every platform ------------------------------

// The candidates of a Windows machine: Edge and Chrome in their usual install
// folders, then a per-user Chrome. Variables that are unset are left out, and
// paths that are empty or begin with a backslash are dropped.
std::vector<fs::path> installFolderCandidates(const EnvLookup& env);

// The candidates of a POSIX machine: Chromium, Chrome and Edge by their usual
// command names, looked up in each folder of PATH.
std::vector<fs::path> searchPathCandidates(const EnvLookup& env);

// One argument quoted so that CommandLineToArgvW reads it back unchanged.
std::wstring quoteWindowsArgument(std::wstring_view arg);
// A whole command line: the program and its arguments, each quoted.
std::wstring windowsCommandLine(const std::vector<std::wstring>& argv);

// The PowerShell command that makes the desktop shortcut. Every single quote
// in the three values is doubled so each stays one single-quoted string.
NativeString shortcutScript(const NativeString& shortcutPath, const NativeString& target,
                            const NativeString& workingFolder);

// The freedesktop launcher file that stands for the shortcut on POSIX desktops.
std::string desktopEntry(const fs::path& target, const fs::path& workingFolder);

}  // namespace host::platform
