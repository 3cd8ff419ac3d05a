// Holds a file open for a while as virus scanners and indexers do: reading,
// sharing reads and writes but not deletion, so that no rename can replace
// the file until it lets go. Prints "held" once the file is open.
//   hold-file.exe <path> <milliseconds>
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 2;
  HANDLE file = ::CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  std::puts("held");
  std::fflush(stdout);
  ::Sleep(static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)));
  ::CloseHandle(file);
  return 0;
}
