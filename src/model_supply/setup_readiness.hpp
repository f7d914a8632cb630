// What the setup journey records about the models: whether the default assistant model and the
// router model are in place and verified, judged by file metadata against the identity recorded
// at verification (no hashing), whether a verified cloud connection may answer instead, and
// written to the setup-journey store.
#pragma once

#include "data/store/data_store.hpp"
#include "foundation/error.hpp"
#include "model_registry/local_model_records.hpp"
#include "model_supply/model_supply.hpp"
#include "startup/startup_store.hpp"

namespace vask::model_supply {

struct ModelReadiness {
  // The default local model (built in or registered) is in place and verified.
  bool assistant_model_ready = false;
  // The router file is verified, or the build pins no router (routing then never waits for it).
  bool routing_model_ready = false;
  // A cloud connection passed its test and is stored, and air-gap mode is off.
  bool cloud_model_ready = false;
};

// The listed state of the built-in model's file: ready only when verified against its pin.
model_registry::LocalModelState built_in_model_state(const ModelSupply& supply);

// Reads the readiness of the models. A store failure reads as not ready.
ModelReadiness model_readiness(const data::store::DataStore& store, const ModelSupply& supply);

// Hashes each pinned file of the manifest (the router's included) that is present and recorded
// neither as verified nor as refused in its present state, recording the outcome. For start-up:
// files placed while the program was not running are checked once, not at every start.
void verify_unrecorded_files(const ModelSupply& supply);

// Records model_readiness in `startup`. Errors: those of StartupStore::record_model_readiness.
startup::StartupStatus refresh_setup_state(const data::store::DataStore& store,
                                           const startup::StartupStore& startup,
                                           const ModelSupply& supply);

}  // namespace vask::model_supply
