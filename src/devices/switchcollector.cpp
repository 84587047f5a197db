#include "devices/switchcollector.h"

#include "devices/mz21.h"
#include "devices/mz44.h"

namespace vlm {

const SwitchCollector &mz21::collector()
{
    static const SwitchCollector c{mz21::rates(), mz21::lampLabels(), mz21::readInputs, mz21::probe,
                                   mz21::setAddress, mz21::setBaud, 0, {}, false};
    return c;
}

const SwitchCollector &mz44::collector()
{
    static const SwitchCollector c{mz44::rates(), mz44::lampLabels(), mz44::readInputs, mz44::probe,
                                   mz44::setAddress, mz44::setBaud, mz44::ConfigBaud, mz44::addressRefusal, true};
    return c;
}

}  // namespace vlm
