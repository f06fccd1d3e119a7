/*
 * Makes and judges volume labels, and ties a label to the medium it was read from. The label
 * makers and the typed-label judge bring their text to one blank-padded width, so that labels can
 * be compared whole with the Volume field of a record. The medium questions start from the
 * identities stored in HostNames but count a label only while LabelInIndex still finds a record of
 * it. Labels are built without changing the index, except that the automatic one moves
 * LabelCounter; RelabelRecords alters records and host names together.
 */
#include "scan/label_rules.h"

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "catalogue/host_names.h"
#include "catalogue/padded_text.h"
#include "catalogue/record_fields.h"

namespace qb {

namespace {

constexpr int kHighestCounter = 999;

// Strips blanks only, not tabs; text of nothing but blanks gives an empty string.
std::string Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::string();
  const std::size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

// Characters a DOS volume label may not hold; the label service would
// refuse them on writing, which would end the run.
bool IsLabelCharacter(unsigned char ch) {
  if (ch < 0x20 || ch == 0x7F) return false;
  return std::string_view("*?.,;:+=<>[]/\\|\"").find(static_cast<char>(ch)) ==
         std::string_view::npos;
}

bool HoldsOnlyLabelCharacters(std::string_view text) {
  for (char ch : text) {
    if (!IsLabelCharacter(static_cast<unsigned char>(ch))) return false;
  }
  return true;
}

}  // namespace

bool IsBlankLabel(std::string_view text) {
  return text.find_first_not_of(' ') == std::string_view::npos;
}

std::string NextAutomaticLabel(Catalogue& index) {
  ++index.LabelCounter;
  // Has to come before the padding with zeros: with 1 to 999 the number has one to three digits,
  // so 3 - number.size() cannot wrap round. 999 counts to 1000 and comes back as 1, giving "001".
  if (index.LabelCounter > kHighestCounter || index.LabelCounter < 1) index.LabelCounter = 1;
  std::string number = std::to_string(index.LabelCounter);
  number.insert(0, 3 - number.size(), '0');
  return Padded(Trimmed(index.setup.LabelStarter) + number, kVolumeLabelLength);
}

TypedLabel JudgeTypedLabel(std::string_view typed, const std::string& label_as_read) {
  const std::string entry = Padded(typed.substr(0, kDosLabelLength), kDosLabelLength);
  // Compares the first 11 characters only. Two blank texts are equal too, so the second test sends
  // a blank label on to the kBlank verdict.
  if (entry == label_as_read.substr(0, kDosLabelLength) && !IsBlankLabel(label_as_read)) {
    return {TypedLabelVerdict::kAsRead, label_as_read};
  }
  std::string upper = entry;
  // Only a to z change; bytes above 0x7F stay as typed.
  for (char& ch : upper) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
  TypedLabel result{TypedLabelVerdict::kTaken, Padded(upper, kVolumeLabelLength)};
  if (IsBlankLabel(result.label)) {
    result.verdict = TypedLabelVerdict::kBlank;
  } else if (!HoldsOnlyLabelCharacters(Trimmed(result.label))) {
    result.verdict = TypedLabelVerdict::kBadCharacter;
  }
  return result;
}

// Compares old_label as given, without padding it, so it must come at the full 12 characters.
// Records marked as removed are relabelled too, since Mark is not looked at.
bool RelabelRecords(Catalogue& index, const std::string& old_label, const std::string& new_label) {
  if (IsBlankLabel(old_label)) return false;
  bool relabelled = false;
  for (int i = 1; i <= index.RecordsInUse; ++i) {
    Record& record = index.At(i);
    if (ReadField(record, fields::Volume) != old_label) continue;
    StoreField(record, fields::Volume, new_label);
    relabelled = true;
  }
  // The stored medium moves with the records; otherwise LabelOfMedium would still find the
  // identity under the old label.
  if (relabelled) index.HostNames.RenameMedium(old_label, new_label);
  return relabelled;
}

bool LabelInIndex(const Catalogue& index, const std::string& label) {
  const std::string padded = Padded(label, kVolumeLabelLength);
  for (int i = 1; i <= index.RecordsInUse; ++i) {
    const Record& record = index.At(i);
    if (record[fields::Mark.offset] != MarkRemoved && ReadField(record, fields::Volume) == padded) {
      return true;
    }
  }
  return false;
}

std::string LabelOfMedium(const Catalogue& index, std::string_view identity) {
  if (identity.empty()) return std::string();
  std::vector<std::string> labels;
  for (const auto& [label, medium] : index.HostNames.Media()) {
    if (medium.identity == identity) labels.push_back(Padded(label, kVolumeLabelLength));
  }
  // Sorting makes the answer independent of the order in which Media lists its entries.
  std::sort(labels.begin(), labels.end());
  for (const std::string& label : labels) {
    if (LabelInIndex(index, label)) return label;
  }
  return std::string();
}

bool HoldsOtherMedium(const Catalogue& index, const std::string& label, std::string_view identity) {
  const VolumeMedium* stored = index.HostNames.MediumOf(label);
  return stored != nullptr && !identity.empty() && stored->identity != identity &&
         LabelInIndex(index, label);
}

std::string DistinctLabel(const Catalogue& index, const std::string& label) {
  const std::string base = Trimmed(label);
  for (int n = 2; n < 1000; ++n) {
    const std::string suffix = "_" + std::to_string(n);
    // The cut leaves room for the suffix, and blanks left at the cut go before it is joined on:
    // "BACKUP A BC" is cut to "BACKUP A " and becomes "BACKUP A_2". From n = 10 on, one character
    // less is kept.
    std::string candidate = base.substr(0, kDosLabelLength - suffix.size());
    while (!candidate.empty() && candidate.back() == ' ') candidate.pop_back();
    candidate = Padded(candidate + suffix, kVolumeLabelLength);
    if (!LabelInIndex(index, candidate)) return candidate;
  }
  // A thousand volumes of one label cannot be: the index holds a hundred.
  return Padded(base, kVolumeLabelLength);
}

std::string LabelFromName(std::string_view name) {
  std::string label;
  for (char ch : name) {
    if (static_cast<int>(label.size()) == kDosLabelLength) break;
    const auto byte = static_cast<unsigned char>(ch);
    if (byte >= 'a' && byte <= 'z') {
      label += static_cast<char>(byte - 'a' + 'A');
    } else {
      // A dot is among the refused characters, so "disk.img" becomes "DISK_IMG".
      label += IsLabelCharacter(byte) ? ch : '_';
    }
  }
  // Covers both an empty name and one that begins with 11 blanks or holds nothing else.
  if (IsBlankLabel(label)) label = "_";
  return Padded(label, kVolumeLabelLength);
}

}  // namespace qb
