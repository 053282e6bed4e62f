#include "linux/system/drive.h"

#include <linux/cdrom.h>
#include <scsi/sg.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace dorvane {
namespace {

// What a real drive answers to CDROM_GET_CAPABILITY: a bit mask of what it can do, never 0. This one is
// a DVD drive that moves its tray and locks its door.
constexpr int kDvdDrive = CDC_CLOSE_TRAY | CDC_OPEN_TRAY | CDC_LOCK | CDC_SELECT_SPEED | CDC_MULTI_SESSION |
                          CDC_MCN | CDC_MEDIA_CHANGED | CDC_PLAY_AUDIO | CDC_RESET | CDC_DRIVE_STATUS | CDC_DVD |
                          CDC_GENERIC_PACKET;

// A drive that answers each request by its number (0 when not listed, kDvdDrive for its capabilities)
// and writes down what it was asked: the request's name, the door request's argument, a SCSI command's
// bytes.
struct ScriptedDrive {
  std::map<unsigned long, int> answers;
  std::vector<std::string> asked;

  int operator()(unsigned long number, void* argument) {
    switch (number) {
      case CDROM_GET_CAPABILITY: asked.push_back("capability"); break;
      case CDROM_LOCKDOOR: asked.push_back("lock door " + std::to_string(reinterpret_cast<uintptr_t>(argument))); break;
      case CDROMEJECT: asked.push_back("eject"); break;
      case CDROMCLOSETRAY: asked.push_back("close tray"); break;
      case SG_IO: asked.push_back(Scsi(*static_cast<sg_io_hdr_t*>(argument))); break;
      default: asked.push_back("request " + std::to_string(number));
    }
    auto answer = answers.find(number);
    if (answer != answers.end()) return answer->second;
    return number == CDROM_GET_CAPABILITY ? kDvdDrive : 0;
  }

  // A command the kernel would take: no data, a sense buffer, the drive's time bounded.
  static std::string Scsi(const sg_io_hdr_t& header) {
    EXPECT_EQ(header.interface_id, 'S');
    EXPECT_EQ(header.dxfer_direction, SG_DXFER_NONE);
    EXPECT_EQ(header.dxfer_len, 0u);
    EXPECT_NE(header.sbp, nullptr);
    EXPECT_GT(header.mx_sb_len, 0);
    EXPECT_EQ(header.timeout, 10000u);  // milliseconds: a drive spinning up takes seconds
    std::string text = "scsi";
    char byte[4];
    for (int i = 0; i < header.cmd_len; ++i) {
      std::snprintf(byte, sizeof(byte), " %02x", header.cmdp[i]);
      text += byte;
    }
    return text;
  }
};

TEST(MoveTrayTest, AsksWhatTheDriveNeeds) {
  const std::string allow = "scsi 1e 00 00 00 00 00", ejectUnit = "scsi 1b 00 00 00 02 00",
                    loadUnit = "scsi 1b 00 00 00 03 00";
  struct Case {
    const char* name;
    std::map<unsigned long, int> answers;
    std::vector<std::string> asked;
  };
  const Case cases[] = {
      {"not an optical drive", {{CDROM_GET_CAPABILITY, -1}}, {"capability"}},
      {"a drive that obeys", {}, {"capability", "lock door 0", "eject", "close tray"}},
      // A drive that can do nothing it could tell is still an optical drive: only a failure is no answer.
      {"a drive that tells no abilities",
       {{CDROM_GET_CAPABILITY, 0}},
       {"capability", "lock door 0", "eject", "close tray"}},
      // What a real drive answered to an eject with its door locked by the mount: a positive number.
      {"eject refused with a positive answer",
       {{CDROMEJECT, 2}},
       {"capability", "lock door 0", "eject", allow, ejectUnit, "close tray"}},
      {"a door that cannot be unlocked changes nothing",
       {{CDROM_LOCKDOOR, -1}},
       {"capability", "lock door 0", "eject", "close tray"}},
      {"both tray requests refused",
       {{CDROMEJECT, -1}, {CDROMCLOSETRAY, 5}},
       {"capability", "lock door 0", "eject", allow, ejectUnit, "close tray", loadUnit}},
      {"the SCSI commands fail too",
       {{CDROMEJECT, -1}, {CDROMCLOSETRAY, -1}, {SG_IO, -1}},
       {"capability", "lock door 0", "eject", allow, ejectUnit, "close tray", loadUnit}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedDrive drive{c.answers, {}};
    MoveTray([&drive](unsigned long number, void* argument) { return drive(number, argument); });
    EXPECT_EQ(drive.asked, c.asked);
  }
}

}  // namespace
}  // namespace dorvane
