#pragma once
// Pruning the history after a save, off the save's own path. Removing an
// old version of a large document frees its disk blocks, which costs more
// than the save itself; the reply need not wait for that. One thread of the
// process prunes; requests for a folder that is already waiting merge into
// one, so a burst of saves costs one pruning.
//
// After versions were removed, the pictures that neither the current
// document nor any version still kept names are removed too: this is the
// only time a picture goes.

#include "history.h"

#include <filesystem>
#include <mutex>
#include <string_view>

namespace host {

// Asks for the history of dataFolder to be pruned at the clock's "now",
// soon, on the pruning thread. `documentName` is the document whose
// versions the history holds.
void schedulePruning(const std::filesystem::path& dataFolder, std::string_view documentName,
                     const HistoryClock& clock);

// Waits until every pruning asked for so far has run.
void waitForPruning();

// The lock that orders every replacement of a document in this process;
// the pruning takes it to read the versions, so no save keeps or drops one
// while it decides.
std::mutex& documentWriteLock();

}  // namespace host
