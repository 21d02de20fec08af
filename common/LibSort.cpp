// The sort is a template; this unit only proves the header stands on its own.
#include "common/LibSort.h"
