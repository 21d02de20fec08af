// A PostgreSQL cluster for shared_run.sh, on this machine, with the server's usual
// durability (flushes to disk, synchronous commits): prints the URI of its database
// "quellar" on one line, then runs until its standard input ends.
#include "tests/support/PgCluster.h"

#include <iostream>
#include <string>

int main() {
    try {
        TPgCluster Cluster(false);
        Cluster.MakeDatabase("quellar");
        std::cout << Cluster.Uri("quellar") << std::endl;
        for (std::string Line; std::getline(std::cin, Line);) {
        }
    } catch (const std::exception& Error) {
        std::cerr << "shared_cache_server: " << Error.what() << "\n";
        return 1;
    }
    return 0;
}
