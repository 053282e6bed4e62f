#ifndef DORVANE_LINUX_IDENTITY_PASSWORD_H_
#define DORVANE_LINUX_IDENTITY_PASSWORD_H_

#include <string>

namespace dorvane {

// Sets `username`'s password through chpasswd's standard input; absorbs every failure.
void SetPassword(const std::string& username, const std::string& password);

}  // namespace dorvane

#endif  // DORVANE_LINUX_IDENTITY_PASSWORD_H_
