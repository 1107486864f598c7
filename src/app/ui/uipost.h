// The program's dispatcher for layers that report from their own threads: the task runs
// later on the user-interface thread, through Qt's event queue.
#pragma once

#include "platform/platform.h"

namespace vantrel::ui {

// Tasks posted after the application object is gone are dropped.
platform::Post uithreadpost();

}  // namespace vantrel::ui
