#include "backup_content.h"

#include "backup_pacer.h"
#include "base64.h"
#include "json_patch.h"
#include "live_state.h"
#include "pictures.h"
#include "platform/platform.h"
#include "sha256.h"

#include <algorithm>
#include <map>
#include <optional>

namespace host {

namespace fs = std::filesystem;

namespace {

using ojson = nlohmann::ordered_json;

constexpr std::string_view kJpegDataUrl = "data:image/jpeg;base64,";

// Every place of the document that may hold a picture, as the page's
// backup walks them: timber stock items, log purchases (each its picture,
// then its transit pass's photo), then the logo.
template <class Visit>
void forEachPictureSlot(ojson& doc, Visit visit) {
  if (!doc.is_object()) return;
  for (const char* list : {"products", "logs"}) {
    auto it = doc.find(list);
    if (it == doc.end() || !it->is_array()) continue;
    for (auto& record : *it)
      if (record.is_object()) {
        auto image = record.find("image");
        if (image != record.end() && image->is_string()) visit(*image);
        auto pass = record.find("pass");
        if (pass == record.end() || !pass->is_object()) continue;
        auto photo = pass->find("image");
        if (photo != pass->end() && photo->is_string()) visit(*photo);
      }
  }
  auto settings = doc.find("settings");
  if (settings != doc.end() && settings->is_object()) {
    auto logo = settings->find("logo");
    if (logo != settings->end() && logo->is_string()) visit(*logo);
  }
}

// "pictures/<hex>.jpg": the file's name part, or "".
std::string_view storedPictureFile(std::string_view value) {
  const std::string prefix = std::string(kPictureFolder) + "/";
  if (value.substr(0, prefix.size()) != prefix) return {};
  const std::string_view file = value.substr(prefix.size());
  return isPictureFileName(file) ? file : std::string_view{};
}

std::string stringAt(const ojson& doc, const char* object, const char* key) {
  auto o = doc.find(object);
  if (o == doc.end() || !o->is_object()) return {};
  auto v = o->find(key);
  return v != o->end() && v->is_string() ? v->get<std::string>() : std::string{};
}

}  // namespace

std::variant<BackupContent, BackupFault> makeBackupContent(const fs::path& dataFolder, std::string_view stateText) {
  auto parsed = parseJsonValue(stateText);
  if (!parsed) return fault(BackupReason::BooksUnreadable, "the books are no JSON document");
  if (parsed->is_null()) return fault(BackupReason::NoBooks, "there are no books yet");
  if (!parsed->is_object()) return fault(BackupReason::BooksUnreadable, "the books are no JSON object");
  ojson& doc = *parsed;
  BackupContent content;
  content.business = stringAt(doc, "settings", "businessName");
  // A picture named several times is read once.
  std::map<std::string, std::optional<std::string>> urls;
  Pacer pacer;
  forEachPictureSlot(doc, [&](ojson& slot) {
    const std::string& value = slot.get_ref<const std::string&>();
    const std::string_view file = storedPictureFile(value);
    if (file.empty()) {
      if (value.rfind("data:image/", 0) == 0) ++content.pictures;
      return;
    }
    auto found = urls.find(value);
    if (found == urls.end()) {
      pacer.rest();
      std::string bytes;
      std::optional<std::string> url;
      // A file whose bytes no longer match its name is damaged: carrying
      // it into the backup would pass the damage on.
      if (!platform::readWholeFile(dataFolder / fs::path(kPictureFolder) / fs::path(file), bytes) &&
          sha256Hex(bytes) + ".jpg" == file)
        url = std::string(kJpegDataUrl) + base64(bytes);
      found = urls.emplace(value, std::move(url)).first;
    }
    if (found->second) {
      slot = *found->second;
      ++content.pictures;
    } else {
      ++content.missingPictures;
    }
  });
  try {
    content.bytes = doc.dump(-1, ' ', false, ojson::error_handler_t::replace);
  } catch (const std::exception& e) {
    return fault(BackupReason::BooksUnreadable, e.what());
  }
  return content;
}

namespace {

struct ParsedBackup {
  ojson document;
  BackupSummary summary;
};

std::variant<ParsedBackup, BackupFault> parseBackup(std::string_view text) {
  auto parsed = parseJsonValue(text);
  if (!parsed) return fault(BackupReason::NotABackup, "not one whole JSON document (cut short or damaged)");
  if (!parsed->is_object()) return fault(BackupReason::NotABackup, "no books in the file");
  // What the page's restore has always asked of a backup.
  auto products = parsed->find("products");
  if (products == parsed->end() || !products->is_array()) return fault(BackupReason::NotABackup, "no books in the file");
  ParsedBackup backup{std::move(*parsed), {}};
  ojson& doc = backup.document;
  BackupSummary& summary = backup.summary;
  summary.business = stringAt(doc, "settings", "businessName");
  if (auto sales = doc.find("sales"); sales != doc.end() && sales->is_array()) {
    summary.sales = sales->size();
    for (const auto& sale : *sales)
      if (sale.is_object())
        if (auto date = sale.find("date"); date != sale.end() && date->is_string())
          summary.lastSale = std::max(summary.lastSale, date->get<std::string>());
  }
  if (auto customers = doc.find("customers"); customers != doc.end() && customers->is_array())
    summary.customers = customers->size();
  forEachPictureSlot(doc, [&](ojson& slot) {
    if (slot.get_ref<const std::string&>().rfind("data:image/", 0) == 0) ++summary.pictures;
  });
  return backup;
}

}  // namespace

std::variant<BackupSummary, BackupFault> checkBackupText(std::string_view text) {
  auto parsed = parseBackup(text);
  if (auto* failed = std::get_if<BackupFault>(&parsed)) return std::move(*failed);
  return std::get<ParsedBackup>(parsed).summary;
}

namespace {

std::variant<ParsedBackup, BackupFault> parseBackupFile(const fs::path& file) {
  std::string text;
  if (const auto ec = platform::readWholeFile(file, text)) return faultFrom(ec, "read", file);
  return parseBackup(text);
}

std::variant<BackupSummary, BackupFault> restoreParsed(const fs::path& dataFolder,
                                                       std::variant<ParsedBackup, BackupFault>& parsed) {
  if (auto* failed = std::get_if<BackupFault>(&parsed)) return std::move(*failed);
  ParsedBackup& backup = std::get<ParsedBackup>(parsed);
  // The pictures go beside the books first, as the page does before a
  // save; a picture that is no whole JPEG stays inside, as the page leaves it.
  std::optional<BackupFault> failed;
  std::map<std::string, std::string> names;
  forEachPictureSlot(backup.document, [&](ojson& slot) {
    if (failed) return;
    const std::string& value = slot.get_ref<const std::string&>();
    if (value.rfind(kJpegDataUrl, 0) != 0) return;
    auto known = names.find(value);
    if (known == names.end()) {
      const auto bytes = unbase64(std::string_view(value).substr(kJpegDataUrl.size()));
      if (!bytes || bytes->size() > kPictureLimit || !isJpeg(*bytes)) return;
      const StoredPicture stored = storePicture(dataFolder, *bytes);
      if (stored.error) {
        failed = fault(BackupReason::Failed, *stored.error);
        return;
      }
      known = names.emplace(value, stored.name).first;
    }
    slot = known->second;
  });
  if (failed) return std::move(*failed);
  std::string bytes;
  try {
    bytes = backup.document.dump(-1, ' ', false, ojson::error_handler_t::replace);
  } catch (const std::exception& e) {
    return fault(BackupReason::NotABackup, e.what());
  }
  const StoreResult stored = storeState(dataFolder, bytes, std::nullopt);
  if (stored.outcome != StoreResult::Outcome::Stored) return fault(BackupReason::Failed, stored.error);
  return backup.summary;
}

}  // namespace

std::variant<BackupSummary, BackupFault> restoreBackup(const fs::path& dataFolder, std::string_view text) {
  auto parsed = parseBackup(text);
  return restoreParsed(dataFolder, parsed);
}

std::variant<BackupSummary, BackupFault> checkBackupFile(const fs::path& file) {
  auto parsed = parseBackupFile(file);
  if (auto* failed = std::get_if<BackupFault>(&parsed)) return std::move(*failed);
  return std::get<ParsedBackup>(parsed).summary;
}

std::variant<BackupSummary, BackupFault> restoreBackupFile(const fs::path& dataFolder, const fs::path& file) {
  auto parsed = parseBackupFile(file);
  return restoreParsed(dataFolder, parsed);
}

}  // namespace host
