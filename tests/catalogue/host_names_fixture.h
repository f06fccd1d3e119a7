// Records for the host-name tests: file and control records of a known
// shape, built through the field table.
#pragma once

#include <string_view>

#include "catalogue/record_fields.h"

namespace qb::testing {
inline namespace host_name_records {

inline Record FileRec(std::string_view label, std::string_view directory, std::string_view name,
                      std::string_view ext, std::string_view description = "",
                      std::string_view size = "100") {
  Record r;
  r.fill(' ');
  r[fields::Mark.offset] = MarkFile;
  StoreField(r, fields::Volume, label);
  StoreField(r, fields::Directory, directory);
  StoreField(r, fields::FileName, name);
  StoreField(r, fields::Ext, ext);
  StoreField(r, fields::Description, description);
  StoreField(r, fields::Date, " 1-05-94");
  StoreField(r, fields::Size, size);
  return r;
}

inline Record ControlRec(std::string_view label, std::string_view tally = "~       1") {
  Record r = FileRec(label, tally, "~~~~~~~~", "~~~");
  r[fields::Mark.offset] = MarkControl;
  return r;
}

}  // namespace host_name_records
}  // namespace qb::testing
