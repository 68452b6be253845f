#include "osc_proc_interface.h"

#include <iostream>

namespace vell::osc {

void OscProcInterface::ReportError(const std::string& what, const std::string& context) {
  std::cerr << context << ": " << what << std::endl;
  std::cerr << "\n";
}

}  // namespace vell::osc
