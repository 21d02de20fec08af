// The sort is a template; this unit only proves the header stands on its own.
#include "LibSort.h"
