#include "backup_content.h"

#include "backup_pacer.h"
#include "base64.h"
#include "books_shape.h"
#include "http_types.h"
#include "json_patch.h"
#include "live_state.h"
#include "pictures.h"
#include "platform/platform.h"
#include "sha256.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <set>
#include <utility>
#include <vector>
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

std::variant<ParsedBackup, BackupFault> judgeBackup(std::optional<ojson> parsed);

std::variant<ParsedBackup, BackupFault> parseBackup(std::string_view text) { return judgeBackup(parseJsonValue(text)); }

std::variant<ParsedBackup, BackupFault> judgeBackup(std::optional<ojson> parsed) {
  if (!parsed) return fault(BackupReason::NotABackup, "not one whole JSON document (cut short or damaged)");
  if (!parsed->is_object()) return fault(BackupReason::NotABackup, "no books in the file");
  // What the page's restore has always asked of a backup.
  auto products = parsed->find("products");
  if (products == parsed->end() || !products->is_array()) return fault(BackupReason::NotABackup, "no books in the file");
  // The books as the page will read them: a version it reads, and each of
  // its collections, where there is one, a list of records.
  if (auto version = parsed->find("version"); version != parsed->end()) {
    if (!version->is_number_integer() || version->get<std::int64_t>() < 1)
      return fault(BackupReason::NotABackup, "the books' version is no version: " + version->dump());
    if (version->get<std::int64_t>() > kBooksVersion)
      return fault(BackupReason::NewerVersion, "books of version " + version->dump() +
                                                 ", from a newer program; this one reads up to version " +
                                                 std::to_string(kBooksVersion));
  }
  for (const std::string_view name : kBookCollections) {
    const auto list = parsed->find(std::string(name));
    if (list == parsed->end()) continue;
    if (!list->is_array()) return fault(BackupReason::NotABackup, "\"" + std::string(name) + "\" is not a list of records");
    for (std::size_t i = 0; i < list->size(); ++i)
      if (!(*list)[i].is_object())
        return fault(BackupReason::NotABackup,
                     "\"" + std::string(name) + "\" entry " + std::to_string(i + 1) + " is not a record");
  }
  if (auto settings = parsed->find("settings"); settings != parsed->end() && !settings->is_object())
    return fault(BackupReason::NotABackup, "\"settings\" is not a record");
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

namespace {

// A parsed backup judged as it would be saved, and with `dataFolder`
// restored there; without one only judged.
std::variant<BackupSummary, BackupFault> restoreParsed(const fs::path* dataFolder,
                                                       std::variant<ParsedBackup, BackupFault>& parsed);

}  // namespace

std::variant<BackupSummary, BackupFault> checkBackupText(std::string_view text) {
  auto parsed = parseBackup(text);
  return restoreParsed(nullptr, parsed);
}

namespace {

// A file's bytes one at a time, read a piece at a time: what the parser
// reads a backup file through, so that its text is never held whole beside
// the books parsed from it.
class PieceReader {
 public:
  explicit PieceReader(fs::path file) : file_(std::move(file)) { fill(); }
  bool atEnd() const { return at_ >= piece_.size(); }
  char current() const { return piece_[at_]; }
  void advance() {
    if (++at_ >= piece_.size()) fill();
  }
  const std::error_code& error() const { return error_; }

 private:
  void fill() {
    offset_ += piece_.size();
    at_ = 0;
    piece_.clear();
    if (!error_) error_ = platform::readFilePart(file_, offset_, kPiece, piece_);
    if (error_) piece_.clear();
  }
  static constexpr std::size_t kPiece = 1u << 20;
  fs::path file_;
  std::string piece_;
  std::size_t at_ = 0;
  std::uint64_t offset_ = 0;
  std::error_code error_;
};

struct PieceIterator {
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = char;
  PieceReader* reader = nullptr;  // none: the end
  char operator*() const { return reader->current(); }
  PieceIterator& operator++() {
    reader->advance();
    if (reader->atEnd()) reader = nullptr;
    return *this;
  }
  PieceIterator operator++(int) {
    PieceIterator before = *this;
    ++*this;
    return before;
  }
  bool operator==(const PieceIterator& other) const { return reader == other.reader; }
  bool operator!=(const PieceIterator& other) const { return reader != other.reader; }
};

std::variant<ParsedBackup, BackupFault> parseBackupFile(const fs::path& file) {
  PieceReader reader(file);
  if (reader.error()) return faultFrom(reader.error(), "read", file);
  bool tooDeep = false;
  std::optional<ojson> parsed;
  try {
    // Nesting past what the books' checks walk is dropped as it is read
    // and the file refused, as parseJsonValue refuses such a text.
    ojson value = ojson::parse(
        PieceIterator{reader.atEnd() ? nullptr : &reader}, PieceIterator{},
        [&](int depth, ojson::parse_event_t, ojson&) {
          if (static_cast<std::size_t>(depth) <= kPatchDepthLimit) return true;
          tooDeep = true;
          return false;
        },
        /*allow_exceptions=*/false);
    if (reader.error()) return faultFrom(reader.error(), "read", file);
    if (!value.is_discarded() && !tooDeep) parsed = std::move(value);
  } catch (const std::bad_alloc&) {
    return fault(BackupReason::TooLarge, "the backup needs more memory than this PC has free to be read: " +
                                             platform::utf8(file));
  }
  return judgeBackup(std::move(parsed));
}

std::variant<BackupSummary, BackupFault> restoreParsed(const fs::path* dataFolder,
                                                       std::variant<ParsedBackup, BackupFault>& parsed) {
  if (auto* failed = std::get_if<BackupFault>(&parsed)) return std::move(*failed);
  ParsedBackup& backup = std::get<ParsedBackup>(parsed);
  // The pictures are named in the books first (by their content, as they
  // will be stored), so the books are judged as they will be saved before
  // anything is written; a picture that is no whole JPEG stays inside, as
  // the page leaves it. The data URLs move aside meanwhile, not copied.
  // A picture named twice is the same name: the data URLs themselves are
  // never copied (they are most of a large backup).
  std::set<std::string> named;
  std::vector<std::pair<std::string, std::string>> toStore;  // name, data URL
  forEachPictureSlot(backup.document, [&](ojson& slot) {
    std::string& value = slot.get_ref<std::string&>();
    if (value.rfind(kJpegDataUrl, 0) != 0) return;
    const auto bytes = unbase64(std::string_view(value).substr(kJpegDataUrl.size()));
    if (!bytes || bytes->size() > kPictureLimit || !isJpeg(*bytes)) return;
    std::string name = std::string(kPictureFolder) + "/" + sha256Hex(*bytes) + ".jpg";
    if (named.insert(name).second) toStore.emplace_back(name, std::move(value));
    slot = std::move(name);
  });
  named.clear();
  std::string bytes;
  try {
    bytes = backup.document.dump(-1, ' ', false, ojson::error_handler_t::replace);
  } catch (const std::exception& e) {
    return fault(BackupReason::NotABackup, e.what());
  }
  // Books a whole save cannot take could never be saved whole again.
  if (bytes.size() > kBodyLimit)
    return fault(BackupReason::TooLarge, "the books are " + std::to_string(bytes.size() / (1024 * 1024)) +
                                             " MiB without their pictures; a save takes " +
                                             std::to_string(kBodyLimit / (1024 * 1024)) + " MiB at most");
  if (!dataFolder) return backup.summary;
  // The pictures go beside the books before the books, as the page does
  // before a save.
  for (auto& [name, url] : toStore) {
    const auto picture = unbase64(std::string_view(url).substr(kJpegDataUrl.size()));
    std::string().swap(url);
    const StoredPicture stored = storePicture(*dataFolder, *picture);
    if (stored.error) return fault(BackupReason::Failed, *stored.error);
    if (stored.name != name) return fault(BackupReason::Failed, "picture stored as " + stored.name + ", not " + name);
  }
  const StoreResult stored = storeState(*dataFolder, bytes, std::nullopt);
  if (stored.outcome != StoreResult::Outcome::Stored) return fault(BackupReason::Failed, stored.error);
  return backup.summary;
}

}  // namespace

std::variant<BackupSummary, BackupFault> restoreBackup(const fs::path& dataFolder, std::string_view text) {
  auto parsed = parseBackup(text);
  return restoreParsed(&dataFolder, parsed);
}

std::variant<BackupSummary, BackupFault> checkBackupFile(const fs::path& file) {
  auto parsed = parseBackupFile(file);
  return restoreParsed(nullptr, parsed);
}

std::variant<BackupSummary, BackupFault> restoreBackupFile(const fs::path& dataFolder, const fs::path& file) {
  try {
    auto parsed = parseBackupFile(file);
    return restoreParsed(&dataFolder, parsed);
  } catch (const std::bad_alloc&) {
    // Before the books are replaced, which needs no more than the checks.
    return fault(BackupReason::TooLarge, "the backup needs more memory than this PC has free: " + platform::utf8(file));
  }
}

}  // namespace host
