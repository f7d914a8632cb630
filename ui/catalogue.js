// The page's English texts for coded failures. `keys` holds a title and a next step for each
// localisation key a failed turn carries; `codes` a sentence for each code a command can answer
// with; `nextSteps` a next step where a code needs a more precise one than its key's. A code
// missing here shows the application's own message.
export const catalogue = {
  keys: {
    "chat.errors.capabilityUnavailable": {
      title: "This request needs something the assistant cannot do here.",
      next: "Try asking in a different way, or check the settings.",
    },
    "chat.errors.capabilityPermission": {
      title: "The assistant was not allowed to do this.",
      next: "Grant the permission it asked for, then try again.",
    },
    "chat.errors.capabilityProvider": {
      title: "The cloud service could not answer.",
      next: "Check the provider's connection in Settings, or choose another model.",
    },
    "chat.errors.modelUnavailable": {
      title: "This model is not on this computer.",
      next: "Choose another model, or add one in Setup.",
    },
    "chat.errors.prompt": {
      title: "The model's answer could not be used.",
      next: "Try again, or rephrase the request.",
    },
    "chat.errors.execution": {
      title: "Something went wrong while answering.",
      next: "Try again. If it keeps happening, restart the assistant.",
    },
    "chat.errors.capabilityPolicy": {
      title: "Your privacy settings do not allow this.",
      next: "Change the privacy settings, or ask something that stays on this computer.",
    },
    "chat.errors.local": {
      title: "This computer does not have room to answer this.",
      next: "Start a new chat, shorten the request, or choose a smaller model.",
    },
  },

  // Turn failures whose code says more than their key.
  nextSteps: {
    local_model_artifact_invalid: "Choose another model, or add one in Setup.",
    local_model_missing: "Choose another model, or add the file again in Setup.",
    local_model_changed: "Check the model again in Settings, or choose another model.",
    turn_cancelled: "Send the message again when you are ready.",
    turn_air_gap_blocked: "Turn off air-gap mode in Settings, or choose a model on this computer.",
  },

  codes: {
    // Turns.
    local_model_artifact_invalid: "This model is not on this computer.",
    turn_cancelled: "You stopped this answer.",
    turn_air_gap_blocked: "Air-gap mode keeps this request off the network.",

    // Setup and the agreement.
    license_required: "Accept the agreement in Setup first.",
    startup_state_unavailable: "The setup state could not be read or saved.",
    startup_state_update_failed: "The setup state could not be updated.",
    turn_setup_state_unavailable: "The setup state could not be read, so the message was not sent.",

    // On-device models and their downloads.
    artifact_unknown: "This model is not one the assistant knows.",
    artifact_unpinned: "This model is not included in this build.",
    model_download_unavailable: "This model cannot be downloaded here.",
    model_download_insufficient_space: "There is not enough free disk space for this model.",
    model_download_failed: "The download did not finish. Check the network and try again.",
    model_download_digest_mismatch: "The downloaded file was not the expected model and was removed.",
    model_download_cancelled: "The download was paused.",
    model_artifact_invalid: "The model file on this computer failed its check.",
    model_file_lock_unavailable: "Another task is using the model files. Try again in a moment.",
    model_file_missing: "The model file is not on this computer.",
    model_manifest_invalid: "The list of built-in models in this build is damaged.",
    model_supply_worker_failed: "The model task stopped unexpectedly. Try again.",
    local_model_invalid: "This file is not a model the assistant can use.",
    local_model_missing: "The model file is no longer where it was added.",
    local_model_changed: "The model file changed since it was added.",
    local_model_builtin: "The built-in model cannot be changed this way.",
    local_model_duplicate: "This file is already added under another name.",
    local_model_in_use: "Chats or agents still use this model.",
    native_dialog_failed: "The file picker could not open.",
    native_dialog_unavailable: "The file picker is not available.",

    // Cloud providers.
    unsupported_provider_or_model: "This provider or model is not supported.",
    invalid_api_key: "The API key could not be used. Check that it was copied whole.",
    credential_unavailable: "The saved key could not be read.",
    credential_write_failed: "The key could not be saved.",
    request_failed: "The provider could not be reached. Check the network and the address.",
    provider_rejected: "The provider refused the key or the model.",
    invalid_response: "The provider's answer was not understood.",
    state_update_failed: "The connection was made but could not be saved.",
    worker_failed: "The task stopped unexpectedly. Try again.",
    cloud_model_account_invalid: "The provider's account details are not valid.",
    cloud_model_identity_invalid: "The model's name is not valid.",
    cloud_model_in_use: "Chats or agents still use this provider's model.",
    cloud_model_provider_invalid: "This provider is not known.",
    cloud_model_replacement_invalid: "Choose a model from another service or from this computer.",
    cloud_model_replacement_unavailable: "The replacement model is not available.",
    catalog_manifest_invalid: "The provider list that was downloaded is damaged.",
    catalog_signature_invalid: "The provider list that was downloaded is not signed correctly.",
    catalog_verification_key_invalid: "The key that checks the provider list is not valid.",
    catalog_version_older: "The downloaded provider list is older than the one in use.",
    catalog_sync_unavailable: "The provider list could not be refreshed now.",
    mod_catalog_unavailable: "The list of extensions is not available.",

    // Chats and their messages.
    data_not_found: "This item no longer exists.",
    data_conflict: "This change conflicts with something already saved.",
    data_invalid_field: "Something in this change is not valid.",
    data_invalid_operation_id: "The change could not be identified. Try again.",
    data_invalid_model_provenance: "The model named for this change is not valid.",
    data_operation_conflict: "This change was already made differently.",
    data_delete_window_active: "A deleted chat can still be restored; try again once it is gone.",
    attachment_cleanup_failed: "Files attached to the chat could not be removed.",
    attachment_count_limit_exceeded: "This message has too many attachments.",
    attachment_session_mismatch: "This attachment belongs to another chat.",
    attachment_store_unavailable: "Attachments are not available now.",
    activity_evidence_conflict: "The turn's record conflicts with one already saved.",
    activity_evidence_required: "The turn's record is missing what it needs.",
    activity_identity_conflict: "The turn's record conflicts with another turn.",
    activity_transition_invalid: "The turn's record cannot change this way.",
    turn_runtime_join_failed: "The answer could not be finished. Try again.",

    // Projects, their documents and the generated files.
    project_document_count_invalid: "Add between one and twelve documents at a time.",
    project_document_extraction_required: "This document's text could not be read, so it cannot join the project.",
    project_document_private_copy_changed: "The project's saved copy of this document was changed outside the assistant.",
    project_document_private_copy_invalid: "The project's saved copy of this document is not a plain file.",
    project_document_store_unavailable: "Project documents are not available now.",
    project_document_comparison_count_invalid: "Choose between two and five documents to compare.",
    project_document_comparison_duplicate: "Choose each document to compare only once.",
    project_document_cleanup_failed: "The project's document files could not be removed.",
    data_decode_failed: "Some saved project data could not be read.",
    artifact_export_source_unverified: "This file changed since the assistant made it.",
    artifact_receipt_invalid: "The file the assistant made could not be confirmed.",
    artifact_receipt_unverified: "The file the assistant made was not confirmed.",
    artifact_projection_conflict: "This file is already listed for something else.",
    artifact_inspection_projection_invalid: "The added document could not be recorded.",
    artifact_inspection_projection_conflict: "This document was already recorded differently.",

    // Settings and the store underneath everything.
    telemetry_state_failed: "The settings could not be saved.",
    data_storage_failed: "Your data could not be read or saved.",
    data_corrupt: "Some saved data could not be read.",
    data_lock_failed: "Your data is locked by a task that stopped. Restart the assistant.",
    data_store_busy: "Your data is busy. Try again in a moment.",
    data_postcondition_failed: "The change could not be confirmed after it was saved.",
    data_receipt_corrupt: "The record of a change could not be read.",
    data_worker_failed: "The task stopped unexpectedly. Try again.",
    project_document_search_worker_failed: "The document search stopped unexpectedly. Try again.",
    project_document_question_invalid: "Enter a question of up to 1000 bytes.",
    data_schema_unsupported: "Your data was saved by a newer version of the assistant.",
    data_integrity_failed: "Your data failed its integrity check.",
    data_encryption_failed: "Your data could not be encrypted.",
    data_key_unavailable: "The key that protects your data is not available.",
    data_keychain_unavailable: "The keyring that protects your data is not available.",
    data_keychain_read_failed: "The keyring could not be read.",
    data_keychain_key_missing: "The key that protects your data is missing from the keyring.",
    data_keychain_write_failed: "The keyring could not be written.",
    data_legacy_key_invalid: "An older key for your data is not valid.",
    data_legacy_key_mismatch: "An older key does not open your data.",
    data_trusted_fact_set_invalid: "A saved fact set is not valid.",
    data_trusted_fact_reference_missing: "A saved fact this chat refers to is missing.",
    data_keychain_postcondition_failed: "The keyring did not keep the key that was saved.",
  },
};
