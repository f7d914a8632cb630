// A chat turn without tools answered on the device, from its submission to its first
// "turn:response_delta", against a direct streamed completion of the same call on the same loaded
// worker, in the same run. The turn's only model call is its capability selection, which streams
// the answer out of its JSON itself; the pipeline's observer captures that call, and the direct
// completion reads its answer out of the JSON the same way. Both start cold: each turn is the
// first of a new chat (a new prompt-cache scope) and each direct completion uses a scope of its
// own. Both stop at their first answer text.
// Goal: the turn takes at most 1.10 times the direct completion on a real model.
//
// The model is $VASK_BENCH_GGUF when set (registered as the user's model), else a scripted
// fixture, whose tiny prompt evaluation leaves mostly the pipeline's own time. Counters (medians
// over the rounds, after one round that loads the worker): the turn's and the direct path's time
// to the first answer text, their ratio with its 25th and 75th percentiles, and the turn's
// stages: the entry and context assembly, the selection's preparation (routing, its contract)
// until the model is asked, and the model until the first answer text. On a machine shared with
// other work, run it with OMP_WAIT_POLICY=passive: spinning threads otherwise slow the fixture's
// tiny prompt evaluation many times over and hide the pipeline's own time in the ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/store/conversation/conversation_session_writes.hpp"
#include "data/store/local_models/local_model_store.hpp"
#include "foundation/clock.hpp"
#include "foundation/pools.hpp"
#include "inference/structured_output.hpp"
#include "model_supply/model_inspection.hpp"
#include "support/fake_keychain.hpp"
#include "support/gguf_fixtures.hpp"
#include "support/temp_dir.hpp"
#include "turns/answers/direct_response_stream.hpp"
#include "turns/pipeline/turn_pipeline.hpp"
#include "turns/runtime/local_completion.hpp"
#include "turns/runtime/turn_runtime.hpp"

namespace {

using namespace vask;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 11;
constexpr std::string_view kPrompt = "Why is the sky blue on a clear day?";

double ms_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

double percentile(std::vector<double> values, double fraction) {
  std::ranges::sort(values);
  return values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1))];
}

template <class T>
T require(std::expected<T, data::NativeDataError> value, std::string_view what) {
  if (!value) throw std::runtime_error(std::string(what) + ": " + value.error().text());
  return std::move(*value);
}

// What one turn went through, written by the runtime's threads.
struct TurnTrace {
  std::mutex mutex;
  std::optional<Clock::time_point> context_ended;
  std::optional<Clock::time_point> model_asked;
  std::optional<Clock::time_point> first_delta;
  std::optional<turns::runtime::LocalCompletionCall> call;
  foundation::CancellationToken cancellation;
};

struct Round {
  double turn_ms = 0;
  double direct_ms = 0;
  double context_ms = 0;
  double preparation_ms = 0;
  double model_ms = 0;
};

class TurnBench {
 public:
  TurnBench() {
    store_.emplace(open_store());
    const auto now = foundation::unix_time_ms_i64();
    auto inspected = require(model_supply::inspect_local_model(model_file(), now), "model");
    static_cast<void>(
        require(data::store::local_model_store::upsert_local_model(*store_, inspected), "registration"));

    turns::pipeline::PipelineServices services;
    services.observer.stage_ended = [this](std::string_view stage) {
      std::lock_guard lock(trace_.mutex);
      if (stage == "context") trace_.context_ended = Clock::now();
    };
    services.observer.local_selection_requested =
        [this](const turns::runtime::LocalCompletionCall& c) {
      std::lock_guard lock(trace_.mutex);
      trace_.model_asked = Clock::now();
      trace_.call = c;
    };
    turns::runtime::TurnRuntimeOptions options;
    options.artifact_state_root = folder_.path() / "data";
    options.model_root = folder_.path() / "models";
    options.pipeline = turns::pipeline::turn_pipeline(std::move(services));
    options.event_emitter = [this](std::string_view event, foundation::Json) {
      if (event != "turn:response_delta") return;
      std::lock_guard lock(trace_.mutex);
      if (trace_.first_delta) return;
      trace_.first_delta = Clock::now();
      trace_.cancellation.cancel();
    };
    auto runtime = turns::runtime::TurnRuntime::create(std::move(options), open_store(), pool_);
    if (!runtime) throw std::runtime_error(runtime.error().diagnostic);
    runtime_ = std::move(*runtime);
  }

  ~TurnBench() { runtime_->shutdown_local_models(); }

  Round round(int number) {
    const std::string turn_id = "turn_bench_" + std::to_string(number);
    Round measured;
    {
      std::lock_guard lock(trace_.mutex);
      trace_.context_ended = trace_.model_asked = trace_.first_delta = std::nullopt;
      trace_.cancellation = foundation::CancellationToken();
    }
    turns::SubmitChatTurnRequest request;
    request.operation_id = "operation-" + turn_id;
    request.turn_id = turn_id;
    request.session_id = new_chat(number);
    request.prompt = std::string(kPrompt);
    turns::ActiveTurnControl control(trace_.cancellation,
                                     std::make_shared<turns::SteeringChannel>());
    startup::RuntimeSetupState setup;
    setup.completed = setup.routing_model_ready = setup.assistant_model_ready = true;

    const auto submitted = Clock::now();
    static_cast<void>(runtime_->submit_with_control(setup, std::move(request), control));
    std::lock_guard lock(trace_.mutex);
    if (!trace_.first_delta || !trace_.model_asked || !trace_.call || !trace_.context_ended) {
      throw std::runtime_error("the turn's selection never streamed an on-device answer");
    }
    measured.turn_ms = ms_between(submitted, *trace_.first_delta);
    measured.context_ms = ms_between(submitted, *trace_.context_ended);
    measured.preparation_ms = ms_between(*trace_.context_ended, *trace_.model_asked);
    measured.model_ms = ms_between(*trace_.model_asked, *trace_.first_delta);
    measured.direct_ms = direct_first_delta(*trace_.call, "bench-direct-" + turn_id);
    return measured;
  }

