// Operations whose implementation has not landed yet answer as an unknown command would.
#include "device/device.h"

namespace device {

core::Expected<Result> Install(std::string_view, std::string_view) { return core::fail("Неизвестная команда"); }

}  // namespace device
