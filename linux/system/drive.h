// What the agent asks of an optical drive itself where the guest has no program to eject the medium.
#ifndef DORVANE_LINUX_SYSTEM_DRIVE_H_
#define DORVANE_LINUX_SYSTEM_DRIVE_H_

#include <functional>

namespace dorvane {

// One request to an open device: the request's number and its argument, giving what the system call
// returned. The real one is ioctl(2) on the device; tests answer as a drive would.
using DeviceRequest = std::function<int(unsigned long number, void* argument)>;

// How long the drive is given for each SCSI command, in milliseconds.
inline constexpr unsigned kScsiCommandTimeout = 10000;

// Opens the tray of the optical drive behind `request` and then closes it again, as the program does
// with and then without -t. Only a device that answers as an optical drive is asked. The door is
// unlocked first; a drive that refuses to move its tray (any answer but 0: drives answer refusals with
// positive numbers too) is asked once more by SCSI commands. Every outcome is ignored.
void MoveTray(const DeviceRequest& request);

}  // namespace dorvane

#endif  // DORVANE_LINUX_SYSTEM_DRIVE_H_
