/*
 * Registers the types with Qt's meta-type system by name so that queued signal connections can
 * carry them, which must happen before the first such connection is made.
 */
#include "vell_core.h"

namespace vell::core {

void RegisterMetaTypes() {
    qRegisterMetaType<CL::Osc>("CL::Osc");
    qRegisterMetaType<CL::OscProperties>("CL::OscProperties");
    qRegisterMetaType<CL::SfxProperties>("CL::SfxProperties");
    qRegisterMetaType<CL::NetworkPath>("CL::NetworkPath");
    qRegisterMetaType<CL::OutputPath>("CL::OutputPath");
    qRegisterMetaType<cmn::VellEvent>("cmn::VellEvent");
    qRegisterMetaType<TL::BarsBeats>("TL::BarsBeats");
    qRegisterMetaType<CurrentShow>("CurrentShow");
}

}  // namespace vell::core
