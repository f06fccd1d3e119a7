#include "volumes/remove_volumes.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "browse/sort_records.h"
#include "console/key_codes.h"
#include "console/menu_picker.h"
#include "index/padded_text.h"

namespace qb {

namespace {

constexpr std::string_view kMoppingUp = "Mopping Up .....  ";
constexpr std::string_view kRemoveKeys =
    "     [ENTER]-Remove   [ESC]-Return   [HOME]  [END]  [PageUp]   [PageDown]";
constexpr std::string_view kFindingVolumes = "Finding Volumes .....";
constexpr std::string_view kFinishedItem = "..Finished..";

constexpr int kLabelWidth = fields::Volume.width;

}  // namespace

void MarkVolumeRemoved(Catalogue& index, std::string_view label) {
  const std::string wanted = Padded(label, kLabelWidth);
  const auto first = static_cast<std::uint8_t>(wanted[0]);
  bool marked = false;
  for (int i = 1; i <= index.RecordsInUse; ++i) {
    Record& record = index.At(i);
    const std::uint8_t* volume = record.data() + fields::Volume.offset;
    // The first byte differs for most records of other volumes.
    if (volume[0] != first) continue;
    if (std::memcmp(volume, wanted.data(), kLabelWidth) != 0) continue;
    record[fields::Mark.offset] = MarkRemoved;
    marked = true;
  }
  if (marked) index.RecordsRemoved = true;
}

void MopUp(Program& program) {
  Console& console = program.console;
  Catalogue& index = program.index;
  ClearBlock(console.screen, 5, 1, 22, kScreenColumns, console.colours.normal);
  PrintAt(console.screen, kMoppingUp, 15, 20, console.colours.normal);

  // The sort carries the removed records, whose mark is the highest byte, to
  // the end; cutting the count drops them without moving anything else.
  SortRecords(index, VolumeKey);
  int in_use = index.RecordsInUse;
  int file_records = -1;
  for (int i = 1; i <= index.RecordsInUse; ++i) {
    const std::uint8_t mark = index.At(i)[fields::Mark.offset];
    if (mark == MarkRemoved) {
      in_use = i - 1;
      break;
    }
    if (mark == MarkControl && file_records < 0) file_records = i - 1;
  }
  index.RecordsInUse = in_use;
  index.FileRecordCount = file_records < 0 ? in_use : file_records;
  index.RecordsInFile = in_use;
  index.VolumeCount = in_use - index.FileRecordCount;
}

void RemoveVolumes(Program& program) {
  Console& console = program.console;
  Catalogue& index = program.index;
  const Colours& colours = console.colours;

  PrintAt(console.screen, Padded(kRemoveKeys, kScreenColumns), 25, 1, colours.highlight);
  PrintAt(console.screen, Padded(kFindingVolumes, 55), 13, 30, colours.highlight);
  ShowPointPrompt(console, kAllArrows, 6);

  // The list follows the control records, which stand after the file
  // records in the standing order. It is sized by the volumes there are,
  // so an index that went past the volume limit still lists them all.
  const int volumes =
      std::clamp(index.VolumeCount, 0, std::max(0, index.RecordsInUse - index.FileRecordCount));
  std::vector<std::string>& list = index.VolumeLabelList;
  list.assign(static_cast<std::size_t>(volumes) + 2, std::string(kLabelWidth, ' '));
  list[1] = std::string(kFinishedItem);
  for (int v = 1; v <= volumes; ++v) {
    list[static_cast<std::size_t>(v) + 1] =
        ReadField(index.At(index.FileRecordCount + v), fields::Volume);
  }
  // A volume without a label already shows as blanks, so removal is kept
  // apart from the item text.
  std::vector<bool> removed(list.size(), false);
  const std::span<const std::string> items(list.data() + 1, list.size() - 1);
  const int last = volumes + 1;

  ClearBlock(console.screen, 8, 1, 19, kScreenColumns, colours.normal);
  DrawBox(console.screen, 7, 5, 20, 77, 1, colours.highlight);

  bool mop_up_due = false;
  int start = 1;
  for (;;) {
    int chosen = last;
    int key = console.LastKey;
    MenuPick(console, items, start, chosen, key, colours.item, colours.selection, 11, 5, 1, 8, 8);
    console.LastKey = key;
    if (key == KeyEsc) break;
    start = chosen + 1;
    if (key == KeyHome) start = 1;
    if (key == KeyEnd) start = last;
    start = std::clamp(start, 1, last);
    if (key != KeyEnter) continue;
    if (chosen == 1) break;
    const auto item = static_cast<std::size_t>(chosen);
    if (removed[item]) continue;
    const std::string label = list[item];
    list[item] = std::string(kLabelWidth, ' ');
    removed[item] = true;
    MarkVolumeRemoved(index, label);
    if (index.RecordsRemoved) {
      index.IndexChanged = true;
      mop_up_due = true;
    }
  }
  if (mop_up_due) MopUp(program);
}

}  // namespace qb
