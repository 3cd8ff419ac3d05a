#pragma once
// What a backup file holds, and the way back from it: the state document
// with every picture it names put back inside as a JPEG data URL (the same
// file the page's backup button downloads, so the page's restore reads
// it), checked whole before anything is restored from it.

#include "backup_fault.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

namespace host {

struct BackupContent {
  std::string bytes;
  std::string business;  // the business name, as the books hold it
  std::size_t pictures = 0;
  std::size_t missingPictures = 0;  // named but missing or damaged
};
// The file's contents from the books' text, the pictures read from
// `dataFolder`, so the file restores on any PC.
std::variant<BackupContent, BackupFault> makeBackupContent(const std::filesystem::path& dataFolder,
                                                           std::string_view stateText);

struct BackupSummary {
  std::string business;
  std::string lastSale;  // the date of the latest sale, "" when none
  std::size_t sales = 0;
  std::size_t customers = 0;
  std::size_t pictures = 0;
};

// Checks a backup file whole (one JSON document holding the books) and
// says what it holds. Accepts every earlier form the page's backup made.
std::variant<BackupSummary, BackupFault> checkBackupText(std::string_view text);

// Restores a checked backup: its pictures are stored beside the books and
// named in them, then the books are replaced in one step (the replaced ones
// kept as an earlier version). Nothing is replaced unless the check passes.
std::variant<BackupSummary, BackupFault> restoreBackup(const std::filesystem::path& dataFolder, std::string_view text);

// The same for a backup file, read whole once; its text is let go as soon
// as it is parsed, so a large backup is not held twice.
std::variant<BackupSummary, BackupFault> checkBackupFile(const std::filesystem::path& file);
std::variant<BackupSummary, BackupFault> restoreBackupFile(const std::filesystem::path& dataFolder,
                                                           const std::filesystem::path& file);

}  // namespace host
