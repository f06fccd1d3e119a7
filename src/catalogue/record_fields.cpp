/*
 * Copies single fields between a 128-byte record and text; a field read keeps its trailing blanks.
 */
#include "catalogue/record_fields.h"

#include <algorithm>

namespace qb {

std::string ReadField(const Record& record, FieldSpec field) {
  return std::string(reinterpret_cast<const char*>(record.data()) + field.offset, field.width);
}

void StoreField(Record& record, FieldSpec field, std::string_view text) {
  const int n = std::min<int>(field.width, static_cast<int>(text.size()));
  std::copy_n(text.begin(), n, record.begin() + field.offset);
  // Blanks the rest of the field, so nothing of a longer earlier value survives.
  std::fill(record.begin() + field.offset + n, record.begin() + field.offset + field.width, ' ');
}

}  // namespace qb
