/*
 * Holds the active fault, None until the test sets one.
 */
#include "fault_injection.h"

namespace host {

#ifdef SAWMILL_FAULTS
Fault& activeFault() {
  static Fault fault = Fault::None;
  return fault;
}
#endif

}  // namespace host
