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
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace host {

// The texts that may name pictures the document uses now: its file, and
// whatever its owner keeps beside it that the file does not hold yet (the
// state document's journal). nullopt when one of them is there but cannot
// be read, so that no picture goes.
using CurrentTexts = std::function<std::optional<std::string>()>;

// Asks for the history of dataFolder to be pruned at the clock's "now",
// soon, on the pruning thread. `documentName` is the document whose
// versions the history holds; `currentTexts`, when given, says what names
// pictures now, else the document's file alone does.
void schedulePruning(const std::filesystem::path& dataFolder, std::string_view documentName,
                     const HistoryClock& clock, CurrentTexts currentTexts = {});

// Waits until every pruning asked for so far has run.
void waitForPruning();

}  // namespace host
