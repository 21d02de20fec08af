// The one PostgreSQL cluster of this test program, made before the first test and removed
// after the last; each test takes a database of its own.
#pragma once

#include "tests/support/PgCluster.h"

#include <string>

TPgCluster& SharedCluster();
// A new empty database for the test under way; its name.
std::string FreshDatabase();
