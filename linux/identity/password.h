#ifndef DORVANE_LINUX_IDENTITY_PASSWORD_H_
#define DORVANE_LINUX_IDENTITY_PASSWORD_H_

#include <string>

namespace dorvane {

// True when `password` fits the one line chpasswd reads: no line feed, no NUL.
bool IsSettablePassword(const std::string& password);

// Sets `username`'s password through chpasswd's standard input, a password IsSettablePassword refuses
// excepted; absorbs every failure.
void SetPassword(const std::string& username, const std::string& password);

}  // namespace dorvane

#endif  // DORVANE_LINUX_IDENTITY_PASSWORD_H_
