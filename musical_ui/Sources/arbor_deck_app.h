#pragma once

// vell::qt::ArborDeckApp chooses this product: it makes the product description and runs the
// application with it (the whole run happens inside the constructor).

#include "musical_app.h"

namespace vell::qt {

class ArborDeckApp : public MusicalApp {
 public:
  ArborDeckApp(int& argc, char** argv);

 private:
  // The factory lives for the whole construction; if the run did not take it over, it goes
  // when the constructor ends.
  ArborDeckApp(int& argc, char** argv, std::unique_ptr<vell::PlayerFactory>&& factory);
};

}  // namespace vell::qt
