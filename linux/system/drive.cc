#include "linux/system/drive.h"

#include <linux/cdrom.h>
#include <scsi/sg.h>

#include <cstdint>

namespace dorvane {
namespace {

// SCSI commands of six bytes: PREVENT ALLOW MEDIUM REMOVAL with prevention off, and START STOP UNIT
// with the load/eject bit, without (eject) and with (load) the start bit.
constexpr uint8_t kAllowRemoval[6] = {0x1e, 0, 0, 0, 0x00, 0};
constexpr uint8_t kEjectUnit[6] = {0x1b, 0, 0, 0, 0x02, 0};
constexpr uint8_t kLoadUnit[6] = {0x1b, 0, 0, 0, 0x03, 0};

// A command that moves no data. What the drive answers is of no use: there is nothing left to try.
void SendScsi(const DeviceRequest& request, const uint8_t (&command)[6]) {
  uint8_t cdb[6];
  for (int i = 0; i < 6; ++i) cdb[i] = command[i];
  uint8_t sense[32] = {};
  sg_io_hdr_t header = {};
  header.interface_id = 'S';
  header.dxfer_direction = SG_DXFER_NONE;
  header.cmd_len = sizeof(cdb);
  header.cmdp = cdb;
  header.mx_sb_len = sizeof(sense);
  header.sbp = sense;
  header.timeout = kScsiCommandTimeout;
  request(SG_IO, &header);
}

}  // namespace

void MoveTray(const DeviceRequest& request) {
  // Other devices give these numbers other meanings, or none; an optical drive tells its abilities.
  if (request(CDROM_GET_CAPABILITY, nullptr) < 0) return;
  // A door the mount locked stays locked for the eject request on some drives.
  request(CDROM_LOCKDOOR, nullptr);  // 0: unlock
  if (request(CDROMEJECT, nullptr) != 0) {
    SendScsi(request, kAllowRemoval);
    SendScsi(request, kEjectUnit);
  }
  // The medium stays in the drive, as with the program's -t.
  if (request(CDROMCLOSETRAY, nullptr) != 0) SendScsi(request, kLoadUnit);
}

}  // namespace dorvane
