/*
 * Joins context and error text into one line, so context "a" and text "b" give "a: b".
 */
#include "osc_proc_interface.h"

#include "osc_error_report.h"

namespace vell::osc {

void OscProcInterface::ReportError(const std::string& what, const std::string& context) {
  const std::string report = context + ": " + what;
  OscErrorReport::ForProcessing().Report(report, report + "\n\n");
}

}  // namespace vell::osc
