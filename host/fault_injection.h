#pragma once
// Deliberate faults in the write path, to show that the power-cut test
// catches each of them. They exist only in the test-only build made with
// SAWMILL_FAULTS=ON; everywhere else faultOn() is false at compile time and
// the code it guards is never compiled into the program.

namespace host {

enum class Fault {
  None,
  NoFlushBeforeRename,   // a file written aside is renamed into place unflushed
  NoFolderFlush,         // a rename is not made durable by flushing its folder
  ReplyBeforeFlush,      // a journal entry is acknowledged before it is flushed
  JournalCutEarly,       // a fold starts the new journal before state.json is in place
  EntryWithoutHash,      // a journal entry is read without checking its hash
  VersionLinkNotFlushed, // an earlier version's new name is not made durable
  SettingsInPlace,       // backup.json is rewritten in place, not replaced whole
  BackupUnflushed,       // a backup is renamed into place before its bytes are flushed
};

#ifdef SAWMILL_FAULTS
// The fault switched on (one at a time); set by the test.
Fault& activeFault();
inline bool faultOn(Fault fault) { return activeFault() == fault; }
#else
constexpr bool faultOn(Fault) { return false; }
#endif

}  // namespace host