 private:
  data::store::DataStore open_store() {
    return require(data::store::DataStore::open_with_logger(folder_.path() / "data", nullptr,
                                                            keychain_),
                   "store");
  }

  std::filesystem::path model_file() {
    if (const char* path = std::getenv("VASK_BENCH_GGUF")) return path;
    // The selection answering the turn itself, its answer never ending.
    test_support::ScriptedModelOptions options;
    options.vocabulary = test_support::FixtureVocabulary::qwen2;
    options.script = test_support::fixture_tokens(options.vocabulary,
                                                  R"({"capabilityId":null,"finalResponse":")");
    options.loop_to = options.script.size();
    for (std::int32_t token : test_support::fixture_tokens(options.vocabulary, "Light scatters.")) {
      options.script.push_back(token);
    }
    options.loop_forever = true;
    return test_support::write_scripted_model(folder_.path(), "fixture.gguf", options);
  }

  std::string new_chat(int number) {
    data::CreateChatSessionRequest create;
    create.operation_id = "operation-chat-" + std::to_string(number);
    return require(data::store::create_chat_session(*store_, std::move(create), {}), "chat")
        .value.id;
  }

  // The same call on the loaded worker, outside the pipeline, until its first answer text.
  double direct_first_delta(const turns::runtime::LocalCompletionCall& call,
                            const std::string& scope) {
    inference::contracts::LocalCompletionRequest request;
    request.request_id = scope;
    if (call.json_schema) {
      auto projected = inference::worker::project_json_schema_for_local_grammar(*call.json_schema);
      if (!projected) throw std::runtime_error("the selection's schema has no grammar");
      request.json_schema = projected->projected_schema;
      request.authoritative_json_schema_sha256 = projected->authoritative_schema_sha256;
      request.schema_identifier = call.schema_identifier;
      request.grammar_projection = projected->diagnostics();
    }
    request.messages = call.messages;
    request.max_output_tokens = call.max_output_tokens;
    request.context_limit_tokens = call.context_limit_tokens;
    request.sampling_profile = call.sampling;
    request.budget_phase = call.phase;
    auto slot = runtime_->local_model().lock();
    if (!slot || !**slot) throw std::runtime_error("no loaded worker");
    std::stop_source stop;
    std::optional<Clock::time_point> first;
    turns::answers::DirectResponseJsonStream answer;
    const auto started = Clock::now();
    static_cast<void>((**slot)->worker->complete_streaming_scoped(
        request, scope,
        [&](std::string_view chunk) {
          if (first) return;
          const auto text = answer.push(chunk);
          if (!text || text->empty()) return;
          first = Clock::now();
          stop.request_stop();
        },
        stop.get_token()));
    if (!first) throw std::runtime_error("the direct completion never streamed an answer");
    return ms_between(started, *first);
  }

  test_support::TempDir folder_;
  std::shared_ptr<test_support::FakeKeychain> keychain_ =
      std::make_shared<test_support::FakeKeychain>();
  foundation::TaskPool pool_{2};
  std::optional<data::store::DataStore> store_;
  TurnTrace trace_;
  std::shared_ptr<turns::runtime::TurnRuntime> runtime_;
};

void BM_LocalTurnFirstDelta(benchmark::State& state) {
  TurnBench bench;
  static_cast<void>(bench.round(0));  // loads the worker
  std::vector<Round> rounds;
  for (auto _ : state) rounds.push_back(bench.round(static_cast<int>(rounds.size()) + 1));

  const auto median = [&](double Round::*field) {
    std::vector<double> values;
    for (const Round& r : rounds) values.push_back(r.*field);
    return percentile(std::move(values), 0.5);
  };
  std::vector<double> ratios;
  for (const Round& r : rounds) ratios.push_back(r.turn_ms / r.direct_ms);
  state.counters["turn_first_delta_ms"] = median(&Round::turn_ms);
  state.counters["direct_first_delta_ms"] = median(&Round::direct_ms);
  state.counters["ratio"] = percentile(ratios, 0.5);
  state.counters["ratio_p25"] = percentile(ratios, 0.25);
  state.counters["ratio_p75"] = percentile(ratios, 0.75);
  state.counters["stage_entry_context_ms"] = median(&Round::context_ms);
  state.counters["stage_selection_preparation_ms"] = median(&Round::preparation_ms);
  state.counters["stage_model_first_delta_ms"] = median(&Round::model_ms);
}
BENCHMARK(BM_LocalTurnFirstDelta)->Iterations(kRounds)->Unit(benchmark::kMillisecond);

}  // namespace
