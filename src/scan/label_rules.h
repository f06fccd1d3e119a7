// The rules of volume labels, apart from the prompts that ask for them:
// the next automatic label, whether a typed label can be taken, and the
// records that follow a volume's new label.
#pragma once

#include <string>
#include <string_view>

#include "catalogue/catalogue.h"

namespace qb {

// A volume label as the table keeps it: 11 characters and a blank.
inline constexpr int kVolumeLabelLength = 12;
// The characters a DOS label holds.
inline constexpr int kDosLabelLength = 11;

// Counts LabelCounter up (back to 1 after 999, or from anything outside 1
// to 999) and returns the label it gives: the label starter without its
// blanks and the counter in three digits, blank-padded to 12 characters
// ("ARCHIVE007   ").
std::string NextAutomaticLabel(Catalogue& index);

enum class TypedLabelVerdict {
  kAsRead,        // the label read from the disk, taken as it stands
  kTaken,         // a new label, in upper case
  kBlank,         // refused: a label can't be blank
  kBadCharacter,  // refused: it holds a character DOS refuses in a label
};

struct TypedLabel {
  TypedLabelVerdict verdict = TypedLabelVerdict::kTaken;
  // kAsRead: the label as read; otherwise the typed text in upper case,
  // blank-padded to 12 characters.
  std::string label;
};

// Judges the text typed at the label entry (at most 11 characters) against
// the 12-character label read from the disk: the same text as a label that
// is not blank is taken as read (not even turned to upper case); anything
// else is turned to upper case and must be neither blank nor hold * ? . , ;
// : + = < > [ ] / \ | " or a control character.
TypedLabel JudgeTypedLabel(std::string_view typed, const std::string& label_as_read);

// Gives every record of old_label (not blank) new_label; true when any
// record was changed, so that the table needs sorting again.
bool RelabelRecords(Catalogue& index, const std::string& old_label, const std::string& new_label);

// True when the text holds nothing but blanks.
bool IsBlankLabel(std::string_view text);

// ---- A volume is its label and its medium ----

// True when records of the label (12 characters) are in the table.
bool LabelInIndex(const Catalogue& index, const std::string& label);

// The label (12 characters) of a volume of the index last read from the
// medium of this identity, "" when there is none (or identity is ""). Of
// several, the first in label order.
std::string LabelOfMedium(const Catalogue& index, std::string_view identity);

// True when the label's volume is in the index and its stored medium is
// another than identity: reading this medium under the label would
// replace another medium's volume. A volume whose medium was never stored
// (an index from elsewhere), or a reading whose medium is unknown, holds
// no other medium.
bool HoldsOtherMedium(const Catalogue& index, const std::string& label, std::string_view identity);

// A label of the index's own for a medium whose label another medium's
// volume has: the label with "_2", "_3", ... (its end cut where the suffix
// needs room, so that it stays an 11-character DOS label), the first not
// in the index; 12 characters.
std::string DistinctLabel(const Catalogue& index, const std::string& label);

// A label made from a source's file name (code page 437 bytes, the last
// part of its path): upper case, each character DOS refuses in a label
// "_", cut to 11; 12 characters, never blank.
std::string LabelFromName(std::string_view name);

}  // namespace qb
