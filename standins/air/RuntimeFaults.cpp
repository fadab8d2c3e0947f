/*
 * Holds one process-wide set of fault switches, built on first use, and resets them to FRE_OK.
 */
#include "standins/air/RuntimeFaults_p.h"

namespace AirStandin {

RuntimeFaults& RuntimeFaults::instance()
{
    static RuntimeFaults faults;
    return faults;
}

void RuntimeFaults::clear()
{
    creation = FRE_OK;
    conversion = FRE_OK;
    dispatch = FRE_OK;
    refusedDispatches = 0;
}

} // namespace AirStandin
