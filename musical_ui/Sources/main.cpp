#include "arbor_deck_app.h"

// The whole run happens while the application object is constructed. The exit status tells
// whether the run ended normally (0), or by an exception or a show that could not be opened,
// both written to the error log (1).
int main(int argc, char** argv) {
  int status = 0;
  {
    vell::qt::ArborDeckApp app(argc, argv);
    status = app.ExitStatus();
  }
  return status;
}
