#include "screens/remove_volumes.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/padded_text.h"
#include "catalogue/record_fields.h"
#include "catalogue/removal.h"
#include "console/key_codes.h"
#include "console/menu_picker.h"
#include "console/screen.h"

namespace qb {

namespace {

constexpr std::string_view kMoppingUp = "Mopping Up .....  ";
constexpr std::string_view kRemoveKeys =
    "     [ENTER]-Remove   [ESC]-Return   [HOME]  [END]  [PageUp]   [PageDown]";
constexpr std::string_view kFindingVolumes = "Finding Volumes .....";
constexpr std::string_view kFinishedItem = "..Finished..";

constexpr int kLabelWidth = fields::Volume.width;

}  // namespace

void MopUp(Console& console, Catalogue& index) {
  ClearBlock(console.screen, 5, 1, 22, kScreenColumns, console.colours.normal);
  PrintAt(console.screen, kMoppingUp, 15, 20, console.colours.normal);
  MopUpRecords(index);
}

void RemoveVolumes(Console& console, Catalogue& index) {
  const Colours& colours = console.colours;

  PrintAt(console.screen, Padded(kRemoveKeys, kScreenColumns), 25, 1, colours.highlight);
  PrintAt(console.screen, Padded(kFindingVolumes, 55), 13, 30, colours.highlight);
  ShowPointPrompt(console, kAllArrows, 6);

  // The list follows the control records, which stand after the file
  // records in the standing order. It is sized by the volumes there are,
  // so an index that went past the volume limit still lists them all.
  const int volumes =
      std::clamp(index.VolumeCount, 0, std::max(0, index.RecordsInUse - index.FileRecordCount));
  // Entry 0 is not shown; entry 1 is "..Finished..", then the labels.
  std::vector<std::string> list(static_cast<std::size_t>(volumes) + 2,
                                std::string(kLabelWidth, ' '));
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
  int key = 0;  // a new pick; later, the key that ended the last one
  for (;;) {
    int chosen = last;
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
  if (mop_up_due) MopUp(console, index);
}

}  // namespace qb
