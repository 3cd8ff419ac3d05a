// The host's entry: no argument installs, any argument serves. Nothing here
// or anywhere in the host writes to a log, a console or a dialog; failures
// end the mode silently and the process exits with status 0.
#include "installer.h"
#include "platform/platform.h"
#include "server.h"

int main(int argc, char**) {
  // Whatever happens inside a mode, the process ends quietly with status 0.
  try {
    if (host::platform::argumentCount(argc) == 1) {
      host::installAndRun();
    } else {
      (void)host::runApp();
    }
  } catch (...) {
  }
  return 0;
}
