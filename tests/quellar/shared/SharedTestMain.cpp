#include "tests/quellar/shared/SharedCluster.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

std::unique_ptr<TPgCluster> Cluster;

class TClusterEnvironment : public ::testing::Environment {
public:
    void SetUp() override { Cluster = std::make_unique<TPgCluster>(); }
    void TearDown() override { Cluster.reset(); }
};

} // namespace

TPgCluster& SharedCluster() {
    return *Cluster;
}

std::string FreshDatabase() {
    static int Made = 0;
    return SharedCluster().MakeDatabase("test_" + std::to_string(++Made));
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new TClusterEnvironment);
    return RUN_ALL_TESTS();
}
