#include "linux/identity/password.h"

namespace dorvane {

void SetPassword(const std::string& username, const std::string& password) {
  (void)username, (void)password;  // placeholder until the password step lands
}

}  // namespace dorvane
