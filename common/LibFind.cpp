// The searches are templates; this unit only proves the header stands on its own.
#include "common/LibFind.h"
