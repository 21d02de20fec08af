// Exchange limits for tests whose servers answer, refuse or hang up: long enough that a
// server thread held up on a loaded machine is still waited for. Tests of the time-outs
// themselves set their own.
#pragma once

#include "quellar/lookup/WhoisExchange.h"

inline const quellar::TWhoisLimits kPatient{10000, 30000, 1u << 20, 100};
