#include "scan/read_volume.h"

#include <string>
#include <string_view>
#include <unordered_map>

#include "dos/dos_errors.h"

namespace qb {

ScanOutcome ScanVolumeInDrive(Dos& dos, Catalogue& index, VolumeState& volume, char drive,
                              ScanObserver& observer) {
  const std::string letter(1, drive);
  PrepareVolumeReading(index, volume);

  const std::string drive_directory = dos.GetCurrentDirectory(letter);
  const int current_drive = dos.GetCurrentDrive();
  dos.ChangeDrive(letter);
  if (dos.DosFailed()) {
    // Scanning on would read whatever drive is current instead.
    DiscardVolumeReading(index, volume);
    const int error = dos.DosErrorNumber();
    volume.ReadError = error == 0 ? kErrDeviceIo : error;
    volume.ScanAborted = true;
    ScanOutcome failed;
    failed.status = ScanStatus::kReadFailed;
    failed.dos_error = volume.ReadError;
    return failed;
  }
  dos.ChangeDirectory("\\");
  const ScanOutcome scanned = ScanDirectory(dos, index, volume, observer);
  // Its keys view the table, which the next sort reorders.
  volume.old.appended.clear();
  if (!drive_directory.empty()) dos.ChangeDirectory(letter + ":" + drive_directory);
  dos.ChangeDrive(std::string(1, static_cast<char>(current_drive)));
  return scanned;
}

VolumeReading ReadVolumeInDrive(Dos& dos, Catalogue& index, VolumeState& volume, char drive,
                                bool replace, ReadingObserver& observer) {
  VolumeReading reading;
  const std::string letter(1, drive);
  reading.scanned = ScanVolumeInDrive(dos, index, volume, drive, observer);
  if (reading.scanned.status != ScanStatus::kDone) return reading;

  // A reading that read fewer files than the volume had (a damaged medium,
  // read errors, a new exclusion) drops descriptions or much of the volume
  // only when it is to replace the volume or the observer lets it.
  reading.unread = CountUnreadRecords(index, volume);
  if (!replace && reading.unread.files > 0 && reading.unread.NeedsConsent() &&
      observer.KeepUnread(reading.unread)) {
    KeepUnreadRecords(index, volume);
    reading.kept_unread = true;
  }
  // The count of a large image's free space is long: the observer may stop
  // it, and the reading with it.
  bool& stopped = reading.stopped_counting;
  const DiskSpace space = dos.GetDiskFreeSpace(letter, [&observer, &stopped] {
    stopped = stopped || observer.StopCounting();
    return stopped;
  });
  if (stopped) {
    DiscardVolumeReading(index, volume);
    volume.ScanAborted = true;
    reading.scanned.status = ScanStatus::kStopped;
    return reading;
  }
  FinishVolumeReading(index, volume, space.FreeBytes());
  return reading;
}

}  // namespace qb
