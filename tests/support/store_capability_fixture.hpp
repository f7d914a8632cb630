// A direct registry over a real store with one project in it, for the tests of capabilities that
// read or write the store: the test registers its family in SetUp and runs calls through
// execute().
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "data/store/projects/project_mutations.hpp"
#include "data/store/store_fixture.hpp"
#include "execution/direct/direct_execution.hpp"
#include "execution/idempotency/durable_effect_journal.hpp"
#include "execution/idempotency/effect_journal_file.hpp"
#include "routing/routing_fixtures.hpp"

namespace vask::execution::testing {

class StoreCapabilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = root_.open();
    ASSERT_TRUE(opened) << opened.error().text();
    store_.emplace(std::move(*opened));
    auto project = data::store::create_project(*store_, {"op-project", "Project", "", {}});
    ASSERT_TRUE(project);
    project_ = project->value.project_id;
    auto journal = idempotency::DurableEffectJournal::open(
        idempotency::effect_journal_path(root_.data_dir()));
    ASSERT_TRUE(journal);
    auto registry = direct::DirectExecution::create("vask-zelk2-core-capabilities-v1",
                                                    std::move(*journal));
    ASSERT_TRUE(registry);
    registry_.emplace(std::move(*registry));
  }

  direct::DirectResult<direct::ExecutionResult> execute(
      const effects::EffectDescriptorV0& effect,
      const arguments::ResolvedExecutionArguments& arguments) {
    routing::TurnExecutionContext context;
    context.decision = routing::testing::valid_decision();
    return registry_->execute(routing::testing::valid_snapshot(), context, effect, arguments);
  }

  data::store::store_test::StoreRoot root_;
  std::optional<data::store::DataStore> store_;
  std::optional<direct::DirectExecution> registry_;
  std::string project_;
};

}  // namespace vask::execution::testing
