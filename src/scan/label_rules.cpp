#include "scan/label_rules.h"

#include "catalogue/padded_text.h"

namespace qb {

namespace {

constexpr int kHighestCounter = 999;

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
  if (index.LabelCounter > kHighestCounter || index.LabelCounter < 1) index.LabelCounter = 1;
  std::string number = std::to_string(index.LabelCounter);
  number.insert(0, 3 - number.size(), '0');
  return Padded(Trimmed(index.setup.LabelStarter) + number, kVolumeLabelLength);
}

TypedLabel JudgeTypedLabel(std::string_view typed, const std::string& label_as_read) {
  const std::string entry = Padded(typed.substr(0, kDosLabelLength), kDosLabelLength);
  if (entry == label_as_read.substr(0, kDosLabelLength) && !IsBlankLabel(label_as_read)) {
    return {TypedLabelVerdict::kAsRead, label_as_read};
  }
  std::string upper = entry;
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

bool RelabelRecords(Catalogue& index, const std::string& old_label, const std::string& new_label) {
  if (IsBlankLabel(old_label)) return false;
  bool relabelled = false;
  for (int i = 1; i <= index.RecordsInUse; ++i) {
    Record& record = index.At(i);
    if (ReadField(record, fields::Volume) != old_label) continue;
    StoreField(record, fields::Volume, new_label);
    relabelled = true;
  }
  if (relabelled) index.HostNames.RenameMedium(old_label, new_label);
  return relabelled;
}

}  // namespace qb
